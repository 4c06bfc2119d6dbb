/*
 * Carries a loop's playing state and its slice mapping from one program over to the next.
 * ReadPrevious takes two flags from the old program; Apply uses them, where the caller's options
 * leave it open, to start the oscillator found at a fixed path in the new one. If the old program
 * had a mapped layer, the new loop's slices are spread over the keyboard as single-key keygroups
 * in an added layer, and the first layer is muted. That mapping is built only for a
 * LupexOscillator; an OmegaOscillator at the same path just gets its sync setting.
 */
#include "Vyr/UI/Loading/LoopProgramRules.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Oscillators/LupexOscillator.h"
#include "Vyr/Oscillators/OmegaOscillator.h"
#include "Vyr/Oscillators/SamplePlayer.h"
#include "Vyr/Samples/Scoopex/Loop.h"

#include <tinyxml2.h>

#include <algorithm>

namespace vyr
{
namespace
{
const char* const kLoopOscillatorPath = "Layer/Lupex/Oscillator";
const char* const kMappedLayerName = "LupexMapped";
constexpr int kMaxMappedSlices = 127;
constexpr int kMappedRootKey = 60;

LupexOscillator* FindLoopOscillator(Program& program)
{
    return dynamic_cast<LupexOscillator*>(program.FindElement(String(kLoopOscillatorPath)));
}

/** The layer that plays one slice per key: copies of the loop's keygroup, each with a plain sample player
    over its slice of the same file. */
void BuildMappedLayer(Program& program, LupexOscillator& oscillator, const Scoopex::Loop& loop)
{
    auto* loopKeygroup = dynamic_cast<Keygroup*>(oscillator.GetParent());
    if (loopKeygroup == nullptr)
        return;
    const String samplePath = oscillator.GetSamplePath();
    const String fileName = Path(samplePath).GetFileName();
    const int count = std::min(static_cast<int>(loop.slices.size()), kMaxMappedSlices);
    const int firstKey = LoopProgramRules::FirstMappedKey(count);

    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* holder = document.NewElement("Keygroup");
    document.InsertEndChild(holder);
    ElementIOContext saving;
    // The state is written out once and loaded again for each slice, so the copies take on the
    // loop keygroup's settings and stay separate from it.
    loopKeygroup->SaveState(holder, saving);
    const tinyxml2::XMLElement* saved = holder->FirstChildElement();

    const std::shared_ptr<Element> made = ElementFactory::Instance().Create(String("Layer"));
    auto layer = std::dynamic_pointer_cast<Layer>(made);
    if (layer == nullptr || saved == nullptr)
        return;
    layer->SetName(String(kMappedLayerName));
    layer->SetDisplayName(String("Mapped"));
    ElementLoadContext loading;
    for (int index = 0; index < count; ++index)
    {
        auto keygroup = std::dynamic_pointer_cast<Keygroup>(ElementFactory::Instance().Create(String("Keygroup")));
        // A failed copy is skipped without shifting the others, because the key comes from the
        // slice index: with a first key of 60, slice 3 lands on 63 even if slice 2 is lacking.
        if (keygroup == nullptr || !keygroup->LoadState(saved, loading, DocumentFormat::current))
            continue;
        // Unnamed, so that the layer numbers it.
        keygroup->SetName(String());
        const int key = firstKey + index;
        keygroup->SetLowKey(key);
        keygroup->SetHighKey(key);
        keygroup->SetLowVelocity(1);
        keygroup->SetHighVelocity(127);

        auto player = MakeElement<SamplePlayer>();
        player->SetBaseNote(key);
        player->LoadSample(Path(samplePath));
        const Scoopex::Slice& slice = loop.slices[static_cast<std::size_t>(index)];
        // Takes the player's options as they are after LoadSample and replaces just the range:
        // start 1000 with length 500 gives stop 1500.
        SamplePlaybackOptions options = player->GetPlaybackOptions();
        options.start = slice.start;
        options.stop = static_cast<std::int32_t>(slice.start + slice.length);
        // Fixed options: the sample's own information must not widen the slice again.
        player->SetPlaybackOptions(options);
        keygroup->SetOscillator(player);
        layer->AddKeygroup(keygroup.get());
        // After the layer named it: the slice's name is what the user sees.
        keygroup->SetDisplayName(fileName + String("::Slice") + String(std::to_string(index)));
    }
    if (!program.GetLayers().empty())
    {
        // The first layer is taken as the loop's, and is picked before the mapped layer joins the
        // list.
        BasicSynthElement* loopLayer = program.GetLayers().front();
        loopLayer->SetParameter(BasicSynthElement::GetMuteId(), true);
        loopLayer->SetParameter(BasicSynthElement::GetMidiMuteId(), true);
    }
    program.AddLayer(layer.get());
    program.PostLoad();
}
} // namespace

int LoopProgramRules::FirstMappedKey(int sliceCount) noexcept
{
    // 16 slices start at 60 and end at 75; 100 slices start at 127 - 100 = 27 and end at 126. A
    // count below 0 acts as 0.
    const int mapped = std::clamp(sliceCount, 0, kMaxMappedSlices);
    return std::min(kMaxMappedSlices - mapped, kMappedRootKey);
}

LoopProgramRules::Previous LoopProgramRules::ReadPrevious(Program* old)
{
    Previous previous;
    // Without an old loop program both flags stay false, so Apply then acts only when playLoop is
    // true.
    if (old == nullptr || !old->IsLoopProgram())
        return previous;
    if (LupexOscillator* oscillator = FindLoopOscillator(*old))
    {
        previous.wasPlaying = oscillator->IsPlaying();
        previous.hadMapped = old->FindElement(String(kMappedLayerName)) != nullptr;
    }
    return previous;
}

void LoopProgramRules::Apply(Program& program, std::optional<bool> playLoop, std::optional<bool> disableSync,
                             const Previous& previous)
{
    // An explicit playLoop wins over the old state: false leaves the new program alone even if the
    // old loop was playing and had its slices mapped.
    if (!playLoop.value_or(previous.wasPlaying))
        return;
    const bool unsynced = disableSync.value_or(false);
    if (LupexOscillator* oscillator = FindLoopOscillator(program))
    {
        const LupexOscillator::ParameterIds& ids = LupexOscillator::GetParameterIds();
        oscillator->SetParameterDeferred(ids.playing, true, false);
        oscillator->SetParameterDeferred(
            ids.syncMode, static_cast<std::int32_t>(unsynced ? LupexOscillator::SyncOff : LupexOscillator::SyncPosition),
            false);
        // An oscillator without a loop still gets the two parameters, but no mapped layer is
        // built.
        const std::shared_ptr<Scoopex::Loop> loop = oscillator->GetLoop();
        if (loop != nullptr && previous.hadMapped)
            BuildMappedLayer(program, *oscillator, *loop);
        return;
    }
    if (auto* stretch = dynamic_cast<OmegaOscillator*>(program.FindElement(String(kLoopOscillatorPath))))
        stretch->SetParameterDeferred(OmegaOscillator::GetParameterIds().syncToHost, !unsynced, false);
}
} // namespace vyr
