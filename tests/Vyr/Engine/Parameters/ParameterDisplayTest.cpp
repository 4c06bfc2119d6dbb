/*
 * Converts parameter values to display text and typed text back to values, for float, int, bool,
 * string and option list parameters. The unit picks the wording, and the owner decides through its
 * sync answer whether the tempo units speak in divisions such as "1/4" or in plain seconds and
 * hertz. Most tests walk a table of cases, and the whole suite runs twice, with a point and with a
 * comma as decimal separator. The separator is global to the string class, so the fixture sets it
 * before a test and puts the old one back afterwards.
 */
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterOwner.h"
#include "Vyr/Engine/Parameters/TempoDivision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
using namespace vyr;
using Unit = ParameterUnit;

// For cases where the limits should not matter; rows that depend on a range bring their own.
constexpr ParameterRange kWide{-1.0e9f, 1.0e9f};
// Minimum above maximum, which stands for no range.
constexpr ParameterRange kNoRange{1.0f, 0.0f};

/** An owner whose "SyncToHost" answer the test chooses. */
class DisplayOwner : public ParameterOwner
{
public:
    explicit DisplayOwner(bool synced) : synced_(synced) {}
    // Formatting and parsing get by without a lookup, so the required overrides answer with null
    // or do nothing.
    ParameterInfoBase* FindParameterInfo(ParameterId) const override { return nullptr; }
    ElementState* GetPrototypeState() const override { return nullptr; }
    void NotifyParameterChanged(ParameterId, bool) override {}
    // The one answer that matters here: it switches the tempo units between divisions and plain
    // numbers.
    bool IsSyncedToHost() const override { return synced_; }

private:
    bool synced_;
};

/** A user-interface stand-in for another owner. */
class ProxyOwner : public DisplayOwner
{
public:
    // Its own sync answer is false, so a synced result through a proxy must have come from the
    // target.
    explicit ProxyOwner(ParameterOwner* target) : DisplayOwner(false), target_(target) {}
    // The target may be null, which is the case of a proxy without an element behind it.
    ParameterOwner* ResolveProxy() override { return target_; }

private:
    // Not owned; it has to outlive the proxy.
    ParameterOwner* target_;
};

// The mapper is left null, so the constructor supplies the default one for the unit.
ParameterDescription<float> FloatDescription(Unit unit, ParameterRange range = kWide)
{
    return ParameterDescription<float>("Value", range, unit, nullptr, 0.0f);
}

// The wide default range lets the table values pass without limits coming into play.
ParameterDescription<int32_t> IntDescription(Unit unit, IntParameterRange range = IntParameterRange{-100000, 100000})
{
    return ParameterDescription<int32_t>("Value", 0, range, unit);
}

/** The expected text with the decimal points shown in the user's separator. */
std::string Localised(const char* text, char separator)
{
    // Replaces each point in the text, so it suits expectations whose points are decimal points.
    std::string result(text);
    std::replace(result.begin(), result.end(), '.', separator);
    return result;
}

/** Runs every case with '.' and with ',' as the user's decimal separator. */
class ParameterDisplayTest : public ::testing::TestWithParam<char>
{
protected:
    void SetUp() override
    {
        // Saved before the change, because the setting is shared by the whole process and later
        // tests would otherwise inherit the comma.
        previous_ = String::UserDecimalSeparator();
        String::SetUserDecimalSeparator(GetParam());
    }
    void TearDown() override { String::SetUserDecimalSeparator(previous_); }

    char Separator() const { return GetParam(); }

    // Two owners with fixed answers, so a test picks synced or unsynced by the pointer it passes.
    DisplayOwner synced_{true};
    DisplayOwner notSynced_{false};

private:
    char previous_ = '.';
};

INSTANTIATE_TEST_SUITE_P(Separators, ParameterDisplayTest, ::testing::Values('.', ','),
                         [](const ::testing::TestParamInfo<char>& separator) {
                             // Test names may not contain punctuation, so the separators are
                             // spelled out.
                             return separator.param == '.' ? std::string("Point") : std::string("Comma");
                         });

struct FloatFormatCase
{
    Unit unit;
    ParameterRange range;
    float value;
    // Written with a point; the separator under test is put in when comparing.
    const char* text;
};

TEST_P(ParameterDisplayTest, FloatUnitsFormat)
{
    // Filter values show |v| x 127 on the high pass side and (1 + v) x 127 on the low pass side,
    // so -0.5 gives 63.5 and is rounded to "64 LPF". A huge value stops at the largest 32-bit
    // integer. Linear gain is 20 x log10(v): 0.5 gives -6.02, values of 0 or less show "-oo dB",
    // and tiny ones stop at -400. Cents depend on the range: 700 within +/-1200 reads as
    // semitones, while 100 within +/-100 stays in cents.
    const FloatFormatCase cases[] = {
        {Unit::Generic, kWide, 1.5f, "1.50"},
        {Unit::Percent, kWide, 50.0f, "50.00%"},
        {Unit::PercentNormalized, kWide, 0.25f, "25.00%"},
        {Unit::Seconds, kWide, 0.0f, "0 s"},
        {Unit::Seconds, kWide, 0.000005f, "5.00 us"},
        {Unit::Seconds, kWide, 0.00005f, "50.0 us"},
        {Unit::Seconds, kWide, 0.0005f, "500 us"},
        {Unit::Seconds, kWide, 0.005f, "5.00 ms"},
        {Unit::Seconds, kWide, 0.05f, "50.0 ms"},
        {Unit::Seconds, kWide, 0.5f, "500 ms"},
        {Unit::Seconds, kWide, 2.0f, "2.00 s"},
        {Unit::Seconds, kWide, -0.5f, "-500 ms"},
        {Unit::SyncSeconds, kWide, 2.0f, "2.00 s"},
        {Unit::MilliSeconds, kWide, 0.0f, "0 ms"},
        {Unit::MilliSeconds, kWide, 0.005f, "5.00 us"},
        {Unit::MilliSeconds, kWide, 0.05f, "50.0 us"},
        {Unit::MilliSeconds, kWide, 0.5f, "500 us"},
        {Unit::MilliSeconds, kWide, 5.0f, "5.00 ms"},
        {Unit::MilliSeconds, kWide, 50.0f, "50.0 ms"},
        {Unit::MilliSeconds, kWide, 500.0f, "500 ms"},
        {Unit::MilliSeconds, kWide, 1500.0f, "1.50 s"},
        {Unit::SyncMilliSeconds, kWide, 1500.0f, "1.50 s"},
        {Unit::Hertz, kWide, 999.99f, "999.99 Hz"},
        {Unit::Hertz, kWide, 1000.0f, "1.00 kHz"},
        {Unit::Hertz, kWide, -2500.0f, "-2.50 kHz"},
        {Unit::SyncHertz, kWide, 440.0f, "440.00 Hz"},
        {Unit::Decibels, kWide, -6.0f, "-6.00 dB"},
        {Unit::VyrFilter, kWide, 0.0f, "Off"},
        {Unit::VyrFilter, kWide, 1.0f, "127 HPF"},
        {Unit::VyrFilter, kWide, -1.0f, "0 LPF"},
        {Unit::VyrFilter, kWide, -0.5f, "64 LPF"},
        {Unit::VyrFilter, kWide, 1.0e30f, "2147483647 HPF"},
        {Unit::LinearGain, kWide, 1.0f, "0.00 dB"},
        {Unit::LinearGain, kWide, 0.5f, "-6.02 dB"},
        {Unit::LinearGain, kWide, 0.0f, "-oo dB"},
        {Unit::LinearGain, kWide, -1.0f, "-oo dB"},
        {Unit::LinearGain, kWide, 1.0e-25f, "-400.00 dB"},
        {Unit::Pan, kWide, -0.25f, "Left 25"},
        {Unit::Pan, kWide, 0.0f, "Center"},
        {Unit::Pan, kWide, 1.0f, "Right 100"},
        {Unit::Megabyte, kWide, 1.5f, "1.50 MB"},
        {Unit::SemiTones, kWide, 2.0f, "2.00 Semitones"},
        {Unit::SemiTones, kWide, -0.5f, "-50.00 Cents"},
        {Unit::Cents, ParameterRange{-1200.0f, 1200.0f}, 700.0f, "7.00 Semitones"},
        {Unit::Cents, ParameterRange{-1200.0f, 1200.0f}, 50.0f, "50.00 Cents"},
        {Unit::Cents, ParameterRange{-100.0f, 100.0f}, 100.0f, "100.00 Cents"},
        {Unit::MidiKey, kWide, 60.0f, "60.00"},
        {Unit::Degrees, kWide, 90.0f, "90.00\xC2\xB0"},
        {Unit::Meters, kWide, 2.5f, "2.50 m"},
        {static_cast<Unit>(42), kWide, 3.25f, "3.25"},
    };
    for (const FloatFormatCase& c : cases)
    {
        // A unit number outside the known ones is allowed and falls back to two decimals without a
        // suffix.
        const auto description = FloatDescription(c.unit, c.range);
        // The owner is not synced, so the tempo units format like their plain counterparts.
        EXPECT_EQ(description.ValueToText(&notSynced_, c.value).ToStdString(), Localised(c.text, Separator()))
            << "unit " << static_cast<int>(c.unit) << " value " << c.value;
    }
}

struct FloatParseCase
{
    Unit unit;
    ParameterRange range;
    const char* text;
    // The result of the call; whether the text was accepted says nothing about the value beside
    // it.
    bool ok;
    // Checked for refused texts as well, so these rows also fix what a failed parse leaves behind.
    float value;
};

// Bare numbers are read in the light of the range. In 20..20000 Hz a "5" lies below the minimum
// and is taken as 5 kHz, while "500" fits and stays. In 20..100 the same "5" becomes 5000, which
// does not fit either, so it is refused with 5000 left in the value. Without a range nothing is
// reinterpreted.
TEST_P(ParameterDisplayTest, FloatUnitsParse)
{
    // Normalised percent divides by 100 with or without the sign, so "25" and "25%" both give
    // 0.25. Gain goes back through 10^(dB / 20), so -6 dB is about 0.501. A filter number is
    // multiplied by 0.00787402, roughly 1 / 127, and "LPF" then takes off 1: 64 gives about
    // -0.496. Pan words give the sign: "Left 25" is -0.25. Suffixes and words are matched without
    // regard to case.
    const FloatParseCase cases[] = {
        {Unit::Generic, kWide, "1.5", true, 1.5f},
        {Unit::Generic, kWide, " 2e3 ", true, 2000.0f},
        {Unit::Generic, kWide, "x", false, 0.0f},
        {Unit::Percent, kWide, "50%", true, 50.0f},
        {Unit::Percent, kWide, "12.5 %", true, 12.5f},
        {Unit::PercentNormalized, kWide, "25%", true, 0.25f},
        {Unit::PercentNormalized, kWide, "25", true, 0.25f},
        {Unit::Seconds, ParameterRange{0.0f, 10.0f}, "500 ms", true, 0.5f},
        {Unit::Seconds, ParameterRange{0.0f, 10.0f}, "2 s", true, 2.0f},
        {Unit::Seconds, ParameterRange{0.0f, 10.0f}, "2.5s", true, 2.5f},
        {Unit::Seconds, ParameterRange{0.0f, 10.0f}, "500", true, 0.5f},
        {Unit::Seconds, ParameterRange{0.0f, 10.0f}, "5", true, 5.0f},
        {Unit::Seconds, ParameterRange{0.0f, 10.0f}, "5000", true, 5000.0f},
        {Unit::Seconds, ParameterRange{0.0f, 1.0f}, "0.5", true, 0.0005f},
        {Unit::Seconds, kNoRange, "500", true, 500.0f},
        {Unit::Seconds, ParameterRange{0.0f, 10.0f}, "5 us", false, 0.0f},
        {Unit::SyncSeconds, ParameterRange{0.0f, 10.0f}, "250 ms", true, 0.25f},
        {Unit::MilliSeconds, kWide, "500 ms", true, 500.0f},
        {Unit::MilliSeconds, kWide, "1.5 s", true, 1500.0f},
        {Unit::MilliSeconds, kWide, "20", true, 20.0f},
        {Unit::SyncMilliSeconds, kWide, "2 s", true, 2000.0f},
        {Unit::Hertz, ParameterRange{20.0f, 20000.0f}, "5", true, 5000.0f},
        {Unit::Hertz, ParameterRange{20.0f, 20000.0f}, "5 kHz", true, 5000.0f},
        {Unit::Hertz, ParameterRange{20.0f, 20000.0f}, "5 KHZ", true, 5000.0f},
        {Unit::Hertz, ParameterRange{20.0f, 20000.0f}, "500", true, 500.0f},
        {Unit::Hertz, ParameterRange{20.0f, 20000.0f}, "440 hz", true, 440.0f},
        {Unit::Hertz, ParameterRange{20.0f, 100.0f}, "5", false, 5000.0f},
        {Unit::Hertz, kNoRange, "5", true, 5.0f},
        {Unit::SyncHertz, ParameterRange{0.01f, 100.0f}, "2.5 Hz", true, 2.5f},
        {Unit::Decibels, kWide, "-6 dB", true, -6.0f},
        {Unit::Decibels, kWide, "-6db", true, -6.0f},
        {Unit::Decibels, kWide, "3.5", true, 3.5f},
        {Unit::LinearGain, kWide, "0 dB", true, 1.0f},
        {Unit::LinearGain, kWide, "-6 dB", true, 0.50118727f},
        {Unit::LinearGain, kWide, "-oo dB", false, 0.0f},
        {Unit::VyrFilter, kWide, "off", true, 0.0f},
        {Unit::VyrFilter, kWide, "OFF", true, 0.0f},
        {Unit::VyrFilter, kWide, "127 HPF", true, 1.0000006f},
        {Unit::VyrFilter, kWide, "64 lpf", true, 64.0f * 0.00787402f - 1.0f},
        {Unit::VyrFilter, kWide, "63.5", true, 63.5f * 0.00787402f},
        {Unit::VyrFilter, kWide, "-63.5", true, -63.5f * 0.00787402f - 1.0f},
        {Unit::Pan, kWide, "Left 25", true, -0.25f},
        {Unit::Pan, kWide, "right 100", true, 1.0f},
        {Unit::Pan, kWide, "Center", true, 0.0f},
        {Unit::Pan, kWide, "0.5", true, 0.5f},
        {Unit::Pan, kWide, "-50", true, -0.5f},
        {Unit::Megabyte, kWide, "1.5", true, 1.5f},
        {Unit::Megabyte, kWide, "1.5 MB", false, 0.0f},
        {Unit::SemiTones, kWide, "7 Semitones", true, 7.0f},
        {Unit::SemiTones, kWide, "50 cents", true, 0.5f},
        {Unit::SemiTones, kWide, "2", true, 2.0f},
        {Unit::Cents, kWide, "50", true, 50.0f},
        {Unit::Cents, kWide, "7.00 Semitones", false, 0.0f},
        {Unit::MidiKey, kWide, "60", true, 60.0f},
        {Unit::Degrees, kWide, "90\xC2\xB0", true, 90.0f},
        {Unit::Meters, kWide, "2.5 m", true, 2.5f},
        {static_cast<Unit>(42), kWide, "3.25", true, 3.25f},
    };
    for (const FloatParseCase& c : cases)
    {
        const auto description = FloatDescription(c.unit, c.range);
        const std::string text = Localised(c.text, Separator());
        // A start value that no row expects, so a parser that left it alone would show. The
        // refused rows expect 0 or 5000, which means the float parser writes even when it returns
        // false.
        float value = 99.0f;
        EXPECT_EQ(description.TextToValue(&notSynced_, String(text), value), c.ok)
            << "unit " << static_cast<int>(c.unit) << " text '" << text << "'";
        // Allows a few units in the last place, since several expectations are products or powers.
        EXPECT_FLOAT_EQ(value, c.value) << "unit " << static_cast<int>(c.unit) << " text '" << text << "'";
    }
}

struct IntFormatCase
{
    Unit unit;
    int32_t value;
    // Whole numbers carry no decimals unless the value moves up to a larger unit.
    const char* text;
};

// Milliseconds and hertz change unit at 1000: 999 stays "999 ms", 1000 becomes "1.00 s" and 2500
// Hz "2.50 kHz". Units without an integer form, such as normalised percent and decibels, show the
// bare number.
TEST_P(ParameterDisplayTest, IntUnitsFormat)
{
    // MIDI keys are named with key 60 as C3, so the octave is key / 12 - 2: key 61 is C#3 and key
    // 0 is C-2.
    const IntFormatCase cases[] = {
        {Unit::Generic, 7, "7"},
        {Unit::Generic, -7, "-7"},
        {Unit::Percent, 50, "50%"},
        {Unit::PercentNormalized, 7, "7"},
        {Unit::Seconds, 3, "3 s"},
        {Unit::MilliSeconds, 999, "999 ms"},
        {Unit::MilliSeconds, 1000, "1.00 s"},
        {Unit::MilliSeconds, 2500, "2.50 s"},
        {Unit::Hertz, 440, "440 Hz"},
        {Unit::Hertz, 2500, "2.50 kHz"},
        {Unit::SemiTones, -12, "-12 Semitones"},
        {Unit::Cents, 50, "50 Cents"},
        {Unit::MidiKey, 60, "C3"},
        {Unit::MidiKey, 61, "C#3"},
        {Unit::MidiKey, 0, "C-2"},
        {Unit::Degrees, 45, "45\xC2\xB0"},
        {Unit::Meters, 3, "3m"},
        {Unit::Decibels, 3, "3"},
    };
    for (const IntFormatCase& c : cases)
    {
        const auto description = IntDescription(c.unit);
        // No owner is passed, so integer formatting has to cope with null.
        EXPECT_EQ(description.ValueToText(nullptr, c.value).ToStdString(), Localised(c.text, Separator()))
            << "unit " << static_cast<int>(c.unit) << " value " << c.value;
    }
}

struct IntParseCase
{
    Unit unit;
    IntParameterRange range;
    const char* text;
    bool ok;
    // As with floats, this is also the expected leftover when the text is refused.
    int32_t value;
};

// Converted results lose their fraction: "2500 ms" is 2.5 s and becomes 2, "500 ms" becomes 0. A
// fraction typed directly, as in "4.5", is refused instead. Numbers too large for the type stop at
// 2147483647, so "1e30" does not overflow.
TEST_P(ParameterDisplayTest, IntUnitsParse)
{
    constexpr IntParameterRange wide{-100000, 100000};
    constexpr IntParameterRange seconds{0, 10};
    constexpr IntParameterRange hertz{20, 20000};
    // No range, so a bare "5" in hertz stays 5 where the 20..20000 range turns it into 5000.
    constexpr IntParameterRange none{1, 0};
    // Note names ignore case and accept flats: "db3" is the same key as C#3, 61. Plain key numbers
    // work too.
    const IntParseCase cases[] = {
        {Unit::Generic, wide, "42", true, 42},
        {Unit::Generic, wide, "4.5", false, 0},
        {Unit::Percent, wide, "50%", true, 50},
        {Unit::Seconds, seconds, "2500 ms", true, 2},
        {Unit::Seconds, seconds, "500 ms", true, 0},
        {Unit::Seconds, seconds, "3 s", true, 3},
        {Unit::Seconds, seconds, "5", true, 5},
        {Unit::Seconds, seconds, "5000", true, 5000},
        {Unit::Seconds, IntParameterRange{0, 1}, "900", true, 0},
        {Unit::Seconds, IntParameterRange{-5, -1}, "900", false, 0},
        {Unit::Seconds, none, "500", true, 500},
        {Unit::Seconds, seconds, "1e30", true, 2147483647},
        {Unit::MilliSeconds, wide, "500 ms", true, 500},
        {Unit::MilliSeconds, wide, "1.5 s", true, 1500},
        {Unit::MilliSeconds, wide, "250", true, 250},
        {Unit::Hertz, hertz, "2.5 kHz", true, 2500},
        {Unit::Hertz, hertz, "440 Hz", true, 440},
        {Unit::Hertz, hertz, "5", true, 5000},
        {Unit::Hertz, hertz, "500", true, 500},
        {Unit::Hertz, IntParameterRange{20, 100}, "5", false, 5000},
        {Unit::Hertz, none, "5", true, 5},
        {Unit::MidiKey, wide, "C3", true, 60},
        {Unit::MidiKey, wide, "db3", true, 61},
        {Unit::MidiKey, wide, "60", true, 60},
        {Unit::MidiKey, wide, "H3", false, 99},
        {Unit::SemiTones, wide, "-12", true, -12},
        {Unit::Degrees, wide, "45", true, 45},
    };
    for (const IntParseCase& c : cases)
    {
        const auto description = IntDescription(c.unit, c.range);
        const std::string text = Localised(c.text, Separator());
        // The unknown note "H3" still expects 99, so a refused note name leaves the value alone,
        // while the other refused rows expect it overwritten.
        int32_t value = 99;
        EXPECT_EQ(description.TextToValue(nullptr, String(text), value), c.ok)
            << "unit " << static_cast<int>(c.unit) << " text '" << text << "'";
        EXPECT_EQ(value, c.value) << "unit " << static_cast<int>(c.unit) << " text '" << text << "'";
    }
}

// One tempo division as the display should spell it, with its length.
struct DivisionRow
{
    const char* name;
    // Counted in quarter notes, so "1/4" is 1. A dot multiplies by 1.5 ("1/8 dot" is 0.75), a
    // triplet by 2/3 ("1/4 tri" is 2/3), and "8x" is eight whole notes, 32. The table runs from
    // the longest to the shortest, which the lookup of in-between lengths below relies on.
    float beats;
};

// The 30 tempo divisions, written out independently of the engine's table.
constexpr DivisionRow kDivisions[] = {
    {"32x", 128.0f},          {"16x", 64.0f},       {"8x", 32.0f},           {"7x", 28.0f},
    {"6x", 24.0f},            {"5x", 20.0f},        {"4x", 16.0f},           {"3x", 12.0f},
    {"2x", 8.0f},             {"1/1 dot", 6.0f},    {"1/1", 4.0f},           {"1/2 dot", 3.0f},
    {"1/1 tri", 8.0f / 3.0f}, {"1/2", 2.0f},        {"1/4 dot", 1.5f},       {"1/2 tri", 4.0f / 3.0f},
    {"1/4", 1.0f},            {"1/8 dot", 0.75f},   {"1/4 tri", 2.0f / 3.0f}, {"1/8", 0.5f},
    {"1/16 dot", 0.375f},     {"1/8 tri", 1.0f / 3.0f}, {"1/16", 0.25f},     {"1/32 dot", 0.1875f},
    {"1/16 tri", 1.0f / 6.0f}, {"1/32", 0.125f},    {"1/64 dot", 0.09375f},  {"1/32 tri", 1.0f / 12.0f},
    {"1/64", 0.0625f},        {"1/64 tri", 1.0f / 24.0f},
};

TEST_P(ParameterDisplayTest, TempoDivisionsFormatAndParseWhileSynced)
{
    // Breaks the build when a division is added to the engine without a row here, before the loop
    // could leave it untested.
    static_assert(std::size(kDivisions) == kTempoDivisionCount);
    for (const Unit unit : {Unit::SyncSeconds, Unit::SyncMilliSeconds, Unit::SyncHertz})
    {
        const auto description = FloatDescription(unit);
        for (int32_t index = 0; index < kTempoDivisionCount; ++index)
        {
            const DivisionRow& row = kDivisions[index];
            EXPECT_EQ(TempoDivisionName(index), row.name);
            EXPECT_EQ(TempoDivisionBeats[static_cast<std::size_t>(index)], row.beats) << row.name;
            // While synced, the value is a length in beats for the three units alike, even for the
            // hertz one.
            EXPECT_EQ(description.ValueToText(&synced_, row.beats).ToStdString(), row.name);
            float value = 0.0f;
            EXPECT_TRUE(description.TextToValue(&synced_, String(row.name), value)) << row.name;
            // Exact equality holds because the name is looked up in the table and not calculated.
            EXPECT_EQ(value, row.beats) << row.name;
        }
        // A length just under a division shows the next shorter one; unknown names leave the value alone.
        EXPECT_EQ(description.ValueToText(&synced_, 0.99f).ToStdString(), "1/8 dot");
        // A value unlike the outcome of a failed plain parse, to show that the synced parser does
        // not write when it refuses a name.
        float value = 42.0f;
        EXPECT_FALSE(description.TextToValue(&synced_, String("1/5"), value));
        EXPECT_EQ(value, 42.0f);
        // A bare number is not a division name, so it is refused while synced although the plain
        // unit would take it.
        EXPECT_FALSE(description.TextToValue(&synced_, String("1"), value));
    }
    // Without an element, or with one that is not synced, the tempo units are plain units.
    const auto seconds = FloatDescription(Unit::SyncSeconds, ParameterRange{0.0f, 10.0f});
    // The same value 1.0 that reads "1/4" under a synced owner is one second here.
    EXPECT_EQ(seconds.ValueToText(nullptr, 1.0f).ToStdString(), Localised("1.00 s", Separator()));
    EXPECT_EQ(seconds.ValueToText(&notSynced_, 1.0f).ToStdString(), Localised("1.00 s", Separator()));
    float value = 0.0f;
    // Division names are understood only through a synced owner; null counts as not synced.
    EXPECT_FALSE(seconds.TextToValue(nullptr, String("1/4"), value));
    // The normalised tempo units are not synced at all.
    EXPECT_EQ(FloatDescription(Unit::Seconds).ValueToText(&synced_, 1.0f).ToStdString(),
              Localised("1.00 s", Separator()));
}

TEST_P(ParameterDisplayTest, BoolAndTextForms)
{
    const ParameterDescription<bool> flag("Bypass", false);
    // The words are for display. Typed text is read as a number, so "true" is refused below.
    EXPECT_EQ(flag.ValueToText(nullptr, true).ToStdString(), "true");
    EXPECT_EQ(flag.ValueToText(nullptr, false).ToStdString(), "false");
    struct BoolCase
    {
        const char* text;
        bool ok;
        bool value;
    };
    // A positive number means true, 0 means false, and spaces around the digits are ignored. Words
    // and the negative number are refused, with false left in the value.
    for (const BoolCase& c : {BoolCase{"1", true, true}, BoolCase{"2", true, true}, BoolCase{" 0 ", true, false},
                              BoolCase{"yes", false, false}, BoolCase{"true", false, false}, BoolCase{"-1", false, false}})
    {
        // Starts as the opposite of what is expected, so the check passes only if the parser wrote
        // the value, also on refusal.
        bool value = !c.value;
        EXPECT_EQ(flag.TextToValue(nullptr, String(c.text), value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }

    const ParameterDescription<String> text("DisplayType", String("Element"));
    EXPECT_EQ(text.ValueToText(nullptr, String("Keygroup")).ToStdString(), "Keygroup");
    // An empty text still comes back as a real string, not as a null one.
    EXPECT_FALSE(text.ValueToText(nullptr, String()).IsNull());
    String value;
    // The "%1" looks like a placeholder for Arg and has to come through unchanged.
    const String typed("any text %1");
    EXPECT_TRUE(text.TextToValue(nullptr, typed, value));
    // The typed string itself is handed over with its buffer shared, so nothing was copied or
    // rewritten.
    EXPECT_TRUE(value.SharesBufferWith(typed));
}

TEST_P(ParameterDisplayTest, OptionListShowsNamesAndNumbersOutsideIt)
{
    // No range is given; setupEnum derives 0..2 from the entries.
    ParameterDescription<int32_t> direction("Direction", 0);
    direction.entries = {{0, String("Forward")}, {1, String("Backward")}, {2, String("Alternate")}};
    direction.setupEnum();
    EXPECT_EQ(direction.min, 0);
    EXPECT_EQ(direction.max, 2);
    EXPECT_EQ(direction.widgetKind, ParameterWidget::OptionList);

    EXPECT_EQ(direction.ValueToText(nullptr, 1).ToStdString(), "Backward");
    // Set operations do not clamp, so values beyond the names reach the display: they show as numbers.
    EXPECT_EQ(direction.ValueToText(nullptr, 7).ToStdString(), "7");
    EXPECT_EQ(direction.ValueToText(nullptr, -1).ToStdString(), "-1");
    // The largest integer checks that looking up the name does not overflow or read beyond the
    // list.
    EXPECT_EQ(direction.ValueToText(nullptr, 2147483647).ToStdString(), "2147483647");

    int32_t value = -5;
    // Names match without regard to case.
    EXPECT_TRUE(direction.TextToValue(nullptr, String("backward"), value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(direction.TextToValue(nullptr, String("ALTERNATE"), value));
    EXPECT_EQ(value, 2);
    // Digits are taken as the value itself, so "1" means the entry with value 1, "Backward".
    EXPECT_TRUE(direction.TextToValue(nullptr, String("1"), value));
    EXPECT_EQ(value, 1);
    // The unclamped call accepts numbers beyond the entries, as the display does.
    EXPECT_TRUE(direction.TextToValue(nullptr, String("7"), value));
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(direction.TextToValue(nullptr, String("Sideways"), value));

    // Typed text is clamped into a bounded option list.
    EXPECT_TRUE(direction.TextToClampedValue(nullptr, String("7"), value));
    // The same "7" is limited to the highest entry, 2.
    EXPECT_EQ(value, 2);

    // The formatter keeps its own copy of the names and of the minimum.
    ParameterDescription<int32_t> shifted("Mode", 2);
    // Entries that start at 2 show that the name is found by value minus minimum: 3 - 2 is index
    // 1, "High".
    shifted.entries = {{2, String("Low")}, {3, String("High")}};
    shifted.setupEnum();
    // The description's own list is emptied, so the names below can come only from the formatter's
    // copy.
    shifted.entries.clear();
    EXPECT_EQ(shifted.ValueToText(nullptr, 3).ToStdString(), "High");
    // Below the minimum of 2, so it shows as a number and not as the first entry.
    EXPECT_EQ(shifted.ValueToText(nullptr, 1).ToStdString(), "1");
    EXPECT_TRUE(shifted.TextToValue(nullptr, String("low"), value));
    EXPECT_EQ(value, 2);
}

TEST_P(ParameterDisplayTest, TypedValuesClampOnlyForBoundedRanges)
{
    auto seconds = FloatDescription(Unit::Seconds, ParameterRange{0.0f, 10.0f});
    float value = 0.0f;
    EXPECT_TRUE(seconds.TextToClampedValue(nullptr, String("20 s"), value));
    // The text is parsed first and then limited: 20 s becomes the maximum 10, and -3 s the minimum
    // 0.
    EXPECT_EQ(value, 10.0f);
    EXPECT_TRUE(seconds.TextToClampedValue(nullptr, String("-3 s"), value));
    EXPECT_EQ(value, 0.0f);
    // Set to a value within the range to show that refused text leaves it untouched. "nan" has to
    // be refused, since a clamp cannot put it in order.
    value = 4.0f;
    EXPECT_FALSE(seconds.TextToClampedValue(nullptr, String("nan"), value));
    EXPECT_FALSE(seconds.TextToClampedValue(nullptr, String("garbage"), value));
    EXPECT_EQ(value, 4.0f);

    // The range stays in place; without this flag it no longer limits typed values.
    seconds.SetFlag(ParameterFlag::bounded, false);
    EXPECT_TRUE(seconds.TextToClampedValue(nullptr, String("20 s"), value));
    EXPECT_EQ(value, 20.0f);

    // With no range there is nothing to clamp to, even though the flag has not been cleared.
    const auto unranged = FloatDescription(Unit::Generic, kNoRange);
    EXPECT_TRUE(unranged.TextToClampedValue(nullptr, String("-1e6"), value));
    EXPECT_EQ(value, -1.0e6f);

    const auto notes = IntDescription(Unit::MidiKey, IntParameterRange{0, 127});
    int32_t note = 0;
    EXPECT_TRUE(notes.TextToClampedValue(nullptr, String("G9"), note));
    // G9 is 7 + (9 + 2) x 12 = 139, which is limited to the top key 127.
    EXPECT_EQ(note, 127);
}

TEST_P(ParameterDisplayTest, OwnFunctionsAndProxiesSeeTheEngineElement)
{
    // The proxy says it is not synced while its target is, so the two answers can be told apart.
    ProxyOwner proxy(&synced_);
    const auto division = FloatDescription(Unit::SyncMilliSeconds);
    // A proxy is replaced by the element it stands for, so the sync test reads the real element.
    EXPECT_EQ(division.ValueToText(&proxy, 1.0f).ToStdString(), "1/4");
    float value = 0.0f;
    EXPECT_TRUE(division.TextToValue(&proxy, String("1/2"), value));
    // In beats, as the synced target demands; the proxy's own answer would have led to plain
    // milliseconds.
    EXPECT_EQ(value, 2.0f);
    ProxyOwner detached(nullptr);
    // Resolving gives null here, which counts as not synced, so the value reads as milliseconds.
    EXPECT_EQ(division.ValueToText(&detached, 1.0f).ToStdString(), Localised("1.00 ms", Separator()));

    auto custom = FloatDescription(Unit::Hertz);
    ParameterOwner* seenByFormatter = nullptr;
    ParameterOwner* seenByParser = nullptr;
    // Once set, the function replaces the unit's formatting altogether: 3 Hz shows as "custom 3".
    // It records its owner through a captured reference.
    custom.valueToText = [&](ParameterOwner* element, const float& v) {
        seenByFormatter = element;
        return String("custom %1").Arg(static_cast<int>(v));
    };
    // Ignores the text and writes -1, a value that "1 kHz" could not give, so the result proves
    // who parsed it.
    custom.textToValue = [&](ParameterOwner* element, const String&, float& v) {
        seenByParser = element;
        v = -1.0f;
        return true;
    };
    EXPECT_EQ(custom.ValueToText(&proxy, 3.0f).ToStdString(), "custom 3");
    EXPECT_TRUE(custom.TextToValue(&proxy, String("1 kHz"), value));
    EXPECT_EQ(value, -1.0f);
    // The functions receive the resolved element and not the proxy, so they may treat it as the
    // real one.
    EXPECT_EQ(seenByFormatter, &synced_);
    EXPECT_EQ(seenByParser, &synced_);

    // A copy of the description carries copies of its own functions.
    const ParameterDescription<float> copy(custom);
    EXPECT_EQ(copy.ValueToText(nullptr, 5.0f).ToStdString(), "custom 5");
    // The copied function still writes to the same captured variable. It held the synced owner
    // before and now holds the null just passed, so the copy's function did run.
    EXPECT_EQ(seenByFormatter, nullptr);
}
} // namespace
