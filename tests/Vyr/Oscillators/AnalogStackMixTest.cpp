// Analog Stack's mix: each generator reaches both channels by the linear pan law and its gain, the first one
// written and the next ones added; gains and pans that move within a block follow per sample; generator 1's
// own sync switch changes nothing; unseeded stacks start their free-running generators apart.

#include "InstrumentTestSupport.h"
#include "support/SignalMeasures.h"

#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Oscillators/MinBlepGeneratorStack.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vyr
{
namespace
{
using MixStack = MinBlepGeneratorStack;

/** Both channels of a stack played through a centred keygroup (a stereo oscillator reaches each side at
    unity), note held from frame 0. */
struct MixStackPlay
{
    std::vector<float> left;
    std::vector<float> right;
};

struct MixStackRig
{
    explicit MixStackRig(std::uint64_t seed = 21)
    {
        RegisterOscillatorElementTypes();
        RegisterModulationElementTypes();
        auto made = std::make_shared<MixStack>();
        stack = made.get();
        stack->SetRandomState(seed);
        rig.keygroup->SetParameter(Keygroup::GetPanId(), 0.0f);
        rig.keygroup->AddOscillator(made);
    }
    void Set(std::size_t g, MixStack::Field field, float value)
    {
        stack->SetParameter(MixStack::GetParameterIdOf(g, field), value);
    }
    void SetInt(std::size_t g, MixStack::Field field, std::int32_t value)
    {
        stack->SetParameter(MixStack::GetParameterIdOf(g, field), value);
    }
    void Switch(std::size_t g, MixStack::Field field, bool value)
    {
        stack->SetParameter(MixStack::GetParameterIdOf(g, field), value);
    }
    /** An envelope of the keygroup on generator g's parameter, through `ratio`. */
    void Envelope(std::size_t g, MixStack::Field field, float attack, float ratio)
    {
        std::unique_ptr<DAHDSR> envelope = DAHDSR::CreateDefault(String("Mix Env"));
        envelope->SetParameter(DAHDSR::GetParameterIds().attackTime, attack);
        envelope->SetParameter(DAHDSR::GetParameterIds().sustainLevel, 1.0f);
        rig.keygroup->AddControlSignalSource(envelope.release());
        ModulationRequest request;
        request.name = "MixEnvMod";
        request.parameterId = MixStack::GetParameterIdOf(g, field);
        request.source = "../Mix Env";
        request.ratio = ratio;
        stack->AddConnection(request, true);
    }
    MixStackPlay Hold(int key, std::uint32_t frames, std::uint32_t block = 128)
    {
        MixStackPlay play;
        std::vector<Event> events{test::instrument::KeyDown(key)};
        while (play.left.size() < frames)
        {
            const std::uint32_t n = std::min<std::uint32_t>(block, frames - static_cast<std::uint32_t>(play.left.size()));
            rig.out.clear();
            rig.Block(events, n);
            events.clear();
            for (std::uint32_t i = 0; i < n; ++i)
            {
                play.left.push_back(rig.out[i]);
                play.right.push_back(rig.LastBlock(1, i));
            }
        }
        return play;
    }
    test::instrument::Instrument rig{512};
    MixStack* stack = nullptr;
};

TEST(AnalogStackMix, EachGeneratorAddsAtItsPanLawAndGain)
{
    // Three generators, each alone and then all together: the sum is the generators' own renders added.
    struct Generator
    {
        std::int32_t waveform;
        float pan;
        float gain;
        std::int32_t coarse;
    };
    const Generator generators[] = {{1, -0.4f, 0.8f, 0}, {2, 0.7f, 0.5f, 7}, {3, 0.0f, 0.25f, -5}};
    const auto configure = [&](MixStackRig& s, std::size_t only)
    {
        for (std::size_t g = 0; g < std::size(generators); ++g)
        {
            s.Switch(g, MixStack::Bypass, only != g && only != std::size(generators));
            s.SetInt(g, MixStack::Waveform, generators[g].waveform);
            s.Set(g, MixStack::Pan, generators[g].pan);
            s.Set(g, MixStack::Gain, generators[g].gain);
            s.SetInt(g, MixStack::CoarseTune, generators[g].coarse);
        }
    };
    MixStackRig all;
    configure(all, std::size(generators));
    const MixStackPlay together = all.Hold(57, 2048, 100);
    std::vector<float> left(together.left.size(), 0.0f);
    std::vector<float> right(together.right.size(), 0.0f);
    for (std::size_t g = 0; g < std::size(generators); ++g)
    {
        MixStackRig one;
        configure(one, g);
        const MixStackPlay alone = one.Hold(57, 2048, 100);
        // The pan law: the left side carries (0.5 - 0.5 sin(pan pi / 2)) of the generator, the right the rest.
        const double s = std::sin(generators[g].pan * M_PI / 2.0);
        const float leftPeak = test::PeakBetween(alone.left, 256, 2048);
        const float rightPeak = test::PeakBetween(alone.right, 256, 2048);
        EXPECT_NEAR(leftPeak / (leftPeak + rightPeak), 0.5 - 0.5 * s, 1e-3) << g;
        EXPECT_GT(leftPeak + rightPeak, 0.45f * generators[g].gain) << g;
        for (std::size_t n = 0; n < left.size(); ++n)
        {
            left[n] += alone.left[n];
            right[n] += alone.right[n];
        }
    }
    for (std::size_t n = 0; n < left.size(); ++n)
    {
        ASSERT_NEAR(together.left[n], left[n], 1e-5f) << n;
        ASSERT_NEAR(together.right[n], right[n], 1e-5f) << n;
    }
}

/** How many steps of `ratio` over [from, to) rise by more than a rounding, of those whose two ends are
    defined (NaN where not). */
std::pair<std::size_t, std::size_t> MixRisingSteps(const std::vector<double>& ratio, std::size_t from, std::size_t to)
{
    std::size_t rising = 0;
    std::size_t defined = 0;
    for (std::size_t n = from; n + 1 < to; ++n)
    {
        if (std::isnan(ratio[n]) || std::isnan(ratio[n + 1]))
            continue;
        ++defined;
        rising += ratio[n + 1] > ratio[n] + 1e-6 ? 1 : 0;
    }
    return {rising, defined};
}

TEST(AnalogStackMix, GainsAndPansThatMoveWithinABlockFollowPerSample)
{
    // A 50 ms attack, blocks of 512: a value held per block or per sub-block of 32 would step; a value that
    // follows per sample moves at nearly every sample of the attack.
    constexpr std::uint32_t kAttackFrames = 2400;
    const MixStackPlay still = MixStackRig().Hold(69, kAttackFrames, 512);
    {
        // Gain 1 rises: the played sine over the unmodulated one climbs sample by sample, and both sides
        // (the pan at the centre) keep the same level.
        MixStackRig s;
        s.Envelope(0, MixStack::Gain, 0.05f, 1.0f);
        const MixStackPlay play = s.Hold(69, kAttackFrames, 512);
        std::vector<double> gain(kAttackFrames, std::nan(""));
        for (std::size_t n = 0; n < kAttackFrames; ++n)
        {
            if (std::abs(still.left[n]) > 0.05f)
                gain[n] = static_cast<double>(play.left[n]) / still.left[n];
            ASSERT_EQ(play.left[n], play.right[n]) << n;
        }
        const auto [rising, defined] = MixRisingSteps(gain, 0, kAttackFrames);
        EXPECT_GT(defined, kAttackFrames / 2);
        EXPECT_GT(rising, defined * 9 / 10);
    }
    {
        // Pan 1 from -1 moves right: the left side's share falls sample by sample, and the two sides always
        // add up to the generator (the linear law's factors sum to 1).
        MixStackRig s;
        s.Set(0, MixStack::Pan, -1.0f);
        s.Envelope(0, MixStack::Pan, 0.05f, 2.0f);
        const MixStackPlay play = s.Hold(69, kAttackFrames, 512);
        std::vector<double> rightShare(kAttackFrames, std::nan(""));
        for (std::size_t n = 0; n < kAttackFrames; ++n)
        {
            const float sum = play.left[n] + play.right[n];
            EXPECT_NEAR(sum, still.left[n] + still.right[n], 1e-6f) << n;
            if (std::abs(sum) > 0.05f)
                rightShare[n] = static_cast<double>(play.right[n]) / sum;
        }
        const auto first = std::find_if(rightShare.begin(), rightShare.end(), [](double v) { return !std::isnan(v); });
        ASSERT_NE(first, rightShare.end());
        EXPECT_LT(*first, 0.05);
        const auto [rising, defined] = MixRisingSteps(rightShare, 0, kAttackFrames);
        EXPECT_GT(defined, kAttackFrames / 2);
        EXPECT_GT(rising, defined * 9 / 10);
    }
}

TEST(AnalogStackMix, GeneratorOnesSyncSwitchChangesNothing)
{
    const auto play = [](bool sync)
    {
        MixStackRig s;
        s.SetInt(0, MixStack::Waveform, 1);
        s.Switch(0, MixStack::SyncMode, sync);
        s.Switch(1, MixStack::Bypass, false);
        s.Switch(1, MixStack::SyncMode, true);
        s.SetInt(1, MixStack::Octave, 1);
        s.SetInt(1, MixStack::FineTune, 30);
        return s.Hold(60, 4096, 128).left;
    };
    EXPECT_EQ(play(true), play(false));
}

TEST(AnalogStackMix, UnseededStacksStartFreeRunningGeneratorsApart)
{
    const auto play = []
    {
        test::instrument::Instrument rig;
        RegisterOscillatorElementTypes();
        auto stack = std::make_shared<MixStack>();
        stack->SetParameter(MixStack::GetParameterIdOf(0, MixStack::FreeRunning), true);
        stack->SetParameter(MixStack::GetParameterIdOf(0, MixStack::Waveform), std::int32_t{1});
        rig.keygroup->AddOscillator(stack);
        rig.Block({test::instrument::KeyDown(60)});
        return rig.out;
    };
    EXPECT_NE(play(), play());
}

} // namespace
} // namespace vyr
