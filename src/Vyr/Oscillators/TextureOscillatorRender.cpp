// The Texture voices: random starts and legato, the two samples' steps, and the render with its crossfade,
// pan, filters and width.

#include "Vyr/DSP/PanGainMixer.h"
#include "Vyr/DSP/PeakingSection.h"
#include "Vyr/DSP/StereoMatrix.h"
#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Oscillators/TextureFilterChain.h"
#include "Vyr/Oscillators/TextureOscillator.h"
#include "Vyr/Samples/Streaming/StreamedSample.h"
#include "Vyr/Samples/Streaming/StreamedSampleCursor.h"
#include "Vyr/Samples/Streaming/StreamedSamplePreload.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/LevelMaths.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
constexpr std::int32_t kTextureFourPoint = 2;
/** The highest band-pass or peak centre, as a fraction of the rate: at half the rate the band-pass's poles
    reach the unit circle and the peak's upper band edge passes Nyquist. */
constexpr double kTextureHighestCentre = 0.45;

// The cast relies on the values of ChannelLayout matching channel counts, so that a two-channel
// sample maps to ChannelLayout::Stereo. A layout numbered otherwise would break the pan factors
// and both mixer buses.
ChannelLayout TextureLayoutOfCount(std::uint32_t channels) noexcept
{
    return static_cast<ChannelLayout>(channels);
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------------

TextureOscillatorState::TextureOscillatorState(const TextureOscillatorState& other) noexcept
    : OscillatorState(other), sampleStart(other.sampleStart), randomStartDepth(other.randomStartDepth),
      lowpassHz(other.lowpassHz), highpassHz(other.highpassHz), bandPassOn(other.bandPassOn),
      bandpassHz(other.bandpassHz), bandwidth(other.bandwidth), peakOn(other.peakOn), peakHz(other.peakHz),
      peakGainDb(other.peakGainDb), peakQ(other.peakQ), mix(other.mix), width(other.width), pans(other.pans),
      pitches(other.pitches), gainsDb(other.gainsDb), modes(other.modes)
{
}

TextureOscillatorState::~TextureOscillatorState()
{
    // Only a voice destroyed without a note-off is still counted here. OnStop clears the flag
    // through UncountVoice, so the shared count drops once for each voice.
    if (counted)
        static_cast<TextureOscillator*>(GetOwner())->UncountVoice(*this);
    DestroyCursors();
}

void TextureOscillatorState::DestroyCursors() noexcept
{
    // The loop takes each pointer by reference, so the null written below lands in the array
    // itself and a second call finds nothing to destroy.
    for (StreamedSampleCursor*& cursor : cursors)
    {
        if (cursor != nullptr)
            MemoryPool::Destroy(cursor);
        cursor = nullptr;
    }
}

void TextureOscillatorState::OnFirstRender(RenderContext& context)
{
    auto* oscillator = static_cast<TextureOscillator*>(GetOwner());
    // Counted from here until its note-off or its end.
    counted = true;
    stopped = false;
    // Sample 0 must go first: its StartSample call raises the active count, and the legato choice
    // for both samples reads that count with this voice included.
    for (int index = 0; index < 2; ++index)
        oscillator->StartSample(*this, context, index);
}

void TextureOscillatorState::OnStop(RenderContext& context, const Event& event)
{
    OscillatorState::OnStop(context, event);
    // A released voice leaves the count at its note-off, though it may go on sounding. A legato
    // voice started during that release then finds itself alone and takes its own start point
    // instead of the old voice's position.
    if (counted)
        static_cast<TextureOscillator*>(GetOwner())->UncountVoice(*this);
    stopped = true;
}

// ---- Voice start and pitch ------------------------------------------------------------------------------------------

void TextureOscillator::UncountVoice(TextureOscillatorState& state) noexcept
{
    // The flag makes the call harmless when repeated, so OnStop and the destructor can both ask
    // without taking the same voice off twice.
    if (state.counted)
    {
        state.counted = false;
        --activeVoices;
    }
}

void TextureOscillator::StartSample(TextureOscillatorState& state, RenderContext& context, int index)
{
    // A voice starts two samples but counts once, so only the first index adds to the total.
    if (index == 0)
        ++activeVoices;
    // Both samples draw, loaded or not: every voice start moves the generator on twice.
    randomState = randomState * 1664525u + 1013904223u;
    // The factor 2^-64 maps the whole 64-bit state onto 0 to 1. The conversion can round up to
    // exactly 1.0, which the fmod below also copes with.
    const auto random = static_cast<float>(static_cast<double>(randomState) * 0x1p-64);
    // An offset past the end wraps round to the beginning: a start of 0.8 with a depth of 0.5 and
    // a draw of 0.6 gives 1.1, which becomes 0.1.
    const float fraction = std::fmod(state.sampleStart + state.randomStartDepth * random, 1.0f);
    const StreamedSampleSlot& slot = samples[index];
    const SamplePlaybackOptions& file = slot.GetOptions();
    const auto start = static_cast<double>(file.start);
    const auto stop = static_cast<double>(file.stop);
    // The fraction is taken of the range between the file's start and stop points, not of the
    // whole file. With start 1000, stop 9000 and fraction 0.1 the span is 800 frames, so a forward
    // voice begins at 1800 and a backward one at 8200.
    const float span = fraction * static_cast<float>(stop - start);
    // The stored mode is an unchecked integer, so it is brought into 0 to 3 before use; 2 and 3
    // are the backward modes.
    const std::int32_t mode = std::clamp(state.modes[index], 0, 3);
    const bool backward = mode >= 2;
    state.positions[index] = backward ? stop - span : start + span;
    // The sign is what matters here: it records the direction, and UpdateStep keeps it whenever it
    // works out a new magnitude.
    state.steps[index] = backward ? -1.0 : 1.0;
    // With legato on, the first active voice publishes its own start and later ones replace theirs
    // with the shared position, which Render refreshes at every block. The count already includes
    // this voice, hence the comparison with 1 rather than 0.
    if (GetLegato())
    {
        if (activeVoices == 1)
            legatoPositions[index] = state.positions[index];
        else if (activeVoices > 1)
            state.positions[index] = legatoPositions[index];
    }

    StreamedSampleCursor*& cursor = state.cursors[index];
    // A cursor left from an earlier start is destroyed before its pointer is overwritten, since
    // the state is its only owner. The new pointer may be null, which the render code takes as
    // this sample being absent.
    if (cursor != nullptr)
        MemoryPool::Destroy(cursor);
    cursor = slot.MakeVoiceCursor(context, mode, state.options[index]);
}

void TextureOscillator::InitVoiceState(OscillatorState& base, RenderContext& context)
{
    auto& state = static_cast<TextureOscillatorState&>(base);
    // The pitch passed already includes state.pitch, which UpdatePitch expects: it subtracts it
    // again inside the tracking term.
    UpdatePitch(state, context, state.note + state.pitch, GetPitchOffset());
    Oscillator::InitVoiceState(state, context);
}

void TextureOscillator::UpdateStep(TextureOscillatorState& state, int index) const noexcept
{
    const StreamedSampleSlot& slot = samples[index];
    const float rate = GetSampleRate();
    // Without a usable rate or a playable sample there is nothing to divide by or to read, so the
    // step stays as it was.
    if (!IsPrepared() || rate <= 0.0f || !slot.IsPlayable())
        return;
    // The direction chosen by StartSample lives only in the sign of the step, so it is read back
    // before the value is overwritten.
    const double sign = state.steps[index] > 0.0 ? 1.0 : -1.0;
    // The step counts sample frames per output frame. A 44,100 Hz sample on a 48,000 Hz engine,
    // with a pitch ratio of 1 and its own pitch at +12, steps by 2 x 44100 / 48000 = 1.8375.
    state.steps[index] = sign * state.pitchRatio * slot.GetSampleRate() *
                         std::exp2(state.pitches[index] / 12.0f) / rate;
}

void TextureOscillator::UpdatePitch(OscillatorState& base, RenderContext& context, float notePitch, float pitchOffset)
{
    auto& state = static_cast<TextureOscillatorState&>(base);
    // Tracking scales only the distance from the base note, while state.pitch and the offset count
    // in full. For note 67, base note 60, tracking 0.5, state.pitch 0.25 and no offset, notePitch
    // is 67.25 and the result is 0.25 + 0.5 x 7 = 3.75 semitones.
    const double pitch = static_cast<double>(pitchOffset) + state.pitch +
                         static_cast<double>(GetNoteTracking()) *
                             (notePitch - (static_cast<double>(GetBaseNote()) + state.pitch));
    state.transposition = static_cast<float>(pitch);
    state.pitchRatio = static_cast<float>(std::exp2(pitch / 12.0) *
                                          (context.GetReferencePitch() * 0.0022727272727272726));
    // Both steps are built from pitchRatio, so they follow its update; a pitch change in mid-voice
    // keeps each sample's direction.
    for (int index = 0; index < 2; ++index)
        UpdateStep(state, index);
    // The band-pass and peak follow the pitch.
    if (state.bandPassOn || state.peakOn)
        state.coefficientsStale = true;
}

// ---- Rendering ----------------------------------------------------------------------------------------------------

double TextureOscillator::FilterCentre(float hertz, float transposition, float rate) noexcept
{
    // At 48,000 Hz, a 1,000 Hz centre on a voice 12 semitones up becomes 2,000 Hz and returns
    // about 0.0417. A 15,000 Hz centre would reach 30,000 Hz, is held at 21,600 Hz and returns
    // 0.45.
    const double centre = std::exp2(transposition / 12.0) * hertz;
    return std::max(20.0, std::min(centre, kTextureHighestCentre * rate)) / rate;
}

void TextureOscillator::ApplyFilterCoefficients(TextureOscillatorState& state) const noexcept
{
    // Before a sample rate is set, 44,100 Hz stands in so that the divisions below stay finite.
    const float rate = GetSampleRate() > 0.0f ? GetSampleRate() : 44100.0f;
    const float low = OnePoleFilter::CoefficientFromFrequency(state.lowpassHz / rate);
    const float high = OnePoleFilter::CoefficientFromFrequency(state.highpassHz / rate);
    BiquadCoefficients band;
    BiquadCoefficients peak;
    // The bandwidth parameter is spread from 0.5 at 0 to 10 at 1, so it never reaches the design
    // as zero. A section that is off keeps its former coefficients, so the design has to run again
    // once it is switched on.
    if (state.bandPassOn)
        band = MakeBandPassCoefficients(FilterCentre(state.bandpassHz, state.transposition, rate),
                                        state.bandwidth * 9.5 + 0.5);
    // The gain goes in as a linear amplitude: 6 dB becomes 10^0.3, about 1.995.
    if (state.peakOn)
        DesignPeakingSection(peak, 0, std::pow(10.0, state.peakGainDb * 0.05),
                             FilterCentre(state.peakHz, state.transposition, rate), state.peakQ);
    // All twelve channels get the coefficients, not just those being rendered, so none is left
    // with old values if the output layout grows.
    for (std::size_t c = 0; c < TextureOscillatorState::kMaxChannels; ++c)
    {
        state.lowPass[c].c = low;
        state.highPass[c].c = high;
        if (state.bandPassOn)
            state.bandPass[c].SetCoefficients(band);
        if (state.peakOn)
            state.peak[c].SetCoefficients(peak);
    }
    // The kernels are designed from the state as a whole, so this comes after the loop has stored
    // the new coefficients. The flag is cleared last, and Render then skips the work until
    // something marks it stale again.
    state.kernels.Design(state);
    state.coefficientsStale = false;
}

std::uint32_t TextureOscillator::ReadSample(TextureOscillatorState& state, RenderContext& context, int index,
                                            float* const* into, std::uint32_t frames) noexcept
{
    // The cursor is used unchecked, so callers must ask only for a sample that has one. A count
    // below frames tells them that the sample ended within the piece.
    return static_cast<std::uint32_t>(state.cursors[index]->Read(into, state.positions[index], frames,
                                                                 state.steps[index], context.offline,
                                                                 kTextureFourPoint));
}

std::uint32_t TextureOscillator::Render(RenderContext& context, OscillatorState& base, std::uint32_t frames,
                                        float* const* channels)
{
    auto& state = static_cast<TextureOscillatorState&>(base);
    // The positions are published before this block moves them, so a legato voice picks up where
    // the last voice to render began its block.
    legatoPositions = state.positions;
    // With no cursor at all the voice can never produce sound, so it ends at once; one missing
    // cursor is allowed and handled in RenderPiece.
    if (state.cursors[0] == nullptr && state.cursors[1] == nullptr)
    {
        state.SetDoneFlag();
        return 0;
    }
    // Pitch changes merely set the flag, so several of them between two blocks cost a single
    // design here.
    if (state.coefficientsStale)
        ApplyFilterCoefficients(state);
    // A long block a piece at a time: the scratch it takes, and what the filters read back, stay small.
    const std::uint32_t outputs = std::min<std::uint32_t>(GetRenderChannelCount(), TextureOscillatorState::kMaxChannels);
    float* piece[TextureOscillatorState::kMaxChannels];
    std::uint32_t produced = 0;
    while (produced < frames)
    {
        // A block of 1,200 frames runs as pieces of 512, 512 and 176; the positions and filter
        // states carry over from one piece to the next.
        const std::uint32_t length = std::min(kTexturePiece, frames - produced);
        for (std::uint32_t c = 0; c < outputs; ++c)
            piece[c] = channels[c] + produced;
        const std::uint32_t made = RenderPiece(context, state, length, piece);
        produced += made;
        if (made < length)
            break;
    }
    // A short piece means that neither sample could fill it, or that scratch memory ran out.
    // Either way the voice is finished, and the caller learns how many frames are valid.
    if (produced < frames)
        state.SetDoneFlag();
    return produced;
}

void TextureOscillator::UpdateStereoFactors(TextureOscillatorState& state) const noexcept
{
    // The comparison is exact, so the list must hold every input of the factors below: one left
    // out would leave old weights in use after it changed. The ready flag covers the first call,
    // when the stored list is still all zeros.
    const std::array<float, 7> from{state.gainsDb[0],
                                    state.gainsDb[1],
                                    state.mix,
                                    state.pans[0],
                                    state.pans[1],
                                    static_cast<float>(samples[0].GetChannels()),
                                    static_cast<float>(samples[1].GetChannels())};
    if (state.stereoFactorsReady && from == state.stereoFactorsFrom)
        return;
    for (int index = 0; index < 2; ++index)
    {
        float left = 1.0f, right = 1.0f;
        PanGainMixer::StereoDestinationFactors(TextureLayoutOfCount(samples[index].GetChannels()),
                                               PanGainMixer::kLinearLaw, state.pans[index], left, right);
        // Mix is a linear crossfade: at 0.25 and 0 dB, sample 0 is weighted 0.75 and sample 1 is
        // weighted 0.25, before the pan factors.
        const float gain = DecibelsToGain(state.gainsDb[index]) * (index == 0 ? 1.0f - state.mix : state.mix);
        state.stereoFactors[index][0] = left * gain;
        state.stereoFactors[index][1] = right * gain;
    }
    state.stereoFactorsFrom = from;
    state.stereoFactorsReady = true;
}

bool TextureOscillator::TryReadFilterInOnePass(TextureOscillatorState& state, std::uint32_t frames,
                                               float* const* channels, int primary) noexcept
{
    // Two stereo 16-bit samples whose reads both lie inside their cursors' front blocks.
    if (frames < TextureChainKernels::kFrames || !TexturePairReadsInOnePass())
        return false;
    // Entry 0 belongs to the primary sample, not to sample 0. Both entries are planned before any
    // output or position is touched, so a refusal at either one lets RenderPiece fall back to the
    // ordinary reads.
    TextureStereoRead reads[2];
    for (int r = 0; r < 2; ++r)
    {
        const int index = r == 0 ? primary : 1 - primary;
        const StreamedSampleSlot& slot = samples[index];
        const double position = state.positions[index];
        const double step = state.steps[index];
        if (slot.GetChannels() != 2 || !slot.GetPreload()->GetSample()->Is16Bit() ||
            !PlanStereoCubicRead(*state.cursors[index], position, step, frames, reads[r].walk))
            return false;
    }
    UpdateStereoFactors(state);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            reads[r].factor[c] = state.stereoFactors[r == 0 ? primary : 1 - primary][c];
    ReadFilterTexturePair(state, channels[0], channels[1], frames, reads);
    // This path reads without going through ReadSample, so the positions are moved on here: from
    // 1000 with a step of 1.5, 512 frames lead to 1768. A negative step moves back in the same
    // way.
    for (int index = 0; index < 2; ++index)
        state.positions[index] += static_cast<double>(frames) * state.steps[index];
    return true;
}

std::uint32_t TextureOscillator::RenderPiece(RenderContext& context, TextureOscillatorState& state,
                                             std::uint32_t frames, float* const* channels) noexcept
{
    const bool has0 = state.cursors[0] != nullptr;
    const bool has1 = state.cursors[1] != nullptr;
    const std::uint32_t outputs = std::min<std::uint32_t>(GetRenderChannelCount(), TextureOscillatorState::kMaxChannels);
    const auto layout = static_cast<ChannelLayout>(GetLayoutNumber());
    // The sample with more channels is primary, as it can often be read straight into the outputs;
    // a tie goes to sample 0. If just one sample has a cursor, that one is primary.
    const int primary = has0 && has1 ? (samples[0].GetChannels() >= samples[1].GetChannels() ? 0 : 1) : has0 ? 0 : 1;
    const bool stereoPair = has0 && has1 && outputs == 2 && layout == ChannelLayout::Stereo;
    if (stereoPair && TryReadFilterInOnePass(state, frames, channels, primary))
    {
        if (state.width != 1.0f)
            ApplyStereoWidth(channels[0], channels[1], frames, state.width);
        return frames;
    }
    // The scratch position must be restored only when the function ends: the mix description can
    // point into scratch buffers that the filter pass below still reads.
    MemoryPool::ScopedPosition restore(context.GetScratchPool());
    std::uint32_t produced = 0;
    TexturePairMix mix{};
    bool mixInFilters = false;
    if (stereoPair)
        produced = MixPairIntoStereo(context, state, frames, channels, primary, mix, mixInFilters);
    else
        produced = MixIntoOutputs(context, state, frames, channels, primary);

    std::uint32_t c = 0;
    // Channel pairs filter in one pass each: their recursions interleave.
    for (; c + 1 < outputs && produced > 0; c += 2)
        FilterTexturePair(state, c, channels[c], channels[c + 1], produced, mixInFilters ? &mix : nullptr);
    // This takes the channel left over from an odd count, such as a mono output. It must keep the
    // same order of filters as the pair chain, or that channel would sound different from the
    // others.
    for (; c < outputs && produced > 0; ++c)
    {
        float* channel = channels[c];
        if (state.bandPassOn)
            state.bandPass[c].Process(channel, produced);
        state.highPass[c].ProcessHighPass(channel, channel, produced);
        state.lowPass[c].ProcessLowPass(channel, channel, produced);
        if (state.peakOn)
            state.peak[c].Process(channel, produced);
    }
    // Width comes after the filters, as on the one-pass route, and is skipped at 1.
    if (outputs == 2 && state.width != 1.0f && produced > 0)
        ApplyStereoWidth(channels[0], channels[1], produced, state.width);
    return produced;
}

std::uint32_t TextureOscillator::MixPairIntoStereo(RenderContext& context, TextureOscillatorState& state,
                                                   std::uint32_t frames, float* const* channels, int primary,
                                                   TexturePairMix& mix, bool& mixInFilters) noexcept
{
    // Both samples mono or stereo into a stereo output: the primary read into the output, the secondary into
    // scratch, each weighed and added as the mixer would pan them, in the filters' pass when both filled it.
    const int secondary = 1 - primary;
    const std::uint32_t primaryChannels = samples[primary].GetChannels();
    const std::uint32_t secondaryChannels = samples[secondary].GetChannels();
    // More than two channels need the general mixer. The mix flag is still false then, so the
    // filters take the outputs as already mixed.
    if (primaryChannels > 2 || secondaryChannels > 2)
        return MixIntoOutputs(context, state, frames, channels, primary);
    MemoryPool& scratch = context.GetScratchPool();
    float* primaryBuffers[2] = {channels[0], channels[1]};
    // A mono primary feeds both outputs with different factors, so it needs a buffer of its own; a
    // stereo one is read in place. Failing to get memory returns 0, which makes Render end the
    // voice.
    if (primaryChannels == 1 && (primaryBuffers[0] = scratch.AllocateArray<float>(frames)) == nullptr)
        return 0;
    float* secondaryBuffers[2] = {nullptr, nullptr};
    for (std::uint32_t c = 0; c < secondaryChannels; ++c)
        if ((secondaryBuffers[c] = scratch.AllocateArray<float>(frames)) == nullptr)
            return 0;
    const std::uint32_t primaryCount = ReadSample(state, context, primary, primaryBuffers, frames);
    const std::uint32_t secondaryCount = ReadSample(state, context, secondary, secondaryBuffers, frames);
    UpdateStereoFactors(state);
    const auto& factors = state.stereoFactors;
    // The outputs may still hold the unweighted primary when this returns, so the caller must pass
    // the mix on to the filters. A mono sample lends its one buffer to both sides.
    if (primaryCount == frames && secondaryCount == frames)
    {
        for (std::uint32_t c = 0; c < 2; ++c)
        {
            mix.primary[c] = primaryBuffers[primaryChannels == 2 ? c : 0];
            mix.secondary[c] = secondaryBuffers[secondaryChannels == 2 ? c : 0];
            mix.primaryFactor[c] = factors[primary][c];
            mix.secondaryFactor[c] = factors[secondary][c];
        }
        mixInFilters = true;
        return frames;
    }
    // A sample that ended within the piece adds what it produced.
    const std::uint32_t produced = std::max(primaryCount, secondaryCount);
    // If the primary gives 300 frames and the secondary 500, the first 300 are scaled, the next
    // 200 cleared and then 500 added. The clearing has to come before the adding, because the
    // output holds nothing valid past the primary's end.
    for (std::uint32_t c = 0; c < 2; ++c)
    {
        const float* fromPrimary = primaryBuffers[primaryChannels == 2 ? c : 0];
        const float* fromSecondary = secondaryBuffers[secondaryChannels == 2 ? c : 0];
        if (fromPrimary != channels[c])
            VecScale(primaryCount, fromPrimary, channels[c], factors[primary][c]);
        else
            VecScaleInPlace(primaryCount, channels[c], factors[primary][c]);
        VecZero(produced - primaryCount, channels[c] + primaryCount);
        VecAddScaled(channels[c], fromSecondary, secondaryCount, factors[secondary][c]);
    }
    return produced;
}

std::uint32_t TextureOscillator::MixIntoOutputs(RenderContext& context, TextureOscillatorState& state,
                                                std::uint32_t frames, float* const* channels, int primary) noexcept
{
    const bool has0 = state.cursors[0] != nullptr;
    const bool has1 = state.cursors[1] != nullptr;
    const std::uint32_t outputs = std::min<std::uint32_t>(GetRenderChannelCount(), TextureOscillatorState::kMaxChannels);
    const auto layout = static_cast<ChannelLayout>(GetLayoutNumber());
    const int secondary = 1 - primary;
    // These are the same linear crossfade weights as in UpdateStereoFactors, so the two routes
    // agree on the balance.
    const auto weight = [&state](int index) { return index == 0 ? 1.0f - state.mix : state.mix; };
    MemoryPool& scratch = context.GetScratchPool();
    // The primary reads straight into the output when it fills it (pan 0 needs no mixing); otherwise, and for
    // a mono sample, it goes through scratch and is panned into the output.
    const std::uint32_t primaryChannels = samples[primary].GetChannels();
    std::uint32_t primaryCount = 0;
    const bool direct = primaryChannels >= 2 && primaryChannels <= outputs && state.pans[primary] == 0.0f;
    if (direct)
        primaryCount = ReadSample(state, context, primary, channels, frames);
    else
    {
        float* buffers[TextureOscillatorState::kMaxChannels];
        for (std::uint32_t c = 0; c < primaryChannels; ++c)
        {
            buffers[c] = scratch.AllocateArray<float>(frames);
            if (buffers[c] == nullptr)
                return 0;
        }
        primaryCount = ReadSample(state, context, primary, buffers, frames);
        if (primaryCount > 0)
        {
            Bus source(TextureLayoutOfCount(primaryChannels), static_cast<int>(primaryCount), buffers);
            source.SetSilent(false);
            // Written, not added: the output then holds the panned primary alone.
            Bus destination(layout, static_cast<int>(primaryCount), channels);
            destination.SetSilent(true);
            PanGainMixer mixer;
            mixer.law = PanGainMixer::kLinearLaw;
            mixer.pan = state.pans[primary];
            mixer.MixInto(source, destination, primaryCount, scratch);
        }
    }
    if (primaryCount > 0)
    {
        // Gain and mix are applied here for both ways of reading the primary, so the mixer above
        // is given only the pan. This must be done before the secondary is added, or it would be
        // scaled too.
        const float gain = DecibelsToGain(state.gainsDb[primary]) * weight(primary);
        for (std::uint32_t c = 0; c < outputs; ++c)
            VecScaleInPlace(primaryCount, channels[c], gain);
    }

    std::uint32_t produced = primaryCount;
    if (has0 && has1)
    {
        const std::uint32_t count = samples[secondary].GetChannels();
        float* buffers[TextureOscillatorState::kMaxChannels];
        for (std::uint32_t c = 0; c < count; ++c)
        {
            buffers[c] = scratch.AllocateArray<float>(frames);
            // Without memory for the secondary, the piece keeps the primary already in the outputs
            // instead of falling silent.
            if (buffers[c] == nullptr)
                return primaryCount;
        }
        const std::uint32_t secondaryCount = ReadSample(state, context, secondary, buffers, frames);
        // Past the primary's end the outputs hold no valid audio, so that stretch is cleared
        // before the secondary is added. When the primary gave nothing, this clears from the first
        // frame.
        if (secondaryCount > primaryCount)
            for (std::uint32_t c = 0; c < outputs; ++c)
                VecZero(secondaryCount - primaryCount, channels[c] + primaryCount);
        if (secondaryCount > 0)
        {
            Bus source(TextureLayoutOfCount(count), static_cast<int>(secondaryCount), buffers);
            source.SetSilent(false);
            Bus destination(layout, static_cast<int>(secondaryCount), channels);
            // Marking the destination as not silent makes the mixer add to the primary instead of
            // replacing it.
            destination.SetSilent(false);
            PanGainMixer mixer;
            mixer.law = PanGainMixer::kLinearLaw;
            mixer.pan = state.pans[secondary];
            mixer.gain = DecibelsToGain(state.gainsDb[secondary]) * weight(secondary);
            mixer.MixInto(source, destination, secondaryCount, scratch);
        }
        // The longer of the two counts is returned, so the voice goes on until both samples have
        // ended.
        produced = std::max(primaryCount, secondaryCount);
    }
    return produced;
}
} // namespace vyr
