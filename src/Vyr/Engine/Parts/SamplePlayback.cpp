#include "Vyr/Engine/Parts/SamplePlayback.h"

#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Parts/ProgramLayerInterface.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"

#include <mutex>

namespace vyr
{
namespace
{
ParameterId playingId = 0;
ParameterId samplePathId = 0;
std::once_flag idsRegistered;
} // namespace

void SamplePlayback::RegisterParameters()
{
    std::call_once(idsRegistered,
                   []
                   {
                       Program::RegisterParameters();
                       ParameterRegistry& registry = ParameterRegistry::Instance();
                       // An audition is never stored playing.
                       ParameterDescription<bool> playingDescription("Playing", false, false, true);
                       playingDescription.SetFlag(ParameterFlag::modulatable, false);
                       playingDescription.SetFlag(ParameterFlag::serialize, false);
                       playingId = registry.Register(playingDescription);
                       samplePathId =
                           registry.Add(ParameterDescription<String>("SamplePath", String(""), false, true));
                   });
}

ParameterId SamplePlayback::GetPlayingId() noexcept
{
    return playingId;
}

ParameterId SamplePlayback::GetSamplePathId() noexcept
{
    return samplePathId;
}

SamplePlayback::SamplePlayback(const String& elementName) : Program("SamplePlayback", elementName)
{
    RegisterSynthElementTypes();
    std::vector<std::unique_ptr<ParameterInfoBase>> own;
    own.push_back(std::make_unique<ParameterInfo<bool>>(playingId, this, &SamplePlayback::IsPlaying,
                                                        &SamplePlayback::SetPlaying));
    own.push_back(std::make_unique<ParameterInfo<String>>(
        samplePathId, this, &SamplePlayback::GetSamplePathValue, &SamplePlayback::SetSamplePathValue));
    AddParameterInfos(std::move(own));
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
    if (!GetLayers().empty())
        dynamic_cast<ProgramLayerInterface*>(GetLayers().front())->KillAllVoices();
}
} // namespace vyr
