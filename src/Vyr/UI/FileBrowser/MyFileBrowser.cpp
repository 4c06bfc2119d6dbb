#include "Vyr/UI/FileBrowser/MyFileBrowser.h"

#include "Vyr/UI/Widgets/Button.h"

namespace vyr
{
void MyFileBrowser::OnFileChosen(const Path&)
{
    exitModalState(1);
}

void MyFileBrowser::buttonClicked(juce::Button* button)
{
    if (button == GetOkButton())
    {
        if (!IsPathAcceptable(GetCurrentPath()))
            return;
        FileBrowser::OnFileChosen(GetCurrentPath());
        closeRequested.Emit(true);
        exitModalState(1);
    }
    else if (button == GetCloseButton())
    {
        closeRequested.Emit(false);
        exitModalState(0);
    }
}
} // namespace vyr
