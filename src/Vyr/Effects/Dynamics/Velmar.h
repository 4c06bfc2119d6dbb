#pragma once

#include "Vyr/Effects/Dynamics/LookaheadMaximizer.h"

namespace vyr
{
/*  "Velmar": the lookahead maximizer under a type name of its own, for a product that lists it. The element
    factory has no entry for it; only its parameters are registered. While it sleeps the feeds get nothing.
    Threads: as LookaheadMaximizer. */
class Velmar : public LookaheadMaximizer
{
  public:
    /** Registers the maximizer's eight parameters again with the owner "Velmar", once per process. Threads:
        start-up. */
    static void RegisterParameters();
    static const MaximizerIds& GetIds() noexcept;
    static std::shared_ptr<Element> Create(const String& elementName);

    /** Generic ids 0-7: Threshold, Lookahead, Attack, Release, Ceiling, Knee, ReleaseBlend, SlewRate. */
    explicit Velmar(const String& elementName = String());
};
} // namespace vyr
