#include "Vyr/UI/FileBrowser/Search/QuickSearchEditor.h"

namespace vyr
{
bool QuickSearchEditor::keyPressed(const juce::KeyPress& key)
{
    switch (key.getKeyCode())
    {
        case 27:    // Escape
        case 63273: // Home
        case 63275: // End
        case 63276: // Page Up
        case 63277: // Page Down
            return false;
        default:
            return juce::TextEditor::keyPressed(key);
    }
}
} // namespace vyr
