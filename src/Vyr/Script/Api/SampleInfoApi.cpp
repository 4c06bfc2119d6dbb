#include "Vyr/Script/Api/SampleInfoApi.h"

#include "Vyr/Script/Api/ApiSupport.h"

#include "Vyr/Oscillators/LupexOscillator.h"
#include "Vyr/Oscillators/SampleBasedOscillator.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Scoopex/Loop.h"
#include "Vyr/Script/Binding/LuaBinding.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <mutex>

namespace vyr
{
namespace
{
// Every member here gathers what it answers into plain values while it holds its element (and, for
// sampleInfo, the locks it tried), lets all of them go, and only then pushes: a push may raise.

/** Milliseconds per frame; false for a rate that gives no finite time (a damaged description's 0). */
bool MillisecondsPerFrame(double rate, double& ms)
{
    if (!(rate > 0.0) || !std::isfinite(rate))
        return false;
    ms = 1000.0 / rate;
    return std::isfinite(ms);
}

struct SampleFacts
{
    char name[256] = {};
    double format = 0.0;
    double channels = 0.0;
    double frames = 0.0;
    double rate = 0.0;
    double bits = 0.0;
    double tempo = 0.0;
    double rootKey = 0.0;
    double fineTune = 0.0;
    double start = 0.0;
    double end = 0.0;
    bool looped = false;
    double loopStart = 0.0;
    double loopEnd = 0.0;
};

/** The file name of the sample's path without its extension, cut to the room. */
void CopyName(const Path& path, char (&name)[256])
{
    const char* text = path.IsEmpty() ? "" : path.ToString().CStr();
    const char* slash = std::strrchr(text, '/');
    const char* first = slash != nullptr ? slash + 1 : text;
    const char* dot = std::strrchr(first, '.');
    std::size_t length = dot != nullptr && dot != first ? static_cast<std::size_t>(dot - first) : std::strlen(first);
    length = length < sizeof(name) - 1 ? length : sizeof(name) - 1;
    std::memcpy(name, first, length);
    name[length] = '\0';
}

/** The description of the loaded sample; false while a lock is busy, without a loaded sample, or for
    another element. Only tries the locks. */
bool ReadSample(Element* element, SampleFacts& facts)
{
    auto* oscillator = dynamic_cast<SampleBasedOscillator*>(element);
    if (oscillator == nullptr)
        return false;
    std::unique_lock<std::recursive_mutex> hold(oscillator->GetSampleLock(), std::try_to_lock);
    if (!hold.owns_lock())
        return false;
    SampleRef* sample = oscillator->GetSample();
    if (sample == nullptr || !sample->dataLock.TryEnterRead())
        return false;
    bool read = false;
    if (sample->IsLoaded())
    {
        const SampleInfo& info = sample->GetInfo();
        CopyName(sample->GetPath(), facts.name);
        facts.format = info.format;
        facts.channels = info.channels;
        facts.frames = info.frames;
        facts.rate = info.sampleRate;
        facts.bits = info.bitsPerSample;
        facts.tempo = info.tempo;
        facts.rootKey = info.rootKey;
        facts.fineTune = info.fineTune;
        facts.start = info.playbackOptions.start;
        facts.end = info.playbackOptions.stop;
        facts.looped = info.playbackOptions.loopEnabled;
        facts.loopStart = info.playbackOptions.loop.start;
        facts.loopEnd = info.playbackOptions.loop.end;
        read = true;
    }
    sample->dataLock.ExitRead();
    return read;
}

using script::SetNumberField;

int SampleInformation(lua_State* state)
{
    SampleFacts facts;
    bool read = false;
    {
        std::shared_ptr<void> strong;
        read = lua_gettop(state) == 1 && ReadSample(script::LockElement(state, 1, strong), facts);
        lua::ReleaseStrong(strong);
    }
    double ms = 0.0;
    if (!read || !MillisecondsPerFrame(facts.rate, ms))
        return 0;
    lua_createtable(state, 0, 14);
    lua_pushstring(state, facts.name);
    lua_setfield(state, -2, "name");
    SetNumberField(state, "type", facts.format);
    SetNumberField(state, "channels", facts.channels);
    SetNumberField(state, "duration", facts.frames * ms);
    SetNumberField(state, "samplerate", facts.rate);
    SetNumberField(state, "bits", facts.bits);
    SetNumberField(state, "tempo", facts.tempo);
    SetNumberField(state, "basenote", facts.rootKey);
    SetNumberField(state, "finetune", facts.fineTune);
    SetNumberField(state, "start", facts.start * ms);
    SetNumberField(state, "end", facts.end * ms);
    lua_pushboolean(state, facts.looped ? 1 : 0);
    lua_setfield(state, -2, "looped");
    if (facts.looped)
    {
        SetNumberField(state, "loopStart", facts.loopStart * ms);
        SetNumberField(state, "loopEnd", facts.loopEnd * ms);
    }
    return 1;
}

bool Purged(Element* element)
{
    const auto* oscillator = dynamic_cast<Oscillator*>(element);
    return oscillator != nullptr && oscillator->IsPurged();
}

struct LoopFacts
{
    double slices = 0.0;
    double numerator = 0.0;
    double denominator = 0.0;
    double bars = 0.0;
    double beats = 0.0;
    bool synced = false;
    double regionStart = 0.0;
    double regionEnd = 0.0;
    double rate = 0.0;
    bool sampleLoaded = false;
    /** The slice asked for, when it exists. */
    bool hasSlice = false;
    double sliceStart = 0.0;
    double sliceLength = 0.0;
};

/** The loop of a loop-slicing oscillator through the slice table it publishes for the audio thread; false for
    another element, without a loop, or while the oscillator changes its sample. `slice` counts from 1. */
bool ReadLoop(Element* element, double slice, LoopFacts& facts)
{
    auto* oscillator = dynamic_cast<LupexOscillator*>(element);
    if (oscillator == nullptr)
        return false;
    // The loop is replaced only under this lock: without it the pointer could change while it is read.
    std::unique_lock<std::recursive_mutex> hold(oscillator->GetSampleLock(), std::try_to_lock);
    if (!hold.owns_lock())
        return false;
    // A copy beside the oscillator's own, which it keeps while the lock is held: never the last owner.
    const std::shared_ptr<Scoopex::Loop> loop = oscillator->GetLoop();
    const Scoopex::SliceTable* table = loop != nullptr ? loop->AcquireTable() : nullptr;
    if (table == nullptr)
        return false;
    facts.slices = static_cast<double>(table->slices.size());
    facts.numerator = table->timing.beatsPerBar;
    facts.denominator = table->timing.beatUnit;
    facts.bars = table->timing.bars;
    facts.beats = table->timing.beats;
    facts.synced = table->timing.timingFlag;
    facts.regionStart = table->regionStart;
    facts.regionEnd = table->regionEnd;
    facts.rate = table->sampleRate;
    facts.sampleLoaded = oscillator->IsSampleLoaded();
    if (slice >= 1.0 && slice < facts.slices + 1.0)
    {
        const Scoopex::Slice& entry = table->slices[static_cast<std::size_t>(slice) - 1];
        facts.hasSlice = true;
        facts.sliceStart = entry.start;
        facts.sliceLength = entry.length;
    }
    Scoopex::Loop::ReleaseTable(table);
    return true;
}

bool ReadHeldLoop(lua_State* state, double slice, LoopFacts& facts)
{
    std::shared_ptr<void> strong;
    const bool read = ReadLoop(script::LockElement(state, 1, strong), slice, facts);
    lua::ReleaseStrong(strong);
    return read;
}

int NumSlices(lua_State* state)
{
    LoopFacts facts;
    const bool read = lua_gettop(state) == 1 && ReadHeldLoop(state, 0.0, facts);
    lua_pushnumber(state, read ? facts.slices : 0.0);
    return 1;
}

int LupexInformation(lua_State* state)
{
    LoopFacts facts;
    if (lua_gettop(state) != 1 || !ReadHeldLoop(state, 0.0, facts))
        return 0;
    lua_createtable(state, 0, 6);
    SetNumberField(state, "numerator", facts.numerator);
    SetNumberField(state, "denominator", facts.denominator);
    SetNumberField(state, "bars", facts.bars);
    SetNumberField(state, "beats", facts.beats);
    lua_pushboolean(state, facts.synced ? 1 : 0);
    lua_setfield(state, -2, "synced");
    SetNumberField(state, "numSlices", facts.slices);
    return 1;
}

constexpr const char* kSliceInfo = "table getSliceInfo(Element*,number)";

int SliceInformation(lua_State* state)
{
    if (lua_gettop(state) != 2 || lua_type(state, 2) != LUA_TNUMBER ||
        !(lua_isnil(state, 1) || lua::IsObjectOf(state, 1, lua::ClassOf<Element>())))
        return script::RaiseNoMatch(state, kSliceInfo);
    // Truncated toward zero as an integer argument is; NaN and numbers below 1 select nothing.
    const double index = std::trunc(lua_tonumber(state, 2));
    LoopFacts facts;
    if (!ReadHeldLoop(state, index, facts) || !facts.sampleLoaded || !facts.hasSlice)
        return 0;
    double ms = 0.0;
    // A region of no length (or a damaged rate) has no finite beat scale or time: nothing rather than
    // infinities and NaN.
    const double region = facts.regionEnd - facts.regionStart;
    if (!MillisecondsPerFrame(facts.rate, ms) || !(region > 0.0) || !(facts.denominator > 0.0))
        return 0;
    const double beatsPerFrame = (facts.beats + facts.bars * facts.numerator * 4.0 / facts.denominator) / region;
    lua_createtable(state, 0, 4);
    SetNumberField(state, "start", facts.sliceStart * ms);
    SetNumberField(state, "duration", facts.sliceLength * ms);
    SetNumberField(state, "beatPos", facts.sliceStart * beatsPerFrame);
    SetNumberField(state, "beatDuration", facts.sliceLength * beatsPerFrame);
    return 1;
}
} // namespace

void AddSampleInfoMembers(lua::ClassRegistration& element)
{
    element.Property<&Purged, nullptr>("purged")
        .RawProperty<nullptr>("numSlices", &NumSlices)
        .RawProperty<nullptr>("lupexInfo", &LupexInformation)
        .RawProperty<nullptr>("sampleInfo", &SampleInformation)
        .RawFunction("getSliceInfo", &SliceInformation);
}
} // namespace vyr
