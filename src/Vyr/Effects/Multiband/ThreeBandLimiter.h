#pragma once

#include "Vyr/Effects/Multiband/ThreeBandFX.h"

#include <array>

namespace vyr
{
/*  "3 Band Limiter": a studio limiter ("BrickwallLimiter0" to "2") on each band of the three-band split, its
    "Threshold", "Margin", "Release" and "Mix" exposed per band as "Threshold0" ... "Mix2". Tail one second.
    Threads: as BasicProcessingElement. */
class ThreeBandLimiter : public ThreeBandFX
{
  public:
    /** Registers the twelve band parameters once per process, after the crossover's. Threads: start-up. */
    static void RegisterParameters();
    /** Band 0 to 2; kind 0 Threshold, 1 Margin, 2 Release, 3 Mix. */
    static ParameterId GetBandParameterId(int band, int kind) noexcept;

    /** Generic ids 0 to 11: band n / 4, kind n mod 4; 12 and 13 the crossover frequencies. */
    explicit ThreeBandLimiter(const String& elementName = String());

    /** Older documents (version -1): also "LimiterThres%1", "LimiterMargin%1" and "LimiterRelease%1". */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    std::int32_t GetTailLength(RenderContext& context) override;
};
} // namespace vyr
