#pragma once

#include "Vyr/Engine/Elements/ElementLoadListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace vyr
{
/*  The progress of an element load that runs on a worker thread: a modal alert window with a bar, a line
    that counts keygroups ("12 / 240 Keygroups") and, when cancelable, "Cancel". It is the load listener the
    worker hands to the loading code: the document's pre-scan counts the keygroups, each element that starts
    loading moves the count, and after "Cancel" every element refuses to load.

    The counters and the cancel flag cross threads as atomics. The window's callback holds the cancel flag
    by a weak reference, so a callback that JUCE delivers after the listener has gone does nothing.

    Threads: constructed and destroyed on the message thread; NodeEntered and ElementLoading on the loading
    thread. */
class LoadingProgressAsync : public ElementLoadListener, public juce::AsyncUpdater
{
  public:
    LoadingProgressAsync(const juce::String& title, bool cancelable, juce::Component* parent);
    ~LoadingProgressAsync() override;

    LoadingProgressAsync(const LoadingProgressAsync&) = delete;
    LoadingProgressAsync& operator=(const LoadingProgressAsync&) = delete;

    bool ElementLoading(Element& element) override;
    void NodeEntered(const tinyxml2::XMLElement& node) override;
    void handleAsyncUpdate() override;

    /** What the loader polls as its cancel flag. Any thread. */
    const std::atomic<bool>& GetCanceledFlag() const noexcept { return *canceled; }
    bool IsCanceled() const noexcept { return canceled->load(std::memory_order_relaxed); }
    /** As "Cancel" does. Message thread. */
    void Cancel();

    /** The loader's latest progress; the bar shows it from the next update on the message thread. */
    double GetProgress() const noexcept { return loadedProgress.load(std::memory_order_relaxed); }
    std::uint32_t GetLoadedCount() const noexcept { return loadedCount.load(std::memory_order_relaxed); }
    int GetKeygroupTotal() const noexcept { return keygroupTotal.load(std::memory_order_relaxed); }
    juce::AlertWindow* GetWindow() const noexcept { return window.get(); }
    juce::String GetText() const;
    /** What the window's message line shows: empty until the first keygroup's update. */
    const juce::String& GetShownText() const noexcept { return shownText; }

  private:
    class CanceledCallback;

    std::unique_ptr<juce::AlertWindow> window;
    /** Written by the loading thread. */
    std::atomic<double> loadedProgress{0.0};
    /** The window's bar reads this plain double on the message thread, where the update copies it. */
    double progressValue = 0.0;
    std::atomic<std::uint32_t> loadedCount{0};
    std::shared_ptr<std::atomic<bool>> canceled = std::make_shared<std::atomic<bool>>(false);
    const bool cancelable;
    /** 0 until the pre-scan finds a keygroup. */
    std::atomic<int> keygroupTotal{0};
    juce::String shownText;
};
} // namespace vyr
