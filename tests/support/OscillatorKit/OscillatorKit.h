#pragma once

// The test kit every oscillator runs: RunOscillatorKit("TypeName") makes the oscillator with the element
// factory, plays it through a real engine, part, program, layer and keygroup (InstrumentTestSupport.h) and
// checks:
//   - blocks of 1, 7, 32, 33 and 512 give the same output within a tolerance;
//   - every parameter at both ends of its range, with notes 0 and 127, gives finite, non-subnormal samples;
//   - save then load gives equal parameters and equal output;
//   - nothing is allocated after warm-up, across voice starts and renders.

#include "Vyr/Oscillators/InstrumentTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/ParameterExtremes.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vyr::test::oscillators
{
struct OscillatorKitOptions
{
    /** Largest difference allowed between block sizes (float phases round differently per block length). */
    float blockTolerance = 1e-4f;
    /** Frames each check renders. */
    std::uint32_t length = 4800;
    /** Runs on every oscillator the kit makes, before it plays: a sample oscillator loads the test's sample;
        an oscillator with random parts gets the same seed in each, so that two of them can be compared. */
    std::function<void(Oscillator&)> prepare;
    /** Makes the oscillator instead of the element factory: for a type documents cannot name. */
    std::function<std::shared_ptr<Oscillator>()> make;
};

inline constexpr std::uint32_t kKitBlockSizes[] = {1, 7, 32, 33, 512};
inline constexpr std::uint16_t kKitMaxBlock = 512;

inline std::shared_ptr<Oscillator> MakeKitOscillator(const std::string& typeName,
                                                     const OscillatorKitOptions& options = {})
{
    instrument::RegisterInstrumentTypes();
    std::shared_ptr<Oscillator> oscillator =
        options.make ? options.make()
                     : std::dynamic_pointer_cast<Oscillator>(ElementFactory::Instance().Create(String(typeName.c_str())));
    if (oscillator != nullptr && options.prepare)
        options.prepare(*oscillator);
    return oscillator;
}

/** The note held from frame 0 for `length` frames in blocks of `block`; channel 0 of the output. */
inline std::vector<float> PlayKitNote(const std::shared_ptr<Oscillator>& oscillator, int key,
                                      std::uint32_t length, std::uint32_t block)
{
    instrument::Instrument rig(kKitMaxBlock);
    rig.keygroup->AddOscillator(oscillator);
    rig.Block({instrument::KeyDown(key)}, block);
    while (rig.Rendered() < length)
        rig.Block({}, std::min<std::uint32_t>(block, static_cast<std::uint32_t>(length - rig.Rendered())));
    return rig.out;
}

inline void CheckOscillatorBlockSizes(const std::string& typeName, const OscillatorKitOptions& options)
{
    SCOPED_TRACE(typeName + ": block sizes");
    const std::vector<float> reference =
        PlayKitNote(MakeKitOscillator(typeName, options), 60, options.length, 512);
    float loudest = 0.0f;
    for (const float v : reference)
        loudest = std::max(loudest, std::abs(v));
    EXPECT_GT(loudest, 1e-3f) << "the oscillator is silent";
    for (const std::uint32_t block : kKitBlockSizes)
    {
        const std::vector<float> out =
            PlayKitNote(MakeKitOscillator(typeName, options), 60, options.length, block);
        ASSERT_EQ(out.size(), reference.size());
        float worst = 0.0f;
        for (std::size_t n = 0; n < out.size(); ++n)
            worst = std::max(worst, std::abs(out[n] - reference[n]));
        EXPECT_LE(worst, options.blockTolerance) << "blocks of " << block;
    }
}

inline void CheckOscillatorExtremes(const std::string& typeName, const OscillatorKitOptions& options)
{
    SCOPED_TRACE(typeName + ": extremes");
    for (const Extreme& parameter : CollectExtremes(*MakeKitOscillator(typeName, options)))
        for (const float value : {parameter.low, parameter.high})
            for (const int key : {0, 127})
            {
                std::shared_ptr<Oscillator> oscillator = MakeKitOscillator(typeName, options);
                SetValue(*oscillator, parameter, value);
                const std::vector<float> out = PlayKitNote(oscillator, key, options.length / 2, 256);
                const auto bad = std::find_if(out.begin(), out.end(), [](float x) { return !IsClean(x); });
                EXPECT_EQ(bad, out.end()) << parameter.name << " = " << value << ", key " << key << ": "
                                          << *bad << " at frame " << (bad - out.begin());
            }
}

inline void CheckOscillatorSaveLoad(const std::string& typeName, const OscillatorKitOptions& options)
{
    SCOPED_TRACE(typeName + ": save and load");
    std::shared_ptr<Oscillator> original = MakeKitOscillator(typeName, options);
    const std::vector<Extreme> parameters = CollectExtremes(*original);
    for (const Extreme& parameter : parameters)
        if (parameter.type != ParameterType::Bool && parameter.persistent)
            SetValue(*original, parameter, parameter.low + 0.37f * (parameter.high - parameter.low));

    tinyxml2::XMLDocument document;
    ElementIOContext saving;
    original->SaveState(&document, saving);
    const tinyxml2::XMLElement* node = document.FirstChildElement();
    ASSERT_NE(node, nullptr);
    // Prepared too (a generator's seed), then loaded over: its sample comes from the document.
    std::shared_ptr<Oscillator> loaded = MakeKitOscillator(node->Name(), options);
    ASSERT_NE(loaded, nullptr) << node->Name();
    ElementLoadContext loading;
    ASSERT_TRUE(loaded->LoadState(node, loading, DocumentFormat::current));
    for (const Extreme& parameter : parameters)
        if (parameter.persistent)
            EXPECT_FLOAT_EQ(ReadValue(*loaded, parameter), ReadValue(*original, parameter)) << parameter.name;

    const std::vector<float> before = PlayKitNote(original, 64, options.length, 256);
    const std::vector<float> after = PlayKitNote(loaded, 64, options.length, 256);
    EXPECT_EQ(before, after);
}

inline void CheckOscillatorAllocations(const std::string& typeName, const OscillatorKitOptions& options)
{
    SCOPED_TRACE(typeName + ": allocations");
    instrument::Instrument rig(kKitMaxBlock);
    rig.keygroup->AddOscillator(MakeKitOscillator(typeName, options));
    rig.out.reserve(options.length * 8);
    // Warm-up: a voice started, rendered and ended, so that every pool has grown to its working size.
    rig.Block({instrument::KeyDown(60)});
    rig.Run(0.05);
    rig.Block({instrument::KeyUp(60)});
    rig.Run(0.05);
    const std::vector<Event> starts{instrument::KeyDown(61), instrument::KeyDown(67)};
    const std::vector<Event> stops{instrument::KeyUp(61), instrument::KeyUp(67)};
    ScopedAllocationCheck noAllocations;
    rig.Block(starts);
    rig.Run(0.05);
    rig.Block(stops);
    rig.Run(0.05);
}

/** Every check above. */
inline void RunOscillatorKit(const std::string& typeName, const OscillatorKitOptions& options = {})
{
    CheckOscillatorBlockSizes(typeName, options);
    CheckOscillatorExtremes(typeName, options);
    CheckOscillatorSaveLoad(typeName, options);
    CheckOscillatorAllocations(typeName, options);
}
} // namespace vyr::test::oscillators
