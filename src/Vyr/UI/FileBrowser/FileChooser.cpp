/*
 * Runs a browser as a modal child of the caller's component and turns the end of its modal state
 * into one call of the callback. Show stores the callback and returns at once; Finish hides the
 * browser, takes over its path on a non-zero result and answers.
 */
#include "Vyr/UI/FileBrowser/FileChooser.h"

#include "Vyr/UI/FileBrowser/MyFileBrowser.h"

namespace vyr
{
FileChooser::FileChooser(EngineProxy& proxy, bool showFiles, bool showFolders)
    : browser(std::make_unique<MyFileBrowser>(proxy, 0, std::vector<int>{0, 1, 2}, showFiles, showFolders,
                                              String(""), false))
{
}

FileChooser::~FileChooser()
{
    if (browser->isCurrentlyModal(false))
        browser->exitModalState(0);
}

void FileChooser::Show(juce::Component& parent, juce::Rectangle<int> area, Callback done)
{
    callback = std::move(done);
    parent.addAndMakeVisible(*browser);
    if (area.getWidth() > 0 && area.getHeight() > 0)
        browser->setBounds(area);
    else
        browser->setBounds(0, 0, parent.getWidth(), parent.getHeight());
    juce::Component::SafePointer<FileChooser> self(this);
    // The third argument stays at JUCE's default, so the browser is not deleted on dismissal and
    // the unique_ptr remains its owner.
    browser->enterModalState(true, juce::ModalCallbackFunction::create(
                                       [self](int result)
                                       {
                                           if (self != nullptr)
                                               self->Finish(result);
                                       }));
}

void FileChooser::Finish(int result)
{
    browser->setVisible(false);
    if (result != 0)
        path = browser->GetCurrentPath();
    if (callback)
    {
        // The callback may delete the chooser.
        const Callback done = std::move(callback);
        // Cleared before the call, so that a new Show from inside the callback keeps the callback
        // it stores.
        callback = nullptr;
        done(result != 0, path);
    }
}
} // namespace vyr
