// The three parameters every filter shares: typed cutoffs, the cutoff's display with its note, the
// descriptions the registry holds, and the key-tracking rule.
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
using vyr::FilterParameters;

// Registering before each lookup lets every test here run alone or in any order. The result refers
// to the description the registry handed out, not to a copy.
const vyr::ParameterDescription<float>& Described(vyr::ParameterId id)
{
    vyr::RegisterEffectElementTypes();
    const auto* description = vyr::ParameterRegistry::Instance().FindFloat(id);
    EXPECT_NE(description, nullptr);
    return *description;
}

TEST(FilterParametersTest, TypedCutoffsReadAsHertz)
{
    struct Case
    {
        const char* text;
        bool ok;
        float hertz;
    };
    // The unit may follow a space or none, in either case, and a bare number counts as hertz. Note
    // names put middle C, note 60, at C3, so A3 is note 69 at 440 Hz and A4 lies an octave above
    // at 880 Hz. A unit without a number fails like any other unreadable text.
    const Case cases[] = {{"2k", true, 2000.0f},   {"2 kHz", true, 2000.0f}, {"2KHZ", true, 2000.0f},
                          {"2000", true, 2000.0f}, {"150 Hz", true, 150.0f}, {"A3", true, 440.0f},
                          {"C3", true, 261.6256f}, {"A4", true, 880.0f},     {"hello", false, 0.0f},
                          {"", false, 0.0f},       {"kHz", false, 0.0f}};
    const auto& freq = Described(FilterParameters::FreqId());
    for (const Case& c : cases)
    {
        // No case expects a negative cutoff, so -1 still standing after the call shows that
        // nothing was written.
        float value = -1.0f;
        EXPECT_EQ(FilterParameters::TextToFreq(nullptr, vyr::String(c.text), value), c.ok) << c.text;
        if (c.ok)
            EXPECT_NEAR(value, c.hertz, 0.01f) << c.text;
        else
            EXPECT_EQ(value, -1.0f) << c.text << ": a failed reading leaves the value";
        // The registered description reads typed text with the same function.
        float typed = -1.0f;
        EXPECT_EQ(freq.TextToValue(nullptr, vyr::String(c.text), typed), c.ok) << c.text;
    }
}

TEST(FilterParametersTest, CutoffsShowTheirNearestNote)
{
    struct Case
    {
        float hertz;
        const char* text;
    };
    // The note is the nearest to 69 + 12 * log2(hertz / 440), with its octave counted from -2.
    // 1000 Hz gives 83.2, so note 83, B4; 20 Hz gives 15.49 and rounds down to 15, D#-1. Outside
    // notes 0 to 127 the name is dropped: 20 kHz lands near 135 and 7 Hz near -2.7, while 8 Hz at
    // -0.4 still rounds to note 0, C-2.
    const Case cases[] = {{1000.0f, "1.00 kHz (B4)"}, {440.0f, "440.0 Hz (A3)"}, {20.0f, "20.0 Hz (D#-1)"},
                          {20000.0f, "20.00 kHz"},    {7.0f, "7.0 Hz"},          {8.0f, "8.0 Hz (C-2)"}};
    const auto& freq = Described(FilterParameters::FreqId());
    for (const Case& c : cases)
    {
        EXPECT_EQ(std::string(FilterParameters::FreqToText(nullptr, c.hertz).CStr()), c.text);
        EXPECT_EQ(std::string(freq.ValueToText(nullptr, c.hertz).CStr()), c.text);
    }
}

TEST(FilterParametersTest, TheRegistryHoldsTheSharedDescriptions)
{
    struct Case
    {
        vyr::ParameterId id;
        const char* name;
        const char* displayName;
        float min;
        float max;
        float defaultValue;
    };
    vyr::RegisterEffectElementTypes();
    const Case cases[] = {
        {FilterParameters::FreqId(), "Freq", "Freq", 20.0f, 20000.0f, 1000.0f},
        {FilterParameters::QId(), "Q", "Resonance", 0.0f, 1.0f, 0.0f},
        {FilterParameters::KeyTrackingId(), "KeyTracking", "Key Tracking", 0.0f, 1.0f, 0.0f}};
    for (const Case& c : cases)
    {
        const auto& d = Described(c.id);
        // Wrapping one side in std::string makes this compare characters; two plain C strings
        // would compare by address.
        EXPECT_EQ(std::string(d.name.CStr()), c.name);
        EXPECT_EQ(std::string(d.displayName.CStr()), c.displayName);
        EXPECT_EQ(d.min, c.min);
        EXPECT_EQ(d.max, c.max);
        EXPECT_EQ(d.defaultValue, c.defaultValue);
        EXPECT_TRUE(d.IsSerialized());
        EXPECT_TRUE(d.IsModulatable());
    }
    EXPECT_EQ(Described(FilterParameters::FreqId()).unit, vyr::ParameterUnit::Hertz);
    EXPECT_TRUE(std::string(Described(FilterParameters::KeyTrackingId()).helpText.CStr())
                    .starts_with("Filter key tracking relative to C3."));
    // Halfway along the slider lies the geometric middle of the range: the mapping is logarithmic.
    float middle = 0.5f;
    // The value is mapped in place: 0.5 goes in as the slider position and about 632.5 Hz comes
    // out, where a linear mapping would give 10010 Hz.
    Described(FilterParameters::FreqId()).MapToValue(nullptr, middle);
    EXPECT_NEAR(middle, std::sqrt(20.0f * 20000.0f), 0.5f);
}

TEST(FilterParametersTest, KeyTrackingMovesTheCutoffFromMiddleC)
{
    struct Case
    {
        float tracking;
        float note;
        float expected;
    };
    // The expected values follow 1000 * 2^(tracking * (note - 60) / 12). Note 48 at half tracking
    // moves by -6 semitones, to about 707.1 Hz; at zero tracking the note has no effect, and at
    // note 60 the cutoff stays put even at full tracking.
    const Case cases[] = {{1.0f, 72.0f, 2000.0f},
                          {0.5f, 48.0f, 1000.0f / std::sqrt(2.0f)},
                          {0.0f, 100.0f, 1000.0f},
                          {1.0f, 60.0f, 1000.0f},
                          {1.0f, 61.0f, 1000.0f * std::exp2(1.0f / 12.0f)}};
    for (const Case& c : cases)
        EXPECT_NEAR(vyr::KeyTrackedCutoff(1000.0f, c.tracking, c.note), c.expected, 0.01f)
            << c.tracking << " at note " << c.note;
}
} // namespace
