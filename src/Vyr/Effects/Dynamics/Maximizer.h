#pragma once

#include "Vyr/Effects/Dynamics/LookaheadMaximizer.h"

namespace vyr
{
/*  "Maximizer": the lookahead maximizer of the effect lists. While it sleeps after its tail the level feed
    reads -400 dB and the gain feed 0. Threads: as LookaheadMaximizer. */
class Maximizer : public LookaheadMaximizer
{
  public:
    /** Registers "Threshold", "Attack", "Lookahead", "Release", "Ceiling", "Knee", "ReleaseBlend",
        "SlewRate", once per process. Threads: start-up. */
    static void RegisterParameters();
    /** The ids in registration order. */
    static const MaximizerIds& GetIds() noexcept;

    /** Generic ids 0-3: Threshold, Ceiling, Lookahead, Release. */
    explicit Maximizer(const String& elementName = String());

    void ProcessIdle(RenderContext& context, ProcessingElementState& state, std::uint32_t frames) override;
};
} // namespace vyr
