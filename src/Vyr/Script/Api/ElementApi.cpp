/*
 * Builds the script's element classes and the globals that tell a script where it sits.
 * RegisterElementClasses expects a table on top of the stack, stores the element classes in it,
 * bases first, and then writes parameter ids into some of them. The small functions at the top
 * answer the properties of a handle: they accept a null element and return text or weak
 * references, so what they return keeps no element alive. RegisterPlacementGlobals publishes the
 * script's own processor and its nearest containers.
 */
#include "Vyr/Script/Api/ElementApi.h"

#include "Vyr/Script/Api/CollectionApi.h"
#include "Vyr/Script/Api/ElementInfoApi.h"
#include "Vyr/Script/Api/ParameterApi.h"
#include "Vyr/Script/Api/SampleInfoApi.h"

#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Layers/VoiceSource.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/PartsGroup.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Runtime/EventProcessor.h"
#include "Vyr/Engine/Synth/BusRouter.h"
#include "Vyr/Oscillators/SamplePlayer.h"
#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/ScriptProcessor.h"

#include <lua.hpp>

#include <memory>

namespace vyr
{
namespace
{
// ---- Members of every element handle; each answers for a null element (one that has gone) ------------------

const String& Name(Element* element)
{
    // The function returns a reference, so the text for a null element needs static storage.
    static const String empty;
    return element != nullptr ? element->GetName().Get() : empty;
}

const char* Type(Element* element)
{
    return element != nullptr ? element->GetTypeName().CStr() : "";
}

std::weak_ptr<Element> Parent(Element* element)
{
    // A loading script's reference is taken under the links' guard: the owner may end the parent meanwhile.
    return element != nullptr ? element->GetParentReference() : std::weak_ptr<Element>();
}

// Empty for null and also for an element that no shared owner holds, as weak_from_this then has
// nothing to refer to.
std::weak_ptr<Element> HandleOf(Element* element)
{
    return element != nullptr ? element->weak_from_this() : std::weak_ptr<Element>();
}

/** The parent of an element of class C when the parent is of class P; a type test per call, never per voice. */
template <typename C, typename P> std::weak_ptr<Element> ParentOfClass(Element* element)
{
    // The element's own class is tested first, so `layer` is empty on anything that is not a
    // Keygroup, even with a Layer above it.
    if (element == nullptr || dynamic_cast<C*>(element) == nullptr)
        return {};
    // The test and the reference are taken under the links' guard: the parent is the nearest P, or none is.
    std::weak_ptr<Element> found;
    Element* const nearest = element->FindAncestorOfClass<P>(&found);
    // The search can pass over parents of other classes, so a hit counts only when it is the
    // direct parent: a Keygroup with some other element between it and a Layer reports no layer.
    return nearest != nullptr && nearest == element->GetParent() ? found : std::weak_ptr<Element>();
}

std::weak_ptr<Element> ProgramOf(Element* element)
{
    // The link runs down from a Part, to the program it holds, but up from a Layer, to its parent.
    // A null element fails this cast and comes out empty from ParentOfClass.
    if (auto* part = dynamic_cast<Part*>(element))
        return HandleOf(part->GetProgram());
    return ParentOfClass<Layer, Program>(element);
}

/** Registers class T under `name` in the table at vyrIndex, with its base; the dynamic type T is then shown
    as this class. */
template <typename T>
lua::ClassRegistration& Register(lua::ClassRegistration& registration, lua_State* state, int vyrIndex,
                                 const char* name)
{
    // A copy of the table goes on top for Into. `vyrIndex` has to be an absolute index, since a
    // relative one would shift with each push.
    lua_pushvalue(state, vyrIndex);
    registration.NoOperators().Into(name);
    lua::RegisterDynamicClass(state, typeid(T), lua::ClassOf<T>());
    return registration;
}

template <typename T, typename Base> void RegisterClass(lua_State* state, int vyrIndex, const char* name)
{
    lua::ClassRegistration registration(state, lua::ClassOf<T>(), name, &lua::ClassOf<Base>());
    Register<T>(registration, state, vyrIndex, name);
}

// The class must already be in the table, because setting a field on nil raises an error.
// lua_setfield takes the number off the stack and lua_pop the class table, so the stack ends as it
// began.
void SetConstant(lua_State* state, int vyrIndex, const char* className, const char* name, ParameterId id)
{
    lua_getfield(state, vyrIndex, className);
    lua_pushnumber(state, static_cast<lua_Number>(id));
    lua_setfield(state, -2, name);
    lua_pop(state, 1);
}

/** The nearest ancestor of the class, starting at the parent. Runs once per load, never per voice. */
template <typename T> std::weak_ptr<Element> NearestAncestor(Element& element)
{
    std::weak_ptr<Element> found;
    // The returned pointer is dropped, since the weak reference that the search fills is all the
    // caller needs. With no match it stays empty.
    element.FindAncestorOfClass<T>(&found);
    return found;
}
} // namespace

void RegisterElementClasses(lua_State* state)
{
    RegisterCollectionClasses(state);
    // The index is read after the collection classes are registered, so that call must leave the
    // caller's table on top of the stack.
    const int vyrIndex = lua_gettop(state);
    {
        lua::ClassRegistration element(state, lua::ClassOf<Element>(), "Element");
        element.Property<&Name, nullptr>("name")
            .Property<&Type, nullptr>("type")
            .Property<&Parent, nullptr>("parent")
            .Property<&ParentOfClass<Program, Part>, nullptr>("part")
            .Property<&ProgramOf, nullptr>("program")
            .Property<&ParentOfClass<Keygroup, Layer>, nullptr>("layer")
            .Property<&ParentOfClass<Oscillator, Keygroup>, nullptr>("keygroup");
        // These calls add their members to the Element class itself, before the classes that name
        // it as their base are registered.
        AddElementInfoMembers(element);
        AddParameterMembers(element);
        AddCollectionMembers(element);
        AddSampleInfoMembers(element);
        Register<Element>(element, state, vyrIndex, "Element");
    }
    RegisterClass<ProcessingElement, Element>(state, vyrIndex, "ProcessingElement");
    RegisterClass<EventProcessor, Element>(state, vyrIndex, "EventProcessor");
    RegisterClass<ControlSignalSource, ProcessingElement>(state, vyrIndex, "ControlSignalSource");
    // The two interfaces stand outside the element tree; the synth element reaches them by a cast.
    {
        lua::ClassRegistration aux(state, lua::ClassOf<HasAuxEffectsInterface>(), "HasAuxEffectsInterface");
        lua_pushvalue(state, vyrIndex);
        aux.NoOperators().Into("HasAuxEffectsInterface");
    }
    {
        lua::ClassRegistration inserts(state, lua::ClassOf<HasInsertEffectsInterface>(),
                                       "HasInsertEffectsInterface");
        lua_pushvalue(state, vyrIndex);
        inserts.NoOperators().Into("HasInsertEffectsInterface");
    }
    // The interface part of a BasicSynthElement can lie at another address than its Element part,
    // so each interface needs its own registered cast.
    lua::AddInterface<BasicSynthElement, HasAuxEffectsInterface, Element>(lua::ClassOf<BasicSynthElement>(),
                                                                        lua::ClassOf<HasAuxEffectsInterface>());
    lua::AddInterface<BasicSynthElement, HasInsertEffectsInterface, Element>(
        lua::ClassOf<BasicSynthElement>(), lua::ClassOf<HasInsertEffectsInterface>());
    RegisterClass<BasicSynthElement, ProcessingElement>(state, vyrIndex, "BasicSynthElement");
    RegisterClass<Synth, BasicSynthElement>(state, vyrIndex, "Synth");
    RegisterClass<PartsGroup, BasicSynthElement>(state, vyrIndex, "PartsGroup");
    RegisterClass<Part, BasicSynthElement>(state, vyrIndex, "Part");
    RegisterClass<Program, BasicSynthElement>(state, vyrIndex, "Program");
    RegisterClass<Layer, BasicSynthElement>(state, vyrIndex, "Layer");
    RegisterClass<VoiceSource, BasicSynthElement>(state, vyrIndex, "VoiceSource");
    RegisterClass<BusRouter, ProcessingElement>(state, vyrIndex, "BusRouter");
    RegisterClass<SignalConnection, Element>(state, vyrIndex, "SignalConnection");
    // Keygroup has to name VoiceSource as its base, not BasicSynthElement, and so stands below it.
    // The other classes here also follow the base they name.
    RegisterClass<Keygroup, VoiceSource>(state, vyrIndex, "Keygroup");
    RegisterClass<Oscillator, ProcessingElement>(state, vyrIndex, "Oscillator");
    RegisterClass<SampleBasedOscillator, Oscillator>(state, vyrIndex, "SampleBasedOscillator");
    RegisterClass<SamplePlayer, SampleBasedOscillator>(state, vyrIndex, "SamplePlayer");

    // The keygroup's constants name the synth element's parameters, shared by every container.
    const struct
    {
        // A constant's name is unique only within its class: Keygroup.Gain and Oscillator.Gain
        // take their ids from different getters.
        const char* className;
        const char* name;
        ParameterId id;
    } constants[] = {
        {"Keygroup", "Pan", BasicSynthElement::GetPanId()},
        {"Keygroup", "Gain", BasicSynthElement::GetGainId()},
        {"Keygroup", "Mute", BasicSynthElement::GetMuteId()},
        {"Keygroup", "MidiMute", BasicSynthElement::GetMidiMuteId()},
        {"Keygroup", "Solo", BasicSynthElement::GetSoloId()},
        {"Keygroup", "TransposeOctaves", BasicSynthElement::GetTransposeOctavesId()},
        {"Keygroup", "TransposeSemiTones", BasicSynthElement::GetTransposeSemiTonesId()},
        {"Keygroup", "ExclusiveGroup", BasicSynthElement::GetExclusiveGroupId()},
        {"Oscillator", "Pitch", Oscillator::GetPitchId()},
        {"Oscillator", "NoteTracking", Oscillator::GetNoteTrackingId()},
        {"Oscillator", "BaseNote", Oscillator::GetBaseNoteId()},
        {"Oscillator", "Gain", Oscillator::GetGainId()},
        {"Oscillator", "CoarseTune", Oscillator::GetCoarseTuneId()},
        {"Oscillator", "FineTune", Oscillator::GetFineTuneId()},
        {"SamplePlayer", "SampleStart", SamplePlayer::GetSampleStartId()},
        {"SamplePlayer", "SampleStartMillisecond", SampleBasedOscillator::GetSampleStartMillisecondId()},
    };
    for (const auto& constant : constants)
        SetConstant(state, vyrIndex, constant.className, constant.name, constant.id);
}

void RegisterPlacementGlobals(lua_State* state, ScriptProcessor* processor)
{
    // Both globals below get handles made from this one weak reference, so neither name owns the
    // processor.
    const std::weak_ptr<Element> self =
        processor != nullptr ? processor->weak_from_this() : std::weak_ptr<Element>();
    lua::PushWeak(state, self);
    lua_setglobal(state, "this");
    lua::PushWeak(state, self);
    lua_setglobal(state, "__ScriptProcessor");
    // These globals hold elements, not the classes of the same names that RegisterElementClasses
    // puts in its table. Each search starts at the processor's parent and is independent of the
    // others.
    const struct
    {
        const char* name;
        std::weak_ptr<Element> (*find)(Element&);
    } places[] = {{"Layer", &NearestAncestor<Layer>},
                  {"Program", &NearestAncestor<Program>},
                  {"Part", &NearestAncestor<Part>},
                  {"Synth", &NearestAncestor<Synth>}};
    for (const auto& place : places)
    {
        // Without a processor the name is still set, to nil, which clears any earlier value of
        // that global.
        if (processor != nullptr)
            lua::PushWeak(state, place.find(*processor));
        else
            lua_pushnil(state);
        lua_setglobal(state, place.name);
    }
}
} // namespace vyr
