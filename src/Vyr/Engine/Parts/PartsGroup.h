#pragma once

#include "Vyr/Engine/Parts/PartsContainer.h"

namespace vyr
{
/*  A group of parts inside the synth: its parts render into its bus, which it mixes into the synth with its
    own gain, pan, mute and solo; its parts choke each other by their exclusive groups here.

    Threads: as the synth's. */
class PartsGroup : public PartsContainer
{
  public:
    /** Its common parameters, once per process. Threads: start-up. */
    static void RegisterParameters();

    /** Unnamed until a document or the synth names it. Threads: message thread. */
    PartsGroup();
    ~PartsGroup() override;

    /** Its own tuning plus that of the element above it. */
    float GetTotalTuning() const override;
};
} // namespace vyr
