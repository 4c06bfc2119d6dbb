#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vyr::taglibrary
{
/** The offer to install the missing tag library: a question shown at most once per run, with a switch that
    stops it for good ("CheckTagLibrary", loaded and stored by the library browser's context).

    Threads: any thread but the audio thread may ask (the indexing thread does); the boxes are shown and
    answered on the message thread. Both flags are atomics. */

/** The question's first button: hands this URL to the system, then shows the information box. */
inline constexpr const char* kDownloadUrl = "vyrdepot://library?open_drawer=466";

struct MessageBox
{
    enum class Icon
    {
        Warning,
        Information,
    };

    Icon icon = Icon::Warning;
    std::string title;
    std::string message;
    /** In the order shown; the answer is the index of the chosen one. */
    std::vector<std::string> buttons;
};

/** Shows a box without waiting and calls onChosen with the chosen button's index on the message thread. */
using Presenter = std::function<void(const MessageBox& box, std::function<void(int)> onChosen)>;
/** Hands a URL to the system's default handler; true when it was taken. */
using UrlLauncher = std::function<bool(const std::string& url)>;

bool IsCheckEnabled();
void SetCheckEnabled(bool enabled);
bool WasQuestionShown();

/** Shows the question unless it was shown in this run or the check is off; true when it is now on its way
    (posted to the message thread). */
bool AskOnce();
/** What the question's buttons do: 0 download, 1 remind me later (nothing), 2 discard (check off). */
void Answer(int buttonIndex);

/** Seams for the editor's tests and for tests: null restores JUCE's asynchronous alert window and URL
    launcher. Set while no question is under way. */
void SetPresenter(Presenter presenter);
void SetUrlLauncher(UrlLauncher launcher);
/** Check on, question not shown: the state at the start of a run. For tests. */
void ResetForTesting();
} // namespace vyr::taglibrary
