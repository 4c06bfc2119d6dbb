/*
 * Shows a parameter's settings panel modally and ties its lifetime to the widget that asked for
 * it. The widget's holder owns the panel throughout, and a non-null holder also marks it as open.
 * When the modal state ends, the callback empties the holder, which allows the next opening.
 */
#include "Vyr/UI/Widgets/SettingsPanelHost.h"

#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/UI/Widgets/ParamSlider.h"

namespace vyr
{
namespace
{
/** Deletes the panel when its modal state ends, unless its owner (and with it the holder) is gone. */
class SettingsPanelCallback : public juce::ModalComponentManager::Callback
{
  public:
    // The holder is kept as a plain pointer, so it must live as long as the owner, normally as its
    // member.
    SettingsPanelCallback(juce::Component& owner, std::unique_ptr<juce::Component>& holder)
        : ownerComponent(&owner), panelHolder(&holder)
    {
    }
    void modalStateFinished(int) override
    {
        if (ownerComponent != nullptr)
            panelHolder->reset();
    }

  private:
    juce::WeakReference<juce::Component> ownerComponent;
    std::unique_ptr<juce::Component>* panelHolder;
};
} // namespace

const ParameterDescriptionBase* FindValueDescription(unsigned id, ParameterType type)
{
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    switch (type)
    {
    case ParameterType::Float:
        return registry.FindFloat(id);
    case ParameterType::Int:
        return registry.FindInt(id);
    case ParameterType::Bool:
        return registry.FindBool(id);
    default:
        return nullptr;
    }
}

bool OpenSettingsPanel(juce::Component& owner, std::unique_ptr<juce::Component>& holder, EngineProxy& proxy,
                       const String& path, unsigned id, ParameterType type, bool modulation,
                       bool offerHostAutomation)
{
    if (holder != nullptr || path.IsEmpty())
        return false;
    // Only a description that is found can refuse; an id without one goes on to the factory.
    if (const ParameterDescriptionBase* description = FindValueDescription(id, type))
        if (!description->IsModulatable())
            return false;
    ParamSlider::PanelFactory& factory = ParamSlider::GetPanelFactory();
    if (!factory)
        return false;
    holder = factory(proxy, path, id, modulation, offerHostAutomation);
    if (holder == nullptr)
        return false;
    juce::Component* top = owner.getTopLevelComponent();
    // Added before centring, because centreWithSize centres within the parent. The size used is
    // the one the factory gave the panel.
    top->addAndMakeVisible(*holder, -1);
    holder->centreWithSize(holder->getWidth(), holder->getHeight());
    // The last argument tells JUCE not to delete the panel, since the holder does; the callback
    // object passes to JUCE.
    holder->enterModalState(true, new SettingsPanelCallback(owner, holder), false);
    holder->toFront(false);
    return true;
}
} // namespace vyr
