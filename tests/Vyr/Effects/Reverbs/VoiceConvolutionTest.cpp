// Convolution effects in a keygroup: each voice runs its own copy, with the response the element prepared and
// memory from the voice's pool. Played through a real layer and keygroup and compared with a direct
// time-domain convolution of what the voice plays without the effect.

#include "Vyr/DSP/Convolution/VoiceConvolution.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Reverbs/Convolver.h"
#include "Vyr/Effects/Reverbs/SampledReverb.h"
#include "Vyr/Engine/Elements/ElementExtras.h"
#include "Vyr/Engine/Elements/Error.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "support/EffectKit/EffectRig.h"
#include "support/EffectKit/ImpulseFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
using vyr::Convolver;
using vyr::Path;
using vyr::SampledReverb;
using vyr::String;
using vyr::test::effects::DecayingNoise;
using vyr::test::effects::EffectRig;
using vyr::test::effects::NoteOnAt;
using vyr::test::effects::Placement;
using vyr::test::effects::Rendering;
using vyr::test::effects::WriteImpulseWav;

// The dry and the effect renderings use this same key, so both play the same table at the same
// pitch and can be compared sample by sample.
constexpr int kVoiceConvolutionKey = 60;

// Builds a convolver whose output can be predicted from the file alone. The dry and wet gains
// passed here must be the ones handed to VoiceConvolutionReference.
std::shared_ptr<Convolver> VoiceConvolutionConvolver(const std::string& file, float dry, float wet)
{
    vyr::RegisterEffectElementTypes();
    vyr::test::effects::EnableImpulseFiles();
    auto convolver = std::make_shared<Convolver>();
    // With normalisation on, the response would be rescaled by its power, and the output would no
    // longer match a convolution with the raw samples written to the file.
    convolver->SetNormalizePower(false);
    // The wait comes before the lock is taken, and the lock before the load. The other tests also
    // hold the element's lock around LoadImpulseResponse, and here it is released on return.
    convolver->WaitForRebuild();
    convolver->SetParameter(Convolver::GetDryId(), dry);
    convolver->SetParameter(Convolver::GetWetId(), wet);
    vyr::ScopedRecursiveLock hold(convolver->GetLock());
    convolver->LoadImpulseResponse(Path(String(file.c_str())));
    return convolver;
}

/** What the voice plays without an effect: the rig's table on the left, -0.5 times it on the right. */
Rendering VoiceConvolutionDry(const std::vector<float>& signal, std::uint64_t total)
{
    // Nothing is inserted, but the placement stays per voice, so the reference differs from the
    // tested path by the effect alone.
    EffectRig rig(Placement::PerVoice);
    rig.SetSignal(kVoiceConvolutionKey, signal);
    return rig.Render(total, 128, {NoteOnAt(0, kVoiceConvolutionKey)});
}

/** dry x dryGain + (dry convolved with response) x wetGain, in double precision. */
std::vector<float> VoiceConvolutionReference(const std::vector<float>& dry,
                                             const std::vector<float>& response, float dryGain, float wetGain)
{
    std::vector<float> out(dry.size());
    for (std::size_t n = 0; n < dry.size(); ++n)
    {
        double sum = 0.0;
        // The bound k <= n treats everything before the note as silence and keeps the unsigned n -
        // k from wrapping. With dry {1, 0}, response {0.5, 0.2}, dryGain 0.25 and wetGain 1,
        // out[0] is 0.25 + 0.5 = 0.75 and out[1] is 0.2. It also means that a response longer than
        // the rendering contributes only its first dry.size() samples.
        for (std::size_t k = 0; k < response.size() && k <= n; ++k)
            sum += static_cast<double>(response[k]) * dry[n - k];
        out[n] = static_cast<float>(dry[n] * static_cast<double>(dryGain) + sum * wetGain);
    }
    return out;
}

// Gives the tolerances their scale, so that they are relative to the loudness of the signal. An
// empty vector gives 0.
float VoiceConvolutionPeak(const std::vector<float>& x)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max(peak, std::abs(v));
    return peak;
}

// The largest difference at one sample, over the length both vectors share. Samples past the end
// of the shorter one are not compared.
float VoiceConvolutionError(const std::vector<float>& a, const std::vector<float>& b)
{
    float worst = 0.0f;
    for (std::size_t n = 0; n < std::min(a.size(), b.size()); ++n)
        worst = std::max(worst, std::abs(a[n] - b[n]));
    return worst;
}

TEST(VoiceConvolution, PartitionSizeFollowsTheResponseLength)
{
    // Both sides of each boundary are listed: 2047 and 2048, 8191 and 8192, 32767 and 32768. The
    // limits grow by a factor of four while the order grows by one.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = {
        {1, 6}, {2047, 6}, {2048, 7}, {8191, 7}, {8192, 8}, {32767, 8}, {32768, 9}};
    for (const auto& [length, order] : cases)
        EXPECT_EQ(vyr::VoiceConvolutionBlockOrder(length), order) << length;
}

TEST(VoiceConvolution, AVoiceInAKeygroupPlaysTheResponseAtEveryBlockSize)
{
    struct Case
    {
        std::size_t length;
        std::uint32_t block;
    };
    // A response shorter than one partition (head only), several partitions, and the longest partition size.
    const std::vector<Case> cases = {{1, 7}, {90, 1}, {3000, 33}, {3000, 512}, {40000, 128}};
    // The signal is 1000 samples shorter than the rendering, so the end of the comparison covers
    // the response's tail after the input has stopped.
    const std::vector<float> signal = DecayingNoise(6000, 1500.0f, 91);
    const std::uint64_t total = 7000;
    // Rendered once, in blocks of 128, and used for every case: what the voice plays must not
    // depend on the block size.
    const Rendering dry = VoiceConvolutionDry(signal, total);
    for (const Case& c : cases)
    {
        SCOPED_TRACE("response of " + std::to_string(c.length) + ", blocks of " + std::to_string(c.block));
        // The decay grows with the length, so a long response still has energy in its late
        // partitions: 3000 samples give 751, while a single sample gives 1.25.
        std::vector<float> response = DecayingNoise(c.length, static_cast<float>(c.length) / 4.0f + 1.0f, 92);
        // A fixed first sample makes the direct part known. For the response of length 1 it is the
        // whole response, and the expected output is simply dry x (0.25 + 0.5).
        response[0] = 0.5f;
        // The name carries only the length. The two cases of 3000 write the same file, with the
        // same content, since the seed is the same.
        const std::string file =
            WriteImpulseWav("voice-conv-" + std::to_string(c.length) + ".wav", {response}, 48000);
        // A new rig and a new convolver for each case, so no tail or voice is carried over from
        // the previous one.
        EffectRig rig(Placement::PerVoice);
        rig.Insert(VoiceConvolutionConvolver(file, 0.25f, 1.0f));
        rig.SetSignal(kVoiceConvolutionKey, signal);
        const Rendering out = rig.Render(total, c.block, {NoteOnAt(0, kVoiceConvolutionKey)});
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            const std::vector<float> expected = VoiceConvolutionReference(dry[ch], response, 0.25f, 1.0f);
            const float peak = VoiceConvolutionPeak(expected);
            // Stops at a silent reference, where the relative bound below would be zero and the
            // comparison would say nothing.
            ASSERT_GT(peak, 0.0f);
            // Below -100 dB of the signal: the FFT's rounding, never a misplaced partition.
            EXPECT_LT(VoiceConvolutionError(out[ch], expected), peak * 1e-5f) << "channel " << ch;
        }
    }
}

/** A response that only delays, by `delay` samples. */
std::string VoiceConvolutionDelayFile(const std::string& name, std::size_t delay)
{
    // One sample more than the delay, so that index `delay` exists: a delay of 100 needs 101
    // samples, the last of them 1.
    std::vector<float> response(delay + 1, 0.0f);
    response[delay] = 1.0f;
    return WriteImpulseWav(name, {response}, 48000);
}

// Returns the distance from `from`, not an index into x: with `from` at 1000, a click at 1300
// gives 300. The threshold skips the small rounding noise a convolution leaves in silent
// stretches.
std::size_t VoiceConvolutionFirstSound(const std::vector<float>& x, std::size_t from)
{
    for (std::size_t n = from; n < x.size(); ++n)
        if (std::abs(x[n]) > 1e-3f)
            return n - from;
    // Means that nothing was heard. It can't be mistaken for a result, because a found distance is
    // below x.size().
    return x.size();
}

// With dry 0 and wet 1 only delayed clicks are heard, so the time of each click tells which
// response its voice uses. The first voice starts at 0 with a delay of 100 and sounds at 100 and
// 2100; the second starts at 1000 with a delay of 300 and sounds at 1300 and 3300.
TEST(VoiceConvolution, APlayingVoiceKeepsItsResponseWhenANewOneIsLoaded)
{
    auto convolver =
        VoiceConvolutionConvolver(VoiceConvolutionDelayFile("voice-conv-d100.wav", 100), 0.0f, 1.0f);
    EffectRig rig(Placement::PerVoice);
    rig.Insert(convolver);
    std::vector<float> click(4000, 0.0f);
    click[0] = 1.0f;
    click[2000] = 1.0f;
    // Two keys with the same click, so the second note is a voice of its own while the first is
    // still playing.
    rig.SetSignal(60, click);
    rig.SetSignal(62, click);
    Rendering out(2);
    auto play = [&](std::uint32_t blocks, const std::vector<vyr::Event>& events)
    {
        // The events go into the first block only; repeated in each block, they would start the
        // note again every 100 samples.
        for (std::uint32_t b = 0; b < blocks; ++b)
        {
            Rendering block;
            rig.RenderBlock(100, b == 0 ? events : std::vector<vyr::Event>{}, &block);
            for (std::size_t c = 0; c < 2; ++c)
                out[c].insert(out[c].end(), block[c].begin(), block[c].end());
        }
    };
    // Ten blocks of 100 samples: the first voice has played its first click and is still 1000
    // samples away from its second when the new response is loaded.
    play(10, {NoteOnAt(0, 60).event});
    {
        vyr::ScopedRecursiveLock hold(convolver->GetLock());
        convolver->LoadImpulseResponse(
            Path(String(VoiceConvolutionDelayFile("voice-conv-d300.wav", 300).c_str())));
    }
    // The second voice starts at sample 1000, after the new response is in.
    play(40, {NoteOnAt(0, 62).event});
    EXPECT_EQ(VoiceConvolutionFirstSound(out[0], 0), 100u) << "the first voice with the first response";
    EXPECT_EQ(VoiceConvolutionFirstSound(out[0], 1000), 300u) << "the second voice with the new response";
    // The first voice's second click, after the load: still the first response.
    EXPECT_EQ(VoiceConvolutionFirstSound(out[0], 2000), 100u);
    // The search starts one sample after the first voice's click at 2100, so the next sound is the
    // second voice's at 3300, and 3300 - 2101 = 1199.
    EXPECT_EQ(VoiceConvolutionFirstSound(out[0], 2101), 1199u)
        << "and the second voice's second, with the new one";
}

/** One note through the effect as the layer's insert and as the keygroup's (per voice): the same sound. */
void VoiceConvolutionMatchesTheInsert(const std::string& typeName,
                                      const std::function<void(vyr::Element&)>& configure)
{
    SCOPED_TRACE(typeName);
    const std::vector<float> signal = DecayingNoise(5000, 2000.0f, 95);
    vyr::test::effects::KitOptions options;
    options.configure = configure;
    std::vector<Rendering> results;
    // The insert processes the layer's sum, the other placement a single voice. With one note
    // these are the same signal, so results[0] can serve as the reference for results[1].
    for (Placement placement : {Placement::Insert, Placement::PerVoice})
    {
        EffectRig rig(placement);
        // Each placement gets a new effect, set up by the same `configure`, so neither inherits
        // state from the other.
        rig.Insert(vyr::test::effects::MakeEffect(typeName, options));
        rig.SetSignal(kVoiceConvolutionKey, signal);
        results.push_back(rig.Render(9000, 256, {NoteOnAt(0, kVoiceConvolutionKey)}));
    }
    for (std::size_t c = 0; c < 2; ++c)
    {
        const float peak = VoiceConvolutionPeak(results[0][c]);
        ASSERT_GT(peak, 0.0f);
        EXPECT_LT(VoiceConvolutionError(results[0][c], results[1][c]), peak * 1e-5f) << "channel " << c;
    }
}

TEST(VoiceConvolution, AVoicesCopyPlaysWhatTheSharedEffectPlaysForOneNote)
{
    vyr::test::effects::EnableImpulseFiles();
    // The channels differ in seed and decay, so a voice that swapped them or used one response for
    // both sides would fail the comparison.
    const std::string stereo = WriteImpulseWav(
        "voice-conv-match.wav", {DecayingNoise(6000, 900.0f, 96), DecayingNoise(6000, 700.0f, 97)}, 48000);
    const Path path(String(stereo.c_str()));
    VoiceConvolutionMatchesTheInsert("Convolver",
                                     [&](vyr::Element& e)
                                     {
                                         e.SetParameter(Convolver::GetDryId(), 0.3f);
                                         vyr::ScopedRecursiveLock hold(e.GetLock());
                                         static_cast<Convolver&>(e).LoadImpulseResponse(path);
                                     });
    // The reverb's controls shape the prepared response; a voice also gets the cross-feed and, without
    // normalisation, the 20 dB lower wet signal.
    VoiceConvolutionMatchesTheInsert("SampledReverb",
                                     [&](vyr::Element& e)
                                     {
                                         e.SetParameter(SampledReverb::GetIdByName("Time"), 0.7f);
                                         e.SetParameter(SampledReverb::GetIdByName("DampingHigh"), 0.5f);
                                         e.SetParameter(SampledReverb::GetIdByName("Width"), 0.5f);
                                         e.SetParameter(SampledReverb::GetIdByName("PreDelay"), 20.0f);
                                         e.SetParameter(SampledReverb::GetIdByName("NormalizePower"), false);
                                         // The cast is unchecked and relies on the type name
                                         // passed to the helper, which must be the class named
                                         // here. The controls are set first, then the pending
                                         // rebuild is waited for, and only then is the lock taken
                                         // for the load.
                                         auto& reverb = static_cast<SampledReverb&>(e);
                                         reverb.WaitForRebuild();
                                         vyr::ScopedRecursiveLock hold(e.GetLock());
                                         reverb.LoadImpulseResponse(path);
                                     });
}

TEST(VoiceConvolution, WithAMissingResponseAVoicePassesItsSoundThrough)
{
    vyr::RegisterEffectElementTypes();
    auto convolver = std::make_shared<Convolver>();
    {
        vyr::ScopedRecursiveLock hold(convolver->GetLock());
        // The load fails, so this convolver never has a response. Its dry and wet gains stay at
        // their defaults.
        convolver->LoadImpulseResponse(Path(String("/nonexistent-vyr-folder/none.wav")));
    }
    const std::vector<float> signal = DecayingNoise(3000, 800.0f, 98);
    EffectRig rig(Placement::PerVoice);
    rig.Insert(convolver);
    rig.SetSignal(kVoiceConvolutionKey, signal);
    const Rendering out = rig.Render(3000, 64, {NoteOnAt(0, kVoiceConvolutionKey)});
    const Rendering dry = VoiceConvolutionDry(signal, 3000);
    // The expected error is exactly 0, not a small bound: without a response the samples must be
    // left untouched, not scaled or run through a transform.
    EXPECT_EQ(VoiceConvolutionError(out[0], dry[0]), 0.0f);
    EXPECT_EQ(VoiceConvolutionError(out[1], dry[1]), 0.0f);
}
TEST(VoiceConvolution, ACorruptResponseFileIsReportedAndVoicesKeepTheOldResponse)
{
    auto convolver =
        VoiceConvolutionConvolver(VoiceConvolutionDelayFile("voice-conv-kept.wav", 100), 0.0f, 1.0f);
    EffectRig rig(Placement::PerVoice);
    rig.Insert(convolver);
    // A file cut inside its header, and one whose only chunk is noise.
    const std::filesystem::path corrupt = std::filesystem::path(
        WriteImpulseWav("voice-conv-corrupt.wav", {std::vector<float>(64, 0.5f)}, 48000));
    // Twenty bytes are fewer than the 44 of a plain WAV header, so the file still starts like a
    // WAV but ends before any sample data.
    std::filesystem::resize_file(corrupt, 20);
    const std::filesystem::path noise = corrupt.parent_path() / "voice-conv-noise.wav";
    const char noiseBytes[] = "RIFF\x10\0\0\0WAVEnot a chunk at all";
    // The length comes from the array because the text holds zero bytes, at which a string
    // function would stop after five characters; the - 1 drops the terminator. The temporary
    // stream closes at the end of the statement, so the file is complete before it is loaded.
    std::ofstream(noise, std::ios::binary).write(noiseBytes, sizeof(noiseBytes) - 1);
    std::size_t reported = 0;
    for (const std::filesystem::path& file : {corrupt, noise})
    {
        SCOPED_TRACE(file.string());
        {
            vyr::ScopedRecursiveLock hold(convolver->GetLock());
            convolver->LoadImpulseResponse(Path(String(file.string().c_str())));
        }
        // Errors travel up to the top of the tree: the layer here.
        const vyr::ElementExtras* extras = rig.GetLayer().GetExtrasIfAny();
        ASSERT_NE(extras, nullptr);
        // The count is raised before it is compared: one error after the first file, two after the
        // second. Each failed load must add exactly one and keep the earlier ones.
        ASSERT_EQ(extras->keptErrors.size(), ++reported);
        EXPECT_EQ(std::string(extras->keptErrors.back()->GetContext().CStr()), "Sample Not Found");
    }
    std::vector<float> click(1000, 0.0f);
    click[0] = 1.0f;
    rig.SetSignal(kVoiceConvolutionKey, click);
    // The note starts after both failed loads, so its voice takes whatever response the convolver
    // holds now. With dry 0, a click at 100 can only come from the first file.
    const Rendering out = rig.Render(1000, 64, {NoteOnAt(0, kVoiceConvolutionKey)});
    EXPECT_EQ(VoiceConvolutionFirstSound(out[0], 0), 100u) << "the previous response still plays";
}
} // namespace
