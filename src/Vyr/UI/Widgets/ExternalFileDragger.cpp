/*
 * Passes the file's full path to JUCE's external drag, with no source component and no completion
 * callback, and returns JUCE's answer. Callers get the class only through CreateSystemDragger.
 */
#include "Vyr/UI/Widgets/ExternalFileDragger.h"

namespace vyr
{
namespace
{
class SystemFileDragger : public ExternalFileDragger
{
  public:
    bool StartDrag(const juce::File& file, bool canMove) override
    {
        return juce::DragAndDropContainer::performExternalDragDropOfFiles({file.getFullPathName()}, canMove,
                                                                         nullptr, nullptr);
    }
};
} // namespace

std::unique_ptr<ExternalFileDragger> ExternalFileDragger::CreateSystemDragger()
{
    return std::make_unique<SystemFileDragger>();
}
} // namespace vyr
