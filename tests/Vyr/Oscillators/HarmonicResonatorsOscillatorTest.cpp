// Harmonic Resonators: parameters and texts, its two samples (loading, errors, saving), the exciter envelope,
// and voices through a keygroup: the sources, mix, bands, decay, noise, tilt, width, pitch and held delays.

#include "SamplePlayerTestSupport.h"
#include "support/OscillatorKit/OscillatorKit.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/SignalMeasures.h"

#include "Vyr/Engine/Elements/ElementExtras.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Oscillators/ExciterEnvelope.h"
#include "Vyr/Oscillators/HarmonicResonatorsOscillator.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vyr
{
namespace
{
using namespace test::sampler;
using Resonators = HarmonicResonatorsOscillator;
using ResonatorParameterIds = Resonators::ParameterIds;

// Registers the element types before it hands out the ids, so a test can ask for an id before it
// has built an oscillator. Registration runs again on each call, so it has to bear being repeated
// within one process.
const ResonatorParameterIds& ResonatorIds()
{
    RegisterOscillatorElementTypes();
    return Resonators::GetParameterIds();
}

Path ResonatorPath(const std::string& text)
{
    return Path(String(text.c_str()));
}

/** White noise (seeded), a sine, or a constant (hertz 0, amplitude 0.5) of the test's own. */
std::string WriteResonatorSample(const SamplerFiles& files, const char* name, std::uint32_t frames, double hertz,
                                 std::uint32_t channels = 1, bool noise = false)
{
    // The seed is fixed, so two noise files of the same length and channel count hold the same
    // samples. Tests that need two different noises must differ in one of those.
    std::mt19937 random(5);
    std::uniform_int_distribution<int> sample(-16000, 16000);
    std::vector<std::int16_t> values;
    // Samples are interleaved, frame by frame. Noise is drawn anew for each channel, so the
    // channels of a noise file differ, while a sine or a constant is the same in each. With
    // `noise` set, `hertz` is ignored. The constant is 16384 / 32768 = 0.5; the sine and the noise
    // peak at 16000 / 32768, about 0.49.
    for (std::uint32_t f = 0; f < frames; ++f)
        for (std::uint32_t c = 0; c < channels; ++c)
            values.push_back(static_cast<std::int16_t>(
                noise ? sample(random)
                      : (hertz > 0.0 ? 16000.0 * std::sin(2.0 * M_PI * hertz * f / 48000.0) : 16384.0)));
    WriteSamplerWav(files.File(name), channels, 48000, values);
    return files.File(name);
}

/** Kit options whose oscillators load the two samples and take the seed, then `more`. */
test::oscillators::OscillatorKitOptions ResonatorKitOptions(const std::string& texture, const std::string& transient,
                                                            std::uint64_t seed,
                                                            std::function<void(Resonators&)> more = {})
{
    test::oscillators::OscillatorKitOptions options;
    // Captures by copy, because the kit runs this after the function has returned and its
    // reference parameters may be gone.
    options.prepare = [=](Oscillator& oscillator)
    {
        auto& resonators = static_cast<Resonators&>(oscillator);
        // The seed goes in before the samples and `more` runs last, so a test's own settings win
        // over what is set here.
        resonators.SetRandomState(seed);
        resonators.SetSamplePath(ResonatorPath(texture), 0);
        resonators.SetSamplePath(ResonatorPath(transient), 1);
        if (more)
            more(resonators);
    };
    return options;
}

// One oscillator in a playable keygroup, with the folder its samples are written to. It is itself
// the `SamplerFiles`, so a test passes the rig wherever a sample has to be written.
struct ResonatorRig : SamplerFiles
{
    ResonatorRig()
    {
        RegisterOscillatorElementTypes();
        auto made = std::make_shared<Resonators>();
        resonators = made.get();
        resonators->SetRandomState(3);
        // The shared pointer made here ends with the constructor. `resonators` is a plain pointer,
        // so it is good for as long as the keygroup holds the element.
        rig.keygroup->AddOscillator(made);
    }
    void Load(int slot, const std::string& file) { resonators->SetSamplePath(ResonatorPath(file), slot); }
    void Set(ParameterId id, float value) { resonators->SetParameter(id, value); }
    void Switch(ParameterId id, bool on) { resonators->SetParameter(id, on); }
    void SetInt(ParameterId id, std::int32_t value) { resonators->SetParameter(id, value); }
    /** The note held for `seconds` from frame 0. */
    std::vector<float> Hold(int key, double seconds)
    {
        // Clearing first makes index 0 of the result the first frame of the block that carries the
        // key down. That block comes on top of `seconds`, so the result is longer than `seconds`
        // alone. The key stays down afterwards, which the legato test builds on.
        rig.out.clear();
        rig.Block({test::instrument::KeyDown(key)});
        rig.Run(seconds);
        return rig.out;
    }
    /** A texture of constant 0.5 alone, without noise or transient: the excitation is known. */
    void ConstantTexture()
    {
        // 96000 frames are two seconds at 48 kHz. A constant reads the same at any position and
        // pitch, so what a test sees change in the output comes from the gains, the envelope, the
        // filters or the bands.
        Load(0, WriteResonatorSample(*this, "constant.wav", 96000, 0.0));
        Switch(ResonatorIds().noiseOnOff, false);
        Switch(ResonatorIds().transientOnOff, false);
    }

    test::instrument::Instrument rig;
    Resonators* resonators = nullptr;
};

// Root mean square over frames `from` to `to`, with `to` excluded. `from` must not be above `to`,
// as the difference is unsigned. The sum stops at the end of `out` but is still divided by the
// full width, so a window that runs past the end reads low; an empty window gives 0.
double Rms(const std::vector<float>& out, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t n = from; n < to && n < out.size(); ++n)
        sum += static_cast<double>(out[n]) * out[n];
    return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(to - from, 1)));
}

// ---- Parameters and texts ----------------------------------------------------------------------------------------

TEST(HarmonicResonatorsParameters, GenericIdsAtBothEndsOfEachGroup)
{
    const ResonatorParameterIds& id = ResonatorIds();
    Resonators resonators;
    const GenericParameterIds generic = Element::GetGenericIds();
    // Six bands of five parameters take the generic indices 0 to 29, at 5 x band + parameter: the
    // last band's last parameter is 5 x 5 + 4 = 29. The other groups follow without a gap up to
    // 55, so checking the first and last of a group shows a shift of any group.
    const std::pair<int, ParameterId> cases[] = {
        {0, id.bands[0][Resonators::BandEnable]},  {4, id.bands[0][Resonators::BandCoupling]},
        {5, id.bands[1][Resonators::BandEnable]},  {29, id.bands[5][Resonators::BandCoupling]},
        {30, id.tone},                             {35, id.mix},
        {36, id.textureOnOff},                     {41, id.randomStartDepth},
        {42, id.transientOnOff},                   {45, id.transientKeyFollow},
        {46, id.noiseOnOff},                       {49, id.noiseCutoff},
        {50, id.attackTime},                       {55, id.width}};
    for (const auto& [index, expected] : cases)
        EXPECT_EQ(resonators.ResolveParameterId(generic.GetId(index)), expected) << index;
    // 56 is the first index past the last parameter. An index without a parameter comes back as
    // the generic id it was.
    EXPECT_EQ(resonators.ResolveParameterId(generic.GetId(56)), generic.GetId(56));
    EXPECT_EQ(id.decayTime - id.samplePath, 57u);
    // A new element's own values, which differ from the registered defaults.
    EXPECT_NEAR(resonators.GetParameterValue<float>(id.gainTexture), 0.501187f, 1e-5f);
    // The two gains are whole decibels: 10^(-6/20) = 0.501187 for the texture and 10^(-3/20) =
    // 0.707946 for the transient. Later tests use these numbers to work out their expected levels.
    EXPECT_NEAR(resonators.GetParameterValue<float>(id.gainTransient), 0.707946f, 1e-5f);
    EXPECT_FLOAT_EQ(resonators.GetParameterValue<float>(id.randomStartDepth), 0.5f);
    EXPECT_TRUE(resonators.GetParameterValue<bool>(id.bands[0][Resonators::BandEnable]));
    EXPECT_FALSE(resonators.GetParameterValue<bool>(id.bands[1][Resonators::BandEnable]));
    EXPECT_EQ(std::string(ParameterRegistry::Instance().Find<std::int32_t>(id.couplingMode)->ValueToText(nullptr, 2).CStr()),
              "RotCirc");
}

TEST(HarmonicResonatorsParameters, HoldTimeTextsAndParser)
{
    // Three significant digits are shown at each size, in milliseconds or in seconds: 0.05 s gives
    // "50.0 ms" and 2 s gives "2.00 s".
    const std::pair<float, const char*> shown[] = {
        {Resonators::kUntilReleased, "Until Released"}, {0.005f, "5.00 ms"}, {0.05f, "50.0 ms"},
        {0.5f, "500 ms"},                                {2.0f, "2.00 s"}};
    for (const auto& [seconds, text] : shown)
        EXPECT_EQ(std::string(Resonators::FormatHoldTime(seconds).CStr()), text) << seconds;
    // A number without a unit is read by its size: "120" is taken as milliseconds (0.12 s) but "3"
    // as seconds. The change lies somewhere between the two, so both are needed here.
    const std::pair<const char*, float> read[] = {
        {"Until Released", Resonators::kUntilReleased}, {"250 ms", 0.25f}, {"2.5 s", 2.5f}, {"120", 0.12f},
        {"3", 3.0f}};
    for (const auto& [text, seconds] : read)
    {
        float value = -1.0f;
        EXPECT_TRUE(Resonators::ParseHoldTime(String(text), value)) << text;
        EXPECT_FLOAT_EQ(value, seconds) << text;
    }
    float value = 0.0f;
    // Four ways to fail: no number at all, a number that is not finite, one that a float cannot
    // hold (its range ends near 3.4e38), and a unit with no number before it.
    for (const char* refused : {"long", "nan s", "1e50 ms", "ms"})
        EXPECT_FALSE(Resonators::ParseHoldTime(String(refused), value)) << refused;
}

// ---- Samples ------------------------------------------------------------------------------------------------------

TEST(HarmonicResonatorsSamples, EmptyPathsMissingFilesAndChannelCounts)
{
    SamplerFiles files;
    RegisterOscillatorElementTypes();
    auto resonators = std::make_shared<Resonators>();
    // Setting an empty path means "no sample", not a failed load: the slot stays empty and no
    // error is kept.
    resonators->SetSamplePath(Path(), 0);
    resonators->SetSamplePath(Path(), 1);
    EXPECT_FALSE(resonators->IsReady());
    // The extras may not exist until something needs them, so a null pointer counts as no errors
    // here.
    EXPECT_EQ(resonators->GetExtrasIfAny() == nullptr ? 0u : resonators->GetExtrasIfAny()->keptErrors.size(), 0u);

    const std::string missing = files.File("nowhere.wav");
    // A missing file in the second slot, by contrast, leaves exactly one kept error, with the path
    // in its detail text.
    resonators->SetSamplePath(ResonatorPath(missing), 1);
    const ElementExtras* extras = resonators->GetExtrasIfAny();
    ASSERT_NE(extras, nullptr);
    ASSERT_EQ(extras->keptErrors.size(), 1u);
    const Error& error = *extras->keptErrors.back();
    EXPECT_EQ(std::string(error.GetContext().CStr()), "Sample Not Found");
    EXPECT_EQ(std::string(error.GetDetail().CStr()), "Couldn't load the file '" + missing + "'");
    // The attachment is compared as three bytes with their length. The last one is zero, which a
    // comparison of C strings would drop.
    EXPECT_EQ(*error.GetAttachment(), std::string({2, 1, 0}));
    EXPECT_FALSE(resonators->IsReady());

    // The element takes the channel count of its wider sample but does not go below two: 4 and 1
    // channels give 4, and once the texture is replaced, 1 and 1 give 2.
    resonators->SetSamplePath(ResonatorPath(WriteResonatorSample(files, "quad.wav", 2000, 220.0, 4)), 0);
    resonators->SetSamplePath(ResonatorPath(WriteResonatorSample(files, "mono.wav", 2000, 220.0)), 1);
    EXPECT_TRUE(resonators->IsReady());
    EXPECT_EQ(resonators->GetNumChannels(), 4);
    resonators->SetSamplePath(ResonatorPath(WriteResonatorSample(files, "mono2.wav", 2000, 330.0)), 0);
    EXPECT_EQ(resonators->GetNumChannels(), 2);
    {
        // Four channels play through a keygroup: the texture read straight into the voice's four channels.
        test::instrument::Instrument rig;
        auto quad = std::make_shared<Resonators>();
        quad->SetRandomState(1);
        quad->SetSamplePath(ResonatorPath(files.File("quad.wav")), 0);
        quad->SetSamplePath(ResonatorPath(files.File("mono.wav")), 1);
        rig.keygroup->AddOscillator(quad);
        rig.Block({test::instrument::KeyDown(60)});
        rig.Run(0.05);
        float peak = 0.0f;
        for (const float v : rig.out)
        {
            // Checked frame by frame, because `std::max` keeps the old peak when it is compared
            // with a NaN: a broken frame would otherwise go unnoticed in the peak.
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::abs(v));
        }
        EXPECT_GT(peak, 1e-3f);
    }
    // Wider than the 12 channels a voice renders: refused with the load error.
    resonators->SetSamplePath(ResonatorPath(WriteResonatorSample(files, "wide.wav", 500, 330.0, 13)), 0);
    // The refused file does not leave the earlier mono texture in place: the slot is no longer
    // playable, and the channel count comes from the mono transient, raised to two.
    EXPECT_FALSE(resonators->GetSlot(0).IsPlayable());
    EXPECT_EQ(resonators->GetNumChannels(), 2);
}

TEST(HarmonicResonatorsSamples, APathSetAsAParameterChangesOnlyTheSavedPath)
{
    ResonatorRig s;
    const std::string first = WriteResonatorSample(s, "first.wav", 4800, 440.0);
    s.Load(0, first);
    // `SetSamplePath` loads a file, while setting the parameter just stores its text. The path
    // here need not exist, and the texture loaded above goes on playing.
    s.resonators->SetParameter(ResonatorIds().samplePath, String("/elsewhere/other.wav"));
    EXPECT_TRUE(s.resonators->GetSlot(0).IsPlayable());
    tinyxml2::XMLDocument document;
    ElementIOContext saving;
    s.resonators->SaveState(&document, saving);
    EXPECT_EQ(std::string(document.FirstChildElement()->Attribute("SamplePath")), "/elsewhere/other.wav");
}

TEST(HarmonicResonatorsSamples, RelativePathsLoadFromTheDocumentsFolder)
{
    ResonatorRig s;
    std::filesystem::create_directories(s.folder.GetPathText() + "/sounds");
    WriteResonatorSample(s, "sounds/texture.wav", 4800, 440.0);
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* node = document.NewElement("HarmonicResonatorsOscillator");
    node->SetAttribute("SamplePath", "sounds/texture.wav");
    // An empty second path is saved state too: it loads as an empty slot and must not add an
    // error, which the last check of this test covers.
    node->SetAttribute("SamplePath2", "");
    document.InsertEndChild(node);
    auto loaded = std::make_shared<Resonators>();
    ElementLoadContext loading;
    // The base folder has to be set before `LoadState`, which resolves the relative path against
    // it. Afterwards the element holds the full path, so the sample can still be found once the
    // loading context is gone.
    loading.baseFolder = ResonatorPath(s.folder.GetPathText());
    ASSERT_TRUE(loaded->LoadState(node, loading, DocumentFormat::current));
    EXPECT_TRUE(loaded->GetSlot(0).IsPlayable());
    EXPECT_FALSE(loaded->GetSlot(1).IsPlayable());
    EXPECT_EQ(std::string(loaded->GetSamplePathValue(0).ToString().CStr()), s.File("sounds/texture.wav"));
    EXPECT_TRUE(loaded->GetExtrasIfAny() == nullptr || loaded->GetExtrasIfAny()->keptErrors.empty());
}

TEST(HarmonicResonatorsSamples, SavedCopiesNeverOverwriteAndAFailedCopyKeepsTheSample)
{
    ResonatorRig s;
    std::filesystem::create_directories(s.folder.GetPathText() + "/export");
    const std::string texture = WriteResonatorSample(s, "tone.wav", 48000, 440.0);
    s.Load(0, texture);
    // A file of the same name already lies in the destination, so the copy has to take another
    // name: "tone(2).wav".
    std::ofstream(s.File("export/tone.wav")) << "someone else's tone";
    ElementIOContext saving;
    saving.copyReferencedFiles = true;
    saving.destinationFolder = ResonatorPath(s.File("export"));
    {
        // The disk fills up: the old path stays, and nothing is left half written.
        tinyxml2::XMLDocument document;
        // The texture holds 48000 frames of two bytes, 96000 bytes and a header, so its copy
        // cannot fit into 1024. The limit ends with this scope, which lets the second save below
        // succeed.
        test::ScopedFileSizeLimit full(1024);
        s.resonators->SaveState(&document, saving);
        EXPECT_EQ(std::string(document.FirstChildElement()->Attribute("SamplePath")), texture);
        EXPECT_FALSE(std::filesystem::exists(s.File("export/tone(2).wav")));
    }
    // The failed save must not touch the element itself either: it still plays, and its path still
    // names the source file, not a copy that does not exist.
    EXPECT_TRUE(s.resonators->GetSlot(0).IsPlayable());
    EXPECT_EQ(std::string(s.resonators->GetSamplePathValue(0).ToString().CStr()), texture);

    // The same save without the limit. It gets the name "tone(2).wav", which also relies on the
    // failed attempt having left no file of that name behind.
    tinyxml2::XMLDocument document;
    s.resonators->SaveState(&document, saving);
    EXPECT_EQ(std::string(document.FirstChildElement()->Attribute("SamplePath")), s.File("export/tone(2).wav"));
    EXPECT_TRUE(s.resonators->GetSlot(0).IsPlayable());
    std::ifstream other(s.File("export/tone.wav"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), "someone else's tone");
}

// ---- The exciter envelope ---------------------------------------------------------------------------------------

std::vector<float> EnvelopeValues(ExciterEnvelope& envelope, std::uint32_t n)
{
    // Rendering moves the envelope on, so a second call goes on from the frame where the first one
    // stopped.
    std::vector<float> values(n);
    envelope.Render(values.data(), n);
    return values;
}

TEST(HarmonicResonatorsEnvelope, PlainDecayUntilReleasedAndALegatoRestart)
{
    ExciterEnvelope envelope;
    envelope.sampleRate = 48000.0f;
    envelope.Start(0.0f, 0.0f, 1.0f);
    // 48100 frames run just past the one-second decay, so the end is reached. The rescaling x
    // 1.001001 - 0.001001 keeps 1 at 1 and brings 0.001 (-60 dB) to 0. Half way, at frame 24000,
    // the level is the square root of 0.001, or 0.0316, which comes out as 0.0307.
    std::vector<float> values = EnvelopeValues(envelope, 48100);
    EXPECT_NEAR(values[0], 1.0f, 1e-3f);
    // 60 dB down after one second (the rescaled level then reaches 0), then done.
    EXPECT_NEAR(values[24000], std::sqrt(0.001f) * 1.001001f - 0.0010010011f, 2e-3f);
    EXPECT_LT(values[47990], 1e-4f);
    EXPECT_TRUE(envelope.IsDone());

    // Until released, with the release during the attack: the attack rises from -60 dB (it does not hold at
    // full level before its end), then the decay starts at once at full level.
    envelope.Start(0.1f, Resonators::kUntilReleased, 0.5f);
    EXPECT_FALSE(envelope.IsHeldAtFullLevel());
    // 480 frames are 10 ms, a tenth of the attack of 0.1 s, so the release below falls well inside
    // the attack. It cuts off the remaining 90 ms.
    values = EnvelopeValues(envelope, 480);
    EXPECT_LT(values[0], 0.01f);
    EXPECT_GT(values[479], values[0]);
    EXPECT_LT(values[479], 0.1f);
    envelope.Release();
    values = EnvelopeValues(envelope, 2);
    EXPECT_NEAR(values[0], 1.0f, 1e-3f);
    EXPECT_EQ(envelope.stage, ExciterEnvelope::Decay);

    // Held until the release: the clock stands still, at exactly 1 (which the voice's render relies on to
    // skip its products); the release ends the hold.
    envelope.Start(0.0f, Resonators::kUntilReleased, 0.5f);
    EXPECT_TRUE(envelope.IsHeldAtFullLevel());
    // Two seconds are four times the decay, so an envelope whose clock ran on would have ended
    // long before. The values are compared with exactly 1, not with a tolerance.
    values = EnvelopeValues(envelope, 96000);
    EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](float v) { return v == 1.0f; }));
    EXPECT_TRUE(envelope.IsHeldAtFullLevel());
    envelope.Release();
    EXPECT_FALSE(envelope.IsHeldAtFullLevel());
    // The second frame is looked at, since the first one after a release may still be at full
    // level.
    EXPECT_LT(EnvelopeValues(envelope, 2).back(), 1.0f);

    // A new note during the decay rises again from where it was, over at least 10 ms.
    envelope.Start(0.0f, 0.0f, 1.0f);
    EnvelopeValues(envelope, 24000);
    // `level` is the value before the rescaling, so the check below has to rescale it before
    // comparing it with a rendered value. Half way through the decay it is near 0.0316, so the
    // first frame of the new attack must lie above about 0.0307.
    const float level = envelope.level;
    envelope.Restart();
    // The envelope was started with no attack, yet a restart takes at least 10 ms, which is 480
    // frames at 48 kHz. After these the stage is still the attack, and the four frames rendered
    // last reach full level.
    values = EnvelopeValues(envelope, 480);
    EXPECT_EQ(envelope.stage, ExciterEnvelope::Attack);
    EXPECT_NEAR(envelope.attack, 0.01f, 1e-6f);
    EXPECT_GT(values[0], level * 1.001001f - 0.0010010011f);
    // An attack that jumped to full level instead of rising would fail here, 100 frames in.
    EXPECT_LT(values[100], 0.99f);
    EXPECT_NEAR(EnvelopeValues(envelope, 4).back(), 1.0f, 1e-3f);
}

// ---- Voices --------------------------------------------------------------------------------------------------------

TEST(HarmonicResonatorsVoices, PassesTheOscillatorKit)
{
    SamplerFiles files;
    // A noise texture of half a second and a sine transient of 2400 frames (50 ms), so the kit's
    // notes have both sources.
    const std::string texture = WriteResonatorSample(files, "kit1.wav", 24000, 0.0, 1, true);
    const std::string transient = WriteResonatorSample(files, "kit2.wav", 2400, 330.0);
    test::oscillators::OscillatorKitOptions options = ResonatorKitOptions(texture, transient, 7);
    options.blockTolerance = 2e-3f;
    test::oscillators::RunOscillatorKit("HarmonicResonatorsOscillator", options);
}

TEST(HarmonicResonatorsVoices, WholeBlocksSoundAsSubBlocksWithTheirWanderStepped)
{
    // A block in which nothing moves renders in one call; the bands' wander still steps once per sub-block,
    // so blocks of 512 sound as blocks of 32, with the wander on and (its walk stepped all the same) off.
    SamplerFiles files;
    const std::string texture = WriteResonatorSample(files, "whole1.wav", 24000, 0.0, 2, true);
    const std::string transient = WriteResonatorSample(files, "whole2.wav", 2400, 330.0);
    for (const float cents : {0.0f, 15.0f})
    {
        SCOPED_TRACE(cents);
        const test::oscillators::OscillatorKitOptions options =
            ResonatorKitOptions(texture, transient, 5,
                                [cents](Resonators& resonators)
                                {
                                    // All six bands are on, so each band's wander counts in the
                                    // comparison.
                                    for (const auto& band : ResonatorIds().bands)
                                        resonators.SetParameter(band[Resonators::BandEnable], true);
                                    // The braces give the value its exact type, which picks the
                                    // integer form of `SetParameter`, as the parameter is an
                                    // integer.
                                    resonators.SetParameter(ResonatorIds().bands[2][Resonators::BandCoarse],
                                                            std::int32_t{7});
                                    resonators.SetParameter(ResonatorIds().modDepth, cents);
                                });
        // Each call builds a new oscillator with the same seed, so two renders differ in nothing
        // but the block length. 9600 frames are 300 blocks of 32 but 18.75 blocks of 512, so the
        // length is not a whole number of long blocks.
        const auto play = [&](std::uint32_t block)
        {
            return test::oscillators::PlayKitNote(
                test::oscillators::MakeKitOscillator("HarmonicResonatorsOscillator", options), 64, 9600, block);
        };
        const std::vector<float> bySubBlocks = play(32);
        const std::vector<float> whole = play(512);
        ASSERT_EQ(whole.size(), bySubBlocks.size());
        // Two silent renders would agree as well, so the sound has to be shown to be there before
        // the comparison means anything.
        EXPECT_GT(test::PeakBetween(whole, 0, whole.size()), 0.01f);
        for (std::size_t n = 0; n < whole.size(); ++n)
            ASSERT_NEAR(whole[n], bySubBlocks[n], 1e-6f) << n;
    }
}

TEST(HarmonicResonatorsVoices, AVoiceRendersBitForBitInBlocksOfAnyLength)
{
    // At its base note a 48 kHz texture steps one frame a sample, so its reads cut anywhere; what else a voice
    // renders, in one call or in stretches of a long block, must not depend on where the blocks end. Width
    // 0.5 brings the right channel into the recorded left.
    SamplerFiles files;
    const std::string texture = WriteResonatorSample(files, "cut1.wav", 24000, 0.0, 2, true);
    const std::string monoTexture = WriteResonatorSample(files, "cut2.wav", 24000, 0.0, 1, true);
    const std::string transient = WriteResonatorSample(files, "cut3.wav", 3000, 330.0);
    const ResonatorParameterIds& id = ResonatorIds();
    struct Case
    {
        const char* name;
        std::function<void(Resonators&)> set;
        bool mono = false;
    };
    // Each case changes the common settings made in the loop below, to bring in another path
    // through the voice's render. An empty `set` leaves them as they are.
    const Case cases[] = {
        {"noise straight in, transient playing, reflect", {}},
        {"filtered noise", [&](Resonators& r) { r.SetParameter(id.noiseCutoff, -0.3f); }},
        {"tilt and width",
         [&](Resonators& r)
         {
             r.SetParameter(id.tilt, 6.0f);
             r.SetParameter(id.width, 0.5f);
         }},
        {"no noise, rotations, until released",
         [&](Resonators& r)
         {
             r.SetParameter(id.noiseOnOff, false);
             r.SetParameter(id.couplingMode, std::int32_t{2});
             r.SetParameter(id.holdTime, Resonators::kUntilReleased);
             r.SetParameter(id.width, 0.5f);
         }},
        {"texture off, an attack, noise gain, mix", [&](Resonators& r)
         {
             r.SetParameter(id.textureOnOff, false);
             r.SetParameter(id.attackTime, 0.02f);
             r.SetParameter(id.gainNoise, 0.2f);
             r.SetParameter(id.mix, 0.7f);
             r.SetParameter(id.width, 0.5f);
         }},
        {"noise straight in, until released",
         [&](Resonators& r) { r.SetParameter(id.holdTime, Resonators::kUntilReleased); }},
        {"tilt, until released",
         [&](Resonators& r)
         {
             r.SetParameter(id.tilt, -4.0f);
             r.SetParameter(id.holdTime, Resonators::kUntilReleased);
         }},
        {"mono texture", {}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const test::oscillators::OscillatorKitOptions options =
            ResonatorKitOptions(c.mono ? monoTexture : texture, transient, 11,
                                [&](Resonators& resonators)
                                {
                                    for (const auto& band : id.bands)
                                        resonators.SetParameter(band[Resonators::BandEnable], true);
                                    resonators.SetParameter(id.bands[3][Resonators::BandCoarse], std::int32_t{12});
                                    resonators.SetParameter(id.couplingMode, std::int32_t{1});
                                    resonators.SetParameter(id.decayTime, 0.5f);
                                    // The left channel is (L + R + w (L - R)) / 2, so a width of
                                    // 0.5 gives 0.75 L + 0.25 R. At a width of 1 the right channel
                                    // would cancel out, and a difference in it would not show in
                                    // the recorded left.
                                    resonators.SetParameter(id.width, 0.5f);
                                    // The case's own settings come last, since some of them
                                    // replace the common ones, such as the coupling mode. Calling
                                    // an empty function would throw, hence the test.
                                    if (c.set)
                                        c.set(resonators);
                                });
        const auto play = [&](std::uint32_t block)
        {
            // The transient lasts 3000 frames and the note 6000, so the transient ends in the
            // middle of the render. 3000 is no multiple of 512, so in the whole render it ends
            // inside a block.
            return test::oscillators::PlayKitNote(
                test::oscillators::MakeKitOscillator("HarmonicResonatorsOscillator", options), 60, 6000, block);
        };
        const std::vector<float> whole = play(512);
        EXPECT_GT(test::PeakBetween(whole, 0, whole.size()), 0.01f);
        // 256, 128 and 32 cut on multiples of the 32-frame sub-block, 100 and 37 cut across them,
        // and 1 makes each frame a block of its own.
        for (const std::uint32_t block : {256u, 128u, 100u, 37u, 32u, 1u})
        {
            const std::vector<float> cut = play(block);
            ASSERT_EQ(cut.size(), whole.size());
            // Comparing the bits tells 0 from -0, which `==` would not. This form of
            // `std::mismatch` takes no end for the second range, so the sizes have to be checked
            // first.
            const auto differs = std::mismatch(whole.begin(), whole.end(), cut.begin(),
                                               [](float a, float b) { return std::bit_cast<std::uint32_t>(a) ==
                                                                             std::bit_cast<std::uint32_t>(b); });
            EXPECT_EQ(differs.first, whole.end())
                << "blocks of " << block << ": first difference at frame " << (differs.first - whole.begin());
        }
    }
}

TEST(HarmonicResonatorsVoices, MixAndDisabledBandsLeaveTheExcitation)
{
    const ResonatorParameterIds& id = ResonatorIds();
    // The excitation alone: 0.5 x the texture gain x the envelope, into the left channel at the keygroup's
    // hard-left pan (a mono texture reaches each of two channels at half).
    struct Case
    {
        float mix;
        bool bandsOn;
        double expected;
    };
    const float gain = 0.501187f;
    // The dry part is weighted by 1 - mix, and disabled bands add nothing to it. With a mix of 0
    // this gives 0.25 x 0.501187 = 0.125; with 0.25 and the band off, 0.75 times that, 0.094.
    for (const Case& c : {Case{0.0f, true, 0.25 * gain}, Case{0.25f, false, 0.75 * 0.25 * gain}})
    {
        ResonatorRig s;
        s.ConstantTexture();
        s.Set(id.mix, c.mix);
        // The long decay keeps the level almost still: at frame 2400 (0.05 s) the envelope is
        // 0.001^(0.05 / 10) = 0.966, so the first case expects about 0.121.
        s.Set(id.decayTime, 10.0f);
        s.Switch(id.bands[0][Resonators::BandEnable], c.bandsOn);
        const std::vector<float> out = s.Hold(60, 0.1);
        // Through the tilt at 0 dB the constant stays; the envelope falls 60 dB in 10 s.
        EXPECT_NEAR(out[2400], c.expected * std::pow(0.001, 0.05 / 10.0), 2e-3) << c.mix;
    }
    // Mix 1: only the bands, which ring at the note: a constant excites the first band's DC blocker only
    // briefly, then the output falls towards 0 instead of holding.
    ResonatorRig s;
    s.ConstantTexture();
    s.Set(id.decayTime, 10.0f);
    const std::vector<float> out = s.Hold(60, 0.5);
    // The envelope is still at about 0.72 by now, so the bare excitation would read 0.125 x 0.72 =
    // 0.09. The limit of 0.05 lies below that and so tells the bands from a dry signal.
    EXPECT_LT(std::abs(out[23000]), 0.05f);
}

TEST(HarmonicResonatorsVoices, TheBandsRingAtThePlayedNote)
{
    const ResonatorParameterIds& id = ResonatorIds();
    ResonatorRig s;
    s.Load(0, WriteResonatorSample(s, "noise.wav", 96000, 0.0, 1, true));
    s.Switch(id.noiseOnOff, false);
    s.Switch(id.transientOnOff, false);
    // The decay is in milliseconds for 60 dB. A long one makes the resonance narrow, which the
    // search for its pitch needs.
    s.Set(id.decay, 2000.0f);
    const std::vector<float> out = s.Hold(69, 1.0);
    // The strongest partial among candidates a quarter-tone apart lies within 5 cents of 440 Hz.
    double best = 0.0;
    double bestHz = 0.0;
    // Tries a semitone to each side of 440 Hz in steps of one cent and keeps the strongest
    // partial.
    for (double cents = -100.0; cents <= 100.0; cents += 1.0)
    {
        const double hz = 440.0 * std::exp2(cents / 1200.0);
        const double a = test::PartialAmplitude(out, 9600, 38400, hz, 48000.0);
        if (a > best)
        {
            best = a;
            bestHz = hz;
        }
    }
    // Turns the frequency ratio into cents, 1200 to the octave. Five cents above 440 Hz is about
    // 441.3 Hz.
    EXPECT_LT(std::abs(1200.0 * std::log2(bestHz / 440.0)), 5.0) << bestHz;
}

TEST(HarmonicResonatorsVoices, DecayScalingShortensHigherBands)
{
    const ResonatorParameterIds& id = ResonatorIds();
    // Band 1 at the note, band 2 an octave above, excited by a short burst of the transient.
    auto tail = [&](float scaling, int band)
    {
        ResonatorRig s;
        // 48 frames are a burst of 1 ms, and the texture slot stays empty. What sounds after the
        // burst is the band ringing by itself, so its decay can be read from the output.
        s.Load(1, WriteResonatorSample(s, "burst.wav", 48, 0.0, 1, true));
        s.Switch(id.noiseOnOff, false);
        s.Set(id.decay, 500.0f);
        s.Set(id.decayScaling, scaling);
        // One band at a time is on, as two ringing together would mix their decays in one level.
        s.Switch(id.bands[0][Resonators::BandEnable], band == 0);
        s.Switch(id.bands[1][Resonators::BandEnable], band == 1);
        s.SetInt(id.bands[1][Resonators::BandCoarse], 12);
        const std::vector<float> out = s.Hold(57, 0.4);
        // Compares two windows of equal length, 50 to 100 ms and 150 to 200 ms, whose starts lie
        // 0.1 s apart. A band that falls 60 dB in 500 ms loses 60 x 0.1 / 0.5 = 12 dB between
        // them.
        return 20.0 * std::log10(Rms(out, 7200, 9600) / Rms(out, 2400, 4800));
    };
    // Over 0.1 s: at scaling 1 each band loses 12 dB (and a little in its tone filter); at 0 the octave
    // band loses twice as much.
    EXPECT_NEAR(tail(1.0f, 0), -12.0, 3.0);
    EXPECT_NEAR(tail(1.0f, 1), -12.0, 3.0);
    // Without scaling, the band an octave up decays in half the time, 250 ms, and so loses 60 x
    // 0.1 / 0.25 = 24 dB.
    EXPECT_NEAR(tail(0.0f, 1), -24.0, 3.0);
}

TEST(HarmonicResonatorsVoices, SparseNoiseTiltAndWidth)
{
    const ResonatorParameterIds& id = ResonatorIds();
    {
        // Density 0.1: about one sample in a hundred is not zero.
        ResonatorRig s;
        // The texture is switched off but still loaded: with both slots empty the element would
        // not be ready to play.
        s.Load(0, WriteResonatorSample(s, "quiet.wav", 96000, 0.0));
        s.Switch(id.textureOnOff, false);
        s.Switch(id.transientOnOff, false);
        // The bands would ring on between the sparse impulses and fill the gaps, so they are kept
        // out of the count of non-zero samples.
        s.Set(id.mix, 0.0f);
        s.Set(id.decayTime, 10.0f);
        s.Set(id.noiseDensity, 0.1f);
        const std::vector<float> out = s.Hold(60, 1.0);
        std::size_t nonZero = 0;
        for (const float v : out)
            nonZero += v != 0.0f ? 1 : 0;
        // Of 48000 samples about 480 should be non-zero, give or take some 22 by chance, which is
        // 0.0005 of the total. The tolerance of 0.002 is about four times that.
        EXPECT_NEAR(static_cast<double>(nonZero) / out.size(), 0.01, 0.002);
    }
    {
        // Tilt +6 at 1 kHz: a constant (0 Hz) comes out 6 dB down.
        ResonatorRig s;
        s.ConstantTexture();
        s.Set(id.mix, 0.0f);
        s.Set(id.decayTime, 10.0f);
        s.Set(id.tilt, 6.0f);
        const std::vector<float> out = s.Hold(60, 0.2);
        // The division takes out the constant at half level, the texture gain and the envelope at
        // frame 9000, so what remains is the gain of the tilt at 0 Hz: 10^(-6/20) = 0.501187.
        // Reading this late lets the filter settle.
        EXPECT_NEAR(out[9000] / (0.25 * 0.501187 * std::pow(0.001, 9000.0 / 48000.0 / 10.0)), 0.501187, 0.01);
    }
    {
        // ... and a tone near half the rate comes out close to 6 dB up.
        auto level = [&](float tilt)
        {
            ResonatorRig s;
            s.Load(0, WriteResonatorSample(s, "high.wav", 96000, 18000.0));
            s.Switch(id.noiseOnOff, false);
            s.Switch(id.transientOnOff, false);
            s.Set(id.mix, 0.0f);
            s.Set(id.decayTime, 10.0f);
            s.Set(id.tilt, tilt);
            return test::PartialAmplitude(s.Hold(60, 0.2), 2400, 4800, 18000.0, 48000.0);
        };
        // Dividing by the level without tilt cancels the gains, the pan and the envelope, which
        // are the same in both renders.
        EXPECT_GT(20.0 * std::log10(level(6.0f) / level(0.0f)), 4.5);
    }
    for (const float width : {0.0f, 2.0f})
    {
        // A texture on the left only: Width w gives the left (L + R + w (L - R)) / 2.
        ResonatorRig s;
        std::vector<std::int16_t> left;
        for (int f = 0; f < 48000; ++f)
            left.insert(left.end(), {16384, 0});
        // The file is stereo, so the left channel reaches the output without the halving a mono
        // texture gets. The second 0.5 in the expected value below is the constant's own level.
        WriteSamplerWav(s.File("left.wav"), 2, 48000, left);
        s.Load(0, s.File("left.wav"));
        s.Switch(id.noiseOnOff, false);
        s.Set(id.mix, 0.0f);
        s.Set(id.decayTime, 10.0f);
        s.Set(id.width, width);
        const std::vector<float> out = s.Hold(60, 0.05);
        // With R at 0 the left becomes L (1 + w) / 2: a width of 0 halves it and 2 makes it 1.5
        // times as large. Times the texture gain this is 0.125 and 0.376, before an envelope of
        // 0.983 at frame 1200.
        EXPECT_NEAR(out[1200], 0.5 * (1.0 + width) * 0.5 * 0.501187 * std::pow(0.001, 1200.0 / 48000.0 / 10.0), 2e-3)
            << width;
    }
}

TEST(HarmonicResonatorsVoices, AShortTransientEndsInsideTheSubBlock)
{
    const ResonatorParameterIds& id = ResonatorIds();
    ResonatorRig s;
    // Ten frames at the base note last ten output frames, less than one sub-block of 32, so the
    // voice has to stop reading part of the way through it.
    s.Load(1, WriteResonatorSample(s, "click.wav", 10, 0.0));
    s.Switch(id.noiseOnOff, false);
    s.Set(id.mix, 0.0f);
    s.Set(id.decayTime, 10.0f);
    const std::vector<float> out = s.Hold(60, 0.01);
    EXPECT_GT(std::abs(out[5]), 0.1f);
    // The rest of that sub-block and the next one must be exactly 0. With a mix of 0 no band rings
    // on, so anything left here would come from reading past the sample's end.
    for (std::size_t n = 10; n < 64; ++n)
        EXPECT_EQ(out[n], 0.0f) << n;
}

TEST(HarmonicResonatorsVoices, ALegatoNoteRestartsTheAttackFromTheCurrentLevel)
{
    const ResonatorParameterIds& id = ResonatorIds();
    ResonatorRig s;
    // One voice for the whole layer: the second key, pressed while the first is still down, goes
    // on with the sounding voice instead of starting another.
    s.rig.layer->SetPlayMode(Layer::kMonoPortamento);
    s.ConstantTexture();
    s.Set(id.mix, 0.0f);
    const std::vector<float> held = s.Hold(60, 0.5);
    // The last frame before the second key. The constant reads the same at both keys, so the
    // levels below show the envelope alone.
    const float before = held.back();
    // 0.5 s into a 1 s decay: 30 dB down.
    EXPECT_NEAR(before / held[10], std::sqrt(0.001f), 0.01f);
    // Cleared without releasing the first key, so index 0 of `legato` is the first frame of the
    // second note.
    s.rig.out.clear();
    s.rig.Block({test::instrument::KeyDown(64)});
    const std::vector<float> legato = s.rig.out;
    // No jump: the attack of at least 10 ms rises from where the decay was.
    EXPECT_LT(legato[0], 2.0f * before);
    // Still below full level at frame 200, yet within 5 percent of it by frame 255, so the attack
    // both rises gradually and arrives.
    EXPECT_LT(legato[200], 0.9f * held[10]);
    EXPECT_NEAR(legato[255], held[10], 0.05f * held[10]);
}

TEST(HarmonicResonatorsVoices, TextureStartFractionsWrap)
{
    const ResonatorParameterIds& id = ResonatorIds();
    ResonatorRig s;
    // A ramp 0 to 1 over the texture: the first frame read tells where the voice started.
    std::vector<std::int16_t> ramp;
    // The last product, 47999 x 32000, is about 1.54e9 and fits a 32-bit int. A ramp beyond some
    // 67000 frames would need a wider type.
    for (int f = 0; f < 48000; ++f)
        ramp.push_back(static_cast<std::int16_t>(f * 32000 / 48000));
    WriteSamplerWav(s.File("ramp.wav"), 1, 48000, ramp);
    s.Load(0, s.File("ramp.wav"));
    s.Switch(id.noiseOnOff, false);
    s.Switch(id.transientOnOff, false);
    s.Set(id.mix, 0.0f);
    // The start is 0.8 plus a random part of up to 0.5, so between 0.8 and 1.3. Values above 1
    // wrap to the front: 1.2 starts at 0.2. Starts therefore fall into 0.8 to 1 or 0 to 0.3, which
    // the check below allows with a margin of 0.01.
    s.Set(id.sampleStart, 0.8f);
    s.Set(id.randomStartDepth, 0.5f);
    int wrapped = 0;
    for (int voice = 0; voice < 24; ++voice)
    {
        s.rig.out.clear();
        // Each round plays a new note and lets it go, since the first frame has to come from the
        // new voice alone to tell its start.
        s.rig.Block({test::instrument::KeyDown(60)});
        s.rig.Block({test::instrument::KeyUp(60)});
        s.rig.Run(0.02);
        // Undoes the texture gain, the halving of a mono texture and the ramp's top value of 32000
        // / 32768, which leaves the position as a fraction of the texture.
        const double fraction = s.rig.out[0] / (0.501187 * 0.5 * 32000.0 / 32768.0);
        EXPECT_TRUE((fraction >= 0.79 && fraction <= 1.0) || fraction <= 0.31) << fraction;
        wrapped += fraction < 0.5 ? 1 : 0;
    }
    // Both kinds of start have to occur among the 24 voices, or the range check above would have
    // seen just one side of the wrap.
    EXPECT_GT(wrapped, 0);
    EXPECT_LT(wrapped, 24);
}

TEST(HarmonicResonatorsVoices, BandDelaysStayWithinTheirLines)
{
    const ResonatorParameterIds& id = ResonatorIds();
    // Longest and shortest requests: note 0 with BaseNote 127, Pitch -48 and a band at -24; and note 127
    // with a band at +24, above the rate.
    EXPECT_DOUBLE_EQ(Resonators::HeldBandDelay(0.25, 48000.0), 2.0);
    // Too short a request is raised to two samples, and one far too long is held below the line's
    // capacity, so a read cannot go beyond the line.
    EXPECT_LT(Resonators::HeldBandDelay(1.0e6, 48000.0), Resonators::LineCapacity(48000.0));
    for (const int key : {0, 127})
    {
        ResonatorRig s;
        s.Load(0, WriteResonatorSample(s, "noise.wav", 48000, 0.0, 1, true));
        // The base note, the pitch and the band's coarse tuning all push the same way as the key:
        // down for key 0, up for key 127. The wander then moves the delays a little further around
        // those extremes.
        s.resonators->SetBaseNote(key == 0 ? 127 : 0);
        s.Set(Oscillator::GetPitchId(), key == 0 ? -48.0f : 48.0f);
        s.Switch(id.bands[1][Resonators::BandEnable], true);
        s.SetInt(id.bands[1][Resonators::BandCoarse], key == 0 ? -24 : 24);
        s.Set(id.modDepth, 20.0f);
        const std::vector<float> out = s.Hold(key, 0.3);
        float peak = 0.0f;
        for (const float v : out)
        {
            ASSERT_TRUE(std::isfinite(v)) << key;
            peak = std::max(peak, std::abs(v));
        }
        EXPECT_GT(peak, 1e-4f) << key;
        // The lower limit shows that the voice sounds at all, the upper one that the bands'
        // feedback does not build up.
        EXPECT_LT(peak, 50.0f) << key;
    }
}
} // namespace
} // namespace vyr
