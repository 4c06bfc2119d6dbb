// The library's registration: the factory makes its envelopes by type name, old names included, and the
// parameter ids follow the fixed registration order.
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Modulation/AHD.h"
#include "Vyr/Modulation/DAHDSR.h"

#include <gtest/gtest.h>

#include <memory>

TEST(ModulationElementTypesTest, TheFactoryMakesTheEnvelopes)
{
    vyr::RegisterModulationElementTypes();
    const vyr::ElementFactory& factory = vyr::ElementFactory::Instance();
    for (const char* name : {"DAHDSR", "AHDSR"})
    {
        SCOPED_TRACE(name);
        std::shared_ptr<vyr::Element> made = factory.Create(vyr::String(name));
        auto* envelope = dynamic_cast<vyr::DAHDSR*>(made.get());
        ASSERT_NE(envelope, nullptr);
        EXPECT_EQ(envelope->GetTypeName().Get(), "DAHDSR");
        EXPECT_EQ(envelope->GetNumPoints(), 5);
    }
    std::shared_ptr<vyr::Element> ahd = factory.Create(vyr::String("AHD"));
    ASSERT_NE(dynamic_cast<vyr::AHD*>(ahd.get()), nullptr);
    EXPECT_EQ(factory.FindType(vyr::String("AHD"))->GetKind(), vyr::ElementKind::ModulationSource);
}

TEST(ModulationElementTypesTest, ParameterIdsFollowTheRegistrationOrder)
{
    vyr::RegisterModulationElementTypes();
    const auto& base = vyr::MultiPointEnvelope::GetParameterIds();
    const auto& dahdsr = vyr::DAHDSR::GetParameterIds();
    const auto& ahd = vyr::AHD::GetParameterIds();
    const vyr::ParameterId sequence[] = {base.velocityAmount, base.velocitySensitivity,
                                         base.retrigger,      base.numSteps,
                                         base.stepTime[0],    base.stepTime[127],
                                         base.stepLevel[0],   base.stepLevel[127],
                                         base.stepCurve[0],   base.stepCurve[127],
                                         base.speed,          base.smooth,
                                         base.bipolar,        base.noteOffRetrigger,
                                         dahdsr.delayTime,    dahdsr.releaseCurve,
                                         ahd.attackTime,      ahd.decayCurve};
    const vyr::ParameterId gaps[] = {1, 1, 1, 1, 127, 1, 127, 1, 127, 1, 1, 1, 1, 1, 8, 1, 4};
    for (std::size_t k = 0; k + 1 < std::size(sequence); ++k)
        EXPECT_EQ(sequence[k + 1] - sequence[k], gaps[k]) << "after position " << k;
    EXPECT_EQ(vyr::ParameterRegistry::Instance().FindFloat(dahdsr.sustainLevel)->name, "SustainLevel");
    EXPECT_EQ(vyr::ParameterRegistry::Instance().FindFloat(dahdsr.sustainLevel)->unit,
              vyr::ParameterUnit::PercentNormalized);
}
