// The wavefolding complex oscillator's output, sample for sample: each voice through a keygroup against a
// stand-in oscillator, played through an identical keygroup, that builds the same signal the long way from
// its definition (the three shapes at twice the rate, a folder and a decimator of its own, configured from
// the circuit's values), so that a folder or decimator wired, configured or normalised wrongly shows.

#include "InstrumentTestSupport.h"

#include "Vyr/DSP/OversamplerStage.h"
#include "Vyr/DSP/WavefolderCircuit.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Oscillators/BuchlaOscillator.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace vyr
{
namespace
{
/** The rest normaliser (Symmetry 0, Timbre 0) every prepared voice starts with. */
constexpr float kFoldReferenceRestNormaliser = 2.4953067f;
/** The longest render call the stand-in takes: the test instrument's block. */
constexpr std::uint32_t kFoldReferenceMaxFrames = test::instrument::kBlockSize;

/** A voice of the stand-in: the phases, the folder and the decimator, all from their starting values. */
class FoldReferenceState : public OscillatorState
{
  public:
    using OscillatorState::OscillatorState;
    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override
    {
        OscillatorState::Prepare(maxBlockSize, sampleRate);
        // The circuit's own cell values, written out here rather than taken from the oscillator.
        folder = WavefolderCircuit{.threshold1 = 0.6f, .threshold2 = 2.994f, .threshold3 = 5.46f, .threshold4 = 1.8f,
                                   .threshold5 = 4.08f, .gain1 = 0.8333334f, .gain2 = 0.3767766f, .gain3 = 0.2828854f,
                                   .gain4 = 0.5743243f, .gain5 = 0.2673364f, .rate = sampleRate};
        decimator.Design(20000.0 / sampleRate, 78.0);
        sinePhase = 0.0;
        sawPhase = 0.5;
        trianglePhase = 0.25;
        previousSine = 0.0;
        previousSawPhase = 0.0;
    }

    double increment = 0.0;
    double sinePhase = 0.0;
    double sawPhase = 0.5;
    double trianglePhase = 0.25;
    double previousSine = 0.0;
    double previousSawPhase = 0.0;
    WavefolderCircuit folder{};
    OversamplerStage decimator;
};

/** The complex oscillator's signal built step by step for fixed controls and a fixed normaliser. */
class FoldReferenceOscillator : public Oscillator
{
  public:
    FoldReferenceOscillator(float symmetry, float timbre, float order, bool easel, float normaliser)
        : Oscillator("TestFoldReference", String()), symmetry(symmetry), timbre(timbre), order(order), easel(easel),
          normaliser(normaliser)
    {
        SetStates(new FoldReferenceState(this), new FoldReferenceState(this));
    }

    int GetNumChannels() const override { return 1; }

    void UpdatePitch(OscillatorState& base, RenderContext& context, float notePitch, float pitchOffset) override
    {
        auto& state = static_cast<FoldReferenceState&>(base);
        const float note = pitchOffset + (state.pitch + 60.0f) +
                           GetNoteTracking() * (notePitch - (static_cast<float>(GetBaseNote()) + state.pitch));
        state.increment =
            context.GetReferencePitch() * 0.99999994f * std::exp2(note / 12.0f - 5.75f) / (2.0f * GetSampleRate());
    }

    std::uint32_t Render(RenderContext&, OscillatorState& base, std::uint32_t frames, float* const* channels) override
    {
        // Longer calls than the buffers hold render nothing, which the comparison shows.
        if (frames > kFoldReferenceMaxFrames)
            return 0;
        auto& state = static_cast<FoldReferenceState&>(base);
        const std::uint32_t m = 2 * frames;
        float* const result = resultBuffer.data();
        float* const drive = driveBuffer.data();
        float* const mix = mixBuffer.data();
        const auto advance = [&state](double& phase)
        {
            phase += state.increment;
            phase -= std::floor(phase);
        };
        for (std::uint32_t i = 0; i < m; ++i)
        {
            const double s = std::sin(2.0 * M_PI * state.sinePhase);
            const auto saw = static_cast<float>(state.sawPhase + state.previousSawPhase - 1.0);
            const double averaged = (state.previousSine + s) / 2.0;
            const double fold = std::abs(averaged) < symmetry / 2.0
                                    ? averaged
                                    : (averaged > 0.0 ? static_cast<double>(symmetry) : -symmetry) - averaged;
            const double triangle = static_cast<float>(1.0 - 4.0 * std::abs(state.trianglePhase - 0.5));
            state.previousSawPhase = state.sawPhase;
            state.previousSine = s;
            advance(state.sinePhase);
            advance(state.sawPhase);
            advance(state.trianglePhase);

            const float shape = symmetry * static_cast<float>(fold) + (1.0f - symmetry) * saw;
            const float source = easel ? static_cast<float>(std::tanh(2.0 * triangle - 0.4)) : static_cast<float>(s);
            mix[i] = timbre * shape + (1.0f - timbre) * source;
            drive[i] = (source + symmetry) * (9.5f * timbre + 0.5f);
        }
        state.folder.Process(drive, m);
        for (std::uint32_t i = 0; i < m; ++i)
            result[i] = (1.0f - order) * (drive[i] * (1.0f / normaliser)) + order * mix[i];
        state.decimator.Downsample(channels[0], result, static_cast<std::int32_t>(frames), 1);
        return frames;
    }

  private:
    // One voice at a time renders (the tests play one note): the buffers at twice the rate are the element's.
    std::array<float, 2 * kFoldReferenceMaxFrames> resultBuffer{}, driveBuffer{}, mixBuffer{};
    float symmetry, timbre, order;
    bool easel;
    float normaliser;
};

struct FoldCase
{
    const char* name;
    float symmetry, timbre, order;
    bool easel;
};

/** Channel 0 of `key` held for `seconds` through the test instrument's keygroup; `before` runs once the
    oscillator sits in the (prepared) keygroup, before the note. */
std::vector<float> HoldFoldVoice(std::shared_ptr<Oscillator> oscillator, int key, double seconds,
                                 const std::function<void(test::instrument::Instrument&)>& before = {})
{
    test::instrument::Instrument rig;
    rig.keygroup->AddOscillator(std::move(oscillator));
    if (before)
        before(rig);
    rig.Block({test::instrument::KeyDown(key)});
    rig.Run(seconds);
    return rig.out;
}

std::shared_ptr<BuchlaOscillator> MakeFoldOscillator(const FoldCase& c)
{
    RegisterOscillatorElementTypes();
    const BuchlaOscillator::ParameterIds& id = BuchlaOscillator::GetParameterIds();
    auto made = std::make_shared<BuchlaOscillator>();
    made->SetParameter(id.symmetry, c.symmetry);
    made->SetParameter(id.timbre, c.timbre);
    made->SetParameter(id.order, c.order);
    made->SetParameter(id.sineType, c.easel);
    return made;
}

std::shared_ptr<Oscillator> MakeFoldReference(const FoldCase& c, float normaliser = kFoldReferenceRestNormaliser)
{
    return std::make_shared<FoldReferenceOscillator>(c.symmetry, c.timbre, c.order, c.easel, normaliser);
}

/** The largest difference between two renders of equal length. */
float WorstFoldDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    EXPECT_EQ(a.size(), b.size());
    float worst = 0.0f;
    for (std::size_t n = 0; n < std::min(a.size(), b.size()); ++n)
        worst = std::max(worst, std::abs(a[n] - b[n]));
    return worst;
}

TEST(BuchlaFoldedOutput, EachVoiceIsTheFoldedAndDecimatedSignalSampleForSample)
{
    const FoldCase cases[] = {
        // All at 0: the sine at drive 0.5 through the folder, divided by the rest normaliser.
        {"all controls at 0", 0.0f, 0.0f, 0.0f, false},
        // Order 1 bypasses the folder: the decimated mix, at Timbre 0 the plain source.
        {"order 1, timbre 0", 0.0f, 0.0f, 1.0f, false},
        {"order 1, saw", 0.0f, 1.0f, 1.0f, false},
        {"order 1, sine folded at 0.5", 1.0f, 1.0f, 1.0f, false},
        {"order 1, Easel sine", 0.0f, 0.0f, 1.0f, true},
        // The folder driven hard and offset, each voice still at the rest normaliser.
        {"timbre 1", 0.0f, 1.0f, 0.0f, false},
        {"symmetry and timbre, half folded", 0.3f, 0.6f, 0.4f, false},
        {"Easel sine folded", 0.6f, 0.8f, 0.0f, true},
    };
    for (const FoldCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<float> out = HoldFoldVoice(MakeFoldOscillator(c), 57, 0.1);
        const std::vector<float> expected = HoldFoldVoice(MakeFoldReference(c), 57, 0.1);
        float loudest = 0.0f;
        for (const float v : expected)
            loudest = std::max(loudest, std::abs(v));
        ASSERT_GT(loudest, 0.05f);
        EXPECT_LE(WorstFoldDifference(out, expected), 1e-6f * loudest);
    }
}

TEST(BuchlaFoldedOutput, AVoiceAfterARePrepareFoldsAtTheRestNormaliser)
{
    // Controls changed after the keygroup was prepared, then the engine prepared again: the prototype was
    // prepared with its controls away from 0, and a voice is a prepared clone, so it divides by the rest
    // value, not by the controls' own.
    const FoldCase c{"re-prepared", 0.6f, 0.8f, 0.0f, false};
    const std::shared_ptr<BuchlaOscillator> folder = MakeFoldOscillator({"rest", 0.0f, 0.0f, 0.0f, false});
    const auto changeThenPrepare = [&c, &folder](test::instrument::Instrument& rig)
    {
        const BuchlaOscillator::ParameterIds& id = BuchlaOscillator::GetParameterIds();
        folder->SetParameter(id.symmetry, c.symmetry);
        folder->SetParameter(id.timbre, c.timbre);
        rig.engine->Prepare(test::instrument::kBlockSize, test::instrument::kSampleRate);
    };
    const std::vector<float> out = HoldFoldVoice(folder, 45, 0.1, changeThenPrepare);
    const std::vector<float> rest = HoldFoldVoice(MakeFoldReference(c), 45, 0.1);
    const std::vector<float> own =
        HoldFoldVoice(MakeFoldReference(c, BuchlaOscillator::FoldNormaliser(c.symmetry, c.timbre)), 45, 0.1);
    float loudest = 0.0f;
    for (const float v : rest)
        loudest = std::max(loudest, std::abs(v));
    ASSERT_GT(loudest, 0.05f);
    EXPECT_LE(WorstFoldDifference(out, rest), 1e-6f * loudest);
    // The two normalisers differ enough to tell apart.
    EXPECT_GT(WorstFoldDifference(out, own), 0.05f * loudest);
}
} // namespace
} // namespace vyr
