/*
 * Mixes short voices into a 48-frame stereo bus at an offset with MixIntoAt and checks the outcome
 * bit for bit. The first test builds its reference with MixInto, through a view that starts at the
 * offset, and starts both destinations from the same contents. The second recomputes each sample
 * in plain scalar arithmetic, and the third counts the changed frames when the voice is clipped,
 * empty or silent. The first two repeat their work on each conversion path that can be selected
 * and put the earlier path back as their last step.
 */
#include "MixTestBus.h"

#include "Vyr/DSP/LinearRamp.h"
#include "Vyr/DSP/PanGainMixer.h"
#include "Vyr/DSP/Vector/Int16Conversion.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using vyr::Bus;
using vyr::ChannelLayout;
using vyr::PanGainMixer;
using vyr::test::MixTestBus;

// A voice bus of a block, and voices that start anywhere in it with any length, so that the eight-lane
// kernel meets every remainder.
constexpr int kVoiceBlock = 48;

// The frame is the voice's own, counted from 0 wherever the voice lands. The values change sign
// inside long voices: channel 0 is 0.003 at frame 19 and -0.01 at frame 20.
float OffsetVoiceSample(int channel, int frame)
{
    return 0.25f - 0.013f * static_cast<float>(frame) + 0.07f * static_cast<float>(channel);
}

// The frame is the bus's. The value is non-zero everywhere and differs between channels, so a
// frame that was cleared, overwritten or taken from the other side shows up.
float OffsetPriorSample(int channel, int frame)
{
    return 0.1f * static_cast<float>(channel + 1) + 0.003f * static_cast<float>(frame);
}

// Has to give exactly what MakeSilentOverGarbage leaves in the buffers, because the first test
// compares the two for equality. Over 48 frames the channels hold 1000 to 1047 and 1100 to 1147,
// far from any mixed value.
float StaleSample(int channel, int frame)
{
    return 1000.0f + static_cast<float>(channel * 100 + frame);
}

struct OffsetMix
{
    const char* name;
    std::uint32_t law;
    float pan;
    float gain; // below 0: a gain ramp
    // True rounds as (voice x gain) x factor, the order the second test spells out. Only the last
    // two rows of the table turn it off.
    bool gainFirst;
};

// A gain of -1 is a mark for the ramp and never reaches the mixer. The 0.0 row is a held gain of
// zero, not a ramp, since the test for a held gain is "at least 0".
const OffsetMix kOffsetMixes[] = {
    {"EqualPowerCentreRamp", PanGainMixer::kEqualPowerLaw, 0.0f, -1.0f, true},
    {"EqualPowerCentreConstant", PanGainMixer::kEqualPowerLaw, 0.0f, 0.6f, true},
    {"EqualPowerLeftRamp", PanGainMixer::kEqualPowerLaw, -0.4f, -1.0f, true},
    {"LinearRightConstant", PanGainMixer::kLinearLaw, 0.7f, 0.6f, true},
    {"LinearCentreUnity", PanGainMixer::kLinearLaw, 0.0f, 1.0f, true},
    {"EqualPowerZeroGain", PanGainMixer::kEqualPowerLaw, 0.2f, 0.0f, true},
    {"LinearHardLeftRamp", PanGainMixer::kLinearLaw, -1.0f, -1.0f, true},
    {"EqualPowerProductRamp", PanGainMixer::kEqualPowerLaw, 0.3f, -1.0f, false},
    {"LinearProductConstant", PanGainMixer::kLinearLaw, -0.2f, 0.6f, false},
};

enum class OffsetDestination
{
    Signal,          // added to
    SilentExternal,  // silent over stale buffers nobody clears: written over from the offset on
    SilentOwnedLike, // silent with clear-on-first-write: zeroed before a voice that starts inside it
};

struct OffsetDestinationCase
{
    const char* name;
    OffsetDestination kind;
};

const OffsetDestinationCase kOffsetDestinations[] = {
    {"Signal", OffsetDestination::Signal},
    {"SilentExternal", OffsetDestination::SilentExternal},
    {"SilentClearOnFirstWrite", OffsetDestination::SilentOwnedLike}};

// The ramp is set to reach its target over exactly the voice's length, so each length has its own
// slope. The curve is indexed by voice frame: at offset 5, bus frame 5 uses gains[0].
std::vector<float> VoiceGainRamp(int frames)
{
    vyr::LinearRamp ramp(0.2f);
    ramp.SetTarget(frames, 1.1f);
    std::vector<float> gains(static_cast<std::size_t>(frames));
    ramp.Render(gains.data(), static_cast<std::uint32_t>(frames));
    return gains;
}

// Called once for the bus under test and once for the reference, so both mixes start from equal
// samples and the same silent state.
void PrepareDestination(MixTestBus& bus, OffsetDestination kind)
{
    if (kind == OffsetDestination::Signal)
        bus.Fill(OffsetPriorSample);
    else
        bus.MakeSilentOverGarbage(kind == OffsetDestination::SilentOwnedLike);
}

TEST(PanGainMixerOffset, AVoiceLandsAtItsPlaceAsAMixIntoAViewThere)
{
    // The reference is the general route: the same mix into a bus over the destination's buffers from the
    // offset on, with the destination's silence (or the bus itself at offset 0), on the baseline path and on
    // AVX2 where the processor has it. Frames outside the voice keep what they held, or the zeros a
    // clear-on-first-write owes them before a voice that starts inside the block. Mono voices (pan law) and
    // stereo ones (balance) each have their own straight route.
    vyr::MemoryPool pool(4096);
    // The selected path outlives the loop, so the one in force on entry is kept for the last
    // statement to put back.
    const vyr::Int16ConversionPath given = vyr::GetInt16ConversionPath();
    for (const auto path : {vyr::Int16ConversionPath::Baseline, vyr::Int16ConversionPath::Avx2})
    {
        // A path that cannot be selected is passed over, not failed, which leaves the baseline run
        // as the only one.
        if (!vyr::SetInt16ConversionPath(path))
            continue;
        // Lengths go from 1 to 20 one at a time and then by 9: 29, 38 and 47 at offset 0, but only
        // 29 and 38 at offset 5, since 47 + 5 is past the 48 frames of the bus.
        for (const ChannelLayout layout : {ChannelLayout::Mono, ChannelLayout::Stereo})
            for (const OffsetMix& mix : kOffsetMixes)
                for (const OffsetDestinationCase& destinationCase : kOffsetDestinations)
                    for (const int offset : {0, 5})
                        for (int frames = 1; frames + offset <= kVoiceBlock; frames += (frames < 20 ? 1 : 9))
                        {
                            SCOPED_TRACE(std::string(layout == ChannelLayout::Mono ? "mono " : "stereo ") +
                                         mix.name + " " + destinationCase.name + " offset " +
                                         std::to_string(offset) + " frames " + std::to_string(frames));
                            const std::vector<float> ramp = VoiceGainRamp(frames);
                            MixTestBus voice(layout, frames);
                            voice.Fill(OffsetVoiceSample);
                            PanGainMixer mixer;
                            mixer.law = mix.law;
                            mixer.pan = mix.pan;
                            mixer.gainFirst = mix.gainFirst;
                            // The negative mark becomes constantGain = false with a plain gain of
                            // 1, while 0.6 or 0.0 goes through as a held gain.
                            mixer.constantGain = mix.gain >= 0.0f;
                            mixer.gain = mix.gain >= 0.0f ? mix.gain : 1.0f;
                            // A raw pointer into ramp, which therefore has to live until both
                            // mixes below are done.
                            mixer.gainCurve = ramp.data();

                            MixTestBus landed(ChannelLayout::Stereo, kVoiceBlock);
                            PrepareDestination(landed, destinationCase.kind);
                            mixer.MixIntoAt(*voice, *landed, static_cast<std::uint32_t>(offset),
                                            static_cast<std::uint32_t>(frames), pool);

                            MixTestBus expected(ChannelLayout::Stereo, kVoiceBlock);
                            PrepareDestination(expected, destinationCase.kind);
                            if (offset == 0)
                                mixer.MixInto(*voice, *expected, static_cast<std::uint32_t>(frames), pool);
                            else
                            {
                                // Read before the write pointers are taken, because asking a
                                // silent bus for them may clear it and end its silence.
                                const bool wasSilent = expected->IsSilent();
                                float* const* channels = expected->GetWritePointers();
                                // Frame 0 of the view is frame 5 of the bus at offset 5. The view
                                // borrows these buffers, so expected has to outlive it.
                                float* shifted[2] = {channels[0] + offset, channels[1] + offset};
                                Bus view(ChannelLayout::Stereo, frames, shifted);
                                // Silence decides between writing over and adding. Without this,
                                // the reference for a silent bus with stale buffers would add the
                                // voice to values near 1000.
                                view.SetSilent(wasSilent);
                                mixer.MixInto(*voice, view, static_cast<std::uint32_t>(frames), pool);
                            }

                            // Holds for the zero-gain row too: a mix at gain 0 still leaves the
                            // bus marked as sounding.
                            EXPECT_FALSE(landed->IsSilent());
                            // Clearing on the first write is a lasting property of the bus, so the
                            // mix must not use it up.
                            EXPECT_EQ(landed->ClearsOnFirstWrite(),
                                      destinationCase.kind == OffsetDestination::SilentOwnedLike);
                            for (int channel = 0; channel < 2; ++channel)
                                for (int i = 0; i < kVoiceBlock; ++i)
                                {
                                    const bool inVoice = i >= offset && i < offset + frames;
                                    // Compared with the stale formula itself, since a comparison
                                    // with expected would also pass if both routes had disturbed
                                    // these frames in the same way.
                                    if (!inVoice && destinationCase.kind == OffsetDestination::SilentExternal)
                                        ASSERT_EQ(landed.At(channel, i), StaleSample(channel, i))
                                            << channel << " " << i;
                                    else
                                        ASSERT_EQ(landed.At(channel, i), expected.At(channel, i))
                                            << channel << " " << i;
                                }
                        }
    }
    vyr::SetInt16ConversionPath(given);
}

TEST(PanGainMixerOffset, GainFirstVoicesRoundAsTheirScalarProducts)
{
    // Every frame of a voice, whatever its length, is (voice x gain) x factor, added to what was there: the
    // kernel's last frames round as its full lanes do.
    vyr::MemoryPool pool(4096);
    const vyr::Int16ConversionPath given = vyr::GetInt16ConversionPath();
    for (const auto path : {vyr::Int16ConversionPath::Baseline, vyr::Int16ConversionPath::Avx2})
    {
        if (!vyr::SetInt16ConversionPath(path))
            continue;
        // Up to 17 frames is two full groups of eight and one more, so every remainder from 0 to 7
        // occurs.
        for (int frames = 1; frames <= 17; ++frames)
        {
            SCOPED_TRACE("frames " + std::to_string(frames));
            const std::vector<float> ramp = VoiceGainRamp(frames);
            MixTestBus voice(ChannelLayout::Mono, frames);
            voice.Fill(OffsetVoiceSample);
            MixTestBus destination(ChannelLayout::Stereo, kVoiceBlock);
            destination.Fill(OffsetPriorSample);
            PanGainMixer mixer;
            // The linear law at the centre gives each side a factor of 0.5, the constant in the
            // expected value below.
            mixer.law = PanGainMixer::kLinearLaw;
            mixer.pan = 0.0f;
            mixer.gainFirst = true;
            mixer.constantGain = false;
            mixer.gainCurve = ramp.data();
            constexpr int kOffset = 3;
            mixer.MixIntoAt(*voice, *destination, kOffset, static_cast<std::uint32_t>(frames), pool);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < kVoiceBlock; ++i)
                {
                    // Signed on purpose: bus frames 0 to 2 give -3 to -1, which the range check
                    // below treats as outside the voice. The prior sample is read at i, the voice
                    // and its gain at this index.
                    const int at = i - kOffset;
                    const float want =
                        at >= 0 && at < frames
                            ? OffsetPriorSample(channel, i) +
                                  (OffsetVoiceSample(0, at) * ramp[static_cast<std::size_t>(at)]) * 0.5f
                            : OffsetPriorSample(channel, i);
                    ASSERT_EQ(destination.At(channel, i), want) << channel << " " << i;
                }
        }
    }
    vyr::SetInt16ConversionPath(given);
}

TEST(PanGainMixerOffset, VoicesPastTheBusOrSilentChangeNothing)
{
    struct Case
    {
        const char* name;
        std::uint32_t offset;
        std::uint32_t frames;
        bool silentVoice;
        int changed; // frames of the bus the mix writes
    };
    // Offset 48 is the first frame past the bus. From offset 45, ten frames would end at 55, so
    // only frames 45, 46 and 47 are written.
    const Case cases[] = {{"StartsPastTheEnd", kVoiceBlock, 4, false, 0},
                          {"RunsPastTheEnd", kVoiceBlock - 3, 10, false, 3},
                          {"NoFrames", 2, 0, false, 0},
                          {"SilentVoice", 2, 8, true, 0}};
    vyr::MemoryPool pool(4096);
    for (const ChannelLayout layout : {ChannelLayout::Mono, ChannelLayout::Stereo})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (layout == ChannelLayout::Mono ? " mono" : " stereo"));
            // Ten frames is the longest length in the table, so the voice has samples for each
            // request.
            MixTestBus voice(layout, 10);
            voice.Fill(OffsetVoiceSample);
            if (c.silentVoice)
                voice->SetSilent(true);
            MixTestBus destination(ChannelLayout::Stereo, kVoiceBlock);
            destination.Fill(OffsetPriorSample);
            PanGainMixer mixer;
            mixer.gainFirst = true;
            mixer.gain = 0.5f;
            mixer.MixIntoAt(*voice, *destination, c.offset, c.frames, pool);
            int changed = 0;
            // Only the left channel is counted. A frame counts when its sum differs from the prior
            // value, which works because the first voice samples, 0.25, 0.237 and 0.224, are well
            // away from zero.
            for (int i = 0; i < kVoiceBlock; ++i)
                changed += destination.At(0, i) != OffsetPriorSample(0, i) ? 1 : 0;
            EXPECT_EQ(changed, c.changed);
        }
}
} // namespace
