// A script knob flagged for export becomes one of the product's host parameters under its display name; the
// host moves the knob through it, and loading another script frees the host parameter again.
#include "TessorinTestSupport.h"

#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Plugin/ExportedPluginParameter.h"
#include "Vyr/Script/ScriptProcessor.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <tinyxml2.h>

#include <string>

namespace tzr
{
namespace
{
// The CDATA section lets the Lua source hold < and & unescaped; a source containing ]]> would end
// it early. A script that loads but reports an error counts as a failure too, so the callers need
// only one check.
bool LoadScript(vyr::ScriptProcessor& script, const std::string& source)
{
    const std::string xml = "<ScriptProcessor Name=\"Script\" Bypass=\"0\" API_version=\"22\"><script><![CDATA[" +
                            source + "]]></script></ScriptProcessor>";
    tinyxml2::XMLDocument document;
    if (document.Parse(xml.c_str()) != tinyxml2::XML_SUCCESS)
        return false;
    return script.LoadStateAndFinish(document.FirstChildElement(), vyr::ElementLoadContext(),
                                     vyr::DocumentFormat::current) &&
           !script.HasError();
}

// Gives the index of the first host parameter with that name, or -1, which the test uses as proof
// that a knob is not exported.
int FindHostParameterNamed(const Tessorin& product, const char* name)
{
    for (int index = 0; index < product.GetNumHostParameters(); ++index)
        if (product.GetHostParameterName(index) == vyr::String(name))
            return index;
    return -1;
}

TEST(TessorinScriptAutomationTest, AnExportedKnobIsAHostParameterThatMovesIt)
{
    Tessorin product;
    product.prepareToPlay(test::kRate, test::kBlock);
    vyr::Part& part = test::FirstPart(product);
    auto* script = new vyr::ScriptProcessor();
    {
        // The engine's lock is held while the processor joins the tree, and released before the
        // script is loaded into it.
        vyr::ScopedRecursiveLock tree(product.GetEngine()->GetLock());
        part.AddEventProcessor(script);
    }
    ASSERT_TRUE(LoadScript(*script, "cutoff = _FloatKnob('Cutoff', 0.5, 0, 1)\n"
                                    "cutoff.exported = true; cutoff.displayName = 'Filter Cutoff'\n"
                                    "hidden = _FloatKnob('Hidden', 0.5, 0, 1)"));
    const int index = FindHostParameterNamed(product, "Filter Cutoff");
    ASSERT_GE(index, 0) << "bound under its display name";
    EXPECT_EQ(FindHostParameterNamed(product, "Hidden"), -1) << "a knob not flagged stays the script's";
    vyr::ExportedPluginParameter& parameter = *product.GetHostParameter(index);
    EXPECT_EQ(parameter.GetKey().elementPath, script->GetPath());

    // The knob runs from 0 to 1, so the host's 0.75 must arrive as the knob value 0.75 with no
    // scaling to allow for.
    parameter.setValue(0.75f);
    juce::AudioBuffer<float> buffer(2 * product.getBusCount(false), test::kBlock);
    juce::MidiBuffer midi;
    // The knob is read only after two blocks have been processed, which is the time the change has
    // to reach the script.
    for (int block = 0; block < 2; ++block)
        product.processBlock(buffer, midi);
    std::string error;
    try
    {
        // The chunk sees cutoff because the script made it a global. A failed Lua assert comes out
        // as an exception whose text is kept in error, so the expectation below prints the value
        // found.
        script->GetLuaManager()->RunChunk(vyr::String("assert(math.abs(cutoff.value - 0.75) < 1e-6, cutoff.value)"));
        // The product's identity reaches its scripts.
        script->GetLuaManager()->RunChunk(vyr::String("assert(__VERSION__ ~= '' and __PLAYER__:find('Tessorin'), __PLAYER__)"));
    }
    catch (const std::exception& failure)
    {
        error = failure.what();
    }
    EXPECT_EQ(error, "") << "the host moved the knob";

    // The new script replaces the knobs of the old one. The parameter reference is still used
    // afterwards: the host's slot remains and only its binding goes.
    ASSERT_TRUE(LoadScript(*script, "other = _FloatKnob('Other', 0, 0, 1)"));
    EXPECT_FALSE(parameter.IsBound()) << "another script frees the host parameter";
    EXPECT_EQ(FindHostParameterNamed(product, "Filter Cutoff"), -1);
}
} // namespace
} // namespace tzr
