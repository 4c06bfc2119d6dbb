// Converting the older products' records into programs: a legacy preset of 16 layers of 64 keygroups and a
// legacy multi of 2 programs of 500 keygroups, with sample names that resolve to nothing. The peer, in the
// same run, is loading the program document each conversion produces (saved once): the conversion must be
// no slower than reading its result back.
// Run: ./vyr_bench --benchmark_filter=LegacyConversion
#include "LegacyRecordWriter.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"
#include "Vyr/Import/LegacyMulti.h"
#include "Vyr/Import/LegacyPreset.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Utils/DefaultInputStream.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Times turning a legacy record into a program against loading the document that same conversion
// yields. Two function-local statics hold the serialized records, and a converter for each reads
// its record through an in-memory stream and returns a program, or null if the preset cannot be
// read. Convert runs such a converter in the timed loop; LoadDocument runs it once beforehand,
// saves the result and times only the loading. Both register the element types first, and a static
// flag makes repeated calls do that work once per process.
void RegisterTypes()
{
    static const bool done = []
    {
        vyr::Engine::RegisterParameters();
        vyr::RegisterSynthElementTypes();
        vyr::RegisterModulationElementTypes();
        vyr::RegisterOscillatorElementTypes();
        vyr::RegisterEffectElementTypes();
        return true;
    }();
    (void)done;
}

const char* const kPresetPath = "$NoSuchBank/Piano.Hvb/Presets/Grand";
const char* const kSampleRoot = "$NoSuchBank";

// Built on the first call and kept for the process, so later calls only return the reference. The
// record holds 16 × 64 = 1024 keygroups but just 64 distinct sample names, since every layer
// repeats s0.wav to s63.wav.
const std::vector<char>& PresetBytes()
{
    static const std::vector<char> bytes = []
    {
        vyr::PresetInfo preset;
        preset.gain = 1.0f;
        preset.polyphony = 64;
        for (int l = 0; l < 16; ++l)
        {
            vyr::LayerInfo layer;
            layer.name = "Layer " + std::to_string(l);
            for (int k = 0; k < 64; ++k)
            {
                vyr::KeygroupInfo keygroup = vyr::test::PresetKeygroup("s" + std::to_string(k) + ".wav");
                keygroup.filterType = 3;
                keygroup.driveMode = 1;
                keygroup.driveAmount = 0.2f;
                keygroup.pitchCode = 11;
                keygroup.pitchAmount = 0.1f;
                layer.keygroups.push_back(keygroup);
            }
            // Set by hand beside the vector, so it has to change together with the bound of the
            // loop above.
            layer.keygroupCount = 64;
            preset.layers.push_back(std::move(layer));
        }
        return vyr::test::WriteLegacyPreset(preset);
    }();
    return bytes;
}

const std::vector<char>& MultiBytes()
{
    static const std::vector<char> bytes = []
    {
        std::vector<vyr::VYR1KeygroupInfo> keygroups;
        for (int k = 0; k < 500; ++k)
        {
            vyr::VYR1KeygroupInfo keygroup = vyr::test::LegacyKeygroup("s" + std::to_string(k));
            keygroup.filterType = 3;
            keygroup.driveAmount = 0.2f;
            keygroups.push_back(keygroup);
        }
        vyr::VYR1MultiInfo multi = vyr::test::LegacyMulti(keygroups);
        multi.programCount = 2;
        // The copy comes before the next line's change, so only the first program's template
        // keygroup gets pitch code 11. Both programs carry the same 500 keygroups, 1000 in all.
        multi.programs[1] = multi.programs[0];
        multi.programs[0].templateKeygroup.pitchCode = 11;
        return vyr::test::WriteLegacyMulti(multi);
    }();
    return bytes;
}

// The false tells JUCE to refer to the bytes without copying them, so the vector must outlive the
// stream. The static records do.
std::unique_ptr<vyr::InputStream> Over(const std::vector<char>& bytes)
{
    return std::make_unique<vyr::DefaultInputStream>(new juce::MemoryInputStream(bytes.data(), bytes.size(), false),
                                                     true);
}

std::shared_ptr<vyr::Element> ConvertPreset()
{
    // Reading moves the stream's position, so each conversion opens a new one. Parsing the record
    // is therefore part of the measured time.
    const std::unique_ptr<vyr::InputStream> stream = Over(PresetBytes());
    vyr::PresetInfo model;
    if (!model.Read(*stream))
        return nullptr;
    return vyr::ConvertLegacyProgram(vyr::Path(kPresetPath), model, true, nullptr);
}

std::shared_ptr<vyr::Element> ConvertMulti()
{
    const std::unique_ptr<vyr::InputStream> stream = Over(MultiBytes());
    return vyr::ConvertLegacyMulti(vyr::Path("Pads.mlt"), *stream, true, 3, vyr::Path(kSampleRoot), nullptr);
}

// A null program gives an empty vector, which LoadDocument then hands to the loader like any other
// document.
std::vector<char> Saved(const std::shared_ptr<vyr::Element>& program)
{
    std::vector<char> bytes;
    vyr::ElementIOContext context;
    if (program != nullptr)
        vyr::SaveElementDocument(*program, bytes, context);
    return bytes;
}

void Convert(benchmark::State& state, std::shared_ptr<vyr::Element> (*convert)())
{
    RegisterTypes();
    for (auto _ : state)
    {
        // Declared inside the loop, so destroying the program counts towards each iteration, as it
        // does in LoadDocument.
        std::shared_ptr<vyr::Element> program = convert();
        if (program == nullptr)
        {
            state.SkipWithError("the record did not convert");
            return;
        }
        benchmark::DoNotOptimize(program.get());
    }
}

void LoadDocument(benchmark::State& state, std::shared_ptr<vyr::Element> (*convert)())
{
    RegisterTypes();
    // Conversion and saving happen before the loop and stay out of the timing.
    const std::vector<char> document = Saved(convert());
    for (auto _ : state)
    {
        std::shared_ptr<vyr::Element> program = vyr::ElementFactory::Instance().Create(vyr::String("Program"));
        // A new program and context per iteration, so no load starts from what an earlier one left
        // in them.
        vyr::ElementLoadContext context;
        context.SetStreamingOverride(true);
        if (!vyr::LoadElementDocument(*program, document, context))
        {
            state.SkipWithError("the document did not load");
            return;
        }
        benchmark::DoNotOptimize(program.get());
    }
}

void BM_LegacyConversionPreset(benchmark::State& state)
{
    Convert(state, &ConvertPreset);
}

void BM_LegacyConversionPresetDocumentPeer(benchmark::State& state)
{
    LoadDocument(state, &ConvertPreset);
}

void BM_LegacyConversionMulti(benchmark::State& state)
{
    Convert(state, &ConvertMulti);
}

void BM_LegacyConversionMultiDocumentPeer(benchmark::State& state)
{
    LoadDocument(state, &ConvertMulti);
}
} // namespace

// Benchmarks run in registration order by default. The peer calls ConvertPreset ahead of its timed
// loop, so the static record already exists when the conversion is measured; run alone, the
// conversion builds it within its first iteration. The multi pair below follows the same order.
BENCHMARK(BM_LegacyConversionPresetDocumentPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LegacyConversionPreset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LegacyConversionMultiDocumentPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LegacyConversionMulti)->Unit(benchmark::kMillisecond);
