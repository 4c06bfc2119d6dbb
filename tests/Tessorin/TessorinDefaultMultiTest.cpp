// The default multi of a new instance: the synth shown as "Master" with its two aux effects, four parts
// sending to them, "Selected Part" on the first, and the browser preview, which a loaded state never
// duplicates.
#include "Tessorin/Tessorin.h"

#include "Vyr/Engine/Synth/AuxEffect.h"
#include "Vyr/Engine/Synth/BusRouter.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/SamplePlayback.h"
#include "Vyr/Engine/Parts/Synth.h"

#include <gtest/gtest.h>

namespace tzr
{
TEST(TessorinDefaultMultiTest, HoldsTheMasterSynthFourPartsAndTheBrowserPreview)
{
    Tessorin product;
    const std::shared_ptr<vyr::Engine> engine = product.GetEngine();
    ASSERT_NE(engine, nullptr);
    auto* synth = dynamic_cast<vyr::Synth*>(engine->FindElement(vyr::String("/vyr")));
    ASSERT_NE(synth, nullptr);
    EXPECT_EQ(synth->GetDisplayName(), "Master");
    ASSERT_EQ(synth->GetAuxEffects().size(), 2u);
    EXPECT_EQ(synth->GetAuxEffects()[0]->GetName().Get(), "Aux0");
    EXPECT_EQ(synth->GetAuxEffects()[1]->GetName().Get(), "Aux1");
    EXPECT_EQ(synth->GetOutputBus(0), engine->GetOutputBus(0)) << "the synth plays into the main output";

    ASSERT_EQ(synth->GetParts().size(), 4u);
    for (int index = 0; index < 4; ++index)
    {
        SCOPED_TRACE(index);
        auto* part = dynamic_cast<vyr::Part*>(synth->GetParts()[static_cast<std::size_t>(index)]);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->GetName().Get(), vyr::String("Part %1").Arg(index));
        EXPECT_EQ(part->GetMidiInput(), 0);
        EXPECT_EQ(part->GetMidiChannel(), index);
        EXPECT_TRUE(part->IsStreaming());
        ASSERT_EQ(part->GetBusRouters().size(), 2u);
        EXPECT_EQ(part->GetBusRouters()[0]->GetName().Get(), "AuxSend0");
        EXPECT_EQ(part->GetBusRouters()[0]->GetDestination(), "../../Aux0");
        EXPECT_EQ(part->GetBusRouters()[1]->GetDestination(), "../../Aux1");
        EXPECT_NE(part->GetBusRouters()[1]->GetDestinationBus(), nullptr) << "the send found its aux bus";
    }
    EXPECT_EQ(engine->FindElement(vyr::String("/vyr/Selected Part")), synth->GetParts()[0]);

    auto* preview = dynamic_cast<vyr::SamplePlayback*>(engine->FindElement(vyr::String("/BrowserPreview")));
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(preview->IsSavedWithParent());
    product.CreateBrowserPreview(*engine);
    EXPECT_EQ(engine->GetProcessingChildren().size(), 2u) << "one preview per engine";
}

TEST(TessorinDefaultMultiTest, NewPartsAreStreamingAndSendToBothAuxEffects)
{
    Tessorin::RegisterTypesOnce();
    const vyr::ElementPtr made = Tessorin::CreatePart();
    auto* part = dynamic_cast<vyr::Part*>(made.get());
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetParent(), nullptr);
    EXPECT_TRUE(part->IsStreaming());
    EXPECT_EQ(part->GetBusRouters().size(), 2u);
    EXPECT_EQ(part->GetProgram(), nullptr);
    EXPECT_NE(vyr::ElementFactory::Instance().Create(vyr::String("Program")), nullptr)
        << "the product's records leave the engine's program creator in place while it has none";
}
} // namespace tzr
