// The product registers the libraries' element types in one fixed order; parameter ids follow it, so the
// effects' ids come after the oscillators' and the factory makes every effect.
#include "Tessorin/Tessorin.h"

#include "Vyr/Effects/CompGate.h"
#include "Vyr/Effects/Tremolo.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Oscillators/NoiseOscillator.h"

#include <gtest/gtest.h>

namespace tzr
{
namespace
{
TEST(TessorinRegistration, EffectsFollowTheOscillators)
{
    Tessorin::RegisterTypesOnce();
    EXPECT_LT(vyr::NoiseOscillator::GetStereoId(), vyr::GetCompGateParameterIds().threshold);
    EXPECT_LT(vyr::GetCompGateParameterIds().threshold, vyr::Tremolo::GetFreqId());
    for (const char* type :
         {"EffectRack", "Compressor", "Gate", "SimpleDelay", "Drive", "TwoBandEq", "Tremolo"})
        EXPECT_NE(vyr::ElementFactory::Instance().Create(vyr::String(type)), nullptr) << type;
}
} // namespace
} // namespace tzr
