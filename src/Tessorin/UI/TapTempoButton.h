#pragma once

#include "Vyr/UI/Views/ElementView.h"
#include "Vyr/UI/Widgets/Button.h"

#include <cstdint>
#include <deque>

namespace tzr
{
/*  Turns the rhythm of the user's clicks into a tempo: the mean of the last one to three intervals (the last
    two to four clicks) is written to a float parameter of the element at its path. A pause of six seconds
    or more starts afresh. An interval of zero or less (two clicks in one millisecond, a clock set back) is
    ignored, history kept, and the tempo written always lies within the parameter's range.

    Threads: message thread. */
class TapTempoButton : public vyr::Button, public vyr::SimpleElementView
{
  public:
    /** Pauses longer than this start a new measurement. */
    static constexpr std::int64_t kMaxIntervalMs = 5999;
    static constexpr std::size_t kHistorySize = 3;

    TapTempoButton(vyr::EngineProxy& proxy, const vyr::String& path, unsigned parameterId);
    ~TapTempoButton() override;

    /** One tap at the given time (milliseconds); clicked() taps at the current time. */
    void Tap(std::int64_t nowMs);
    const std::deque<float>& GetHistory() const noexcept { return history; }

  protected:
    void clicked() override;

  private:
    unsigned parameterId;
    std::int64_t previousTap = 0;
    std::deque<float> history;
};
} // namespace tzr
