#pragma once

// The save step of an element's sample file: collecting it as a WAV file where the document asks for it, the
// temporary-sample questions, the volumes the document then needs, and the stored path text. Shared by the
// convolution effects and the sample oscillators.

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Samples/SamplePlaybackOptions.h"
#include "Vyr/Utils/String.h"

#include <cstdint>
#include <optional>

#include <functional>
#include <memory>

namespace tinyxml2
{
class XMLElement;
class XMLNode;
} // namespace tinyxml2

namespace vyr
{
class Element;
class ElementIOContext;
class ElementLoadContext;
class SampleRef;

/** What the sample elements need of the sample editor. The default has no modifications of any sample. */
class SampleEditorAccess
{
  public:
    virtual ~SampleEditorAccess() = default;
    virtual bool HasModifications(const SampleRef& sample) const;
    /** Offers to save the sample's unsaved modifications (the editor asks the user). True when it wrote them:
        newPath then names the new file, or stays empty when it wrote them in place. */
    virtual bool SaveModifications(const SampleRef& sample, Path& newPath) const;
    /** The same, for answers that may come after the call returned (the user's dialogs are asynchronous):
        such an answer that writes the modifications into a new file calls movedLater(new path) then, on the
        message thread, so that the element can move to it. The default asks as SaveModifications does. */
    virtual bool SaveModificationsOrLater(const SampleRef& sample, Path& newPath,
                                          std::function<void(const Path&)> movedLater) const;

    /** The installed editor, else the default. */
    static const SampleEditorAccess& Get();
    /** Null restores the default. The editor must outlive its installation. */
    static void Install(const SampleEditorAccess* editor);
};

/*  The questions a temporary sample raises when the user saves a document: keep it, and where. Each
   call returns at once and answers later on the message thread (the editor shows JUCE's asynchronous dialogs;
   tests answer from a double). Without one installed nothing is asked. Threads: message thread. */
class SampleSaveQuestions
{
  public:
    virtual ~SampleSaveQuestions() = default;
    /** An OK/Cancel question with a warning icon; answer(true) for OK. */
    virtual void AskOkCancel(const String& title, const String& message,
                             std::function<void(bool)> answer) = 0;
    /** A folder chooser opening at `start`; answer(empty path) when cancelled. */
    virtual void ChooseFolder(const String& title, const Path& start,
                              std::function<void(const Path&)> answer) = 0;
    /** A warning box; done() once it is closed. */
    virtual void ShowWarning(const String& title, const String& message, std::function<void()> done) = 0;

    static SampleSaveQuestions* Get();
    /** Null removes it. It must outlive its installation and any question under way. */
    static void Install(SampleSaveQuestions* questions);
};

/** Writes the sample at target as WAV; withMapping adds the element's key and velocity ranges and playback
    options. Corrects target to the name actually written; true once the file is complete. */
using SampleFileWriter = std::function<bool(Path& target, bool withMapping)>;

/** What saving needs of the element, also once asynchronous answers come (it may be gone by then). */
struct SampleSaveOwner
{
    std::weak_ptr<Element> element;
    /** The element's sample path now: an answer applies only while it still names the same sample. */
    std::function<Path()> currentPath;
    /** Loads a path into the element (called under its lock). */
    std::function<void(const Path&)> loadFrom;
    /** Empty: the pooled sample as it is (SaveSampleAsWav). */
    SampleFileWriter writeAs;
    /** Collecting without a destination folder rewrites the sample over its own file only when this is set
        (the reverbs always; the oscillators for loop slices), or when the editor holds modifications. */
    bool collectsInPlace = true;
};

/** True when the path's folder lies in the temporary folder. */
bool IsTemporarySamplePath(const Path& samplePath);

/** Target itself when no file has that name or when it is the sample's own file; else the first free name
    "stem(2).ext", "stem(3).ext", ... beside it. A save never overwrites a file the element did not write. */
Path FreeSampleTarget(const Path& target, const Path& samplePath);

/** Asks whether to keep a temporary sample; on OK, asks for a folder until a writable one is chosen or the
    chooser is cancelled, writes the sample there as WAV (under a free name) and, once written, has the
    element load it. A failed write reports "Couldn't save the file '%1'" and keeps the element's path. */
void OfferToKeepTemporarySample(const SampleSaveOwner& owner, const Path& samplePath);

/** The target with a sample-file extension (wav, wave, aiff, aif, snd, sd2) replaced by ".wav", else with
    ".wav" appended. */
Path ForceWavExtension(const Path& target);

/** Writes the sample loaded from samplePath as a WAV file at target, corrected in place to its ".wav" form.
    The file is written aside and replaces the old one only when complete. False when the sample is not
    loaded, the target is not a native file, or writing failed. */
bool SaveSampleAsWav(const Path& samplePath, Path& target);

/** The key, velocity and playback facts written with a mapped sample. */
struct SampleMapping
{
    std::uint8_t rootKey = 60;
    std::uint8_t lowKey = 0;
    std::uint8_t highKey = 127;
    std::uint8_t lowVelocity = 0;
    std::uint8_t highVelocity = 127;
    /** Replaces the sample's own options when set. */
    std::optional<SamplePlaybackOptions> playbackOptions;
};

/** A sample oscillator's copy of its sample: the sample loaded from samplePath written at target as WAV.
    - A split sample (one file per channel) becomes one mono file per channel: the parts a '*' name lists,
      else target's name + "." + the channel's short name ("M"; "L", "R"); target becomes the '*' form.
    - A loop slice's name "n?loop.wav" becomes "loop.wav_n".
    - forceWav applies ForceWavExtension to every file name.
    - mapping, when given, replaces the root key, ranges and playback options.
    Every file is written aside and replaces its target only once complete. target is updated to the path
    actually written whenever the sample loads, also when writing then fails. True once every file is
    complete. */
bool WriteSampleCopy(const Path& samplePath, Path& target, const SampleMapping* mapping, bool forceWav);

/** The result of collecting: where the element must now load from (empty: nowhere new), and the file that
    could not be written (empty: none). */
struct SampleCollectResult
{
    Path written;
    Path failedTarget;
};

/** With collecting asked for, writes the sample when it lies on no volume or on a native one, when the
    context collects from every volume, or when the editor holds modifications of it: into the collect
    folder, or over its own file when there is none (see SampleSaveOwner::collectsInPlace). A file the element
    did not write is never overwritten: the copy takes a free name instead. */
SampleCollectResult CollectSample(const Path& samplePath, const SampleRef* attached,
                                  const ElementIOContext& context, const SampleSaveOwner& owner);

/** Records the volumes the sample path needs and stores it as the node's `attribute`, relative to the
    reference path when asked for. */
void StoreSamplePath(tinyxml2::XMLElement& node, const Path& samplePath, ElementIOContext& context,
                     const char* attribute = "SamplePath");

/** The save step after the element has written its own node, the last child of parentNode: collects the
    sample where the document asks for it (then `loadFrom` loads the written file, under the element's lock),
    reports a file that could not be written, and stores the sample's path on the node under `attribute`.
    On a save from the editor (mayAskUser) without collecting, the editor may save the sample's
    modifications, and a temporary sample raises the questions once the document is written; a host's save
    asks nothing. */
void SaveSampleState(Element& element, tinyxml2::XMLNode* parentNode, const Path& samplePath,
                     const SampleRef* attached, ElementIOContext& context, const SampleSaveOwner& owner,
                     const char* attribute = "SamplePath");

/** A stored sample path as the element loads it: a relative one taken from the document's folder. */
Path ResolveStoredSamplePath(const Path& stored, const ElementLoadContext& context);

/** Error texts of a failed collect. */
inline constexpr const char* kSampleWriteErrorContext = "Resource Writing";
inline constexpr const char* kSampleWriteErrorText = "Couldn't save the file '%1'";
/** Texts of the temporary-sample questions. */
inline constexpr const char* kTemporarySampleTitle = "Sample";
inline constexpr const char* kTemporarySampleQuestion =
    "The following sample is a temporary one:\n\n%1\n\nDo you want to save it?\n";
inline constexpr const char* kTemporarySampleFolderTitle =
    "Browse the directory you want to save the sample in";
inline constexpr const char* kTemporarySampleFolderErrorTitle = "Error";
inline constexpr const char* kTemporarySampleFolderError = "Could not write in directory";
} // namespace vyr
