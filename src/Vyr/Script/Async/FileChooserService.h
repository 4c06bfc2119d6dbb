#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vyr
{
/** What a script's file chooser asks for. */
struct FileChooserRequest
{
    bool save = false;
    juce::String title;
    /** Patterns such as "*.jpg;*.gif"; empty allows every file. */
    juce::String patterns;
    /** Where the chooser opens; the default file (no path) opens it at the system's default place. */
    juce::File start;
};

/** Asks the user for a file. The product's service shows the system's chooser on the message thread
    (modal loops are off: it is launched asynchronously); tests put a double in its place.
    Threads: Launch from any thread; `done` runs once, on any thread. */
class FileChooserService
{
  public:
    virtual ~FileChooserService() = default;

    /** Starts the chooser; `done` later receives the chosen file's full path, or empty text when the user
        dismissed it. False, with `done` never called, when no chooser can be shown (no message thread). */
    virtual bool Launch(const FileChooserRequest& request, std::function<void(const juce::String&)> done) = 0;

    /** The service in use: the product's unless a test set another. */
    static FileChooserService& Get();
    /** Replaces the service (null: the product's again). The caller keeps the object alive meanwhile. */
    static void Set(FileChooserService* service);
};

/** Where a chooser opens for the script's initial text: nowhere in particular unless the text is an absolute
    path ("/..." or "~..."); then at that file or folder when it exists, or at a new name with an extension
    in an existing folder. */
juce::File ChooserStartLocation(const juce::String& initial);
} // namespace vyr
