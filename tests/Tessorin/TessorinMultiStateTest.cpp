// The multi travels with the engine's XML and with the plug-in state: saved and loaded again it is the same
// multi, built anew through the element factory, prepared and playing into the main output.
#include "Tessorin/Tessorin.h"

#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Plugin/PluginStateCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tzr
{
namespace
{
// The string takes the full length of the bytes, so comparing two saves is a byte-for-byte check:
// a change in element order, attributes or values shows as a mismatch.
std::string SaveText(vyr::Engine& engine)
{
    vyr::ElementIOContext context;
    std::vector<char> bytes;
    vyr::SaveElementDocument(engine, bytes, context);
    return std::string(bytes.begin(), bytes.end());
}

bool LoadText(vyr::Engine& engine, const std::string& text)
{
    const vyr::ElementLoadContext context;
    return vyr::LoadElementDocument(engine, text.data(), text.size(), context);
}

// Decoding is checked with EXPECT because a fatal ASSERT can't be used in a function that returns
// a value. After a failed decode the caller gets whatever text `xml` holds.
std::string StateXml(Tessorin& product)
{
    juce::MemoryBlock state;
    product.getStateInformation(state);
    std::string xml;
    vyr::String error;
    EXPECT_TRUE(vyr::PluginStateCodec::Decode(state.getData(), state.getSize(), xml, error)) << error.CStr();
    return xml;
}

// Null means either that nothing answers to the path or that what does is no Synth, so callers
// assert on the result before using it.
vyr::Synth* SynthOf(vyr::Engine& engine)
{
    return dynamic_cast<vyr::Synth*>(engine.FindElement(vyr::String("/vyr")));
}
} // namespace

TEST(TessorinMultiStateTest, ADefaultMultiLoadsIntoAFreshEngineAsTheSameXml)
{
    Tessorin product;
    const std::string saved = SaveText(*product.GetEngine());
    EXPECT_NE(saved.find("<Synth"), std::string::npos);
    EXPECT_EQ(saved.find("BrowserPreview"), std::string::npos) << "an audition is no part of a multi";

    auto fresh = std::make_shared<vyr::Engine>();
    // The preview is made before the load, so the test sees two things: the load leaves it in
    // place, and the save that follows still equals `saved`, so the preview adds nothing to the
    // XML.
    product.CreateBrowserPreview(*fresh);
    ASSERT_TRUE(LoadText(*fresh, saved));
    EXPECT_EQ(SaveText(*fresh), saved);
    vyr::Synth* synth = SynthOf(*fresh);
    ASSERT_NE(synth, nullptr);
    ASSERT_EQ(synth->GetParts().size(), 4u);
    EXPECT_EQ(synth->GetDisplayName(), "Master");
    EXPECT_EQ(fresh->FindElement(vyr::String("/vyr/Selected Part")), synth->GetParts()[0]);
    EXPECT_NE(dynamic_cast<vyr::Part*>(synth->GetParts()[3]), nullptr);

    // A second load replaces the multi; the preview, which the document does not hold, stays alone.
    ASSERT_TRUE(LoadText(*fresh, saved));
    // The two are the synth and the preview. A load that put its synth beside the old one would
    // give three.
    EXPECT_EQ(fresh->GetProcessingChildren().size(), 2u);
    EXPECT_EQ(SaveText(*fresh), saved);
}

TEST(TessorinMultiStateTest, ThePluginStateCarriesTheMultiToAnotherInstance)
{
    constexpr double kRate = 48000.0;
    Tessorin product;
    product.prepareToPlay(kRate, 256);
    const std::string xml = StateXml(product);

    Tessorin restored;
    // This call comes before the state does, so the synth built from the state has missed it. The
    // load itself must prepare that synth, which the checks below rely on.
    restored.prepareToPlay(kRate, 256);
    juce::MemoryBlock state;
    product.getStateInformation(state);
    restored.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    ASSERT_TRUE(restored.GetLastStateError().IsEmpty()) << restored.GetLastStateError().CStr();
    EXPECT_EQ(StateXml(restored), xml);

    const std::shared_ptr<vyr::Engine> engine = restored.GetEngine();
    ASSERT_NE(engine, nullptr);
    vyr::Synth* synth = SynthOf(*engine);
    ASSERT_NE(synth, nullptr);
    EXPECT_EQ(synth->GetParts().size(), 4u);
    EXPECT_TRUE(synth->IsPrepared());
    EXPECT_EQ(synth->GetSampleRate(), static_cast<float>(kRate));
    EXPECT_EQ(synth->GetOutputBus(0), engine->GetOutputBus(0)) << "the loaded synth plays into the main output";
    EXPECT_NE(engine->FindElement(vyr::String("/BrowserPreview")), nullptr);
    EXPECT_EQ(engine->GetProcessingChildren().size(), 2u);

    // The host prepares again at another rate: the synth follows the engine.
    restored.prepareToPlay(96000.0, 128);
    // The `synth` pointer is the one taken before, so the second prepare has to reach the synth
    // already loaded: its rate goes from 48000 to 96000 and its block size from 256 to 128.
    EXPECT_EQ(synth->GetSampleRate(), 96000.0f);
    EXPECT_EQ(synth->GetMaxBlockSize(), 128);
}

TEST(TessorinMultiStateTest, TheProductsFactoryMakesModulationAndOscillatorTypes)
{
    // This test makes no plug-in instance, so it registers the types itself before asking the
    // factory.
    Tessorin::RegisterTypesOnce();
    for (const char* type : {"DAHDSR", "AHD", "NoiseOscillator"})
    {
        SCOPED_TRACE(type);
        const vyr::ElementPtr made = vyr::ElementFactory::Instance().Create(vyr::String(type));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetTypeName().Get(), vyr::String(type));
    }
}
} // namespace tzr
