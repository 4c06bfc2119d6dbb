#include "support/EffectKit/EffectCatalog.h"

#include "Vyr/Effects/CompGate.h"
#include "Vyr/Effects/Drive.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/EffectRack.h"
#include "Vyr/Effects/SimpleDelay.h"
#include "Vyr/Effects/TwoBandEq.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Synth/AuxEffect.h"

namespace vyr::test::effects
{
namespace
{
/** A factory-made effect; its chain shares the ownership once it is added. */
std::shared_ptr<ProcessingElement> Made(const char* type)
{
    return std::static_pointer_cast<ProcessingElement>(ElementFactory::Instance().Create(String(type)));
}

KitOptions Configure(std::function<void(Element&)> configure, float tolerance = 1e-5f)
{
    KitOptions options;
    options.configure = std::move(configure);
    options.tolerance = tolerance;
    return options;
}

KitOptions DriveAt(std::int32_t octaves)
{
    // The amount's ramp is rendered per call: calls of other lengths round its steps a little differently.
    return Configure(
        [octaves](Element& e)
        {
            e.SetParameter(Drive::GetDriveAmountId(), 0.6f);
            e.SetParameter(Drive::GetOversamplingId(), octaves);
        },
        1e-4f);
}

void ConfigureRack(Element& e)
{
    auto& rack = static_cast<EffectRack&>(e);
    rack.GetChain(0)->AddInsertEffect(Made("Tremolo").get());
    auto* second = new AuxEffect();
    rack.AddChain(second);
    const auto eq = Made("TwoBandEq");
    eq->SetParameter(TwoBandEq::GetLowGainId(), 6.0f);
    second->AddInsertEffect(eq.get());
    second->AddInsertEffect(Made("Gate").get());
}
} // namespace

std::vector<EffectCase> EffectCatalog()
{
    RegisterEffectElementTypes();
    return {
        {"Compressor", "Compressor",
         Configure(
             [](Element& e)
             {
                 const auto& ids = GetCompGateParameterIds();
                 e.SetParameter(ids.threshold, 0.2f);
                 e.SetParameter(ids.ratio, 0.3f);
                 e.SetParameter(ids.attack, 0.002f);
             })},
        {"Gate", "Gate",
         Configure([](Element& e) { e.SetParameter(GetCompGateParameterIds().threshold, 0.6f); })},
        {"SimpleDelay", "SimpleDelay",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(SimpleDelay::GetDelayTimeId(), 0.01f);
                 e.SetParameter(SimpleDelay::GetFeedbackId(), 0.5f);
                 e.SetParameter(SimpleDelay::GetCutoffId(), -0.3f);
                 e.SetParameter(SimpleDelay::GetMixId(), 0.5f);
             })},
        {"Drive1x", "Drive", DriveAt(0)},
        {"Drive4x", "Drive", DriveAt(2)},
        {"Drive16x", "Drive", DriveAt(4)},
        {"TwoBandEq", "TwoBandEq",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(TwoBandEq::GetLowGainId(), 6.0f);
                 e.SetParameter(TwoBandEq::GetHighGainId(), -6.0f);
             })},
        {"Tremolo", "Tremolo", KitOptions{}},
        {"EffectRack", "EffectRack", Configure(ConfigureRack)},
    };
}
} // namespace vyr::test::effects
