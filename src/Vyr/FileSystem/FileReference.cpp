/*
 * Turns a path into the form a saved document stores, and a stored form back into a path. A save
 * may first swap the path for a collected copy, then notes the volume that the outcome depends on,
 * and only then shortens it to a relative path, so each step sees the result of the one before.
 * Failed copies reach a process-wide handler held in an atomic.
 */
#include "Vyr/FileSystem/FileReference.h"

#include "Vyr/FileSystem/FileCopy.h"
#include "Vyr/FileSystem/FolderWalk.h"
#include "Vyr/FileSystem/Volume.h"

#include <atomic>
#include <memory>

namespace vyr
{
namespace
{
std::atomic<FileReference::FailureHandler> failureHandler{nullptr};

const char* const kCopyFailedTitle = "Error";
const char* const kCopyFailedText = "Couldn't save the file '%1'";

void RecordNeededVolume(const Path& path, const FileReference::NeededVolumeRecorder& record)
{
    if (!record)
        return;
    const std::shared_ptr<Volume> volume = path.GetVolume();
    if (volume == nullptr)
    {
        // The length test comes first so that an empty path is never indexed.
        if (path.ToString().Length() > 0 && path.ToString()[0] == '$')
            record(nullptr, path.GetVolumeName());
        return;
    }
    if (volume->GetKind() == Volume::KindContainer)
        record(volume.get(), String());
}
} // namespace

Path FileReference::PrepareForSave(const Path& path, const SaveOptions& options, const NeededVolumeRecorder& record)
{
    Path result = path;
    if (IsCollected(path, options))
    {
        const Path target = options.destinationFolder.GetChild(Path(path.GetFileName()));
        // A file already in the destination folder is its own copy; copying it onto itself would empty it.
        if (FolderWalk::IsSameOrInside(target, path) || FileCopy::CopyFileTo(path, target))
            result = target;
        else
            ReportFailedCopy(target);
    }

    // Runs after the copy, so a file collected out of a container no longer makes that container
    // needed, while a failed copy still does.
    RecordNeededVolume(result, record);

    if (options.makePathsRelative && result.GetFileName().IsNotEmpty())
        result.MakeRelativeTo(options.referencePath);
    return result;
}

bool FileReference::IsCollected(const Path& path, const SaveOptions& options)
{
    if (!options.copyReferencedFiles || options.destinationFolder.IsEmpty())
        return false;
    if (options.copyFromEveryVolume)
        return true;
    // Resolving first judges a favourite place by the volume it leads to.
    const std::shared_ptr<Volume> volume = path.Resolve().GetVolume();
    return volume == nullptr || volume->GetKind() == Volume::KindNative;
}

void FileReference::ReportFailedCopy(const Path& target)
{
    // One load serves both test and call, so a concurrent change to null cannot slip between them.
    if (FailureHandler handler = failureHandler.load())
        handler(kCopyFailedTitle, String(kCopyFailedText).Arg(target.ToString()));
}

Path FileReference::ResolveRelativeTo(const Path& stored, const Path& referenceFolder)
{
    if (stored.IsEmpty() || stored.IsAbsolute())
        return stored;
    // For example, "../a.wav" with the folder "/x/y" becomes "/x/a.wav".
    Path result = referenceFolder.GetChild(stored).Resolve();
    result.Normalise(true);
    return result;
}

void FileReference::SetFailureHandler(FailureHandler handler)
{
    failureHandler.store(handler);
}
} // namespace vyr
