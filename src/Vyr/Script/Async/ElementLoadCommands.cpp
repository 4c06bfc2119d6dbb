/*
 * Lets scripts load samples, wave tables and impulse responses into elements without waiting for
 * the file. The element methods check the element's type at once and start a command; its Execute
 * finds the file through the script's processor, then loads it into the target. Commands hold both
 * elements weakly, so either may go before the worker gets there, and the command then ends
 * without setting success. Wave tables are loaded before the oscillator is touched, while the
 * other loads run under the element's lock.
 */
#include "Vyr/Script/Async/ElementLoadCommands.h"

#include "Vyr/Effects/Reverbs/Convolver.h"
#include "Vyr/Effects/Reverbs/SampledReverb.h"
#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Oscillators/SampleBasedOscillator.h"
#include "Vyr/Oscillators/WaveTableOscillator.h"
#include "Vyr/Oscillators/Wavetable/MipMapFactory.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Script/Async/CommandClassRegistration.h"
#include "Vyr/Script/Async/ElementFileSearch.h"
#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/LuaManager.h"
#include "Vyr/Script/ScriptProcessor.h"

#include <lua.hpp>

#include <optional>
#include <stdexcept>

using vyr::script_commands::ElementFile;
using vyr::script_commands::FindElementFile;
using vyr::script_commands::Issuer;
using vyr::script_commands::Lock;

namespace
{
/** A wave table: only the table handle is swapped under the oscillator's lock, so the layer keeps playing
    while the file is read. The table asked for first stays cached for the install and tells whether it
    loaded (a failed load keeps the previous table, which must not count as success). */
bool LoadWaveTable(vyr::WaveTableOscillator& oscillator, const vyr::Path& file)
{
    const vyr::String text = file.ToString();
    // Held until the function returns, so that SetMipMap can find the table in the cache.
    const vyr::MipMapFactory::Handle table =
        file.IsEmpty() ? nullptr : vyr::MipMapFactory::Instance().LoadMipMap(text);
    oscillator.SetMipMap(text);
    // Both checks are needed: after a failed load GetMipMap may still return the previous table,
    // and only the null handle shows the failure. An empty file asks for no table and counts as
    // success.
    return file.IsEmpty() || (table != nullptr && oscillator.GetMipMap() != nullptr);
}

// The lock covers the load and the checks after it, so the answer is about this load and not one
// another thread made in between. A purged oscillator counts as success although no sample is
// loaded yet.
bool LoadSampleInto(vyr::SampleBasedOscillator& oscillator, const vyr::Path& file)
{
    vyr::ScopedElementLock guard(oscillator);
    oscillator.LoadSample(file);
    const vyr::SampleRef* sample = oscillator.GetSample();
    return oscillator.IsPurged() || file.IsEmpty() || (sample != nullptr && sample->IsLoaded());
}
} // namespace

OscillatorLoadSampleCmd::OscillatorLoadSampleCmd(const Issuer& issuer, const std::shared_ptr<vyr::Element>& target,
                                                 const char* text) noexcept
    : AsyncScriptCommand(*issuer.manager), processor(issuer.Processor()), oscillator(target), path(text)
{
}

void OscillatorLoadSampleCmd::Execute()
{
    const auto owner = Lock(processor);
    if (owner == nullptr)
        return;
    // No value means nothing was found and leaves the oscillator as it was; an empty path is a
    // value and goes on to the load.
    const std::optional<vyr::Path> file = FindElementFile(*owner, path, ElementFile::Sample);
    if (!file)
        return;
    // If the oscillator is gone this is null, both casts give null and neither branch runs.
    const std::shared_ptr<vyr::Element> target = oscillator.lock();
    if (auto* wavetable = dynamic_cast<vyr::WaveTableOscillator*>(target.get()))
        SetSuccess(LoadWaveTable(*wavetable, *file));
    else if (auto* sampled = dynamic_cast<vyr::SampleBasedOscillator*>(target.get()))
        SetSuccess(LoadSampleInto(*sampled, *file));
}

ImpulseResponseLoadCmd::ImpulseResponseLoadCmd(const Issuer& issuer, const std::shared_ptr<vyr::Element>& target,
                                               const char* text) noexcept
    : AsyncScriptCommand(*issuer.manager), processor(issuer.Processor()), effect(target), path(text)
{
}

void ImpulseResponseLoadCmd::Execute()
{
    const auto owner = Lock(processor);
    if (owner == nullptr)
        return;
    const std::optional<vyr::Path> file = FindElementFile(*owner, path, ElementFile::ImpulseResponse);
    if (!file)
        return;
    const std::shared_ptr<vyr::Element> target = effect.lock();
    // Checked here, unlike in the sample command, because the lock below dereferences the target
    // before any cast.
    if (target == nullptr)
        return;
    // Declared after target, so it is released first, while the element is still held.
    vyr::ScopedElementLock guard(*target);
    if (auto* reverb = dynamic_cast<vyr::SampledReverb*>(target.get()))
        reverb->LoadImpulseResponse(*file);
    else if (auto* convolver = dynamic_cast<vyr::Convolver*>(target.get()))
        convolver->LoadImpulseResponse(*file);
    else
        return;
    // Reached only when one of the casts matched; an element of another type leaves through the
    // else branch.
    SetSuccess(true);
}

namespace vyr::script_commands
{
namespace element_load_commands
{
// Added to the class Element, so a script can call it on an element of any type. The casts refuse
// unsuitable ones, and a null element too, with an error at the call instead of a failed command
// later.
lua::Counted<OscillatorLoadSampleCmd> LoadSample(Element* element, const char* path)
{
    if (dynamic_cast<SampleBasedOscillator*>(element) == nullptr && dynamic_cast<WaveTableOscillator*>(element) == nullptr)
        throw std::runtime_error("this element can't load a sample");
    const Issuer issuer = CallingIssuer(lua::CallingState());
    // shared_from_this needs an element already owned by a shared_ptr; the command keeps only a
    // weak reference made from it.
    return {Start(issuer, new OscillatorLoadSampleCmd(issuer, element->shared_from_this(), path),
                  "can't load sample, asynchronous queue is full")};
}

lua::Counted<ImpulseResponseLoadCmd> LoadImpulse(Element* element, const char* path)
{
    // The same two types that Execute casts to: a type added in one place must be added in the
    // other.
    if (dynamic_cast<SampledReverb*>(element) == nullptr && dynamic_cast<Convolver*>(element) == nullptr)
        throw std::runtime_error("this element can't load an Impulse response");
    const Issuer issuer = CallingIssuer(lua::CallingState());
    return {Start(issuer, new ImpulseResponseLoadCmd(issuer, element->shared_from_this(), path),
                  "can't load impulse, asynchronous queue is full")};
}
} // namespace element_load_commands

void RegisterElementLoadCommands(lua_State* state)
{
    // Reopens the registration of Element rather than making a new class, so Element has to be
    // registered first.
    lua::ClassRegistration(state, lua::ClassOf<Element>())
        .Function<&element_load_commands::LoadSample>("loadSample")
        .Function<&element_load_commands::LoadImpulse>("loadImpulse");
}

void RegisterElementLoadCommandClasses(lua_State* state)
{
    RegisterCommandClass<OscillatorLoadSampleCmd>(state, "OscillatorLoadSampleCmd");
    RegisterCommandClass<ImpulseResponseLoadCmd>(state, "ImpulseResponseLoadCmd");
}
} // namespace vyr::script_commands
