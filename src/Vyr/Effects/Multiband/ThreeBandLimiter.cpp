/*
 * Places one brickwall limiter on each of three bands and publishes its four controls as
 * parameters of the outer effect. Registration fills a shared table of ids, indexed by band and
 * kind. The constructor reads that table to tie each child control to its outer id, and
 * LoadAttributes reads it to find the target of an older document's attribute. The table must be
 * filled before either one runs, so the constructor registers first.
 */
#include "Vyr/Effects/Multiband/ThreeBandLimiter.h"

#include "Vyr/Effects/Dynamics/BrickwallLimiter.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <mutex>
#include <string>

namespace vyr
{
namespace
{
constexpr std::array<const char*, 3> kBandDisplayNames = {"Low", "Mid", "High"};
// The position in this list is the kind number. The ranges, defaults and units below, the
// constructor's childIds and the legacy names follow the same order, so a change of order has to
// be made in all of them.
constexpr std::array<const char*, 4> kLimiterKinds = {"Threshold", "Margin", "Release", "Mix"};
constexpr std::array<const char*, 3> kLegacyLimiterKinds = {"LimiterThres", "LimiterMargin",
                                                            "LimiterRelease"};
// Shared by all instances and written only inside the call_once below; until then each id is 0.
std::array<std::array<ParameterId, 4>, 3> bandLimiterIds{};
std::once_flag threeBandLimiterRegistered;

// The indices are not checked here. Band 1 with kind 2 gives the name "Release1", the display name
// "Release Mid", the range 10 to 500 ms and the default 100 ms.
ParameterId RegisterBandLimiterFloat(int band, int kind)
{
    static constexpr ParameterRange ranges[] = {{-20.0f, 0.0f}, {-5.0f, 0.0f}, {10.0f, 500.0f}, {0.0f, 1.0f}};
    static constexpr float defaults[] = {0.0f, 0.0f, 100.0f, 1.0f};
    static constexpr ParameterUnit units[] = {ParameterUnit::Decibels, ParameterUnit::Decibels,
                                              ParameterUnit::MilliSeconds, ParameterUnit::PercentNormalized};
    const std::string name = std::string(kLimiterKinds[kind]) + std::to_string(band);
    ParameterDescription<float> description(name.c_str(), ranges[kind], units[kind], nullptr, defaults[kind]);
    description.displayName = (std::string(kLimiterKinds[kind]) + " " + kBandDisplayNames[band]).c_str();
    description.ownerType = "ThreeBandLimiter";
    return ParameterRegistry::Instance().Register(description);
}
} // namespace

void ThreeBandLimiter::RegisterParameters()
{
    // A second caller waits until the first has finished, so nobody returns from here with a
    // half-filled table.
    std::call_once(threeBandLimiterRegistered,
                   []
                   {
                       ThreeBandFX::RegisterParameters();
                       BrickwallLimiter::RegisterParameters();
                       for (int band = 0; band < 3; ++band)
                           for (int kind = 0; kind < 4; ++kind)
                               bandLimiterIds[band][kind] = RegisterBandLimiterFloat(band, kind);
                   });
}

ParameterId ThreeBandLimiter::GetBandParameterId(int band, int kind) noexcept
{
    // An index out of range yields 0, the same value the table holds before registration.
    return band >= 0 && band < 3 && kind >= 0 && kind < 4 ? bandLimiterIds[band][kind] : 0;
}

ThreeBandLimiter::ThreeBandLimiter(const String& elementName) : ThreeBandFX("ThreeBandLimiter", elementName)
{
    RegisterParameters();
    SetDisplayType(String("3 Band Limiter"));
    const ParameterId childIds[] = {BrickwallLimiter::GetThresholdId(), BrickwallLimiter::GetMarginId(),
                                    BrickwallLimiter::GetReleaseId(), BrickwallLimiter::GetMixId()};
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    std::vector<ParameterId> generic;
    for (int band = 0; band < 3; ++band)
    {
        AddBandEffect(band, std::make_shared<BrickwallLimiter>(
                                String(("BrickwallLimiter" + std::to_string(band)).c_str())));
        for (int kind = 0; kind < 4; ++kind)
        {
            // A child is addressed by band + 1 and its place in that band's chain, so the high
            // band's limiter is 3, 0.
            ExposeChildParameter(infos, static_cast<std::uint16_t>(band + 1), 0, childIds[kind],
                                 bandLimiterIds[band][kind]);
            generic.push_back(bandLimiterIds[band][kind]);
        }
    }
    AddParameterInfos(std::move(infos));
    generic.push_back(GetLowMidFreqId());
    generic.push_back(GetMidHighFreqId());
    SetGenericIdTable(std::move(generic));
}

bool ThreeBandLimiter::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    ThreeBandFX::LoadAttributes(node, version);
    // Newer documents are finished once the base class has loaded them.
    if (version != DocumentFormat::legacy)
        return true;
    // Stops at kind 2 because the legacy names have no Mix. "LimiterMargin1" lands on the id of
    // "Margin1".
    for (int band = 0; band < 3; ++band)
        for (int kind = 0; kind < 3; ++kind)
        {
            const std::string attribute = std::string(kLegacyLimiterKinds[kind]) + std::to_string(band);
            LoadLegacyFloat(*this, node, attribute.c_str(), bandLimiterIds[band][kind]);
        }
    return true;
}

std::int32_t ThreeBandLimiter::GetTailLength(RenderContext&)
{
    return static_cast<std::int32_t>(GetSampleRate());
}
} // namespace vyr
