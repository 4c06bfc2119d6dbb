#include "Vyr/UI/Library/LibraryBrowser.h"

#include "Vyr/Database/DatabaseV2.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Parts/SamplePlayback.h"
#include "Vyr/Engine/Synth/BasicSynthElement.h"
#include "Vyr/FileSystem/SearchPaths.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/Oscillators/SamplePlayer.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/Utils/Event.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

namespace vyr
{
namespace
{
constexpr const char* kLibraryPreviewElementPath = "/BrowserPreview";
/** Long enough for the audio thread to take the all-sound-off in and fade the voices out. */
constexpr int kLibraryPreviewSwitchDelayMs = 50;
/** Longer "extensions" are part of the name ("Grand.Piano Layer"). */
constexpr std::uint32_t kLibraryPreviewLongestExtension = 5;
constexpr int kLibraryPreviewAllSoundOff = 120;
constexpr int kLibraryPreviewAllSoundOffValue = 127;
constexpr const char* kLibraryPreviewNotFoundText = "Unable to mount the Volume named '%1' (File not found)";

/** Document paths come from the banks' tags files: only "$Volume/a/b" with plain segments is used, so that
    nothing built from it (preview paths, the bank's file name) leads outside the bank or the tag library. */
bool IsLibraryPreviewDocumentSafe(const Path& document)
{
    const String& text = document.ToString();
    if (!text.StartsWith("$") || text.Length() < 2)
        return false;
    for (const String& segment : text.Mid(1).Split('/'))
        if (segment.IsEmpty() || segment == "." || segment == "..")
            return false;
    return true;
}

/** The volume name of a safe document path: its first segment without the "$" (the whole text without a
    "/"). */
String LibraryPreviewVolumeName(const Path& document)
{
    const String rest = document.ToString().Mid(1);
    const std::optional<std::uint32_t> slash = rest.IndexOf('/');
    return slash.has_value() ? rest.Mid(0, *slash) : rest;
}

String LibraryPreviewNameWithoutExtension(const String& text, const Path& forExtension)
{
    const String extension = forExtension.GetExtension();
    if (extension.IsEmpty() || extension.Length() > kLibraryPreviewLongestExtension)
        return text;
    return text.Mid(0, text.Length() - extension.Length());
}

bool LibraryPreviewExists(const Path& path)
{
    return path.GetAttributes().exists;
}

/** Location 1: the bank's own ".previews" folder, when the bank is mounted. */
std::optional<Path> LibraryPreviewInBank(const Path& document)
{
    const std::shared_ptr<Volume> volume = document.GetVolume();
    if (volume == nullptr)
        return std::nullopt;
    const Path local = document.GetLocalPath();
    const Path preview = volume->GetRootPath().Join(
        String("/.previews/%1.ogg").Arg(LibraryPreviewNameWithoutExtension(local.ToString(), local)));
    if (LibraryPreviewExists(preview))
        return preview;
    return std::nullopt;
}

std::shared_ptr<SampleReader> OpenLibraryPreviewReader(const Path& audio)
{
    try
    {
        return audio.CreateSampleReader();
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
}

Event LibraryPreviewAllSoundOffEvent()
{
    Event event(0, static_cast<int>(EventType::Controller), -1, -1, kLibraryPreviewAllSoundOff,
                kLibraryPreviewAllSoundOffValue);
    event.layer = -1;
    return event;
}

/** Through the first layer's event ring: the audio thread fades the voices at its next block. */
void QueueLibraryPreviewAllSoundOff(SamplePlayback& preview)
{
    const std::vector<BasicSynthElement*>& layers = preview.GetLayers();
    if (!layers.empty() && layers.front() != nullptr)
        layers.front()->QueueEvent(LibraryPreviewAllSoundOffEvent());
}

void StartLibraryPreviewPlaying(SamplePlayback& preview)
{
    preview.SetParameterDeferred(SamplePlayback::GetPlayingId(), true, true);
}

/** Runs step after the switch delay with the preview, unless the engine has dropped it by then. */
void AfterLibraryPreviewSwitchDelay(SamplePlayback& preview,
                                    std::function<void(const std::shared_ptr<Element>&)> step)
{
    const std::weak_ptr<Element> weak = preview.weak_from_this();
    juce::Timer::callAfterDelay(kLibraryPreviewSwitchDelayMs,
                                [weak, step = std::move(step)]
                                {
                                    if (const std::shared_ptr<Element> alive = weak.lock())
                                        step(alive);
                                });
}
} // namespace

bool LibraryBrowser::handlePreview(EngineProxy& proxy, const Path& document, bool play)
{
    std::optional<Path> audio;
    if (IsLibraryPreviewDocumentSafe(document))
    {
        const bool mounted = document.GetVolume() != nullptr;
        audio = LibraryPreviewInBank(document);
        if (!audio.has_value())
        {
            const String libraryPreview =
                String("$%1/previews/%2.ogg")
                    .Arg(String(DatabaseV2::kTagLibraryVolumeName))
                    .Arg(LibraryPreviewNameWithoutExtension(document.ToString(), document));
            if (LibraryPreviewExists(Path(libraryPreview)))
                audio = Path(libraryPreview);
            else if (!mounted && MountVolumeOfPath(proxy, document, false))
                audio = LibraryPreviewInBank(document);
        }
        if (!audio.has_value())
            audio = document;
    }

    const bool readable = audio.has_value() && OpenLibraryPreviewReader(*audio) != nullptr;
    auto* preview = dynamic_cast<SamplePlayback*>(proxy.getElement(String(kLibraryPreviewElementPath)));
    if (preview == nullptr)
        return readable;

    if (!readable)
    {
        if (preview->GetSamplePath().IsEmpty())
            return false;
        QueueLibraryPreviewAllSoundOff(*preview);
        AfterLibraryPreviewSwitchDelay(*preview,
                                       [](const std::shared_ptr<Element>& element)
                                       {
                                           auto& held = static_cast<SamplePlayback&>(*element);
                                           ScopedRecursiveLock guard(held.GetLock());
                                           held.SetSamplePath(String());
                                       });
        return false;
    }

    const Path chosen = *audio;
    if (preview->GetSamplePath() == chosen.ToString())
    {
        if (play)
            StartLibraryPreviewPlaying(*preview);
        return true;
    }
    if (play || preview->IsPlaying())
    {
        QueueLibraryPreviewAllSoundOff(*preview);
        AfterLibraryPreviewSwitchDelay(*preview, [chosen, play](const std::shared_ptr<Element>& element)
                                       { LoadPreviewSample(element, chosen, play); });
        return true;
    }
    if (const std::shared_ptr<Element> shared = preview->GetSharedPointer())
        LoadPreviewSample(shared, chosen, false);
    return true;
}

void LibraryBrowser::LoadPreviewSample(const std::shared_ptr<Element>& element, const Path& audio, bool play)
{
    auto* preview = dynamic_cast<SamplePlayback*>(element.get());
    if (preview == nullptr)
        return;
    {
        ScopedRecursiveLock guard(preview->GetLock());
        preview->SetSamplePath(audio.ToString());
        // The whole file once: a sample document's own loop would hold the audition forever. Setting the
        // options stops the player's voices, and with them any streaming cursor.
        if (auto* player = dynamic_cast<SamplePlayer*>(preview->GetSamplePlayer()))
        {
            if (SampleRef* sample = player->GetSample(); sample != nullptr && sample->IsLoaded())
            {
                const std::uint32_t frames = sample->GetInfo().frames;
                player->SetPlaybackOptions(SamplePlaybackOptions(
                    0, static_cast<std::int32_t>(std::min<std::uint32_t>(frames, INT32_MAX))));
            }
        }
    }
    if (play)
        StartLibraryPreviewPlaying(*preview);
}

bool LibraryBrowser::MountVolumeOfPath(EngineProxy& proxy, const Path& path, bool report)
{
    if (path.GetVolume() != nullptr)
        return true;
    if (!IsLibraryPreviewDocumentSafe(path))
        return false;
    const String name = LibraryPreviewVolumeName(path);
    for (const SearchPaths::Entry& entry : SearchPaths::ReadEntries(String("SoundBanksFolders")))
    {
        std::vector<std::pair<Path, bool>> items{{Path(name), false}};
        entry.path.LocateFiles(items, entry.recursive);
        if (!items.front().second)
            continue;
        String error;
        if (items.front().first.Mount(true, error))
            return true;
        proxy.ReportError("Loading", error);
        return false;
    }
    if (report)
        proxy.ReportError("Loading", String(kLibraryPreviewNotFoundText).Arg(name));
    return false;
}
} // namespace vyr
