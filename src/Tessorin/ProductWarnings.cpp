#include "Tessorin/ProductWarnings.h"

#include "Vyr/FileSystem/FileReference.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/Plugin/TessorinPluginDefinition.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>

namespace tzr
{
namespace
{
void WarnOutOfMemory()
{
    ShowProductWarning(vyr::String(kOutOfMemoryTitle), vyr::String(kOutOfMemoryText));
}

void WarnSaveFailed(const vyr::String& title, const vyr::String& text)
{
    ShowProductWarning(title, text);
}
} // namespace

void WriteProductLog(const vyr::String& text)
{
    juce::Logger::writeToLog(juce::String(vyr::TessorinPluginDefinition::Instance().GetProductName()) + ": " +
                             text.ToJuceString());
}

void ShowProductWarning(const vyr::String& title, const vyr::String& text)
{
    vyr::String line = title;
    line += ": ";
    line += text;
    WriteProductLog(line);
    // Without a message loop (a command-line host, a test) nobody could see or close a box.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;
    const juce::String boxTitle = title.ToJuceString();
    const juce::String boxText = text.ToJuceString();
    juce::MessageManager::callAsync(
        [boxTitle, boxText]
        {
            // An editor on the desktop is the sign that the user can see the box and answer it.
            if (juce::Desktop::getInstance().getNumComponents() == 0)
                return;
            juce::AlertWindow::showAsync(juce::MessageBoxOptions()
                                             .withIconType(juce::MessageBoxIconType::WarningIcon)
                                             .withTitle(boxTitle)
                                             .withMessage(boxText)
                                             .withButton("OK"),
                                         nullptr);
        });
}

void InstallProductWarningHandlers()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       vyr::Path::SetOutOfMemoryHandler(&WarnOutOfMemory);
                       vyr::FileReference::SetFailureHandler(&WarnSaveFailed);
                   });
}
} // namespace tzr
