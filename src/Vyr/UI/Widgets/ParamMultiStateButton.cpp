/*
 * Turns an int parameter into button states and back: the state index plus the description's
 * minimum is the value. ElementChanged enables the button and fills the states before it calls
 * Refresh, so the states are there when the value is shown. IntParameterChanged subtracts the
 * minimum to show an engine value, and clicked adds it to write one. A changed stateCount shows
 * only when the states are filled again, by RebuildStates or the next ElementChanged.
 */
#include "Vyr/UI/Widgets/ParamMultiStateButton.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

namespace vyr
{
ParamMultiStateButton::ParamMultiStateButton(EngineProxy& proxy, const String& path, unsigned id)
    : SimpleElementParameterView(proxy)
{
    setName("ParamMultiStateButton");
    setToggleable(false);
    // Must come before SetParameter: a binding that finds its element at once enables the button,
    // and this would undo it.
    setEnabled(false);
    SetParameter(path, id);
}

ParamMultiStateButton::~ParamMultiStateButton() = default;

int ParamMultiStateButton::GetMinimum() const
{
    if (GetTypeTag() != ParameterType::Int)
        return 0;
    const ParameterDescription<std::int32_t>* description =
        ParameterRegistry::Instance().FindInt(GetResolvedId());
    return description != nullptr ? description->min : 0;
}

void ParamMultiStateButton::ElementChanged(const ElementChange& change)
{
    SimpleElementParameterView::ElementChanged(change);
    Element* element = GetElement();
    if (element == nullptr)
    {
        setEnabled(false);
        return;
    }
    setEnabled(true);
    setVisible(true);
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    if (GetTypeTag() == ParameterType::Int)
    {
        if (const ParameterDescription<std::int32_t>* description = registry.FindInt(GetResolvedId()))
            if (getTooltip().isEmpty())
                setTooltip(description->displayName.ToJuceString());
        FillStates();
    }
    else if (GetTypeTag() == ParameterType::Bool)
    {
        if (const ParameterDescription<bool>* description = registry.FindBool(GetResolvedId()))
            if (getTooltip().isEmpty())
                setTooltip(description->displayName.ToJuceString());
    }
    Refresh();
}

void ParamMultiStateButton::FillStates()
{
    const ParameterDescription<std::int32_t>* description =
        ParameterRegistry::Instance().FindInt(GetResolvedId());
    if (description == nullptr)
        return;
    Element* element = GetElement();
    ClearStates();
    // Counted in 64 bits, because a 32-bit value would overflow on the last step when the maximum
    // is 2147483647. A minimum of 1 with a stateCount of 4 gives the values 1 to 4; a count of 0
    // gives no states.
    const std::int64_t last = stateCount ? std::int64_t{description->min} + *stateCount - 1 : description->max;
    for (std::int64_t value = description->min; value <= last; ++value)
        AddState(description->ValueToText(element, static_cast<std::int32_t>(value)).ToJuceString());
}

void ParamMultiStateButton::RebuildStates()
{
    if (GetElement() == nullptr || GetTypeTag() != ParameterType::Int)
        return;
    FillStates();
    Refresh();
}

void ParamMultiStateButton::IntParameterChanged(const ParameterChange<int>& change)
{
    if (isMouseButtonDown(false))
        return;
    SetState(static_cast<unsigned int>(static_cast<std::int64_t>(change.value) - GetMinimum()));
}

void ParamMultiStateButton::clicked(const juce::ModifierKeys& modifiers)
{
    MultiStateButton::clicked(modifiers);
    Element* element = GetElement();
    if (element == nullptr || GetTypeTag() != ParameterType::Int)
        return;
    // The state is read after the base class has handled the click. With a minimum of 1, state 2
    // writes 3.
    element->SetParameterDeferred(GetResolvedId(),
                                  static_cast<std::int32_t>(GetMinimum() + static_cast<int>(GetState())), true);
}
} // namespace vyr
