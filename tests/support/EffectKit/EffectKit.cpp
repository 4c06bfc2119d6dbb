/*
 * Holds the measurements and checks that put one effect type through the engine path and report
 * through GoogleTest. Most checks follow one pattern: make an effect, put it in a rig, play seeded
 * signals as notes, then compare the rendering with another one, with silence or with fixed
 * numbers. Each rendering gets a rig of its own, so a check depends on no earlier one and can be
 * called alone. RunEffectKit strings them together after making sure that the type can be made at
 * all; CheckGolden stands apart because it needs expected values for each effect.
 */
#include "support/EffectKit/EffectKit.h"

#include "support/AllocationCounter.h"
#include "support/ParameterExtremes.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <iostream>

namespace vyr::test::effects
{
using vyr::test::CollectExtremes;
using vyr::test::Extreme;
using vyr::test::IsClean;
using vyr::test::ReadValue;
using vyr::test::SetValue;

namespace
{
constexpr std::uint32_t kBlockSizes[] = {1, 7, 32, 33, 512};
// No multiple of 7, 32, 33 or 512, so with those sizes the note-off falls inside a block: with 512
// it lands at sample 440 of the sixth block (3000 - 2560).
constexpr std::size_t kInputLength = 3000;
/** Room for the keygroup's release fade and the layer to let the voice go. */
constexpr std::uint64_t kVoiceEndMargin = 2400;
constexpr int kKeyA = 60;
constexpr int kKeyB = 64;

const char* PlacementName(Placement placement)
{
    return placement == Placement::Insert ? "layer insert" : "per voice";
}

/** One note of the table through the effect: on at 0, off at kInputLength. */
Rendering PlayNote(const std::string& typeName, const KitOptions& options, Placement placement,
                   const std::vector<float>& input, std::uint64_t total, std::uint32_t block,
                   std::shared_ptr<Element>* made = nullptr)
{
    // A new rig and a new MakeEffect call for each rendering keep ringing, smoothing and voice
    // state from leaking into the next one.
    EffectRig rig(placement, options.sampleRate);
    std::shared_ptr<Element> effect = MakeEffect(typeName, options);
    rig.Insert(effect);
    rig.SetSignal(kKeyA, input);
    if (made != nullptr)
        *made = effect;
    return rig.Render(total, block, {NoteOnAt(0, kKeyA), NoteOffAt(input.size(), kKeyA)});
}

} // namespace

// ---- Measures ---------------------------------------------------------------------------------------------

float MaxDifference(const Rendering& a, const Rendering& b)
{
    // Only samples that both renderings have are compared, so two with nothing in common give 0;
    // callers render equal lengths to make the result mean something.
    float largest = 0.0f;
    for (std::size_t c = 0; c < std::min(a.size(), b.size()); ++c)
        for (std::size_t n = 0; n < std::min(a[c].size(), b[c].size()); ++n)
            largest = std::max(largest, std::abs(a[c][n] - b[c][n]));
    return largest;
}

// An empty range, or one that begins past the channel's end, gives 0, so a caller looking for
// silence must render far enough to cover its range.
float Peak(const std::vector<float>& channel, std::size_t begin, std::size_t end)
{
    float largest = 0.0f;
    for (std::size_t n = begin; n < std::min(end, channel.size()); ++n)
        largest = std::max(largest, std::abs(channel[n]));
    return largest;
}

// ---- Checks -----------------------------------------------------------------------------------------------

void CheckBlockSizeInvariance(const std::string& typeName, const KitOptions& options, Placement placement)
{
    SCOPED_TRACE(std::string("block sizes, ") + PlacementName(placement));
    const std::vector<float> input = Noise(kInputLength, 11);
    // The 6000 samples past the note-off bring the release and the start of the effect's tail into
    // the comparison as well.
    const std::uint64_t total = kInputLength + 6000;
    const Rendering reference = PlayNote(typeName, options, placement, input, total, 512);
    ASSERT_GT(Peak(reference[0], 0, total), 0.0f) << "the effect must let something through to compare";
    // The 512 pass repeats the reference with another effect, so it also catches output that
    // differs between two identical runs.
    for (std::uint32_t block : kBlockSizes)
    {
        const Rendering rendering = PlayNote(typeName, options, placement, input, total, block);
        EXPECT_LE(MaxDifference(rendering, reference), options.tolerance) << "blocks of " << block;
    }
}

void CheckSilenceAfterTail(const std::string& typeName, const KitOptions& options, Placement placement)
{
    SCOPED_TRACE(std::string("tail, ") + PlacementName(placement));
    EffectRig probe(placement, options.sampleRate);
    std::shared_ptr<Element> effect = MakeEffect(typeName, options);
    probe.Insert(effect);
    // The tail is asked of a probe effect already inserted in a rig of the same sample rate and
    // placement. It is never played; the renderings below make their own.
    const std::int32_t tail = static_cast<ProcessingElement&>(*effect).GetTailLength(probe.GetContext());
    const std::vector<float> input = Noise(kInputLength, 5);
    const std::uint64_t voiceEnd = kInputLength + kVoiceEndMargin;
    if (tail == -1)
    {
        // A keygroup ends its voices' effects with the voice: only a shared effect can ring on.
        if (placement == Placement::PerVoice)
            return;
        // Two seconds past the voice's end: at 48000 Hz that is 5400 + 96000 = 101400 samples, of
        // which the last 96000 must hold some signal.
        const auto total = voiceEnd + static_cast<std::uint64_t>(options.sampleRate) * 2;
        const Rendering out = PlayNote(typeName, options, placement, input, total, 256);
        EXPECT_GT(Peak(out[0], voiceEnd, total), 0.0f) << "an endless tail rings on after the input";
        return;
    }
    ASSERT_GE(tail, 0);
    const auto tailSamples = static_cast<std::uint64_t>(tail);
    // The voice's end is 3000 + 2400 = 5400, so a tail of 1000 puts the silent stretch at 6400
    // plus two maximum blocks, room for an effect that goes quiet only at a block boundary.
    const std::uint64_t quietFrom = voiceEnd + tailSamples + 2 * EffectRig::kMaxBlock;
    const std::uint64_t total = quietFrom + 4800;
    const Rendering out = PlayNote(typeName, options, placement, input, total, 256);
    // Exact zero is asked for, not a small value: a residue that merely keeps decaying fails here.
    for (std::size_t c = 0; c < out.size(); ++c)
        EXPECT_EQ(Peak(out[c], quietFrom, total), 0.0f) << "channel " << c << " after the tail of " << tail;
    if (tailSamples >= 8)
    {
        // The tail's last quarter is already quiet: a tail reported shorter than the ringing would cut it
        // off.
        const std::uint64_t from = voiceEnd + tailSamples * 3 / 4;
        // For a tail of 1000 this covers samples 6150 to 6399, and the limit is 60 dB below full
        // scale. Only the first channel is measured.
        EXPECT_LT(Peak(out[0], from, voiceEnd + tailSamples), 1e-3f)
            << "still ringing at the end of the tail";
    }
}

void CheckExtremes(const std::string& typeName, const KitOptions& options, Placement placement)
{
    SCOPED_TRACE(std::string("extremes, ") + PlacementName(placement));
    const std::size_t length = 6000;
    // Noise excites the whole spectrum, the constant exposes offsets that build up in feedback
    // paths, and the impulses leave 996 zero samples between them in which a decaying state can
    // sink into subnormals.
    const std::vector<std::vector<float>> signals = {Noise(length, 3), Constant(length, 1.0f),
                                                     Impulses(length, 997)};
    // This effect only supplies the list. The entries are then applied to other instances, so they
    // must identify a parameter and not point into the effect they came from.
    const std::vector<Extreme> parameters = CollectExtremes(*MakeEffect(typeName, options));
    for (const Extreme& parameter : parameters)
        for (const float value : {parameter.low, parameter.high})
            for (std::size_t s = 0; s < signals.size(); ++s)
            {
                // Each combination starts clean, so a state blown up by one value cannot fail the
                // next. One parameter moves at a time while the rest stay as configured; ten
                // parameters make 10 * 2 * 3 = 60 renderings.
                EffectRig rig(placement, options.sampleRate);
                std::shared_ptr<Element> effect = MakeEffect(typeName, options);
                // Set before the effect joins the rig, so the rendering begins at the extreme
                // value instead of moving to it during the note.
                SetValue(*effect, parameter, value);
                rig.Insert(effect);
                rig.SetSignal(kKeyA, signals[s]);
                const Rendering out =
                    rig.Render(length + 4800, 128, {NoteOnAt(0, kKeyA), NoteOffAt(length, kKeyA)});
                // Bad samples are counted first and reported once per combination; an expectation
                // per sample would flood the log after a single NaN.
                std::size_t bad = 0;
                for (const auto& channel : out)
                    bad += static_cast<std::size_t>(
                        std::count_if(channel.begin(), channel.end(), [](float x) { return !IsClean(x); }));
                EXPECT_EQ(bad, 0u) << parameter.name << " = " << value << ", signal " << s;
            }
}

void CheckSaveLoad(const std::string& typeName, const KitOptions& options)
{
    SCOPED_TRACE("save and load");
    std::shared_ptr<Element> original = MakeEffect(typeName, options);
    const std::vector<Extreme> parameters = CollectExtremes(*original);
    // Moves the values off their defaults, since a load that restored nothing would otherwise
    // pass. A range of 0 to 10 gives 3.7. Bools have no such in-between value and keep their
    // state.
    for (const Extreme& parameter : parameters)
        if (parameter.type != ParameterType::Bool && parameter.persistent)
            SetValue(*original, parameter, parameter.low + 0.37f * (parameter.high - parameter.low));

    tinyxml2::XMLDocument document;
    ElementIOContext saving;
    original->SaveState(&document, saving);
    const tinyxml2::XMLElement* node = document.FirstChildElement();
    ASSERT_NE(node, nullptr);
    // An element without a factory entry loads into a new element of its maker, which must be of the type
    // the document names.
    std::shared_ptr<Element> loaded =
        options.make ? options.make() : ElementFactory::Instance().Create(String(node->Name()));
    ASSERT_NE(loaded, nullptr) << node->Name();
    // The node's name doubles as the type name, which is what lets the factory call above find the
    // right element from the document alone.
    EXPECT_EQ(std::string(loaded->GetTypeName().CStr()), std::string(node->Name()));
    ElementLoadContext loading;
    ASSERT_TRUE(loaded->LoadState(node, loading, DocumentFormat::current));
    // Both sides are read back through ReadValue, so a parameter that rounds what it was given
    // still compares equal. Bools are included here although they were not moved.
    for (const Extreme& parameter : parameters)
    {
        if (parameter.persistent)
        {
            EXPECT_FLOAT_EQ(ReadValue(*loaded, parameter), ReadValue(*original, parameter)) << parameter.name;
        }
    }

    // Only the original went through options.configure. Whatever that call set must have travelled
    // through the document, or the two outputs differ here even with equal parameters.
    const std::vector<float> input = Noise(kInputLength, 17);
    const std::vector<TimedEvent> events = {NoteOnAt(0, kKeyA), NoteOffAt(kInputLength, kKeyA)};
    EffectRig first(Placement::Insert, options.sampleRate);
    first.Insert(original);
    first.SetSignal(kKeyA, input);
    EffectRig second(Placement::Insert, options.sampleRate);
    second.Insert(loaded);
    second.SetSignal(kKeyA, input);
    const Rendering a = first.Render(kInputLength + 4800, 256, events);
    const Rendering b = second.Render(kInputLength + 4800, 256, events);
    EXPECT_LE(MaxDifference(a, b), options.tolerance);
}

// Runs per voice only: in a layer insert the voices share one effect, and a nonlinear one would
// rightly answer their mix differently from the sum of its answers.
void CheckVoicesIndependent(const std::string& typeName, const KitOptions& options)
{
    SCOPED_TRACE("independent voices");
    const std::vector<float> a = Noise(kInputLength, 21, 0.8f);
    const std::vector<float> b = Noise(kInputLength, 22, 0.6f);
    const std::uint64_t total = kInputLength + 4800;
    // Both signals are always loaded and only the notes differ, so the three renderings share the
    // same set-up.
    auto play = [&](bool withA, bool withB)
    {
        EffectRig rig(Placement::PerVoice, options.sampleRate);
        rig.Insert(MakeEffect(typeName, options));
        rig.SetSignal(kKeyA, a);
        rig.SetSignal(kKeyB, b);
        std::vector<TimedEvent> events;
        if (withA)
            events.insert(events.end(), {NoteOnAt(0, kKeyA), NoteOffAt(kInputLength, kKeyA)});
        if (withB)
            events.insert(events.end(), {NoteOnAt(0, kKeyB), NoteOffAt(kInputLength, kKeyB)});
        return rig.Render(total, 128, events);
    };
    const Rendering alone = play(true, false);
    const Rendering other = play(false, true);
    const Rendering both = play(true, true);
    Rendering sum = alone;
    for (std::size_t c = 0; c < sum.size(); ++c)
        for (std::size_t n = 0; n < sum[c].size(); ++n)
            sum[c][n] += other[c][n];
    // Adding up two renderings rounds differently from mixing inside the engine, so 1e-5 is the
    // least allowance even where the effect's own tolerance is 0.
    EXPECT_LE(MaxDifference(both, sum), std::max(options.tolerance, 1e-5f));
}

void CheckNoAllocations(const std::string& typeName, const KitOptions& options, Placement placement)
{
    SCOPED_TRACE(std::string("allocations, ") + PlacementName(placement));
    EffectRig rig(placement, options.sampleRate);
    std::shared_ptr<Element> effect = MakeEffect(typeName, options);
    rig.Insert(effect);
    // 24000 samples outlast the 15 blocks of 256 (3840 samples) for which a note is held, so the
    // effect has input for as long as the keys are down.
    rig.SetSignal(kKeyA, Noise(24000, 1));
    rig.SetSignal(kKeyB, Noise(24000, 2));
    const std::vector<Extreme> parameters = CollectExtremes(*effect);
    // The same 40 blocks run twice: the first pass lets buffers that grow on first use reach their
    // size, the second is watched. Any change to the script must apply to both passes, or the
    // watched one meets situations that were never warmed up.
    auto cycle = [&](bool armed)
    {
        for (int block = 0; block < 40; ++block)
        {
            std::vector<Event> events;
            if (block == 0 || block == 20)
            {
                // RenderBlock takes times relative to its block and ignores TimedEvent::time, so
                // the offset has to be written into the event itself.
                events.push_back(NoteOnAt(3, kKeyA).event);
                events.back().time = 3;
                events.push_back(NoteOnAt(9, kKeyB).event);
                events.back().time = 9;
            }
            if (block == 15 || block == 35)
            {
                events.push_back(NoteOffAt(0, kKeyA).event);
                events.push_back(NoteOffAt(0, kKeyB).event);
            }
            // Parameter changes wait for the render's apply step, as from a message thread.
            for (const Extreme& parameter : parameters)
                if (parameter.type == ParameterType::Float)
                {
                    // Steps through 0.25, 0.35, 0.45, 0.55 and 0.65 of the range and starts over,
                    // so no block gets the same value as the one before.
                    const float position = 0.25f + 0.5f * static_cast<float>(block % 5) / 5.0f;
                    effect->SetParameterDeferred(
                        parameter.id, parameter.low + position * (parameter.high - parameter.low), true);
                }
            if (armed)
            {
                // Only the render call lies inside the check. The event list and the deferred
                // changes are made before it, and no output is requested, because appending
                // samples would allocate.
                ScopedAllocationCheck check;
                rig.RenderBlock(256, events);
            }
            else
            {
                rig.RenderBlock(256, events);
            }
        }
    };
    cycle(false);
    cycle(true);
}

void RunEffectKit(const std::string& typeName, const KitOptions& options)
{
    SCOPED_TRACE(typeName);
    // Comes first because the checks dereference what MakeEffect returns.
    ASSERT_NE(MakeEffect(typeName, options), nullptr)
        << (options.make ? "the maker makes nothing for " : "the factory makes no ") << typeName;
    // A fatal assertion inside a check returns from that check only, so the remaining ones still
    // run and report.
    for (Placement placement : {Placement::Insert, Placement::PerVoice})
    {
        CheckBlockSizeInvariance(typeName, options, placement);
        CheckSilenceAfterTail(typeName, options, placement);
        CheckExtremes(typeName, options, placement);
        CheckNoAllocations(typeName, options, placement);
    }
    CheckSaveLoad(typeName, options);
    CheckVoicesIndependent(typeName, options);
}

void CheckGolden(const std::string& label, const std::string& typeName, const KitOptions& options,
                 std::size_t offset, const std::vector<float>& expected)
{
    SCOPED_TRACE(label);
    // An empty list stands for a golden not recorded yet: 16 samples are rendered and can be
    // printed, while a normal run fails at the size assertion below.
    const std::size_t count = expected.empty() ? 16 : expected.size();
    // The input outlasts the rendering by 512 samples, so the note-off lies beyond the end and the
    // excerpt comes from a held note, untouched by the release.
    const std::vector<float> input = Noise(offset + count + 512, 99, 0.7f);
    const Rendering out = PlayNote(typeName, options, Placement::Insert, input, offset + count, 64);
    // Being set is enough, whatever the value; nothing is compared in that mode.
    if (std::getenv("VYR_REGENERATE_GOLDEN") != nullptr)
    {
        std::cout << "golden " << label << ": {";
        // Nine significant digits are enough to restore a float exactly when the printed list is
        // compiled.
        for (std::size_t n = 0; n < count; ++n)
            std::cout << (n > 0 ? ", " : "") << std::setprecision(9) << out[0][offset + n] << "f";
        std::cout << "}\n";
        return;
    }
    ASSERT_EQ(expected.size(), count);
    for (std::size_t n = 0; n < count; ++n)
        EXPECT_NEAR(out[0][offset + n], expected[n], 1e-4f) << "sample " << offset + n;
}
} // namespace vyr::test::effects
