/*
 * Shows the progress of a load in a modal window while the load itself runs on another thread. The
 * loading calls move atomic counters and a progress value, then trigger an async update; on the
 * message thread that update copies the progress into the double the bar reads and sets the
 * message. Cancelling travels the other way, as a shared flag that makes the next ElementLoading
 * return false. NodeEntered must count the keygroups before they load, since a total of zero
 * selects an estimated progress.
 */
#include "Vyr/UI/Loading/LoadingProgressAsync.h"

#include "Vyr/Engine/Elements/Element.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vyr
{
namespace
{
const char* const kKeygroupTag = "Keygroup";
/** Without a keygroup count the bar creeps towards 1, moved every this many elements. */
constexpr std::uint32_t kCreepEvery = 5;
constexpr double kCreepScale = 1000.0;
} // namespace

/** Sets the cancel flag when "Cancel" ended the window (result 0); the flag is held weakly, so a result
    delivered after the listener went touches nothing. */
class LoadingProgressAsync::CanceledCallback : public juce::ModalComponentManager::Callback
{
  public:
    CanceledCallback(std::weak_ptr<std::atomic<bool>> flag, bool cancelable)
        : canceled(std::move(flag)), cancelable(cancelable)
    {
    }
    void modalStateFinished(int result) override
    {
        if (result != 0 || !cancelable)
            return;
        if (std::shared_ptr<std::atomic<bool>> flag = canceled.lock())
            flag->store(true, std::memory_order_relaxed);
    }

  private:
    std::weak_ptr<std::atomic<bool>> canceled;
    bool cancelable;
};

LoadingProgressAsync::LoadingProgressAsync(const juce::String& title, bool isCancelable, juce::Component* parent)
    : cancelable(isCancelable)
{
    window.reset(juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow(
        title, {}, "Cancel", {}, {}, juce::MessageBoxIconType::NoIcon, cancelable ? 1 : 0, parent));
    window->addProgressBarComponent(progressValue);
    window->setVisible(true);
    // The window stays owned by the unique_ptr, hence the last false; JUCE takes over the
    // callback.
    window->enterModalState(true, new CanceledCallback(canceled, cancelable), false);
}

LoadingProgressAsync::~LoadingProgressAsync()
{
    cancelPendingUpdate();
    // A nonzero result, so that the callback does not take this closing for a cancel.
    if (window != nullptr)
        window->exitModalState(1);
    // The bar refers to progressValue, a member that would be destroyed before window, so the
    // window has to go here.
    window.reset();
}

void LoadingProgressAsync::Cancel()
{
    // Set at once: the window's callback comes later, and a loader stopping with its plug-in cannot wait.
    if (cancelable)
        canceled->store(true, std::memory_order_relaxed);
    if (window != nullptr && window->isCurrentlyModal(false))
        window->exitModalState(0);
}

void LoadingProgressAsync::NodeEntered(const tinyxml2::XMLElement& node)
{
    if (node.Name() != nullptr && std::strcmp(node.Name(), kKeygroupTag) == 0)
        keygroupTotal.fetch_add(1, std::memory_order_relaxed);
}

bool LoadingProgressAsync::ElementLoading(Element& element)
{
    if (IsCanceled())
        return false;
    const int total = keygroupTotal.load(std::memory_order_relaxed);
    if (total == 0)
    {
        const std::uint32_t count = loadedCount.fetch_add(1, std::memory_order_relaxed) + 1;
        if (count % kCreepEvery == 0)
        {
            // Rises ever more slowly and stays below 1: about 0.01 after 5 elements, 0.75 after
            // 1000.
            const double x = kCreepScale / (static_cast<double>(count) + kCreepScale);
            loadedProgress.store(1.0 - x * x, std::memory_order_relaxed);
            triggerAsyncUpdate();
        }
        return true;
    }
    if (std::strcmp(element.GetTypeName().CStr(), kKeygroupTag) != 0)
        return true;
    // Keeps a load to about a hundred updates: 240 keygroups give a step of 3, so counts 0, 3, 6
    // and so on move the bar, while totals up to 100 do so on each keygroup.
    const std::uint32_t step = std::max<std::uint32_t>(
        1, static_cast<std::uint32_t>(std::ceil(static_cast<double>(total) * 0.01)));
    const std::uint32_t count = loadedCount.load(std::memory_order_relaxed);
    if (count % step == 0)
    {
        loadedProgress.store(static_cast<double>(count + 1) / static_cast<double>(total), std::memory_order_relaxed);
        triggerAsyncUpdate();
    }
    loadedCount.store(count + 1, std::memory_order_relaxed);
    return true;
}

juce::String LoadingProgressAsync::GetText() const
{
    const int total = keygroupTotal.load(std::memory_order_relaxed);
    // The keygroup being loaded counts as well, and the minimum keeps the text at "240 / 240" once
    // all are counted.
    const auto shown = std::min<std::int64_t>(total, static_cast<std::int64_t>(GetLoadedCount()) + 1);
    return juce::String(shown) + " / " + juce::String(total) + " Keygroups";
}

void LoadingProgressAsync::handleAsyncUpdate()
{
    progressValue = GetProgress();
    if (window == nullptr || keygroupTotal.load(std::memory_order_relaxed) == 0)
        return;
    shownText = GetText();
    window->setMessage(shownText);
}
} // namespace vyr
