#include "Vyr/Database/TagLibraryQuestion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <mutex>

namespace vyr::taglibrary
{
namespace
{
std::atomic<bool> checkEnabled{true};
std::atomic<bool> questionShown{false};

std::mutex seamMutex;
Presenter presenter;
UrlLauncher urlLauncher;

// JUCE numbers the buttons of a three-button box 1, 2, 0 (the last is also the escape key).
int ButtonIndexFromAlertResult(int result, int numButtons)
{
    if (numButtons < 2)
        return 0;
    return result == 0 ? numButtons - 1 : result - 1;
}

// Without a display (a host run headless, a test program without an X server) JUCE's alert window reads
// a monitor that is not there; the box is left unshown, as if answered "Remind me later".
bool HasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

void ShowWithAlertWindow(const MessageBox& box, std::function<void(int)> onChosen)
{
    if (!HasDisplay())
        return;
    auto options = juce::MessageBoxOptions()
                       .withIconType(box.icon == MessageBox::Icon::Warning ? juce::MessageBoxIconType::WarningIcon
                                                                           : juce::MessageBoxIconType::InfoIcon)
                       .withTitle(juce::String::fromUTF8(box.title.c_str()))
                       .withMessage(juce::String::fromUTF8(box.message.c_str()));
    for (const std::string& button : box.buttons)
        options = options.withButton(juce::String::fromUTF8(button.c_str()));
    const int numButtons = static_cast<int>(box.buttons.size());
    juce::AlertWindow::showAsync(options, [onChosen = std::move(onChosen), numButtons](int result)
                                 { onChosen(ButtonIndexFromAlertResult(result, numButtons)); });
}

bool LaunchWithJuce(const std::string& url)
{
    return juce::URL(juce::String::fromUTF8(url.c_str())).launchInDefaultBrowser();
}

void Present(const MessageBox& box, std::function<void(int)> onChosen)
{
    Presenter show;
    {
        std::lock_guard<std::mutex> lock(seamMutex);
        show = presenter;
    }
    if (show)
        show(box, std::move(onChosen));
    else
        ShowWithAlertWindow(box, std::move(onChosen));
}

MessageBox Question()
{
    return MessageBox{MessageBox::Icon::Warning, "Missing Tag Library",
                      "Make sure to install the Tag Library (or make it available in the mounted folders) to "
                      "access Audio Previews and Sound Tags",
                      {"Download", "Remind me later", "Discard"}};
}

MessageBox Information()
{
    return MessageBox{MessageBox::Icon::Information, "Information",
                      "Once the Tag Library has been downloaded with VYR Depot, please re-open the Browser.",
                      {"OK"}};
}
} // namespace

bool IsCheckEnabled()
{
    return checkEnabled.load();
}

void SetCheckEnabled(bool enabled)
{
    checkEnabled.store(enabled);
}

bool WasQuestionShown()
{
    return questionShown.load();
}

bool AskOnce()
{
    if (!checkEnabled.load())
        return false;
    // Set before anything is shown: a second asker in this run sees it at once, from any thread.
    if (questionShown.exchange(true))
        return false;
    // The asker may be a worker; boxes belong to the message thread and are never waited for.
    return juce::MessageManager::callAsync([] { Present(Question(), [](int index) { Answer(index); }); });
}

void Answer(int buttonIndex)
{
    switch (buttonIndex)
    {
    case 0:
    {
        UrlLauncher launch;
        {
            std::lock_guard<std::mutex> lock(seamMutex);
            launch = urlLauncher;
        }
        // Nothing handles the scheme on most Linux systems; the information box comes all the same.
        if (launch)
            launch(kDownloadUrl);
        else
            LaunchWithJuce(kDownloadUrl);
        Present(Information(), [](int) {});
        break;
    }
    case 2:
        checkEnabled.store(false);
        break;
    default:
        break;
    }
}

void SetPresenter(Presenter newPresenter)
{
    std::lock_guard<std::mutex> lock(seamMutex);
    presenter = std::move(newPresenter);
}

void SetUrlLauncher(UrlLauncher launcher)
{
    std::lock_guard<std::mutex> lock(seamMutex);
    urlLauncher = std::move(launcher);
}

void ResetForTesting()
{
    checkEnabled.store(true);
    questionShown.store(false);
}
} // namespace vyr::taglibrary
