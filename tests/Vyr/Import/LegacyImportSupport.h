/*
 * Gives the conversion tests one way to look into a converted program. Conversion can create
 * elements once their types are registered, so registration comes first; StreamOver then feeds the
 * record in, and the lookups walk from program to layer, keygroup and oscillator. Parameter
 * readers go through NamedId, which records a test failure for an unknown name and lets the reader
 * return a stand-out value. The tree lookups return null instead, so the calling test has to
 * check. DocumentOf and DocumentAfterReload turn a tree into text for whole-tree comparison.
 */
#pragma once

// What the legacy conversion tests share: every element family registered, parameters read by name (a name
// the element does not register fails the test), connections found by path, and streams over bytes.

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Utils/DefaultInputStream.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vyr::test
{
inline void RegisterLegacyImportTypes()
{
    // The static initialiser runs once per process, so each test may call this without registering
    // the types again.
    static const bool done = []
    {
        RegisterSynthElementTypes();
        RegisterModulationElementTypes();
        RegisterOscillatorElementTypes();
        RegisterEffectElementTypes();
        return true;
    }();
    (void)done;
}

inline std::unique_ptr<InputStream> StreamOver(const std::vector<char>& bytes)
{
    // The false makes JUCE read the caller's memory without copying it, so the vector must outlive
    // the stream and stay unchanged meanwhile. A temporary vector would leave the stream dangling.
    return std::make_unique<DefaultInputStream>(new juce::MemoryInputStream(bytes.data(), bytes.size(), false),
                                                true);
}

inline ParameterId NamedId(const Element& element, const char* name)
{
    // EXPECT lets the function carry on after a failure, so callers still receive 0 and must not
    // read a parameter with it.
    const ParameterId id = element.GetParameterId(name);
    EXPECT_NE(id, 0u) << element.GetTypeName().Get().ToStdString() << " has no parameter " << name;
    return id;
}

inline float FloatOf(const Element& element, const char* name)
{
    const ParameterId id = NamedId(element, name);
    // NAN equals nothing, itself included, so a comparison with the result fails too.
    return id == 0 ? NAN : element.GetParameter<float>(id);
}

inline std::int32_t IntOf(const Element& element, const char* name)
{
    const ParameterId id = NamedId(element, name);
    return id == 0 ? -12345 : element.GetParameter<std::int32_t>(id);
}

inline bool BoolOf(const Element& element, const char* name)
{
    const ParameterId id = NamedId(element, name);
    // A missing name gives false, which EXPECT_FALSE would accept; the failure recorded in NamedId
    // is what still fails the test.
    return id != 0 && element.GetParameter<bool>(id);
}

inline std::string StringOf(const Element& element, const char* name)
{
    const ParameterId id = NamedId(element, name);
    return id == 0 ? std::string("<none>") : element.GetParameter<String>(id).ToStdString();
}

inline const SignalConnection* ConnectionAt(Element& element, const std::string& path)
{
    return dynamic_cast<const SignalConnection*>(element.FindElement(String(path.c_str())));
}

/** The one connection on the parameter (an unnamed one included); null when there is none or several. */
inline const SignalConnection* OnlyConnection(Element& element, const char* parameter)
{
    std::vector<String> names;
    element.GetParameterConnections(element.GetParameterId(parameter), names, 0);
    if (names.size() != 1)
        return nullptr;
    // A connection's path is its parameter behind a > sign, then its name, as in >Pitch/PitchMod.
    return ConnectionAt(element, std::string(">") + parameter + "/" + names.front().ToStdString());
}

inline std::string DocumentOf(Element& program)
{
    std::vector<char> bytes;
    ElementIOContext context;
    SaveElementDocument(program, bytes, context);
    return std::string(bytes.begin(), bytes.end());
}

/** The program's document, saved again after loading it back: equal to the first save when the tree is. */
inline std::string DocumentAfterReload(const std::string& document)
{
    const std::shared_ptr<Element> loaded = ElementFactory::Instance().Create(String("Program"));
    // A failed load returns a text that no saved document equals, so the caller's comparison fails
    // instead of crashing.
    if (loaded == nullptr || !LoadElementDocument(*loaded, document.data(), document.size(), ElementLoadContext()))
        return std::string("<did not load>");
    return DocumentOf(*loaded);
}

inline Layer* LayerAt(Element& program, std::size_t index)
{
    auto* p = dynamic_cast<Program*>(&program);
    if (p == nullptr || index >= p->GetLayers().size())
        return nullptr;
    return dynamic_cast<Layer*>(p->GetLayers()[index]);
}

inline Keygroup* KeygroupAt(Element& program, std::size_t layer, std::size_t index)
{
    Layer* found = LayerAt(program, layer);
    if (found == nullptr || index >= found->GetKeygroups().size())
        return nullptr;
    return dynamic_cast<Keygroup*>(found->GetKeygroups()[index]);
}

inline Element* OscillatorOf(Keygroup& keygroup)
{
    if (keygroup.GetOscillators().empty())
        return nullptr;
    return keygroup.GetOscillators().front();
}
} // namespace vyr::test
