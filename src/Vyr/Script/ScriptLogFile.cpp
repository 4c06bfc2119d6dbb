/*
 * Works the path out afresh for each line and keeps no stream open between calls, so a changed
 * environment or a deleted folder is picked up by the next append.
 */
#include "Vyr/Script/ScriptLogFile.h"

#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/Script/ScriptSettings.h"

#include <cstdlib>

namespace vyr::ScriptLogFile
{
juce::File GetFile()
{
    juce::File stateHome;
    // A value that is not text is ignored as a relative one is.
    if (const char* variable = std::getenv("XDG_STATE_HOME"); variable != nullptr && variable[0] == '/')
        stateHome = NativeFS::FileFromText(String(variable));
    // Unset, empty and relative values all end here: "logs" lacks the leading slash, so the home
    // folder serves.
    if (stateHome == juce::File())
        stateHome = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".local/state");
    const juce::File folder =
        stateHome.getChildFile(juce::String::fromUTF8(ScriptSettings::GetProductFolderName().c_str()));
    folder.createDirectory();
    return folder.getChildFile("ScriptProcessor.log");
}

juce::String TimeText()
{
    return juce::Time::getCurrentTime().toString(true, true, true, true);
}

void AppendLine(const juce::String& message)
{
    const juce::File file = GetFile();
    // JUCE opens an existing file positioned at its end, so earlier lines stay.
    juce::FileOutputStream stream(file);
    if (!stream.openedOk())
        return;
    stream.writeText(TimeText() + ": " + message + "\n", false, false, nullptr);
}
} // namespace vyr::ScriptLogFile
