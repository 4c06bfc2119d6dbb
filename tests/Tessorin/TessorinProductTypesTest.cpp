// The product's own program, layer and keygroup: the factory makes them for the engine's type names whichever
// registration runs first, and a loaded program has four aux effects, sorted by their shown names, with four
// sends at every level that reach them.
#include "TessorinTestSupport.h"

#include "Tessorin/Elements/ProductElementTypes.h"
#include "Tessorin/Elements/VantorKeygroup.h"
#include "Tessorin/Elements/VantorLayer.h"
#include "Tessorin/Elements/VantorProgram.h"

#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Synth/AuxEffect.h"
#include "Vyr/Engine/Synth/BusRouter.h"
#include "Vyr/Script/ScriptProcessor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tzr
{
namespace
{
/** The engine's own creators, as its subsystems fill them at start-up. */
void ProductTypesFillEngineCreators(vyr::ElementFactory& factory)
{
    factory.SetCreator(vyr::String("Program"),
                       [](const vyr::String&) { return std::make_shared<vyr::Program>(); });
    factory.SetCreator(vyr::String("Layer"),
                       [](const vyr::String&) { return std::make_shared<vyr::Layer>(); });
    factory.SetCreator(vyr::String("Keygroup"),
                       [](const vyr::String&) { return std::make_shared<vyr::Keygroup>(vyr::String()); });
}

// A plain vyr::Program, as the engine's creator makes it, gives null when cast to VantorProgram,
// so the casts tell whose creator answered for a name. An ASSERT that fails in here leaves only
// this helper; the calling test carries on with the failure recorded.
void ProductTypesExpectProductClasses(const vyr::ElementFactory& factory)
{
    // The element is a temporary owned by the returned pointer and is gone at the end of the
    // statement, so each cast is compared at once and its result is not kept.
    EXPECT_NE(dynamic_cast<VantorProgram*>(factory.Create(vyr::String("Program")).get()), nullptr);
    EXPECT_NE(dynamic_cast<VantorLayer*>(factory.Create(vyr::String("Layer")).get()), nullptr);
    EXPECT_NE(dynamic_cast<VantorKeygroup*>(factory.Create(vyr::String("Keygroup")).get()), nullptr);
    EXPECT_NE(dynamic_cast<vyr::ScriptProcessor*>(factory.Create(vyr::String("ScriptProcessor")).get()),
              nullptr);
    for (const char* type : {"Program", "Layer", "Keygroup"})
    {
        const std::optional<vyr::ElementTypeInfo> record = factory.FindType(vyr::String(type));
        // Fatal, because the lines below dereference the optional record.
        ASSERT_TRUE(record.has_value()) << type;
        EXPECT_EQ(record->GetKind(), vyr::ElementKind::Structural) << type;
        EXPECT_EQ(record->GetCategory(), 11) << type;
        EXPECT_FALSE(record->IsHidden()) << type;
        EXPECT_EQ(record->GetDisplayName(), vyr::String(type));
    }
    const std::optional<vyr::ElementTypeInfo> script = factory.FindType(vyr::String("ScriptProcessor"));
    ASSERT_TRUE(script.has_value());
    // The shown name differs from the type name here, by a space, whereas the three structural
    // types above are shown under their type names.
    EXPECT_EQ(script->GetDisplayName(), vyr::String("Script Processor"));
    EXPECT_EQ(script->GetKind(), vyr::ElementKind::EventProcessor);
}

TEST(TessorinProductTypes, TheProductsClassesWinWhicheverRegistrationRunsFirst)
{
    Tessorin::RegisterTypesOnce();
    {
        vyr::ElementFactory productFirst;
        // The product installs into an empty factory, then the engine sets its creators under the
        // same three names. Those later calls must not displace the product's classes.
        vyr::InstallProductElementTypes(productFirst, MakeProductElementCreators());
        ProductTypesFillEngineCreators(productFirst);
        ProductTypesExpectProductClasses(productFirst);
    }
    {
        vyr::ElementFactory engineFirst;
        // The other order: the names are already taken by the engine's creators when the product
        // installs, and it has to replace them. The factory is a new one, so nothing from the
        // first block helps it.
        ProductTypesFillEngineCreators(engineFirst);
        vyr::InstallProductElementTypes(engineFirst, MakeProductElementCreators());
        ProductTypesExpectProductClasses(engineFirst);
    }
}

TEST(TessorinProductTypes, TheProcessWideFactoryMakesTheProductsClassesAfterTheFirstInstance)
{
    // Constructing the plug-in is the only set-up in this test: the process-wide factory must give
    // the product's classes from then on, with no registration call made here.
    Tessorin product;
    ProductTypesExpectProductClasses(vyr::ElementFactory::Instance());
}

// Lists the destination paths as text, in router order, so one comparison covers the number of
// sends, their order and their targets. The paths are not resolved here; whether they reach a bus
// is tested separately.
std::vector<std::string> ProductTypesDestinations(const vyr::BasicSynthElement& element)
{
    std::vector<std::string> destinations;
    for (const vyr::BusRouter* router : element.GetBusRouters())
        destinations.push_back(router->GetDestination().ToStdString());
    return destinations;
}

TEST(TessorinProductTypes, ALoadedProgramHasFourAuxEffectsSortedByNameAndFourSendsAtEveryLevel)
{
    Tessorin product;
    // The document is partial on purpose: two of the four aux effects, one send on the layer, and
    // none on the program or the keygroup. What the checks find beyond that was filled in by the
    // load.
    const std::string document = "<VYR4><Program Name=\"Lead\">"
                                 "<Auxs><AuxEffect Name=\"Aux0\" DisplayName=\"Reverb\"/><AuxEffect "
                                 "Name=\"Aux1\" DisplayName=\"Delay\"/></Auxs>"
                                 "<Layers><Layer Name=\"Layer 0\">"
                                 "<BusRouters><BusRouter Name=\"AuxSend0\" Destination=\"../../Aux1\" "
                                 "Gain=\"0.5\" BusRouterVersion=\"1\"/>"
                                 "</BusRouters>"
                                 "<Keygroups><Keygroup Name=\"Keygroup 0\"/></Keygroups>"
                                 "</Layer></Layers></Program></VYR4>";
    const vyr::ElementPtr made = vyr::ElementFactory::Instance().Create(vyr::String("Program"));
    auto* program = dynamic_cast<VantorProgram*>(made.get());
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(vyr::LoadElementDocument(*program, std::vector<char>(document.begin(), document.end()),
                                         vyr::ElementLoadContext()));

    std::vector<std::string> shown;
    for (const vyr::Element* aux : program->GetAuxEffects())
        shown.push_back(static_cast<const vyr::AuxEffect*>(aux)->GetDisplayName().ToStdString());
    // Sorting goes by shown name, not by Name: Aux0 is shown as Reverb and Aux1 as Delay, while
    // the two added ones show as Aux2 and Aux3. That puts Aux2 and Aux3 first, then Delay, then
    // Reverb.
    EXPECT_EQ(shown, (std::vector<std::string>{"Aux2", "Aux3", "Delay", "Reverb"}));
    // Paths start at the send itself. From a program's send three steps up lead out of the
    // program, so these name the multi's aux effects. A layer's send reaches its program in two
    // steps and a keygroup's in three, so the keygroup's paths below read the same as these but
    // mean the program's own effects.
    EXPECT_EQ(ProductTypesDestinations(*program),
              (std::vector<std::string>{"../../../Aux0", "../../../Aux1", "../../../Aux2", "../../../Aux3"}));

    // The layer's one loaded send, AuxSend0, takes slot 0 and keeps its path to Aux1. Only slots 1
    // to 3 are filled in, with Aux1 to Aux3, so Aux1 appears twice and Aux0 not at all.
    ASSERT_EQ(program->GetLayers().size(), 1u);
    auto* layer = dynamic_cast<VantorLayer*>(program->GetLayers().front());
    ASSERT_NE(layer, nullptr);
    // The loaded send stays as it was; the others follow it.
    EXPECT_EQ(ProductTypesDestinations(*layer),
              (std::vector<std::string>{"../../Aux1", "../../Aux1", "../../Aux2", "../../Aux3"}));
    ASSERT_EQ(layer->GetKeygroups().size(), 1u);
    auto* keygroup = dynamic_cast<VantorKeygroup*>(layer->GetKeygroups().front());
    ASSERT_NE(keygroup, nullptr);
    EXPECT_EQ(ProductTypesDestinations(*keygroup),
              (std::vector<std::string>{"../../../Aux0", "../../../Aux1", "../../../Aux2", "../../../Aux3"}));
}

TEST(TessorinProductTypes, SendsOfALoadedProgramReachItsAuxEffectsOnceItPlays)
{
    Tessorin product;
    product.prepareToPlay(test::kRate, test::kBlock);
    // No aux effects or sends are given, so slot 0 to 3 of every level holds a filled-in send to
    // the aux effect of the same number. The loop below depends on that when it uses one index for
    // both.
    const std::string document =
        "<VYR4><Program Name=\"Lead\"><Layers><Layer Name=\"Layer 0\"><Keygroups>"
        "<Keygroup Name=\"Keygroup 0\"/></Keygroups></Layer></Layers></Program></VYR4>";
    const vyr::ElementPtr made = vyr::ElementFactory::Instance().Create(vyr::String("Program"));
    ASSERT_TRUE(vyr::LoadElementDocument(*made, std::vector<char>(document.begin(), document.end()),
                                         vyr::ElementLoadContext()));
    vyr::Part& part = test::FirstPart(product);
    {
        // The plug-in is already prepared, so the program is swapped in under its lock. The scope
        // ends before the checks, which only read.
        vyr::ScopedRecursiveLock guard(product.GetLock());
        part.SetProgram(static_cast<vyr::Program*>(made.get()));
    }
    auto* program = static_cast<VantorProgram*>(made.get());
    auto* layer = static_cast<vyr::BasicSynthElement*>(program->GetLayers().front());
    auto* keygroup =
        dynamic_cast<vyr::BasicSynthElement*>(static_cast<vyr::Layer*>(layer)->GetKeygroups().front());
    ASSERT_NE(keygroup, nullptr);
    for (std::size_t index = 0; index < 4; ++index)
    {
        EXPECT_EQ(layer->GetBusRouters()[index]->GetDestinationBus(), program->GetAuxBus(index)) << index;
        EXPECT_EQ(keygroup->GetBusRouters()[index]->GetDestinationBus(), program->GetAuxBus(index)) << index;
        // Without this the two comparisons above would also pass when neither side had a bus,
        // since null equals null.
        EXPECT_NE(program->GetAuxBus(index), nullptr) << index;
    }
    // The multi has two aux effects: the program's first two sends reach them.
    EXPECT_NE(program->GetBusRouters()[0]->GetDestinationBus(), nullptr);
    EXPECT_NE(program->GetBusRouters()[1]->GetDestinationBus(), nullptr);
    // The third send names an Aux2 outside the program, which the multi does not have, so it stays
    // without a bus; it must not fall back to the program's own Aux2.
    EXPECT_EQ(program->GetBusRouters()[2]->GetDestinationBus(), nullptr);
}
} // namespace
} // namespace tzr
