/*
 * Shows the system's file chooser for a script and reports the answer through a callback. Get
 * returns the replacement when one is set, else the built-in service, whose Launch posts the work
 * to the message thread and returns at once.
 */
#include "Vyr/Script/Async/FileChooserService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace vyr
{
namespace
{
class SystemFileChooser final : public FileChooserService
{
  public:
    bool Launch(const FileChooserRequest& request, std::function<void(const juce::String&)> done) override
    {
        if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            return false;
        // Both are captured by value, as the lambda runs after Launch may have returned. A failed
        // post returns false, and done is then never called.
        return juce::MessageManager::callAsync(
            [request, done]
            {
                // Kept alive by its own callback until the user has answered.
                auto chooser = std::make_shared<juce::FileChooser>(request.title, request.start, request.patterns,
                                                                   true, false, nullptr);
                const int flags = request.save ? juce::FileBrowserComponent::saveMode |
                                                     juce::FileBrowserComponent::warnAboutOverwriting
                                               : juce::FileBrowserComponent::openMode;
                chooser->launchAsync(flags | juce::FileBrowserComponent::canSelectFiles,
                                     [chooser, done](const juce::FileChooser& answered)
                                     {
                                         const juce::File result = answered.getResult();
                                         // A dismissed chooser gives the default File, which is
                                         // passed on as empty text.
                                         done(result == juce::File() ? juce::String() : result.getFullPathName());
                                     });
            });
    }
};

// Not owned. The release store and acquire load let a thread that sees the pointer also see the
// object fully built.
std::atomic<FileChooserService*> replacement{nullptr};
} // namespace

FileChooserService& FileChooserService::Get()
{
    static SystemFileChooser system;
    FileChooserService* set = replacement.load(std::memory_order_acquire);
    return set != nullptr ? *set : system;
}

void FileChooserService::Set(FileChooserService* service)
{
    replacement.store(service, std::memory_order_release);
}

juce::File ChooserStartLocation(const juce::String& initial)
{
    // juce::File expects an absolute path, so a text like "take.wav" is turned away before one is
    // made.
    if (initial.isEmpty() || !(initial.startsWithChar('/') || initial.startsWithChar('~')))
        return {};
    const juce::File file(initial);
    if (file.exists())
        return file;
    // For a file that does not exist yet: with an existing folder /a, "/a/new.txt" is kept, while
    // "/a/new" has no extension and gives the default place.
    if (file.getFileExtension().isNotEmpty() && file.getParentDirectory().isDirectory())
        return file;
    return {};
}
} // namespace vyr
