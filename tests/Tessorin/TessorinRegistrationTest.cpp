// The product registers the libraries' element types in one fixed order; parameter ids follow it, so the
// effects' ids come after the oscillators' and the factory makes every effect.
#include "Tessorin/Tessorin.h"

#include "Vyr/Effects/AnalogFilters/MoogLadder.h"
#include "Vyr/Effects/CompGate.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Effects/Tremolo.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/EventProcessors/Arpeggiator.h"
#include "Vyr/EventProcessors/Groove.h"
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
    // The shared filter parameters come before every filter's own.
    EXPECT_LT(vyr::Tremolo::GetFreqId(), vyr::FilterParameters::FreqId());
    EXPECT_LT(vyr::FilterParameters::KeyTrackingId(), vyr::MoogLadder::GetVoltageRefId());
    for (const char* type :
         {"EffectRack", "Compressor", "Gate", "SimpleDelay", "Drive", "TwoBandEq", "Tremolo", "BiquadFilter",
          "LPFBiQuad", "MoogLadder"})
        EXPECT_NE(vyr::ElementFactory::Instance().Create(vyr::String(type)), nullptr) << type;
}

TEST(TessorinRegistration, EventProcessorsComeLast)
{
    Tessorin::RegisterTypesOnce();
    EXPECT_LT(vyr::Keygroup::GetLowKeyId(), vyr::Groove::GetPositionDepthId());
    EXPECT_LT(vyr::Groove::GetGroovePathId(), vyr::Arpeggiator::GetParameterIds().mode);
    for (const char* type : {"Arpeggiator", "Groove"})
        EXPECT_NE(vyr::ElementFactory::Instance().Create(vyr::String(type)), nullptr) << type;
}
} // namespace
} // namespace tzr
