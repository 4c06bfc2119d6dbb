#pragma once

#include "Vyr/Effects/Multiband/ThreeBandFX.h"

#include <array>

namespace vyr
{
/*  "VYR Mastering": a fixed chain on the three-band split. Each band gets a volume stage ("Gain0" to "2") and
    a tube exciter ("Exciter0" to "2", Mix 100 %, Mode "Tube"); the sum runs through a compressor-expander
    (automatic make-up, ratio 4, release 150 ms) and a studio limiter (margin -0.1 dB). The user sees the
    tube amount of all three exciters, the three band volumes, the compressor's threshold and attack, the
    limiter's threshold and the crossover. A legacy effect: documents create it by name, the effect menus do
    not offer it. Tail one second. Threads: as BasicProcessingElement. */
class VYRMastering : public ThreeBandFX
{
  public:
    enum Parameter : int
    {
        kTubeAmount,
        kLowVolume,
        kMediumVolume,
        kHighVolume,
        kCompThres,
        kCompAttack,
        kLimiterThres,
        kParameterCount
    };

    /** Registers the seven parameters, then the volume stage's "Volume", once per process. Threads: start-up.
     */
    static void RegisterParameters();
    static ParameterId GetId(Parameter which) noexcept;

    /** Generic ids 0 to 8: the seven in order, then the crossover frequencies. */
    explicit VYRMastering(const String& elementName = String());

    std::int32_t GetTailLength(RenderContext& context) override;

  private:
    float GetTubeAmount(ThreeBandFXState* s) const;
    void SetTubeAmount(ThreeBandFXState* s, float value);

    /** Each band's exciter "Amount", in band order. */
    std::array<ParameterInfo<float>*, 3> exciterAmounts{};
};
} // namespace vyr
