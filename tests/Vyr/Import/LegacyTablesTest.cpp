// The tables the legacy converters share: effects by id (every row names parameters its type registers),
// tempo divisions, the LFO rule and the modulation source codes.
#include "LegacyImportSupport.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Parameters/FloatParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Import/LegacyTables.h"
#include "Vyr/Oscillators/Oscillator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vyr
{
namespace
{
using test::BoolOf;
using test::FloatOf;
using test::IntOf;

// Checks the table against the registered types, because a misspelt parameter name in a row would
// otherwise only show when a preset with that effect is converted.
TEST(LegacyTables, EveryEffectTheFactoryCreatesHasTheFloatParametersItsRowNames)
{
    test::RegisterLegacyImportTypes();
    std::size_t count = 0;
    const LegacyEffectRow* rows = LegacyEffectRows(count);
    ASSERT_EQ(count, 29u);
    int created = 0;
    for (std::size_t r = 0; r < count; ++r)
    {
        SCOPED_TRACE(rows[r].typeName);
        const std::shared_ptr<Element> effect = ElementFactory::Instance().Create(String(rows[r].typeName));
        // Rows whose type the factory cannot create are skipped; the minimum count after the loop
        // keeps the test from passing with every row skipped.
        if (effect == nullptr)
            continue;
        ++created;
        for (const char* slot : rows[r].slots)
        {
            // A null slot means that the record's value at that position has no parameter.
            if (slot == nullptr)
                continue;
            const ParameterId id = effect->GetParameterId(slot);
            // Id 0 stands for an unknown name, so this must hold before the parameter's info is
            // dereferenced.
            ASSERT_NE(id, 0u) << slot;
            EXPECT_EQ(effect->FindParameterInfo(id)->GetType(), ParameterType::Float) << slot;
        }
    }
    // The delays, dynamics, equaliser and filter rows are landed at least.
    EXPECT_GE(created, 5);
    for (std::int32_t missing : {0, 700, 1600, 2200, -1})
        EXPECT_EQ(FindLegacyEffectRow(missing), nullptr) << missing;
}

// The rate is an index into a list of divisions with its fraction cut off: 11.9 is entry 11, one
// beat. Below the list the first entry, 128 beats, applies, and above it the last, a twelfth of a
// beat. NaN, infinity and 1e30 are here because converting them straight to an integer is
// undefined in C++, so the range has to be settled first.
TEST(LegacyTables, TempoDivisionsByRate)
{
    struct Case
    {
        float rate;
        float beats;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : {Case{0.5f, 128.0f}, Case{11.9f, 1.0f}, Case{40.0f, 1.0f / 12.0f}, Case{-3.0f, 128.0f},
                          Case{21.0f, 8.0f / 3.0f}, Case{15.0f, 6.0f}, Case{nan, 128.0f},
                          Case{std::numeric_limits<float>::infinity(), 1.0f / 12.0f}, Case{1e30f, 1.0f / 12.0f}})
        EXPECT_FLOAT_EQ(LegacyTempoDivisionBeats(c.rate), c.beats) << c.rate;
}

TEST(LegacyTables, SynchronisedEffectTimesAreDivisionsAndTheRestIsClamped)
{
    test::RegisterLegacyImportTypes();
    EffectInfo delay;
    delay.id = 100;
    delay.sync = 1;
    delay.bypass = 1;
    // The first value is a time and the second is not: with sync on, 11 turns into division 11,
    // one beat, while the feedback of 0.5 must stay as it is.
    delay.floatValues = {11.0f, 0.5f};
    std::shared_ptr<Element> synced = ConvertLegacyEffects(&delay);
    ASSERT_NE(synced, nullptr);
    EXPECT_EQ(synced->GetTypeName().Get().ToStdString(), "SimpleDelay");
    EXPECT_TRUE(BoolOf(*synced, "SyncToHost"));
    EXPECT_FLOAT_EQ(FloatOf(*synced, "DelayTime"), 1.0f);
    EXPECT_FLOAT_EQ(FloatOf(*synced, "Feedback"), 0.5f);
    EXPECT_TRUE(BoolOf(*synced, "Bypass"));

    delay.sync = 0;
    // Only a positive flag counts as set: bypass 1 gave true above, -1 must give false.
    delay.bypass = -1;
    std::shared_ptr<Element> free = ConvertLegacyEffects(&delay);
    const ParameterId time = free->GetParameterId("DelayTime");
    // The limits are read from the parameter itself, so the expected value follows its description
    // if the range changes. The cast relies on the delay time being a float parameter.
    const auto& description = static_cast<const ParameterDescription<float>&>(
        free->FindParameterInfo(time)->GetDescriptionBase());
    EXPECT_FALSE(BoolOf(*free, "SyncToHost"));
    EXPECT_FLOAT_EQ(FloatOf(*free, "DelayTime"), std::clamp(11.0f, description.min, description.max));
    EXPECT_FALSE(BoolOf(*free, "Bypass"));

    delay.sync = -1;
    std::shared_ptr<Element> negative = ConvertLegacyEffects(&delay);
    EXPECT_FALSE(BoolOf(*negative, "SyncToHost"));
    EXPECT_FLOAT_EQ(FloatOf(*negative, "DelayTime"), 1.0f) << "a negative flag still converts the divisions";

    EffectInfo unknown;
    unknown.id = 700;
    EXPECT_EQ(ConvertLegacyEffects(&unknown), nullptr);
    EXPECT_EQ(ConvertLegacyEffects(nullptr), nullptr);

    // Both times of the stereo delay, and the gate reverb's pre-delay and gate time, convert when the type exists.
    struct Twice
    {
        std::int32_t id;
        const char* first;
        const char* second;
    };
    // The second time sits in a different position: value 1 for id 2400, value 2 for id 3000. The
    // three inputs 10, 12 and 13 stand for 2, 0.5 and 0.25 beats, so a value taken from the wrong
    // position is noticed.
    for (const Twice& t : {Twice{2400, "LeftDelayTime", "RightDelayTime"}, Twice{3000, "PreDelay", "GateTime"}})
    {
        EffectInfo record;
        record.id = t.id;
        record.sync = 1;
        record.floatValues = {10.0f, 12.0f, 13.0f};
        std::shared_ptr<Element> effect = ConvertLegacyEffects(&record);
        if (effect == nullptr)
            continue;
        SCOPED_TRACE(t.id);
        const bool slotTwo = t.id == 3000;
        EXPECT_FLOAT_EQ(FloatOf(*effect, t.first), 2.0f);
        EXPECT_FLOAT_EQ(FloatOf(*effect, t.second), slotTwo ? 0.25f : 0.5f);
    }
}

TEST(LegacyTables, TheLfoRuleWritesSyncBeforeTheRate)
{
    test::RegisterLegacyImportTypes();
    struct Case
    {
        LfoInfo info;
        std::int32_t waveform;
        std::int32_t retrigger;
        bool sync;
        float freq;
    };
    // Mode works as two bits here: 1 is host sync, 2 is retrigger, 3 is both. With sync on, the
    // rate is looked up as a division (11 gives 1 beat, 9 gives 4); without it, 2.5 passes
    // through. Waveforms are one lower than in the record, 4 becoming 3, and both 0 and 7 end as
    // 0.
    for (const Case& c : {Case{{0, 2.5f, 0.1f, 0.5f, 0}, 0, 0, false, 2.5f},
                          Case{{7, 2.5f, 0.1f, 0.5f, 2}, 0, 1, false, 2.5f},
                          Case{{4, 11.0f, 0.1f, 0.5f, 3}, 3, 1, true, 1.0f},
                          Case{{6, 9.0f, 0.1f, 0.5f, 1}, 5, 0, true, 4.0f}})
    {
        SCOPED_TRACE(c.info.mode);
        const std::shared_ptr<Element> lfo = ElementFactory::Instance().Create(String("LFO"));
        ASSERT_NE(lfo, nullptr);
        ApplyLegacyLfo(*lfo, c.info, -1);
        EXPECT_EQ(IntOf(*lfo, "WaveFormType"), c.waveform);
        EXPECT_EQ(IntOf(*lfo, "Retrigger"), c.retrigger);
        EXPECT_EQ(BoolOf(*lfo, "SyncToHost"), c.sync);
        EXPECT_FLOAT_EQ(FloatOf(*lfo, "Freq"), c.freq);
        EXPECT_FLOAT_EQ(FloatOf(*lfo, "Depth"), 0.5f);
        EXPECT_FLOAT_EQ(FloatOf(*lfo, "DelayTime"), 0.1f);
    }
}

// An empty source means that the code names nothing to connect, as for 23, 30 and -1. A second
// name, the depth, is given when another controller scales the source.
TEST(LegacyTables, SourceCodesNameTheirSourcesAndDepthConnections)
{
    struct Case
    {
        std::int32_t code;
        unsigned controller;
        const char* source;
        const char* depth;
    };
    // With the same controller number 7, code 10 names that controller, while 21 names 34 and 13
    // names 1.
    for (const Case& c : {Case{10, 7, "@MIDI CC 7", ""}, Case{21, 7, "@MIDI CC 34", ""},
                          Case{13, 7, "@MIDI CC 1", ""}, Case{11, 7, "$Keygroup/LFO1", "@MIDI CC 1"},
                          Case{27, 0, "$Program/GlobalLFO2", "@ChanAfterTouch"}, Case{0, 0, "$Keygroup/Pitch Env", ""},
                          Case{23, 0, "", ""}, Case{30, 0, "", ""}, Case{-1, 0, "", ""}, Case{29, 0, "@VoiceParam Velocity", ""}})
    {
        // Declared inside the loop so that a depth name from one case cannot pass for the result
        // of the next.
        String depth;
        EXPECT_EQ(LegacyModulationSource(c.code, c.controller, depth).ToStdString(), c.source) << c.code;
        EXPECT_EQ(depth.ToStdString(), c.depth) << c.code;
    }

    test::RegisterLegacyImportTypes();
    const std::shared_ptr<Element> player = ElementFactory::Instance().Create(String("SamplePlayer"));
    // Code 11 needs two connections: LFO1 drives the pitch with the given amount of 0.3, and
    // controller 1 drives the "Ratio" parameter of that first connection with a ratio of 1. The
    // second is therefore looked up on the connection element, not on the player.
    ConvertLegacyModulation(0.3f, player.get(), 11, String("PitchMod"), Oscillator::GetPitchId(), 0);
    const SignalConnection* connection = test::ConnectionAt(*player, ">Pitch/PitchMod");
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->GetSourcePath().ToStdString(), "$Keygroup/LFO1");
    EXPECT_FLOAT_EQ(connection->GetRatio(), 0.3f);
    Element* found = player->FindElement(String(">Pitch/PitchMod"));
    const SignalConnection* wheel = test::OnlyConnection(*found, "Ratio");
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->GetSourcePath().ToStdString(), "@MIDI CC 1");
    EXPECT_FLOAT_EQ(wheel->GetRatio(), 1.0f);
}
} // namespace
} // namespace vyr
