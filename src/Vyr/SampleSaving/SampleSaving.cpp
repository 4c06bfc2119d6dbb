/*
 * Writes an element's sample out as WAV while a document is saved and stores the resulting path on
 * the element's XML node. SaveSampleState drives it: the editor may first save pending edits,
 * CollectSample then picks a target and writes the copy, the element loads what was written, and
 * StoreSamplePath records the path. A temporary sample can instead start a chain of questions
 * whose answers arrive after the save has returned, so each answer checks that the element still
 * exists and still names the same sample. The installed editor and question objects are shared by
 * the whole process and not owned here.
 */
#include "Vyr/SampleSaving/SampleSaving.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/FileSystem/FileReference.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/FileSystem/NativeFileReplace.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Writers/MultiFileSampleWriter.h"
#include "Vyr/Samples/Writers/SampleFileSaver.h"
#include "Vyr/Utils/ChannelLayout.h"
#include "Vyr/Utils/DefaultOutputStream.h"

#include <juce_core/juce_core.h>
#include <tinyxml2.h>

#include <atomic>
#include <memory>
#include <vector>

namespace vyr
{
namespace
{
// Stands in while installedEditor is null, so callers of SampleEditorAccess::Get never need a null
// test.
const SampleEditorAccess defaultEditor;
std::atomic<const SampleEditorAccess*> installedEditor{nullptr};
std::atomic<SampleSaveQuestions*> installedSaveQuestions{nullptr};

/** The native file of a path on the native disk or on no volume; no file otherwise. */
juce::File NativeFileOf(const Path& path)
{
    // The path is resolved before its volume is read, so the volume test and the returned file
    // both describe the resolved path.
    const Path resolved = path.Resolve();
    const std::shared_ptr<Volume> volume = resolved.GetVolume();
    if (volume != nullptr && volume->GetKind() != Volume::KindNative)
        return {};
    return NativeFS::FileFromText(resolved.ToString());
}

bool SameFile(const Path& a, const Path& b)
{
    // Two paths without a native file both give juce::File(), and those compare equal. Testing
    // fileA first keeps two such paths from passing as one file.
    const juce::File fileA = NativeFileOf(a);
    return fileA != juce::File() && fileA == NativeFileOf(b);
}
} // namespace

bool SampleEditorAccess::HasModifications(const SampleRef&) const
{
    return false;
}

bool SampleEditorAccess::SaveModifications(const SampleRef&, Path&) const
{
    return false;
}

bool SampleEditorAccess::SaveModificationsOrLater(const SampleRef& sample, Path& newPath,
                                                  std::function<void(const Path&)>) const
{
    // This default gets its answer before it returns, so there is no late answer and the callback
    // is dropped.
    return SaveModifications(sample, newPath);
}

const SampleEditorAccess& SampleEditorAccess::Get()
{
    // One load into a local: the null test and the dereference then see the same pointer, even if
    // Install runs between them.
    const SampleEditorAccess* editor = installedEditor.load();
    return editor != nullptr ? *editor : defaultEditor;
}

void SampleEditorAccess::Install(const SampleEditorAccess* editor)
{
    installedEditor.store(editor);
}

SampleSaveQuestions* SampleSaveQuestions::Get()
{
    return installedSaveQuestions.load();
}

void SampleSaveQuestions::Install(SampleSaveQuestions* questions)
{
    installedSaveQuestions.store(questions);
}

bool IsTemporarySamplePath(const Path& samplePath)
{
    const String temporary = Path::GetTempDirectory().ToString();
    return !samplePath.IsEmpty() && !temporary.IsEmpty() &&
           samplePath.GetParent().ToString().StartsWith(temporary);
}

namespace
{
// Declared ahead because the two functions call each other: an unusable folder leads from
// TemporarySampleWriteInto back to the chooser.
void TemporarySampleChooseFolder(const SampleSaveOwner& owner, const Path& samplePath);

/** The answer applies to an element that still exists and still plays the temporary sample. */
std::shared_ptr<Element> TemporarySampleElement(const SampleSaveOwner& owner, const Path& samplePath)
{
    // The lock turns the weak reference into a shared one, so the element cannot go away while the
    // caller holds the result. owner.currentPath must be set for this path through the code, since
    // calling an empty std::function throws.
    std::shared_ptr<Element> element = owner.element.lock();
    if (element == nullptr || owner.currentPath().ToString() != samplePath.ToString())
        return nullptr;
    return element;
}

void TemporarySampleWriteInto(const SampleSaveOwner& owner, const Path& samplePath, const Path& folder)
{
    std::shared_ptr<Element> element = TemporarySampleElement(owner, samplePath);
    if (element == nullptr)
        return;
    // The folder is tested, not a file in it: a probe file would truncate one of the user's.
    const juce::File directory = NativeFileOf(folder);
    // An empty juce::File means that the folder has no native form. That, a missing folder and a
    // read-only one all end in the same warning.
    if (directory == juce::File() || !directory.isDirectory() || !directory.hasWriteAccess())
    {
        // Fetched again, because the questions object may have been removed since the chooser
        // opened. The callback captures owner and samplePath by value, as the references may be
        // dead by the time the warning is closed. Closing it reopens the chooser, so the loop ends
        // when a folder works, the chooser is cancelled, or the element no longer matches.
        if (SampleSaveQuestions* questions = SampleSaveQuestions::Get())
            questions->ShowWarning(String(kTemporarySampleFolderErrorTitle),
                                   String(kTemporarySampleFolderError),
                                   [owner, samplePath] { TemporarySampleChooseFolder(owner, samplePath); });
        return;
    }
    // The extension is forced before the free name is looked up, so the test runs on the name that
    // will be written. "take.aif" going into a folder that already holds "take.wav" becomes
    // "take.wav" and then "take(2).wav".
    Path target = FreeSampleTarget(ForceWavExtension(folder.GetChild(Path(samplePath.GetFileName()))), samplePath);
    // Either writer may change target through the reference, so the error text and loadFrom below
    // must use target and not the name chosen above. The false leaves out the element's mapping.
    const bool written =
        owner.writeAs ? owner.writeAs(target, false) : SaveSampleAsWav(samplePath, target);
    if (!written)
    {
        element->ReportError(String(kSampleWriteErrorContext),
                             String(kSampleWriteErrorText).Arg(target.ToString()));
        return;
    }
    // The lock is taken only now, so the element is not held locked during the file write.
    ScopedElementLock hold(*element);
    owner.loadFrom(target);
}

void TemporarySampleChooseFolder(const SampleSaveOwner& owner, const Path& samplePath)
{
    SampleSaveQuestions* questions = SampleSaveQuestions::Get();
    // Checked before the chooser opens, so no folder is asked for on behalf of an element that is
    // gone or has moved to another sample. TemporarySampleWriteInto checks again, because either
    // can happen while the chooser is open.
    if (questions == nullptr || TemporarySampleElement(owner, samplePath) == nullptr)
        return;
    const juce::File home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    questions->ChooseFolder(String(kTemporarySampleFolderTitle),
                            Path(String(home.getFullPathName().toRawUTF8())),
                            [owner, samplePath](const Path& folder)
                            {
                                // An empty folder is a cancelled chooser: nothing is written and
                                // the element keeps its temporary path.
                                if (!folder.IsEmpty())
                                    TemporarySampleWriteInto(owner, samplePath, folder);
                            });
}
} // namespace

void OfferToKeepTemporarySample(const SampleSaveOwner& owner, const Path& samplePath)
{
    SampleSaveQuestions* questions = SampleSaveQuestions::Get();
    if (questions == nullptr)
        return;
    questions->AskOkCancel(String(kTemporarySampleTitle),
                           String(kTemporarySampleQuestion).Arg(samplePath.ToString()),
                           [owner, samplePath](bool keep)
                           {
                               if (keep)
                                   TemporarySampleChooseFolder(owner, samplePath);
                           });
}

Path ForceWavExtension(const Path& target)
{
    const String text = target.ToString();
    const juce::String name = text.ToJuceString();
    // The File serves only to parse the extension. juce::File expects an absolute path, so a
    // relative name gets a leading slash here; the result is built from name, so a relative target
    // stays relative.
    const juce::File asFile(name.startsWithChar('/') ? name : "/" + name);
    if (asFile.hasFileExtension(".wav;wave;aiff;aif;snd;sd2"))
    {
        // The extension includes its dot and the match ignores case: "kick.AIFF" loses five
        // characters and becomes "kick.wav", while "kick.mp3" falls through to "kick.mp3.wav". A
        // name already ending in ".wav" comes back unchanged, so applying this twice does no harm.
        const juce::String extension = asFile.getFileExtension();
        return Path(String((name.dropLastCharacters(extension.length()) + ".wav").toRawUTF8()));
    }
    return Path(String((name + ".wav").toRawUTF8()));
}

bool SaveSampleAsWav(const Path& samplePath, Path& target)
{
    SampleRef* sample = SampleRef::Acquire(samplePath, SampleRef::kInMemory);
    if (sample == nullptr)
        return false;
    bool saved = false;
    if (sample->IsLoaded() && sample->GetMemorySample() != nullptr)
    {
        // Corrected before the write, so the caller sees the final name even when writing fails. A
        // sample that is not loaded leaves target as it was.
        target = ForceWavExtension(target);
        const juce::File file = NativeFileOf(target);
        saved =
            file != juce::File() && SaveSampleFile(file, *sample->GetMemorySample(), SampleFileFormat::Wav);
    }
    // Balances the Acquire above with the same flag. It comes after the write, which reads the
    // pooled sample's memory.
    SampleRef::Release(sample, SampleRef::kInMemory);
    return saved;
}

Path FreeSampleTarget(const Path& target, const Path& samplePath)
{
    const juce::File file = NativeFileOf(target);
    // A target without a native file is returned as it is; the writers refuse it later. The
    // sample's own file counts as free, which is what lets a save in place overwrite it.
    if (file == juce::File() || !file.exists() || SameFile(target, samplePath))
        return target;
    const juce::File free = file.getNonexistentSibling(true);
    return Path(String(free.getFullPathName().toRawUTF8()));
}

namespace
{
/** "n?loop.wav", a slice of a loop mapped onto keygroups, becomes "loop.wav_n". */
Path SliceCopyName(const Path& target)
{
    const String name = target.GetFileName();
    const std::optional<std::uint32_t> mark = name.IndexOf('?');
    if (!mark)
        return target;
    // Text before the mark that is empty or not all digits gives slice 0: "12?loop.wav" becomes
    // "loop.wav_12", and "?loop.wav" becomes "loop.wav_0".
    const juce::String number = name.Left(*mark).ToJuceString();
    const auto slice = number.isNotEmpty() && number.containsOnly("0123456789")
                           ? static_cast<unsigned int>(number.getLargeIntValue())
                           : 0u;
    const String renamed = String("%1_%2").Arg(name.Mid(*mark + 1)).Arg(slice);
    return target.GetParent().GetChild(Path(renamed));
}

SampleInfo CopyDescription(const MemorySample& sample, const SampleMapping* mapping)
{
    SampleInfo info = sample.GetInfo();
    // The source's format and part formats describe the files it was read from, while the copy is
    // written as WAV.
    info.format = SampleInfo::FormatWav;
    info.partFormats.clear();
    if (mapping != nullptr)
    {
        info.rootKey = mapping->rootKey;
        info.lowKey = mapping->lowKey;
        info.highKey = mapping->highKey;
        info.lowVelocity = mapping->lowVelocity;
        info.highVelocity = mapping->highVelocity;
        // Without options in the mapping, the sample keeps its own; the key and velocity fields
        // are replaced regardless.
        if (mapping->playbackOptions)
            info.playbackOptions = *mapping->playbackOptions;
    }
    return info;
}

// Builds one file name per channel, checks them all, and only then opens the writer, so a bad name
// fails before any file is touched.
bool WriteSplitCopy(const MemorySample& sample, Path& target, const SampleMapping* mapping, bool forceWav)
{
    const SampleInfo& own = sample.GetInfo();
    const String name = target.GetFileName();
    std::vector<String> parts;
    if (name.StartsWith(String("*")))
    {
        // The leading '*' gives an empty first token, which is skipped: "*a_L.wav*a_R.wav" yields
        // the two names "a_L.wav" and "a_R.wav".
        const juce::StringArray pieces = juce::StringArray::fromTokens(name.ToJuceString(), "*", "");
        for (const juce::String& piece : pieces)
            if (piece.isNotEmpty())
                parts.emplace_back(piece.toRawUTF8());
    }
    else
    {
        // The channel count is used directly as the layout. A stereo sample with target "pad"
        // gives "pad.L" and "pad.R", which forceWav turns into "pad.L.wav" and "pad.R.wav".
        const auto layout = static_cast<ChannelLayout>(own.channels);
        for (std::uint32_t c = 0; c < own.channels; ++c)
            parts.push_back(name + String(".") + String(GetChannelName(layout, static_cast<int>(c))));
    }
    // Each channel needs exactly one file, so three listed names for a stereo sample fail here, as
    // does a sample without channels.
    if (parts.size() != own.channels || parts.empty())
        return false;
    const Path folder = target.GetParent();
    std::vector<MultiFileSampleWriter::ChannelFile> files;
    String joined;
    for (const String& part : parts)
    {
        Path partPath = folder.GetChild(Path(part));
        if (forceWav)
            partPath = ForceWavExtension(partPath);
        if (NativeFileOf(partPath) == juce::File())
            return false;
        files.push_back({Path(String(NativeFileOf(partPath).getFullPathName().toRawUTF8())), SampleFileFormat::Wav});
        joined = joined + String("*") + partPath.GetFileName();
    }
    // Set before writing, so that a failure can be reported under the joined name, for example
    // "*pad.L.wav*pad.R.wav".
    target = folder.GetChild(Path(joined));
    MultiFileSampleWriter writer(files);
    if (!writer.IsGood())
        return false;
    writer.WriteHeader(CopyDescription(sample, mapping));
    WriteSampleFrames(writer, sample);
    writer.Finish();
    // Asked again after Finish, so that an error while writing frames or finishing the files also
    // makes the copy fail.
    return writer.IsGood();
}

bool WriteSingleCopy(const MemorySample& sample, Path& target, const SampleMapping* mapping, bool forceWav)
{
    // The slice is renamed before the extension is forced: "12?loop.wav" becomes "loop.wav_12" and
    // then "loop.wav_12.wav". In the other order the name would end in "_12", without a WAV
    // extension.
    target = SliceCopyName(target);
    if (forceWav)
        target = ForceWavExtension(target);
    const juce::File file = NativeFileOf(target);
    if (file == juce::File())
        return false;
    const SampleInfo info = CopyDescription(sample, mapping);
    return ReplaceNativeFile(file, false,
                             [&sample, &info](juce::OutputStream& out)
                             {
                                 DefaultOutputStream stream(&out, false);
                                 // Declared after the stream it writes to, so it is destroyed
                                 // first, while the stream still exists.
                                 const std::unique_ptr<SampleWriter> writer(
                                     SampleWriter::Create(&stream, 0, SampleFileFormat::Wav));
                                 if (writer == nullptr)
                                     return false;
                                 writer->WriteHeader(info);
                                 WriteSampleFrames(*writer, sample);
                                 writer->Finish();
                                 return writer->IsGood();
                             });
}
} // namespace

bool WriteSampleCopy(const Path& samplePath, Path& target, const SampleMapping* mapping, bool forceWav)
{
    // Held through the pool in memory, so that a purge elsewhere cannot free it during the write.
    SampleRef* sample = SampleRef::Acquire(samplePath, SampleRef::kInMemory);
    if (sample == nullptr)
        return false;
    bool written = false;
    if (sample->IsLoaded() && sample->GetMemorySample() != nullptr)
    {
        const MemorySample& memory = *sample->GetMemorySample();
        // The sample's own format decides, not the target's name: only a multi-file sample is
        // split into one file per channel.
        written = memory.GetInfo().format == SampleInfo::FormatMultiFile
                      ? WriteSplitCopy(memory, target, mapping, forceWav)
                      : WriteSingleCopy(memory, target, mapping, forceWav);
    }
    SampleRef::Release(sample, SampleRef::kInMemory);
    return written;
}

SampleCollectResult CollectSample(const Path& samplePath, const SampleRef* attached,
                                  const ElementIOContext& context, const SampleSaveOwner& owner)
{
    SampleCollectResult result;
    if (!context.copyReferencedFiles || samplePath.IsEmpty())
        return result;
    const std::shared_ptr<Volume> volume = samplePath.Resolve().GetVolume();
    // An element without an attached sample counts as unedited.
    const bool edited = attached != nullptr && SampleEditorAccess::Get().HasModifications(*attached);
    const bool onNativeDisk = volume == nullptr || volume->GetKind() == Volume::KindNative;
    // A sample inside a bank volume normally stays there. Unsaved edits override this, because the
    // bank holds only the unedited sound.
    if (!onNativeDisk && !edited && !context.copyFromEveryVolume)
        return result;
    const bool inPlace = context.destinationFolder.IsEmpty();
    // In place, a sample on a bank volume has no native file to rewrite: only a folder the user picks would
    // take it, and the editor asks for that.
    if (inPlace && (!(owner.collectsInPlace || edited) || !onNativeDisk))
        return result;

    Path target = inPlace ? samplePath : context.destinationFolder.GetChild(Path(samplePath.GetFileName()));
    // The copy's name, corrected the way the writer will; a file of that name that is not the sample's own
    // belongs to someone else (or to another element's copy): the copy takes a free name beside it.
    const Path corrected = ForceWavExtension(target);
    // For "kick.aif" rewritten in place beside someone else's "kick.wav", the copy goes to
    // "kick(2).wav". When the corrected name is free or is the sample's own file, target keeps its
    // uncorrected form and the writer corrects it.
    const Path free = FreeSampleTarget(corrected, samplePath);
    if (free.ToString() != corrected.ToString())
        target = free;
    // The mapping is asked for only in copies for a collect folder; a rewrite in place goes
    // without it.
    const bool written = owner.writeAs ? owner.writeAs(target, !inPlace) : SaveSampleAsWav(samplePath, target);
    // One of the two paths is set once a write was tried. Both stay empty on the early returns,
    // which CollectAndStore takes as nothing to load and nothing to report.
    if (written)
        result.written = target;
    else
        result.failedTarget = target;
    return result;
}

void StoreSamplePath(tinyxml2::XMLElement& node, const Path& samplePath, ElementIOContext& context,
                     const char* attribute)
{
    FileReference::SaveOptions options;
    options.makePathsRelative = context.makePathsRelative;
    options.referencePath = context.referencePath;
    const Path stored = FileReference::PrepareForSave(samplePath, options,
                                                      [&context](const Volume* volume, const String& name)
                                                      { context.AddNeededVolume(volume, name); });
    // tinyxml2 copies the text, so the temporary string may go away after the call. An attribute
    // of the same name is replaced.
    node.SetAttribute(attribute, stored.ToString().CStr());
}
namespace
{
void CollectAndStore(Element& element, tinyxml2::XMLElement& node, const Path& samplePath,
                     const SampleRef* attached, ElementIOContext& context, const SampleSaveOwner& owner,
                     const char* attribute)
{
    const SampleCollectResult collected = CollectSample(samplePath, attached, context, owner);
    // Stays the stored path when nothing was collected or the write failed, so the document then
    // still points at the sample it had.
    Path stored = samplePath;
    if (!collected.written.IsEmpty())
    {
        ScopedElementLock hold(element);
        owner.loadFrom(collected.written);
        // Read back under the same lock as the load, so the document stores the path the element
        // really holds. An owner without currentPath gets the written path instead.
        stored = owner.currentPath ? owner.currentPath() : collected.written;
    }
    else if (!collected.failedTarget.IsEmpty())
    {
        element.ReportError(String(kSampleWriteErrorContext),
                            String(kSampleWriteErrorText).Arg(collected.failedTarget.ToString()));
    }
    // The element's path: loading the written file moved it there.
    StoreSamplePath(node, stored, context, attribute);
}
} // namespace

void SaveSampleState(Element& element, tinyxml2::XMLNode* parentNode, const Path& samplePath,
                     const SampleRef* attached, ElementIOContext& context, const SampleSaveOwner& owner,
                     const char* attribute)
{
    // The element's node must already be the last child. Without one, or when the last child is
    // not an element, nothing is collected, asked or stored.
    tinyxml2::XMLNode* last = parentNode != nullptr ? parentNode->LastChild() : nullptr;
    tinyxml2::XMLElement* node = last != nullptr ? last->ToElement() : nullptr;
    if (node == nullptr)
        return;
    // When files are being collected the editor is not asked here, because CollectSample writes
    // edited samples itself.
    const bool askAfterwards = context.mayAskUser && !context.copyReferencedFiles && attached != nullptr;
    Path edited;
    // A late answer that writes the edit elsewhere moves the element there, while it still names this sample.
    auto movedLater = [owner, samplePath](const Path& moved)
    {
        // The captured values are copies, since this may run long after SaveSampleState has
        // returned. If the element has meanwhile taken another sample, the late answer is dropped.
        std::shared_ptr<Element> alive = TemporarySampleElement(owner, samplePath);
        if (alive == nullptr || moved.IsEmpty())
            return;
        ScopedElementLock hold(*alive);
        owner.loadFrom(moved);
    };
    if (askAfterwards && SampleEditorAccess::Get().SaveModificationsOrLater(*attached, edited, movedLater))
    {
        // An empty path means the edits went into the sample's own file, so the element already
        // names the right one.
        if (!edited.IsEmpty())
        {
            ScopedElementLock hold(element);
            owner.loadFrom(edited);
        }
        // The path is read again because the load above may have changed it; samplePath would
        // store the old file. Returning here also skips the temporary-sample question.
        CollectAndStore(element, *node, owner.currentPath(), attached, context, owner, attribute);
        return;
    }
    CollectAndStore(element, *node, samplePath, attached, context, owner, attribute);
    // The document is written with the temporary path; keeping the sample moves the element to the written
    // file, which marks the document modified again.
    if (askAfterwards && IsTemporarySamplePath(samplePath))
        OfferToKeepTemporarySample(owner, samplePath);
}

Path ResolveStoredSamplePath(const Path& stored, const ElementLoadContext& context)
{
    Path path = stored;
    // Empty and absolute paths come back exactly as stored. With the base folder "/songs", a
    // stored "kick.wav" becomes "/songs/kick.wav".
    if (!path.IsEmpty() && !path.IsAbsolute())
    {
        path = context.baseFolder.GetChild(path).Resolve();
        path.Normalise(true);
    }
    return path;
}
} // namespace vyr
