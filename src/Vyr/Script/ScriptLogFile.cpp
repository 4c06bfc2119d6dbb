#include "Vyr/Script/ScriptLogFile.h"

#include "Vyr/Script/ScriptSettings.h"

#include <cstdlib>

namespace vyr::ScriptLogFile
{
juce::File GetFile()
{
    juce::File stateHome;
    if (const char* variable = std::getenv("XDG_STATE_HOME"); variable != nullptr && variable[0] == '/')
        stateHome = juce::File(juce::String::fromUTF8(variable));
    else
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
    juce::FileOutputStream stream(file);
    if (!stream.openedOk())
        return;
    stream.writeText(TimeText() + ": " + message + "\n", false, false, nullptr);
}
} // namespace vyr::ScriptLogFile
