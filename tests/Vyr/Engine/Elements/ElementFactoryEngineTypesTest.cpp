// The engine's own structural types and the mapper, created by type name from the process-wide factory once
// the engine's units registered: each as its class, without a name (the document or the caller gives one).
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalMapper.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using vyr::ElementFactory;
using vyr::String;

TEST(ElementFactoryEngineTypesTest, EngineMapperAndKeygroupAreMadeByTypeNameWithoutAName)
{
    vyr::Engine::RegisterParameters();
    vyr::RegisterSynthElementTypes();
    const ElementFactory& factory = ElementFactory::Instance();

    const auto engine = factory.Create(String("Engine"));
    ASSERT_NE(engine, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<vyr::Engine>(engine), nullptr);

    const auto mapper = factory.Create(String("ControlSignalMapper"));
    ASSERT_NE(mapper, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<vyr::ControlSignalMapper>(mapper), nullptr);

    const auto keygroup = factory.Create(String("Keygroup"));
    ASSERT_NE(keygroup, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<vyr::Keygroup>(keygroup), nullptr);

    for (const auto& made : {engine, mapper, keygroup})
    {
        EXPECT_TRUE(made->GetName().Get().IsEmpty()) << made->GetTypeName().Get().ToStdString();
        EXPECT_EQ(made->GetParent(), nullptr);
    }
}
} // namespace
