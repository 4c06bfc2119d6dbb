#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Utils/String.h"

#include <functional>

namespace vyr
{
class Volume;

/** The stored form of a reference from a saved document to a file outside it (a program's background
    image, for one), and the way back.

    Threads: the thread that saves or loads the document; the failure report goes wherever the installed
    handler sends it (the shell posts a message box to the message thread without waiting). */
class FileReference
{
  public:
    /** What a save asks for (the save context's flags and paths). */
    struct SaveOptions
    {
        bool copyReferencedFiles = false;
        bool copyFromEveryVolume = false;
        Path destinationFolder;
        bool makePathsRelative = false;
        Path referencePath;
    };

    /** Told of a volume the document needs: a mounted container with a null name, or a null volume with
        the name of one that is not mounted. */
    using NeededVolumeRecorder = std::function<void(const Volume* volume, const String& name)>;

    /** Told that a save could not copy a referenced file: a title ("Error") and a text ("Couldn't save the
        file '<target>'"). */
    using FailureHandler = void (*)(const String& title, const String& text);

    /** The path to store for path. With copying asked for, a file on a native disk or on no volume (or on
        any volume, when asked) is first copied into the destination folder under its own name, and the
        copy is stored; a copy that fails is reported and the original path stored (a file already in the
        destination folder is its own copy). A path on a mounted sound-bank container records that volume
        as needed; a "$Name/..." path whose volume is not mounted records the name; favourite places and
        other volumes record nothing. With relative paths asked for, the result is made relative to the
        reference path where it can be ("./" followed by "../"s and the rest). */
    static Path PrepareForSave(const Path& path, const SaveOptions& options, const NeededVolumeRecorder& record);

    /** Whether a save with these options collects path into the destination folder: copying asked for, a
        destination named, and the file on a native disk or on no volume (or on any, when asked). */
    static bool IsCollected(const Path& path, const SaveOptions& options);

    /** Tells the installed handler that target could not be written. */
    static void ReportFailedCopy(const Path& target);

    /** The same with a save context: ElementIOContext, or FileReferenceContext (its members
        copyReferencedFiles, copyFromEveryVolume, destinationFolder, makePathsRelative, referencePath and
        AddNeededVolume are used). */
    template <typename Context> static Path PrepareForSave(const Path& path, Context& context)
    {
        const SaveOptions options{context.copyReferencedFiles, context.copyFromEveryVolume,
                                  context.destinationFolder, context.makePathsRelative, context.referencePath};
        return PrepareForSave(path, options,
                              [&context](const Volume* volume, const String& name)
                              { context.AddNeededVolume(volume, name); });
    }

    /** The path a stored reference denotes: an empty or absolute one unchanged; a relative one taken from
        referenceFolder, with favourite places resolved and "." and ".." applied (never above the volume's
        root). */
    static Path ResolveRelativeTo(const Path& stored, const Path& referenceFolder);

    /** Installs the handler of failed copies (the shell's message box). Start-up only. */
    static void SetFailureHandler(FailureHandler handler);
};
} // namespace vyr
