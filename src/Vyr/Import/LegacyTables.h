#pragma once

#include "Vyr/Engine/Parameters/ParameterTypes.h"
#include "Vyr/Utils/String.h"

#include <array>
#include <cstdint>
#include <memory>

namespace vyr
{
class ChunkPayload;
class Element;
class ElementLoadListener;

// What the legacy multi and preset converters share: the effect table, the tempo divisions, the modulation
// source codes and waveforms of the older products, and the rules that turn them into current elements.
// Elements are made and found by type and parameter name, so that a type the factory does not create yet
// converts to nothing and converts in full from the day it is registered.
//
// Threads: the loading thread; the tables are constant.

/** One insert effect of a legacy preset or multi. */
struct EffectInfo
{
    static constexpr int kValueCount = 12;
    std::int32_t id = 0;
    std::int32_t bypass = 0;
    std::int32_t sync = 0;
    std::array<float, kValueCount> floatValues{};
    std::array<std::int32_t, kValueCount> intValues{};
};

/** One LFO of a legacy record. */
struct LfoInfo
{
    std::int32_t waveform = 0;
    float rate = 0.0f;
    float delay = 0.0f;
    float depth = 1.0f;
    std::int32_t mode = 0;

    /** The 20-byte record of the multis and presets, with the reading rules applied: a depth below 0.01
        is 1, a negative delay 0, a mode of 5 or more 0. */
    void Read(ChunkPayload& payload);
};

/** A row of the legacy effect table. */
struct LegacyEffectRow
{
    static constexpr int kSlotCount = 5;
    std::int32_t id;
    const char* typeName;
    std::array<const char*, kSlotCount> slots;
    /** Per slot: the value is a tempo-synchronisable time, given as a legacy tempo division when synced. */
    std::array<bool, kSlotCount> synchronisable;
};

/** All rows of the table, by legacy id. */
const LegacyEffectRow* LegacyEffectRows(std::size_t& count);
/** The row of the id; null for 0 and the ids without one. */
const LegacyEffectRow* FindLegacyEffectRow(std::int32_t id);

/** Beats of the legacy tempo division that the rate selects: its whole part, limited to 0..26; a NaN
    selects row 0. */
float LegacyTempoDivisionBeats(float rate);

/** The current LFO waveform option of a legacy waveform. */
std::int32_t LegacyLfoWaveform(std::int32_t waveform);

/** The source a legacy modulation code names (empty for codes without one); depthSource receives the
    source that scales it ("@MIDI CC 1", "@ChanAfterTouch"), or empty. */
String LegacyModulationSource(std::int32_t code, unsigned controller, String& depthSource);

/** Configures a new LFO from the record; retrigger 0 or 1 overrides the record's mode, -1 follows it. */
void ApplyLegacyLfo(Element& lfo, const LfoInfo& info, int retrigger);

/** A connection on the element's parameter from the code's source, with the depth connection on its ratio
    for the codes that have one. */
void ConvertLegacyModulation(float amount, Element* element, std::int32_t code, const String& name,
                             ParameterId parameter, unsigned controller);

/** The effect of the record, configured; null for no record, id 0, an id without a row or a type the
    factory does not create. Neither reported nor added anywhere. */
std::shared_ptr<Element> ConvertLegacyEffects(const EffectInfo* record);

// ---- Setting converted values --------------------------------------------------------------------------

/** The value, or the parameter's default when it is not finite (a NaN survives clamping and would make
    the voice NaN). */
float LegacyFinite(const Element& element, ParameterId id, float value);
/** Sets the named float parameter when the element has it: a non-finite value takes the default. */
void SetLegacyFloat(Element& element, const char* name, float value);
void SetLegacyInt(Element& element, const char* name, std::int32_t value);
void SetLegacyBool(Element& element, const char* name, bool value);
void SetLegacyString(Element& element, const char* name, const String& value);
/** The sum of three tunes in cents, held to the integer range. */
std::int32_t LegacyTuneSum(std::int32_t a, std::int32_t b, std::int32_t c);
/** Tells the listener, when there is one, of an element the conversion made. */
void ReportLegacyElement(ElementLoadListener* listener, Element& element);

/** Names a control-signal source and shows it by that name. */
void NameSource(Element& source, const char* name);
/** A ratio as stored, 0 when not finite. */
float LegacyRatio(float ratio);

/** Adds an additive, saved connection to the element without the engine lock; unnamed when name is
    empty. */
void AddLegacyConnection(Element& element, const String& name, ParameterId parameter, const String& source,
                         float ratio);
} // namespace vyr
