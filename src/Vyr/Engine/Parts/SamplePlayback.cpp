#include "Vyr/Engine/Parts/SamplePlayback.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Parts/ProgramLayerInterface.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

namespace vyr
{
namespace
{
ParameterId samplePlaybackPlayingId = 0;
ParameterId samplePathId = 0;
std::once_flag samplePlaybackIdsRegistered;
std::atomic<SamplePlayback::SampleLoader> sampleLoader{nullptr};

/** The player keeps its default base note, at which a sample plays at its own pitch. */
constexpr int kAuditionKey = 60;
constexpr int kAuditionVelocity = 100;
/** One sample at a time; a few voices let a restarted audition overlap its tail. */
constexpr std::int32_t kAuditionVoices = 4;
/** Host events passed on in a block that also carries the audition's note. */
constexpr std::size_t kMergedEvents = 64;
} // namespace

void SamplePlayback::SetSampleLoader(SampleLoader loader) noexcept
{
    sampleLoader.store(loader);
}

void SamplePlayback::RegisterParameters()
{
    std::call_once(samplePlaybackIdsRegistered,
                   []
                   {
                       Program::RegisterParameters();
                       ParameterRegistry& registry = ParameterRegistry::Instance();
                       // An audition is never stored playing.
                       ParameterDescription<bool> playingDescription("Playing", false, false, true);
                       playingDescription.SetFlag(ParameterFlag::modulatable, false);
                       playingDescription.SetFlag(ParameterFlag::serialize, false);
                       samplePlaybackPlayingId = registry.Register(playingDescription);
                       samplePathId =
                           registry.Add(ParameterDescription<String>("SamplePath", String(""), false, true));
                   });
}

ParameterId SamplePlayback::GetPlayingId() noexcept
{
    return samplePlaybackPlayingId;
}

ParameterId SamplePlayback::GetSamplePathId() noexcept
{
    return samplePathId;
}

SamplePlayback::SamplePlayback(const String& elementName) : Program("SamplePlayback", elementName)
{
    RegisterSynthElementTypes();
    std::vector<std::unique_ptr<ParameterInfoBase>> own;
    own.push_back(std::make_unique<ParameterInfo<bool>>(samplePlaybackPlayingId, this, &SamplePlayback::IsPlaying,
                                                        &SamplePlayback::SetPlaying));
    own.push_back(std::make_unique<ParameterInfo<String>>(
        samplePathId, this, &SamplePlayback::GetSamplePathValue, &SamplePlayback::SetSamplePathValue));
    AddParameterInfos(std::move(own));

    auto* layer = new Layer(String("Layer 1"));
    AddLayer(layer);
    layer->SetVoiceLimit(kAuditionVoices);
    auto* keygroup = new Keygroup(String("Keygroup 1"));
    layer->AddKeygroup(keygroup);
    const ElementPtr made = ElementFactory::Instance().Create(String("SamplePlayer"));
    if (made != nullptr && keygroup->AdoptLoadedOscillator(made))
        player = made.get();
}

SamplePlayback::~SamplePlayback() = default;

String SamplePlayback::GetSamplePath() const
{
    std::lock_guard<std::mutex> text(pathMutex);
    return samplePath;
}

void SamplePlayback::SetSamplePath(const String& path)
{
    ScopedRecursiveLock guard(GetLock());
    {
        std::lock_guard<std::mutex> text(pathMutex);
        if (path == samplePath)
            return;
        samplePath = path;
    }
    // Every layer's: what their voices play is gone.
    for (auto* layer : GetLayers())
        if (auto* voices = dynamic_cast<ProgramLayerInterface*>(layer))
            voices->KillAllVoices();
    if (const SampleLoader load = sampleLoader.load(); load != nullptr && player != nullptr)
        load(*player, path);
}

void SamplePlayback::ReceiveEvents(RenderContext& context, const Event* events, std::size_t count,
                                   std::uint32_t frames)
{
    const bool wanted = IsPlaying();
    const std::uint32_t requests = startRequests.load(std::memory_order_relaxed);
    const bool restart = wanted && sounding && requests != startsAnswered;
    startsAnswered = requests;
    if (wanted == sounding && !restart)
    {
        Program::ReceiveEvents(context, events, count, frames);
        return;
    }
    sounding = wanted;
    std::array<Event, kMergedEvents> merged;
    std::size_t made = 0;
    if (restart)
        merged[made++] = Event(0, static_cast<int>(EventType::NoteOff), 0, 0, kAuditionKey, 0);
    merged[made++] = Event(0, static_cast<int>(wanted ? EventType::NoteOn : EventType::NoteOff), 0, 0, kAuditionKey,
                           wanted ? kAuditionVelocity : 0);
    const std::size_t passed = std::min(count, kMergedEvents - made);
    std::copy_n(events, passed, merged.begin() + static_cast<std::ptrdiff_t>(made));
    Program::ReceiveEvents(context, merged.data(), passed + made, frames);
}
} // namespace vyr
