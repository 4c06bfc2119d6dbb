/*
 * Builds a mastering chain from ready-made effects: gain and exciter on each band, then compressor
 * and limiter on the sum. Most settings go straight from an outer parameter to one child, while
 * the tube amount fans out to three exciters through a getter and setter of its own. The
 * constructor fixes the order in which children are added, and the child addresses used here and
 * in the tube methods depend on that order. Parameter ids live in one table shared by all
 * instances, filled before the first chain is built.
 */
#include "Vyr/Effects/Multiband/VYRMastering.h"

#include "Vyr/Effects/Distortion/Exciter.h"
#include "Vyr/Effects/Dynamics/BrickwallLimiter.h"
#include "Vyr/Effects/Dynamics/CompExp.h"
#include "Vyr/Effects/Multiband/DummyGain.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Utils/LevelMaths.h"

#include <mutex>
#include <string>

namespace vyr
{
namespace
{
// Indexed by the Parameter enum. The constructor copies the table in this order into the generic
// ids, so moving an enumerator also moves its generic id.
std::array<ParameterId, VYRMastering::kParameterCount> masteringIds{};
std::once_flag masteringRegistered;

ParameterId RegisterMasteringFloat(const char* name, const char* displayName, ParameterRange range,
                                   float defaultValue, ParameterUnit unit)
{
    ParameterDescription<float> description(name, range, unit, nullptr, defaultValue);
    description.displayName = displayName;
    description.ownerType = "VYRMastering";
    return ParameterRegistry::Instance().Register(description);
}

String Numbered(const char* prefix, int band)
{
    return String((prefix + std::to_string(band)).c_str());
}
} // namespace

void VYRMastering::RegisterParameters()
{
    std::call_once(
        masteringRegistered,
        []
        {
            // The children's parameters are registered along with the effect's own, since the
            // constructor looks up their ids to set and expose them.
            ThreeBandFX::RegisterParameters();
            Exciter::RegisterParameters();
            CompExp::RegisterParameters();
            BrickwallLimiter::RegisterParameters();
            // Volumes are linear gains: -12 dB is about 0.251 and 6 dB about 1.995. The default of
            // 1.0 is 0 dB.
            const ParameterRange volume{DecibelsToGain(-12.0f), DecibelsToGain(6.0f)};
            masteringIds[kTubeAmount] = RegisterMasteringFloat("TubeAmount", "Tube Amount", {0.0f, 15.0f},
                                                               0.0f, ParameterUnit::Generic);
            masteringIds[kLowVolume] =
                RegisterMasteringFloat("LowVolume", "Low Volume", volume, 1.0f, ParameterUnit::LinearGain);
            masteringIds[kMediumVolume] = RegisterMasteringFloat("MediumVolume", "Medium Volume", volume,
                                                                 1.0f, ParameterUnit::LinearGain);
            masteringIds[kHighVolume] =
                RegisterMasteringFloat("HighVolume", "High Volume", volume, 1.0f, ParameterUnit::LinearGain);
            masteringIds[kCompThres] = RegisterMasteringFloat("CompThres", "Comp Threshold", {-20.0f, 0.0f},
                                                              0.0f, ParameterUnit::Decibels);
            masteringIds[kCompAttack] = RegisterMasteringFloat("CompAttack", "Comp Attack", {0.0f, 500.0f},
                                                               10.0f, ParameterUnit::MilliSeconds);
            masteringIds[kLimiterThres] = RegisterMasteringFloat(
                "LimiterThres", "Limiter Threshold", {-20.0f, 0.0f}, 0.0f, ParameterUnit::Decibels);
            DummyGain::RegisterParameters();
        });
}

ParameterId VYRMastering::GetId(Parameter which) noexcept
{
    // kParameterCount itself is out of range and gives 0, like a negative value.
    return which >= 0 && which < kParameterCount ? masteringIds[static_cast<std::size_t>(which)] : 0;
}

VYRMastering::VYRMastering(const String& elementName) : ThreeBandFX("VYRMastering", elementName)
{
    RegisterParameters();
    SetDisplayType(String("VYR Mastering"));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    for (int band = 0; band < 3; ++band)
    {
        const auto slot = static_cast<std::uint16_t>(band + 1);
        // The gain must be added before the exciter: it takes place 0 in the band's chain and the
        // exciter place 1, which the calls below and the tube methods rely on. The band volume
        // therefore also sets how hard the exciter is driven.
        AddBandEffect(band, std::make_shared<DummyGain>(Numbered("Gain", band)));
        // Adding the band to kLowVolume works only while the low, medium and high volumes stay
        // next to each other in the enum.
        ExposeChildParameter(infos, slot, 0, DummyGain::GetVolumeId(), masteringIds[kLowVolume + band]);
        auto exciter = std::make_shared<Exciter>(Numbered("Exciter", band));
        exciter->SetParameter(Exciter::GetMixId(), 100.0f);
        exciter->SetParameter(Exciter::GetModeId(), std::int32_t{1});
        AddBandEffect(band, exciter);
        // Looked up after the exciter has been added, as the address has to exist by then. The
        // result may be null, which both tube methods check.
        exciterAmounts[static_cast<std::size_t>(band)] = FindChildBinding(slot, 1, Exciter::GetAmountId());
    }
    // One outer value stands for three child values, so it cannot use the one-to-one binding that
    // serves the other parameters.
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        masteringIds[kTubeAmount], this, &VYRMastering::GetTubeAmount, &VYRMastering::SetTubeAmount));

    // Address 0 as first number means the chain after the bands are summed. The compressor is
    // place 0 and the limiter place 1, so the limiter also catches peaks raised by the automatic
    // make-up gain.
    auto compressor = std::make_shared<CompExp>();
    compressor->SetParameter(CompExp::GetIdByName("AutoMakeUp"), true);
    compressor->SetParameter(CompExp::GetIdByName("CompRatio"), 4.0f);
    compressor->SetParameter(CompExp::GetIdByName("CompRelease"), 150.0f);
    AddPostEffect(compressor);
    ExposeChildParameter(infos, 0, 0, CompExp::GetIdByName("CompThreshold"), masteringIds[kCompThres]);
    ExposeChildParameter(infos, 0, 0, CompExp::GetIdByName("CompAttack"), masteringIds[kCompAttack]);
    auto limiter = std::make_shared<BrickwallLimiter>();
    limiter->SetParameter(BrickwallLimiter::GetMarginId(), -0.1f);
    AddPostEffect(limiter);
    ExposeChildParameter(infos, 0, 1, BrickwallLimiter::GetThresholdId(), masteringIds[kLimiterThres]);
    AddParameterInfos(std::move(infos));

    std::vector<ParameterId> generic(masteringIds.begin(), masteringIds.end());
    generic.push_back(GetLowMidFreqId());
    generic.push_back(GetMidHighFreqId());
    SetGenericIdTable(std::move(generic));
}

float VYRMastering::GetTubeAmount(ThreeBandFXState* s) const
{
    // The low band's exciter answers for all three, because the setter gives them the same value.
    // A missing state or binding reads as 0.
    ProcessingElementState* first = s != nullptr ? s->ChildState(1, 1) : nullptr;
    return first != nullptr && exciterAmounts[0] != nullptr ? exciterAmounts[0]->InvokeGetter(first) : 0.0f;
}

void VYRMastering::SetTubeAmount(ThreeBandFXState* s, float value)
{
    if (s == nullptr)
        return;
    // Writes into the children of the state passed in. A value of 7.5 sets all three amounts to
    // 7.5; a band without a child state or binding is skipped and the others are still set.
    for (std::uint16_t band = 0; band < 3; ++band)
        if (ProcessingElementState* exciter = s->ChildState(static_cast<std::uint16_t>(band + 1), 1);
            exciter != nullptr && exciterAmounts[band] != nullptr)
            exciterAmounts[band]->InvokeSetter(exciter, value);
}

std::int32_t VYRMastering::GetTailLength(RenderContext&)
{
    return static_cast<std::int32_t>(GetSampleRate());
}
} // namespace vyr
