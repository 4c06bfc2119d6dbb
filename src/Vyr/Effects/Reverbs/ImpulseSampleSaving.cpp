#include "Vyr/Effects/Reverbs/ImpulseSampleSaving.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/FileSystem/FileReference.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Writers/SampleFileSaver.h"

#include <juce_core/juce_core.h>
#include <tinyxml2.h>

#include <atomic>

namespace vyr
{
namespace
{
/** The native file of a path on the native disk or on no volume; no file otherwise. */
juce::File NativeFileOf(const Path& path)
{
    const Path resolved = path.Resolve();
    const std::shared_ptr<Volume> volume = resolved.GetVolume();
    if (volume != nullptr && volume->GetKind() != Volume::KindNative)
        return {};
    return NativeFS::FileFromText(resolved.ToString());
}

bool SameFile(const Path& a, const Path& b)
{
    const juce::File fileA = NativeFileOf(a);
    return fileA != juce::File() && fileA == NativeFileOf(b);
}
} // namespace

bool IsTemporaryImpulsePath(const Path& samplePath)
{
    const String temporary = Path::GetTempDirectory().ToString();
    return !samplePath.IsEmpty() && !temporary.IsEmpty() &&
           samplePath.GetParent().ToString().StartsWith(temporary);
}

namespace
{
void TemporaryImpulseChooseFolder(const ImpulseSampleOwner& owner, const Path& samplePath);

/** The answer applies to an element that still exists and still plays the temporary sample. */
std::shared_ptr<Element> TemporaryImpulseElement(const ImpulseSampleOwner& owner, const Path& samplePath)
{
    std::shared_ptr<Element> element = owner.element.lock();
    if (element == nullptr || owner.currentPath().ToString() != samplePath.ToString())
        return nullptr;
    return element;
}

void TemporaryImpulseWriteInto(const ImpulseSampleOwner& owner, const Path& samplePath, const Path& folder)
{
    std::shared_ptr<Element> element = TemporaryImpulseElement(owner, samplePath);
    if (element == nullptr)
        return;
    // The folder is tested, not a file in it: a probe file would truncate one of the user's.
    const juce::File directory = NativeFileOf(folder);
    if (directory == juce::File() || !directory.isDirectory() || !directory.hasWriteAccess())
    {
        if (ImpulseSampleQuestions* questions = ImpulseSampleQuestions::Get())
            questions->ShowWarning(String(kTemporaryImpulseFolderErrorTitle),
                                   String(kTemporaryImpulseFolderError),
                                   [owner, samplePath] { TemporaryImpulseChooseFolder(owner, samplePath); });
        return;
    }
    Path target = folder.GetChild(Path(samplePath.GetFileName()));
    if (!SaveImpulseSampleAsWav(samplePath, target))
    {
        element->ReportError(String(kImpulseWriteErrorContext),
                             String(kImpulseWriteErrorText).Arg(target.ToString()));
        return;
    }
    ScopedRecursiveLock hold(element->GetLock());
    owner.loadFrom(target);
}

void TemporaryImpulseChooseFolder(const ImpulseSampleOwner& owner, const Path& samplePath)
{
    ImpulseSampleQuestions* questions = ImpulseSampleQuestions::Get();
    if (questions == nullptr || TemporaryImpulseElement(owner, samplePath) == nullptr)
        return;
    const juce::File home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    questions->ChooseFolder(String(kTemporaryImpulseFolderTitle),
                            Path(String(home.getFullPathName().toRawUTF8())),
                            [owner, samplePath](const Path& folder)
                            {
                                if (!folder.IsEmpty())
                                    TemporaryImpulseWriteInto(owner, samplePath, folder);
                            });
}
} // namespace

void OfferToKeepTemporaryImpulse(const ImpulseSampleOwner& owner, const Path& samplePath)
{
    ImpulseSampleQuestions* questions = ImpulseSampleQuestions::Get();
    if (questions == nullptr)
        return;
    questions->AskOkCancel(String(kTemporaryImpulseTitle),
                           String(kTemporaryImpulseQuestion).Arg(samplePath.ToString()),
                           [owner, samplePath](bool keep)
                           {
                               if (keep)
                                   TemporaryImpulseChooseFolder(owner, samplePath);
                           });
}

Path ForceWavExtension(const Path& target)
{
    const String text = target.ToString();
    const juce::String name = text.ToJuceString();
    const juce::File asFile(name.startsWithChar('/') ? name : "/" + name);
    if (asFile.hasFileExtension(".wav;wave;aiff;aif;snd;sd2"))
    {
        const juce::String extension = asFile.getFileExtension();
        return Path(String((name.dropLastCharacters(extension.length()) + ".wav").toRawUTF8()));
    }
    return Path(String((name + ".wav").toRawUTF8()));
}

bool SaveImpulseSampleAsWav(const Path& samplePath, Path& target)
{
    SampleRef* sample = SampleRef::Acquire(samplePath, SampleRef::kInMemory);
    if (sample == nullptr)
        return false;
    bool saved = false;
    if (sample->IsLoaded() && sample->GetMemorySample() != nullptr)
    {
        target = ForceWavExtension(target);
        const juce::File file = NativeFileOf(target);
        saved =
            file != juce::File() && SaveSampleFile(file, *sample->GetMemorySample(), SampleFileFormat::Wav);
    }
    SampleRef::Release(sample, SampleRef::kInMemory);
    return saved;
}

ImpulseCollectResult CollectImpulseSample(const Path& samplePath, const SampleRef* attached,
                                          const ElementIOContext& context)
{
    ImpulseCollectResult result;
    if (!context.copyReferencedFiles || samplePath.IsEmpty())
        return result;
    const std::shared_ptr<Volume> volume = samplePath.Resolve().GetVolume();
    const bool edited = attached != nullptr && SampleEditorAccess::Get().HasModifications(*attached);
    if (volume != nullptr && volume->GetKind() != Volume::KindNative && !edited)
        return result;

    Path target = context.destinationFolder.IsEmpty()
                      ? samplePath
                      : context.destinationFolder.GetChild(Path(samplePath.GetFileName()));
    if (context.destinationFolder.IsEmpty())
    {
        // In place, the new name may already belong to another file.
        const Path corrected = ForceWavExtension(target);
        if (!SameFile(corrected, samplePath) && NativeFileOf(corrected).exists())
        {
            result.failedTarget = corrected;
            return result;
        }
    }
    if (SaveImpulseSampleAsWav(samplePath, target))
        result.written = target;
    else
        result.failedTarget = target;
    return result;
}

void StoreImpulseSamplePath(tinyxml2::XMLElement& node, const Path& samplePath, ElementIOContext& context)
{
    FileReference::SaveOptions options;
    options.makePathsRelative = context.makePathsRelative;
    options.referencePath = context.referencePath;
    const Path stored = FileReference::PrepareForSave(samplePath, options,
                                                      [&context](const Volume* volume, const String& name)
                                                      { context.AddNeededVolume(volume, name); });
    node.SetAttribute("SamplePath", stored.ToString().CStr());
}
void SaveImpulseSampleState(Element& element, tinyxml2::XMLNode* parentNode, const Path& samplePath,
                            const SampleRef* attached, ElementIOContext& context,
                            const std::function<void(const Path&)>& loadFrom)
{
    tinyxml2::XMLNode* last = parentNode->LastChild();
    tinyxml2::XMLElement* node = last != nullptr ? last->ToElement() : nullptr;
    if (node == nullptr)
        return;
    const ImpulseCollectResult collected = CollectImpulseSample(samplePath, attached, context);
    if (!collected.written.IsEmpty())
    {
        ScopedRecursiveLock hold(element.GetLock());
        loadFrom(collected.written);
    }
    else if (!collected.failedTarget.IsEmpty())
    {
        element.ReportError(String(kImpulseWriteErrorContext),
                            String(kImpulseWriteErrorText).Arg(collected.failedTarget.ToString()));
    }
    // The element's path: loading the written file moved it there.
    StoreImpulseSamplePath(*node, samplePath, context);
}

void SaveImpulseSampleState(Element& element, tinyxml2::XMLNode* parentNode, const Path& samplePath,
                            const SampleRef* attached, ElementIOContext& context,
                            const ImpulseSampleOwner& owner)
{
    const bool askAfterwards = context.mayAskUser && !context.copyReferencedFiles && attached != nullptr;
    Path edited;
    if (askAfterwards && SampleEditorAccess::Get().SaveModifications(*attached, edited))
    {
        if (!edited.IsEmpty())
        {
            ScopedRecursiveLock hold(element.GetLock());
            owner.loadFrom(edited);
        }
        SaveImpulseSampleState(element, parentNode, owner.currentPath(), attached, context, owner.loadFrom);
        return;
    }
    SaveImpulseSampleState(element, parentNode, samplePath, attached, context, owner.loadFrom);
    // The document is written with the temporary path; keeping the sample moves the element to the written
    // file, which marks the document modified again.
    if (askAfterwards && IsTemporaryImpulsePath(samplePath))
        OfferToKeepTemporaryImpulse(owner, samplePath);
}

Path ResolveStoredImpulsePath(const Path& stored, const ElementLoadContext& context)
{
    Path path = stored;
    if (!path.IsEmpty() && !path.IsAbsolute())
    {
        path = context.baseFolder.GetChild(path).Resolve();
        path.Normalise(true);
    }
    return path;
}
} // namespace vyr
