/*
 * Implements the functions a script calls on the "__LuaManager" object, a few plain globals, and
 * the colour parser behind the key colours. Voice, fade, modulation and MIDI calls change no voice
 * directly: they fill an Event stamped from the manager's clock and pass it to Post, which throws
 * when the queue is full. The transport getters read the manager's render context and throw when
 * it is null, while beat times also depend on how far the clock has moved past blockStart. Key
 * colours are stored in the manager's table and announced to its listeners straight away.
 * RegisterRuntimeFunctions binds all of this to a state and publishes the manager object there.
 */
#include "Vyr/Script/LuaRuntimeFunctions.h"

#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/LuaEventTables.h"
#include "Vyr/Script/LuaManager.h"
#include "Vyr/Utils/NamedColours.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace vyr
{
namespace
{
using lua::AnyValue;
using lua::TableValue;

// ---- Voice control ---------------------------------------------------------------------------------------

Event MakeInternal(LuaManager& manager, EventType type)
{
    // A delay of 0 puts the stamp at the script's current clock. The three -1 values are defaults;
    // of the callers here only QueueFade replaces one, the layer.
    Event event = Event::Make(type, manager.StampFor(0.0));
    event.port = -1;
    event.channel = -1;
    event.layer = -1;
    return event;
}

float Clamp(double value, float low, float high)
{
    // NaN is the only value unequal to itself and would pass both comparisons below, so it becomes
    // the low bound: 0 for a fade gain, but -1 for a modulation value.
    if (!(value == value))
        return low;
    return static_cast<float>(value < low ? low : (value > high ? high : value));
}

void SetVoiceParameter(LuaManager& manager, std::uint32_t parameterId, AnyValue voice, float value,
                       bool relative, bool immediate)
{
    // An unreadable voice id, an unregistered parameter or a type other than Float and Int ends
    // the call silently, with nothing posted and no script error.
    const std::optional<std::uint32_t> voiceId = LuaEventTables::ReadVoiceId(voice.state, voice.index);
    if (!voiceId)
        return;
    ParameterType type = ParameterType::NotRegistered;
    if (!ParameterRegistry::Instance().TryGetType(static_cast<ParameterId>(parameterId), type))
        return;
    Event event;
    if (type == ParameterType::Float)
    {
        event = MakeInternal(manager, EventType::SetFloatParameter);
        event.parameter.floatValue = value;
    }
    else if (type == ParameterType::Int)
    {
        event = MakeInternal(manager, EventType::SetIntParameter);
        // The cast drops the fraction, so 2.7 becomes 2. The bounds of two billion lie inside the
        // 32-bit range, and NaN is turned into 0 first, because converting either an out-of-range
        // value or NaN would be undefined.
        event.parameter.intValue = value == value ? static_cast<std::int32_t>(std::clamp(value, -2.0e9f, 2.0e9f)) : 0;
    }
    else
        return;
    event.data1 = static_cast<std::int32_t>(parameterId);
    // data2 marks the parameter as one of a voice; the voice itself is named in parameter.voiceId,
    // so the two must be set together.
    event.data2 = Event::kParameterOfVoice;
    event.parameter.voiceId = static_cast<std::int32_t>(*voiceId);
    event.parameter.relative = relative;
    event.parameter.immediate = immediate;
    manager.Post(event);
}

// All four fade calls end here. `start` counts only when `jump` is set, since useStartGain carries
// that choice along with the gain.
void QueueFade(LuaManager& manager, std::uint32_t voiceId, float start, bool jump, float target, double ms,
               bool kill, double layer, double note, double velocity)
{
    Event event = MakeInternal(manager, EventType::VoiceFade);
    // Scripts count layers from 1 and events from 0, with -1 for no particular choice: 3 becomes
    // 2, 0 becomes -1, and -5 becomes -6, which the next check lifts to -1. Clamping first keeps
    // the cast and the subtraction within 32 bits.
    event.layer = static_cast<std::int32_t>(std::clamp(layer, -1.0e9, 1.0e9)) - 1;
    if (event.layer < -1)
        event.layer = -1;
    event.voiceFade.startGain = start;
    event.voiceFade.useStartGain = jump;
    event.voiceFade.targetGain = target;
    event.voiceFade.voiceId = static_cast<std::int32_t>(voiceId);
    event.voiceFade.duration = ms;
    event.voiceFade.killVoice = kill;
    // Key and velocity are optional filters on the event: zero, a negative number or NaN leaves
    // them unset. Large values are capped so that the cast cannot overflow.
    if (note > 0.0)
        event.voiceFade.key.Set(static_cast<std::int32_t>(std::min(note, 2.0e9)));
    if (velocity > 0.0)
        event.voiceFade.velocity.Set(static_cast<std::int32_t>(std::min(velocity, 2.0e9)));
    manager.Post(event);
}

void FadeIn(LuaManager& manager, AnyValue voice, double ms, bool reset, double layer, double note,
            double velocity)
{
    if (const auto id = LuaEventTables::ReadVoiceId(voice.state, voice.index))
        QueueFade(manager, *id, 0.0f, reset, 1.0f, ms, false, layer, note, velocity);
}

void FadeOut(LuaManager& manager, AnyValue voice, double ms, bool kill, bool reset, double layer, double note,
             double velocity)
{
    // With `reset` the fade starts from full gain; without it the 0 passed as start is a mere
    // filler, because the jump flag is false.
    if (const auto id = LuaEventTables::ReadVoiceId(voice.state, voice.index))
        QueueFade(manager, *id, reset ? 1.0f : 0.0f, reset, 0.0f, ms, kill, layer, note, velocity);
}

void Fade(LuaManager& manager, AnyValue voice, double target, double ms, double layer, double note,
          double velocity)
{
    if (const auto id = LuaEventTables::ReadVoiceId(voice.state, voice.index))
        QueueFade(manager, *id, 0.0f, false, Clamp(target, 0.0f, 1.0f), ms, false, layer, note, velocity);
}

void Fade2(LuaManager& manager, AnyValue voice, double start, double target, double ms, double layer,
           double note, double velocity)
{
    if (const auto id = LuaEventTables::ReadVoiceId(voice.state, voice.index))
        QueueFade(manager, *id, Clamp(start, 0.0f, 1.0f), true, Clamp(target, 0.0f, 1.0f), ms, false, layer,
                  note, velocity);
}

void QueueModulation(LuaManager& manager, std::int32_t sourceId, double target, double rampMs, AnyValue voice,
                     bool hasStart, double start)
{
    Event event = MakeInternal(manager, EventType::ScriptModulation);
    event.data1 = sourceId;
    // Unlike a fade, a modulation without a readable voice id is still posted, with hasVoice not
    // set here.
    if (const auto id = LuaEventTables::ReadVoiceId(voice.state, voice.index))
    {
        event.data2 = static_cast<std::int32_t>(*id);
        event.scriptModulation.hasVoice = true;
    }
    event.scriptModulation.targetValue = Clamp(target, -1.0f, 1.0f);
    // A negative or NaN ramp fails the comparison and becomes 0.
    event.scriptModulation.rampTime = rampMs > 0.0 ? static_cast<float>(rampMs) : 0.0f;
    event.scriptModulation.startValue = hasStart ? Clamp(start, -1.0f, 1.0f) : 0.0f;
    event.scriptModulation.hasStartValue = hasStart;
    manager.Post(event);
}

void SendScriptModulation(LuaManager& manager, std::int32_t sourceId, double target, double rampMs,
                          AnyValue voice)
{
    QueueModulation(manager, sourceId, target, rampMs, voice, false, 0.0);
}

void SendScriptModulation2(LuaManager& manager, std::int32_t sourceId, double start, double target,
                           double rampMs, AnyValue voice)
{
    QueueModulation(manager, sourceId, target, rampMs, voice, true, start);
}

// ---- Transport and clock ---------------------------------------------------------------------------------

const RenderContext& ContextOf(const LuaManager& manager)
{
    if (manager.renderContext == nullptr)
        throw std::runtime_error("cannot access RenderContext outside of the audio thread");
    return *manager.renderContext;
}

double GetBarDuration(LuaManager& manager)
{
    const RenderContext& context = ContextOf(manager);
    const double tempo = context.tempo;
    const auto numerator = static_cast<std::uint32_t>(context.numerator);
    const auto denominator = static_cast<std::uint32_t>(context.denominator);
    // Written as a negation so that a NaN tempo is caught along with zero and negative ones; a
    // zero denominator would otherwise divide by zero.
    if (!(tempo > 0.0) || denominator == 0)
        return 0.0;
    // The 240 is 60 seconds times the 4 quarter notes of a whole note. At tempo 120, 4/4 gives 240
    // * 4 / 480 = 2 seconds and 6/8 gives 240 * 6 / 960 = 1.5.
    return 240.0 * numerator / (tempo * denominator);
}

double GetBeatDuration(LuaManager& manager)
{
    const double tempo = ContextOf(manager).tempo;
    return tempo > 0.0 ? 60.0 / tempo : 0.0;
}

double GetSamplingRate(LuaManager& manager)
{
    return ContextOf(manager).GetSampleRate();
}

double GetTempo(LuaManager& manager)
{
    return ContextOf(manager).tempo;
}

lua::Numbers<2> GetTimeSignature(LuaManager& manager)
{
    const RenderContext& context = ContextOf(manager);
    return {{static_cast<double>(static_cast<std::uint32_t>(context.numerator)),
             static_cast<double>(static_cast<std::uint32_t>(context.denominator))}};
}

double GetTime(LuaManager& manager)
{
    // SetTime accepts negative clocks, so the value scripts read back is held at 0 or above.
    return manager.clock > 0.0 ? manager.clock : 0.0;
}

double ElapsedInBlock(const LuaManager& manager)
{
    // Negative once a script has moved its clock back before the block start. Two equal infinities
    // subtract to NaN, which is replaced by 0 so that it does not spread into the beat times.
    const double elapsed = manager.clock - manager.blockStart;
    return elapsed == elapsed ? elapsed : 0.0;
}

double GetBeatTime(LuaManager& manager)
{
    const RenderContext& context = ContextOf(manager);
    // In any transport state but 1 the position comes from the context alone, and the script's
    // clock has no influence.
    if (context.transportState != 1)
        return context.songPosition;
    const double rate = context.GetSampleRate();
    if (!(rate > 0.0))
        return context.beatBase;
    // Counts whole samples only: at 48000 Hz and tempo 120, 480.6 elapsed samples count as 480 and
    // add 480 * 120 / 2880000 = 0.02 beats.
    return context.beatBase + std::trunc(ElapsedInBlock(manager)) * context.tempo / (60.0 * rate);
}

double GetRunningBeatTime(LuaManager& manager)
{
    const RenderContext& context = ContextOf(manager);
    const double rate = context.GetSampleRate();
    if (!(rate > 0.0))
        return context.beatBase;
    // Differs from GetBeatTime in two ways: it ignores the transport state, and it keeps fractions
    // of a sample, so 480.6 samples add 0.020025 beats instead of 0.02.
    return context.beatBase + ElapsedInBlock(manager) * context.tempo / 60.0 / rate;
}

void SetTime(LuaManager& manager, double time)
{
    // A NaN clock would make every later stamp and comparison meaningless: it is not taken.
    if (time == time)
        manager.clock = time;
}

// ---- Events, console, key colours ------------------------------------------------------------------------

void PostEvent(LuaManager& manager, TableValue table, double delay)
{
    manager.PostEventFromTable(table.state, table.index, delay);
}

void Println(LuaManager& manager, const char* text)
{
    if (text != nullptr)
        manager.Print(text);
}

void SetHasProgramUI(LuaManager& manager, bool flag)
{
    manager.hasProgramUI = flag;
}

void SetKeyColour(LuaManager& manager, double key, const char* colour)
{
    // Keeps the index inside the 128 entries; the negated form also rejects NaN. A fractional key
    // is cut down, so 60.9 addresses key 60.
    if (!(key >= 0.0 && key < 128.0))
        return;
    unsigned int argb = 0;
    const bool known = ParseKeyColour(colour, argb);
    // A text that is no colour clears the entry, just as ResetKeyColour does, and the listeners
    // are told in both cases.
    manager.keyColours[static_cast<std::size_t>(key)] = {known ? argb : 0u, known};
    manager.NotifyKeyColours();
}

void ResetKeyColour(LuaManager& manager, double key)
{
    if (!(key >= 0.0 && key < 128.0))
        return;
    manager.keyColours[static_cast<std::size_t>(key)] = {};
    manager.NotifyKeyColours();
}

int NextVoiceId(lua_State* state)
{
    const auto id = static_cast<std::uint32_t>(NextEventId());
    // The id travels as raw bytes in a userdata, not as a Lua number. The box gets no metatable
    // here, so Lua compares it by identity: two boxes holding the same id are not equal.
    void* box = lua_newuserdata(state, sizeof(id));
    std::memcpy(box, &id, sizeof(id));
    return 1;
}

/** __copyTable(t): a shallow copy whose table is sized for all of t's fields when it is made, so the
    library's per-event copies grow no table step by step. */
int CopyTable(lua_State* state)
{
    luaL_checktype(state, 1, LUA_TTABLE);
    // Drops extra arguments so that the new table lands at index 2, where the second loop writes.
    lua_settop(state, 1);
    const int arrayCount = static_cast<int>(lua_objlen(state, 1));
    int count = 0;
    lua_pushnil(state);
    while (lua_next(state, 1) != 0)
    {
        ++count;
        lua_pop(state, 1);
    }
    // The first pass exists only for these sizes: {10, 20, x = 1} counts 3 fields with length 2,
    // so one hash slot is asked for. A table with holes can report a length above its field count,
    // hence the guard against a negative size.
    lua_createtable(state, arrayCount, count > arrayCount ? count - arrayCount : 0);
    lua_pushnil(state);
    while (lua_next(state, 1) != 0)
    {
        // Duplicates the key and moves the copy below the value. lua_rawset then pops that pair
        // and leaves the original key on top, which lua_next needs to continue. Raw writes run no
        // metamethods, and the source's metatable is not copied.
        lua_pushvalue(state, -2);
        lua_insert(state, -2);
        lua_rawset(state, 2);
    }
    return 1;
}

/** postMidiEvent(event): until the script MIDI event class exists, any table or object whose fields
    "status", "data1" and "data2" are numbers. */
void PostMidiEvent(AnyValue value)
{
    lua_State* state = value.state;
    // This is a plain global without a manager argument, so the manager is found through the
    // script's own global. The type is checked before the address is cast, because a script can
    // assign anything to that name.
    lua_getglobal(state, "__LuaManager");
    const bool isManager = lua::IsObjectOf(state, -1, lua::ClassOf<LuaManager>());
    LuaManager* manager = isManager ? static_cast<LuaManager*>(lua::ObjectAddress(state, -1)) : nullptr;
    lua_pop(state, 1);
    if (manager == nullptr)
        throw std::runtime_error("Cannot post MIDI event");
    if (lua_type(state, value.index) != LUA_TTABLE)
        throw std::runtime_error("Cannot post MIDI event");
    int bytes[3] = {};
    const char* const keys[3] = {"status", "data1", "data2"};
    for (int i = 0; i < 3; ++i)
    {
        lua_pushstring(state, keys[i]);
        // The key is already pushed here, so value.index has to be an absolute index; a relative
        // one would point elsewhere. The raw read does not see fields supplied by a metatable.
        lua_rawget(state, value.index);
        // Anything but a real number, a numeric string included, counts as 0 and does not stop the
        // post.
        bytes[i] = lua_type(state, -1) == LUA_TNUMBER ? static_cast<int>(lua_tonumber(state, -1)) & 0xFF : 0;
        lua_pop(state, 1);
    }
    // Splits the status byte into message kind and channel: 0x93 gives 0x90 and channel 3. Data
    // values keep their low 7 bits, so 200 becomes 72.
    Event event(manager->StampFor(0.0), bytes[0] & 0xF0, -1, bytes[0] & 0x0F, bytes[1] & 0x7F, bytes[2] & 0x7F);
    event.layer = -1;
    manager->Post(event);
}

// ---- Colour names ----------------------------------------------------------------------------------------

bool IsHexDigit(char c)
{
    // Lower case is enough, because ParseKeyColour lowers its copy before testing it.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}
} // namespace

// Accepts six or eight hex digits, with or without a leading '#', or a colour name. `argb` is
// written only on success.
bool ParseKeyColour(const char* text, unsigned int& argb)
{
    if (text == nullptr)
        return false;
    // Working copy on the stack: no heap text on the audio thread.
    char copy[64];
    const char* source = text[0] == '#' ? text + 1 : text;
    // The scan stops at 64 characters, so an overlong text is refused without being read to its
    // end, and an accepted one, at most 63 long, leaves room for the terminator.
    std::size_t length = strnlen(source, sizeof(copy));
    if (length >= sizeof(copy))
        return false;
    for (std::size_t i = 0; i < length; ++i)
        copy[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(source[i])));
    copy[length] = '\0';
    // Testing every character first keeps strtoul from accepting a sign or an "0x" prefix:
    // "0x1234" has six characters but fails on the x.
    if ((length == 6 || length == 8) && std::all_of(copy, copy + length, IsHexDigit))
    {
        const auto value = static_cast<unsigned int>(std::strtoul(copy, nullptr, 16));
        // Six digits carry no alpha and are made opaque: "#ff8000" gives 0xFFFF8000. Eight digits
        // are kept whole, the first two being alpha.
        argb = length == 6 ? (0xFF000000u | value) : value;
        return true;
    }
    // A name as JUCE knows it, blanks around it and letter case ignored.
    const std::optional<std::uint32_t> named = FindNamedColour(text);
    // The lookup used the caller's text, not the lowered copy, so a leading '#' is still part of
    // the name.
    if (!named)
        return false;
    argb = *named;
    return true;
}

void RegisterRuntimeFunctions(lua_State* state, LuaManager* manager)
{
    // Each bound function takes the manager as its first parameter, which is the object the script
    // calls the method on.
    lua::ClassRegistration(state, lua::ClassOf<LuaManager>(), "LuaManager")
        .Function<&SetVoiceParameter>("setVoiceParameter")
        .Function<&FadeIn>("fadeIn")
        .Function<&FadeOut>("fadeOut")
        .Function<&Fade>("fade")
        .Function<&Fade2>("fade2")
        .Function<&SetHasProgramUI>("setHasProgramUI")
        .Function<&GetBarDuration>("getBarDuration")
        .Function<&GetBeatDuration>("getBeatDuration")
        .Function<&GetSamplingRate>("getSamplingRate")
        .Function<&GetTempo>("getTempo")
        .Function<&GetTimeSignature>("getTimeSignature")
        .Function<&GetTime>("getTime")
        .Function<&GetBeatTime>("getBeatTime")
        .Function<&GetRunningBeatTime>("getRunningBeatTime")
        .Function<&SetTime>("setTime")
        .Function<&PostEvent>("postEvent")
        .Function<&Println>("println")
        .Function<&SetKeyColour>("setKeyColour")
        .Function<&ResetKeyColour>("resetKeyColour")
        .Function<&SendScriptModulation>("sendScriptModulation")
        .Function<&SendScriptModulation2>("sendScriptModulation2");
    lua::RegisterGlobal<&PostMidiEvent>(state, "postMidiEvent");
    // These two work on the Lua stack themselves and are registered as plain C functions, without
    // the binding's argument conversion.
    lua_register(state, "__nextVoiceId", NextVoiceId);
    lua_register(state, "__copyTable", CopyTable);
    lua::PushObject(state, manager);
    // Must come before lua_setglobal, which pops the object: PublishGlobal records whatever is on
    // top of the stack.
    manager->PublishGlobal(state);
    lua_setglobal(state, "__LuaManager");
}
} // namespace vyr
