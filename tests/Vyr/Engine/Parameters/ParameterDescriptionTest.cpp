/*
 * Checks how parameter descriptions are set up: the flags their constructors derive, the mapper
 * chosen for a unit, the range setters and what copying shares. A float description turns a
 * normalised position into a value through its mapper, and each range setter replaces range and
 * mapper together. The expected midpoints are therefore worked out by formula, which ties the
 * mapper to the range just set. Integer and option list descriptions follow, where the limits come
 * from the entries.
 */
#include "Vyr/Engine/Parameters/AdditiveParameterModulation.h"
#include "Vyr/Engine/Parameters/LinearParameterMapper.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/SyncLinearParameterMapper.h"
#include "Vyr/Engine/Parameters/SyncLogMapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using namespace vyr;
using Unit = ParameterUnit;

// True when the mapper is exactly this type. The cast alone would accept a subclass, so typeid is
// compared too, and the source and normalising mappers must be the very same object.
template <typename MapperType>
bool Holds(const ParameterDescription<float>& description)
{
    const auto* mapper = dynamic_cast<const MapperType*>(description.mapper.get());
    return mapper != nullptr && typeid(*mapper) == typeid(MapperType)
           && description.sourceMapper == description.mapper && description.normalisingMapper == description.mapper;
}

// The mapping overwrites its argument, so the by-value parameter doubles as the result. No owner
// is passed.
float MapThrough(const ParameterDescription<float>& description, float position)
{
    description.MapToValue(nullptr, position);
    return position;
}

TEST(ParameterDescriptionTest, DefaultBaseIsUnregisteredWithTheUsualFlags)
{
    const ParameterDescriptionBase base;
    EXPECT_EQ(base.GetType(), ParameterType::NotRegistered);
    // The low bits hold the parameter type, here 5 for an unregistered one; the test below finds 0
    // to 3 there for float, int, bool and string.
    EXPECT_EQ(base.flags, 5 | 0x40 | 0x80 | 0x100);
    EXPECT_TRUE(base.name.IsNull());
    EXPECT_EQ(base.id, 0u);
    EXPECT_EQ(base.widgetKind, 0);
}

TEST(ParameterDescriptionTest, ConstructorFlagsFollowReadOnlyAndElementHeld)
{
    struct Case
    {
        bool readOnly;
        bool elementHeld;
        // Without the type bits, which are added per description below.
        uint16_t flags;
    };
    // Being held by the element swaps 0x100 for 0x10, and read-only adds 0x08 on top of either.
    for (const Case& c : {Case{false, false, 0x40 | 0x80 | 0x100}, Case{false, true, 0x40 | 0x80 | 0x10},
                          Case{true, false, 0x40 | 0x80 | 0x100 | 0x08}, Case{true, true, 0x40 | 0x80 | 0x10 | 0x08}})
    {
        const ParameterDescription<float> f("F", ParameterRange{0, 1}, Unit::Generic, nullptr, 0.0f, c.readOnly,
                                            c.elementHeld);
        const ParameterDescription<int32_t> i("I", 0, IntParameterRange{0, 1}, Unit::Generic, c.readOnly, c.elementHeld);
        const ParameterDescription<bool> b("B", false, c.readOnly, c.elementHeld);
        const ParameterDescription<String> s("S", String(), c.readOnly, c.elementHeld);
        EXPECT_EQ(f.flags, c.flags | 0);
        EXPECT_EQ(i.flags, c.flags | 1);
        EXPECT_EQ(b.flags, c.flags | 2);
        EXPECT_EQ(s.flags, c.flags | 3);
        // One of the two properties is enough to do without a holder, so just the first case needs
        // one.
        EXPECT_EQ(f.NeedsModulationHolder(), !c.readOnly && !c.elementHeld);
    }
    const ParameterDescription<float> gain("BoostHi", ParameterRange{0, 1}, Unit::Generic, nullptr, 0.5f);
    EXPECT_EQ(gain.name, "BoostHi");
    // The display name starts out as a copy of the name until it is set separately.
    EXPECT_EQ(gain.displayName, "BoostHi");
    EXPECT_TRUE(gain.helpText.IsNull());
    EXPECT_TRUE(gain.ownerType.IsNull());
    EXPECT_EQ(gain.defaultValue, 0.5f);
    EXPECT_EQ(gain.modulationResolution, 32);
    EXPECT_TRUE(gain.smoothed);
    EXPECT_EQ(gain.multiplicative, 0);
    EXPECT_EQ(gain.firstDivision, 0);
    // Divisions 0 to 29 span the whole table of 30 tempo divisions.
    EXPECT_EQ(gain.lastDivision, 29);
    EXPECT_TRUE(std::dynamic_pointer_cast<AdditiveParameterModulation>(gain.modulationType) != nullptr);
    EXPECT_EQ(GetParameterTypeName(gain.GetType()), std::string("float"));
    EXPECT_EQ(GetParameterTypeName(ParameterType::String), std::string("string"));
    // A type without a name gives null, so callers must check before making a string of it.
    EXPECT_EQ(GetParameterTypeName(ParameterType::Generic), nullptr);
}

TEST(ParameterDescriptionTest, DefaultMapperFollowsTheUnit)
{
    // With null as the mapper the constructor picks one by unit: a syncing mapper for these three,
    // a plain linear one for the units after them.
    for (const Unit unit : {Unit::SyncSeconds, Unit::SyncMilliSeconds, Unit::SyncHertz})
    {
        const ParameterDescription<float> synced("Rate", ParameterRange{0, 10}, unit, nullptr, 1.0f);
        EXPECT_TRUE(Holds<SyncLinearParameterMapper>(synced)) << static_cast<int>(unit);
    }
    for (const Unit unit : {Unit::Generic, Unit::Seconds, Unit::MilliSeconds, Unit::Hertz})
    {
        const ParameterDescription<float> plain("Time", ParameterRange{0, 10}, unit, nullptr, 1.0f);
        EXPECT_TRUE(Holds<LinearParameterMapper>(plain)) << static_cast<int>(unit);
        // Linear over 0..10, so position 0.3 gives 3.
        EXPECT_FLOAT_EQ(MapThrough(plain, 0.3f), 3.0f);
    }
    // A mapper that is passed in wins over the unit's default, which for Hertz would be linear.
    const auto given = std::make_shared<LogMapper>(ParameterRange{20, 20000}, 0.0f);
    const ParameterDescription<float> withMapper("Freq", ParameterRange{20, 20000}, Unit::Hertz, given, 440.0f);
    EXPECT_EQ(withMapper.mapper, given);
    EXPECT_EQ(withMapper.normalisingMapper, given);
}

TEST(ParameterDescriptionTest, RangeSettersSetUnitAndMapper)
{
    ParameterDescription<float> d("X", ParameterRange{0, 1}, Unit::Megabyte, nullptr, 0.0f);
    // The general setter leaves the unit alone; the named ones below set their own.
    d.SetRange(-2.0f, 2.0f);
    EXPECT_EQ(d.unit, Unit::Megabyte);
    EXPECT_TRUE(Holds<LinearParameterMapper>(d));
    // -2 + 0.75 x 4 = 1.
    EXPECT_FLOAT_EQ(MapThrough(d, 0.75f), 1.0f);

    d.SetNormalizedRange();
    EXPECT_EQ(d.unit, Unit::PercentNormalized);
    EXPECT_EQ(d.GetRange().min, 0.0f);
    EXPECT_EQ(d.GetRange().max, 1.0f);

    d.SetDecibelRange(-60.0f, 12.0f);
    EXPECT_EQ(d.unit, Unit::Decibels);
    EXPECT_TRUE(Holds<LinearParameterMapper>(d));

    d.SetCentsRange(-1200.0f, 1200.0f);
    EXPECT_EQ(d.unit, Unit::Cents);
    EXPECT_FLOAT_EQ(MapThrough(d, 0.5f), 0.0f);

    d.SetFrequencyRange(20.0f, 20000.0f);
    EXPECT_EQ(d.unit, Unit::Hertz);
    EXPECT_TRUE(Holds<LogMapper>(d));
    // A logarithmic midpoint is the geometric mean: sqrt(20 x 20000) is about 632.46, where a
    // linear mapper would give 10010.
    EXPECT_NEAR(MapThrough(d, 0.5f), 632.46f, 0.01f);

    d.SetSyncFrequencyRange(0.01f, 100.0f);
    EXPECT_EQ(d.unit, Unit::SyncHertz);
    EXPECT_TRUE(Holds<SyncLogMapper>(d));

    // A negative offset is the minimum when that is above 0, else a small default.
    d.SetSecondsRange(0.0f, 10.0f);
    EXPECT_EQ(d.unit, Unit::Seconds);
    // The offset keeps the logarithm away from 0: it is added to both ends and taken off the
    // result. With the default 0.001 the midpoint is about 0.099.
    EXPECT_NEAR(MapThrough(d, 0.5f), std::sqrt(0.001f * 10.001f) - 0.001f, 1e-6f);
    d.SetSecondsRange(0.5f, 8.0f);
    // The minimum 0.5 serves as the offset, so the ends become 1.0 and 8.5 and the midpoint about
    // 2.42.
    EXPECT_NEAR(MapThrough(d, 0.5f), std::sqrt(1.0f * 8.5f) - 0.5f, 1e-5f);
    d.SetSecondsRange(0.0f, 10.0f, 1.0f);
    // A given offset of 1 is used as it is: sqrt(1 x 11) - 1, about 2.32.
    EXPECT_NEAR(MapThrough(d, 0.5f), std::sqrt(11.0f) - 1.0f, 1e-5f);

    d.SetMillisecondsRange(0.0f, 1000.0f);
    EXPECT_EQ(d.unit, Unit::MilliSeconds);
    // In milliseconds the default offset is 1, which matches 0.001 s.
    EXPECT_NEAR(MapThrough(d, 0.5f), std::sqrt(1001.0f) - 1.0f, 1e-4f);
    d.SetMillisecondsRange(10.0f, 1000.0f);
    // Offset 10 from the minimum: sqrt(20 x 1010) - 10, about 132.1.
    EXPECT_NEAR(MapThrough(d, 0.5f), std::sqrt(20.0f * 1010.0f) - 10.0f, 1e-3f);

    float position = 632.46f;
    d.SetFrequencyRange(20.0f, 20000.0f);
    // The way back, again in place: 632.46 Hz returns to the middle position.
    d.MapFromValue(nullptr, position);
    EXPECT_NEAR(position, 0.5f, 1e-5f);
}

TEST(ParameterDescriptionTest, IntRangesAndOptionLists)
{
    const ParameterDescription<int32_t> unranged("Count", 3);
    // A minimum above the maximum is how a missing range is stored.
    EXPECT_EQ(unranged.min, 1);
    EXPECT_EQ(unranged.max, 0);
    EXPECT_FALSE(unranged.HasRange());

    ParameterDescription<int32_t> mode("Mode", 0, IntParameterRange{-1, 1});
    mode.entries = {{0, String("Forward")}, {1, String("Backward")}, {2, String("Alternate")}};
    // The limits passed to the constructor are replaced by those of the entries, 0 to 2.
    mode.setupEnum();
    EXPECT_EQ(mode.min, 0);
    EXPECT_EQ(mode.max, 2);
    EXPECT_EQ(mode.widgetKind, 4);
}

TEST(ParameterDescriptionTest, CopiesShareMappersAndTextsAndCopyEntries)
{
    ParameterDescription<float> original("Cutoff", ParameterRange{20, 20000}, Unit::Hertz, nullptr, 1000.0f);
    original.displayName = String("Cutoff Frequency");
    const ParameterDescription<float> copy(original);
    EXPECT_EQ(copy.mapper, original.mapper);
    EXPECT_EQ(copy.modulationType, original.modulationType);
    // Texts are shared and not duplicated, so copying a description stays cheap.
    EXPECT_TRUE(copy.displayName.SharesBufferWith(original.displayName));

    ParameterDescription<int32_t> options("Shape", 0);
    options.entries = {{0, String("Sine")}, {1, String("Saw")}};
    ParameterDescription<int32_t> copied(options);
    // Changed after the copy was made, so a shared entry list would show "Square" in the copy.
    options.entries[1].name = String("Square");
    EXPECT_EQ(copied.entries[1].name, "Saw");
}
} // namespace
