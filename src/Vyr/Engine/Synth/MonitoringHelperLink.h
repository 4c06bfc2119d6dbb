#pragma once

#include "Vyr/DSP/OutputLayoutProvider.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace vyr
{
class Bus;
class MemoryPool;
class MonitoringHelper;
class ProcessingElement;
struct PanGainMixer;

/*  The level monitor of an element that feeds its own meters (synth elements, aux effects): made for the
    first meter that asks, sized from the element, and kept for the element's lifetime. A monitor no meter
    watches costs its Feed one test, so keeping it is cheap, and the audio thread never sees it replaced or
    freed: it reads a pointer published once.

    Threads: Get and Resize on the message thread (or a preparing thread holding the element's lock);
    Current on the audio thread. */
class MonitoringHelperLink final : public OutputLayoutProvider
{
  public:
    explicit MonitoringHelperLink(const ProcessingElement& element) noexcept : owner(element) {}
    ~MonitoringHelperLink() override;

    MonitoringHelperLink(const MonitoringHelperLink&) = delete;
    MonitoringHelperLink& operator=(const MonitoringHelperLink&) = delete;

    /** The monitor, made on first call and sized at once when the element is prepared. */
    std::shared_ptr<MonitoringHelper> Get();
    /** The monitor when one was made, else null. Threads: any; never waits, never allocates. */
    MonitoringHelper* Current() const noexcept { return published.load(std::memory_order_acquire); }
    /** Sizes the monitor (when there is one) from the element: its rate and its output bus count. */
    void Resize();
    /** The element replaced output bus 0 with one of another layout: meters must acquire it anew. */
    void OutputChanged() noexcept;

    /** When a meter watches: `source` mixed as `mixer` says into `monitorBus` (channel memory lent by the
        scratch pool for the call) and fed to the monitor's bus 0. Threads: audio; never allocates. */
    void Feed(MemoryPool& scratch, Bus* monitorBus, const Bus& source, const PanGainMixer& mixer,
              std::uint32_t frames) noexcept;
    /** `frames` samples of silence to the monitor, when there is one. */
    void FeedSilence(std::uint32_t frames) noexcept;

    ChannelLayout GetOutputLayout(std::uint32_t busIndex) const noexcept override;

  private:
    // Ahead of the rest, next to the table pointer: every voice's block asks for it, mostly finding none, and
    // the owner keeps the link's start on the line its voices read.
    std::atomic<MonitoringHelper*> published{nullptr};
    const ProcessingElement& owner;
    std::mutex making;
    std::shared_ptr<MonitoringHelper> helper;
};
} // namespace vyr
