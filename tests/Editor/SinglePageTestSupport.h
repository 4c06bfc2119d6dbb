#pragma once

// Shared by the single page's tests: programs with macros written as documents in a folder of the test's
// own and loaded into the selected part as a user's load does.

#include "Editor/EditorTestSupport.h"

#include "Vyr/FileSystem/Path.h"
#include "Vyr/UI/Binding/EngineProxy.h"

#include <juce_core/juce_core.h>

#include <string>

namespace tzr::test
{
inline constexpr const char* kSinglePagePartPath = "/vyr/Selected Part";
inline constexpr const char* kSinglePageProgramPath = "/vyr/Selected Part/Program";

/** One keygroup of white noise at full level while held, on keys low to high, its Gain driven by
    "MacroKnob 1" of the program. */
inline std::string SinglePageKeygroupXml(int index, int low, int high)
{
    const std::string n = std::to_string(index);
    return "<Keygroup Name=\"Keygroup " + n + "\" Bypass=\"0\" Gain=\"1\" Pan=\"0\" LowKey=\"" +
           std::to_string(low) + "\" HighKey=\"" + std::to_string(high) +
           "\" LowVelocity=\"1\" HighVelocity=\"127\"><Connections>"
           "<SignalConnection Name=\"AmpEnvMod\" Bypass=\"0\" Source=\"Amp. Env\" Ratio=\"1\" Mapper=\"\" "
           "Inverted=\"0\" Offset=\"0\" Mode=\"Modulation\" Destination=\"Gain\"/>"
           "<SignalConnection Name=\"MacroMod\" Bypass=\"0\" Source=\"../../MacroKnob 1\" Ratio=\"1\" "
           "Mapper=\"\" Inverted=\"0\" Offset=\"0\" Mode=\"Modulation\" Destination=\"Gain\"/>"
           "</Connections><ControlSignalSources>"
           "<DAHDSR Name=\"Amp. Env\" Bypass=\"0\" DisplayName=\"Amp. Env\" VelocityAmount=\"0\" "
           "VelocitySens=\"0.75\" Retrigger=\"1\" NoteOffRetrigger=\"0\" DelayTime=\"0\" AttackTime=\"0\" "
           "AttackCurve=\"0.5\" HoldTime=\"0\" DecayTime=\"0.3\" DecayCurve=\"-0.97\" SustainLevel=\"1\" "
           "ReleaseTime=\"0.01\" ReleaseCurve=\"-0.97\"/></ControlSignalSources><Oscillators>"
           "<NoiseOscillator Name=\"Noise\" Bypass=\"0\" CoarseTune=\"0\" FineTune=\"0\" Gain=\"1\" Pitch=\"0\" "
           "NoteTracking=\"1\" BaseNote=\"60\" DisplayName=\"\" Value=\"0\" NoiseType=\"6\" Stereo=\"0\"/>"
           "</Oscillators></Keygroup>";
}

/** A program with `macros` macros "MacroKnob 1".. (the first at `value`, named "Level"), two keygroups
    (keys 0-63 and 64-127) whose Gain the first macro drives, and the given extra program properties
    (attribute text such as `BackgroundImagePath="x"`). */
inline std::string SinglePageProgramXml(int macros, const std::string& properties, float value = 1.0f)
{
    std::string sources;
    for (int i = 1; i <= macros; ++i)
        sources += "<ConstantModulation Name=\"MacroKnob " + std::to_string(i) + "\" Bypass=\"0\" DisplayName=\"" +
                   (i == 1 ? std::string("Level") : "Macro " + std::to_string(i)) +
                   "\" Bipolar=\"0\" Style=\"0\" Value=\"" + std::to_string(i == 1 ? value : 0.0f) + "\"/>";
    return "<VYR4><Program Name=\"Program\" Bypass=\"0\" Gain=\"1\" Pan=\"0\" DisplayName=\"Macro Demo\" "
           "Polyphony=\"16\">" +
           (sources.empty() ? std::string() : "<ControlSignalSources>" + sources + "</ControlSignalSources>") +
           "<Layers><Layer Name=\"Layer 1\" Bypass=\"0\" Gain=\"1\" Pan=\"0\"><Keygroups>" +
           SinglePageKeygroupXml(1, 0, 63) + SinglePageKeygroupXml(2, 64, 127) +
           "</Keygroups></Layer></Layers>" +
           (properties.empty() ? std::string() : "<Properties " + properties + "/>") + "</Program></VYR4>";
}

/** Writes the program into folder under name and loads it into the selected part. */
inline bool LoadSinglePageProgram(vyr::EngineProxy& proxy, const juce::File& folder, const char* name,
                                  const std::string& xml)
{
    const juce::File file = folder.getChildFile(name);
    if (!file.replaceWithText(juce::String::fromUTF8(xml.c_str())))
        return false;
    return proxy.LoadFileInto(vyr::String(kSinglePagePartPath),
                              vyr::Path(file.getFullPathName().toRawUTF8()), false);
}
} // namespace tzr::test
