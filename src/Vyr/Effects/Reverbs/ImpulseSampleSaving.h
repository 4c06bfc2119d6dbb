#pragma once

// The save step of a convolution effect's impulse sample: collecting it as a WAV file where the document asks
// for it, the volumes the document then needs, and the stored "SamplePath" text. Shared by the convolver and
// the sampled reverb.

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Samples/SampleEditorAccess.h"
#include "Vyr/Utils/String.h"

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

/** What the temporary-sample questions need of the element once the answers come (it may be gone by then). */
struct ImpulseSampleOwner
{
    std::weak_ptr<Element> element;
    /** The element's sample path now: the answer applies only while it still names the temporary sample. */
    std::function<Path()> currentPath;
    /** Loads a path into the element (called under its lock). */
    std::function<void(const Path&)> loadFrom;
};

/** True when the path's folder lies in the temporary folder. */
bool IsTemporaryImpulsePath(const Path& samplePath);

/** Asks whether to keep a temporary sample; on OK, asks for a folder until a writable one is chosen or the
    chooser is cancelled, writes the sample there as WAV and, once written, has the element load it. A failed
    write reports "Couldn't save the file '%1'" and keeps the element's path. */
void OfferToKeepTemporaryImpulse(const ImpulseSampleOwner& owner, const Path& samplePath);

/** The target with a sample-file extension (wav, wave, aiff, aif, snd, sd2) replaced by ".wav", else with
    ".wav" appended. */
Path ForceWavExtension(const Path& target);

/** Writes the sample loaded from samplePath as a WAV file at target, corrected in place to its ".wav" form.
    The file is written aside and replaces the old one only when complete. False when the sample is not
    loaded, the target is not a native file, or writing failed. */
bool SaveImpulseSampleAsWav(const Path& samplePath, Path& target);

/** The result of collecting: where the element must now load from (empty: nowhere new), and the file that
    could not be written (empty: none). */
struct ImpulseCollectResult
{
    Path written;
    Path failedTarget;
};

/** With collecting asked for, writes the sample when it lies on no volume or on a native one, or when the
    editor holds modifications of it: into the collect folder, or over its own file when there is none. A
    file the element did not write is never overwritten: renaming an ".aif" sample to ".wav" in place fails
    when something else already has that name. */
ImpulseCollectResult CollectImpulseSample(const Path& samplePath, const SampleRef* attached,
                                          const ElementIOContext& context);

/** Records the volumes the sample path needs and stores it as the node's "SamplePath", relative to the
    reference path when asked for. */
void StoreImpulseSamplePath(tinyxml2::XMLElement& node, const Path& samplePath, ElementIOContext& context);

/** The save step after the element has written its own node, the last child of parentNode: collects the
    sample where the document asks for it (then `loadFrom` loads the written file, under the element's lock),
    reports a file that could not be written, and stores the sample's path on the node. */
void SaveImpulseSampleState(Element& element, tinyxml2::XMLNode* parentNode, const Path& samplePath,
                            const SampleRef* attached, ElementIOContext& context,
                            const std::function<void(const Path&)>& loadFrom);
/** The same, and on a save from the editor (mayAskUser) without collecting: the editor may save the sample's
    modifications, and a temporary sample raises the questions once the document is written. */
void SaveImpulseSampleState(Element& element, tinyxml2::XMLNode* parentNode, const Path& samplePath,
                            const SampleRef* attached, ElementIOContext& context,
                            const ImpulseSampleOwner& owner);

/** A stored sample path as the element loads it: a relative one taken from the document's folder. */
Path ResolveStoredImpulsePath(const Path& stored, const ElementLoadContext& context);

/** Error texts of a failed collect. */
inline constexpr const char* kImpulseWriteErrorContext = "Resource Writing";
inline constexpr const char* kImpulseWriteErrorText = "Couldn't save the file '%1'";
/** Texts of the temporary-sample questions. */
inline constexpr const char* kTemporaryImpulseTitle = "Sample";
inline constexpr const char* kTemporaryImpulseQuestion =
    "The following sample is a temporary one:\n\n%1\n\nDo you want to save it?\n";
} // namespace vyr
