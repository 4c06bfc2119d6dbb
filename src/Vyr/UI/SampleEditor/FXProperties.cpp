/*
 * Builds a panel of parameter rows for one effect and shows it in an asynchronous alert window.
 * The panel's constructor gathers the rows, and each row's widget is chosen from the parameter's
 * registered type and hint, then bound to the effect before the row takes ownership of it. The
 * dialog keeps the panel in shared state captured by the modal callback, because the window only
 * borrows it. When the window closes, that callback destroys the panel first and then reports the
 * answer.
 */
#include "Vyr/UI/SampleEditor/FXProperties.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/UI/Widgets/ParamButton.h"
#include "Vyr/UI/Widgets/ParamComboBox.h"
#include "Vyr/UI/Widgets/ParamLabel.h"
#include "Vyr/UI/Widgets/ParamSpinnerLabel.h"

#include <utility>

namespace vyr
{
namespace
{
enum class RowWidget
{
    Spinner,
    Button,
    ComboBox,
    Label,
};

// The type decides first and the hint only refines Int and String, so a Float is a spinner and a
// Bool a button whatever their hint says.
RowWidget ChooseWidget(ParameterType type, int32_t hint)
{
    switch (type)
    {
    case ParameterType::Float: return RowWidget::Spinner;
    case ParameterType::Bool: return RowWidget::Button;
    case ParameterType::Int:
        if (hint == ParameterWidget::Button)
            return RowWidget::Button;
        if (hint == ParameterWidget::OptionList)
            return RowWidget::ComboBox;
        // Button and OptionList have already returned, so this sees only the remaining hints.
        // TextField or a value above Spinner gives a label; Spinner itself and other lower values
        // give a spinner.
        return hint == ParameterWidget::TextField || hint > ParameterWidget::Spinner ? RowWidget::Label
                                                                                      : RowWidget::Spinner;
    case ParameterType::String:
        if (hint == ParameterWidget::Button)
            return RowWidget::Button;
        if (hint == ParameterWidget::OptionList)
            return RowWidget::ComboBox;
        // The fallback is the reverse of the Int case: a hint not listed here ends as a label, not
        // as a spinner.
        return hint == 1 || hint == 2 || hint == ParameterWidget::Spinner ? RowWidget::Spinner : RowWidget::Label;
    default: return RowWidget::Label;
    }
}

// A template because AttachElement is called on the concrete widget type, before the pointer is
// narrowed to a plain component.
template <typename Widget> std::unique_ptr<juce::Component> Attached(std::unique_ptr<Widget> widget, Element& effect)
{
    widget->AttachElement(&effect);
    return widget;
}

/** The dialog's panel and its answer, alive until the window closes. The answer is declared first, so the
    panel (whose widgets point at the effect the answer may hold) always goes before it. */
struct EffectDialogState
{
    std::function<void(int)> done;
    std::unique_ptr<FXProperties> panel;
};
} // namespace

// The parameter has a different name from the member so that the body reads the member; the
// parameter is already empty after the move. The widget must not be null, since it is dereferenced
// here.
FXParamProperty::FXParamProperty(const juce::String& name, std::unique_ptr<juce::Component> ownedWidget)
    : juce::PropertyComponent(name, kRowHeight), widget(std::move(ownedWidget))
{
    addAndMakeVisible(*widget);
}

FXParamProperty::~FXParamProperty() = default;

FXProperties::FXProperties(EngineProxy& proxy, Element& effectToEdit) : engineProxy(proxy), effect(effectToEdit)
{
    juce::Array<juce::PropertyComponent*> rows;
    BuildParameterRows(rows);
    int height = 0;
    for (int i = 0; i < rows.size(); ++i)
    {
        const juce::Colour stripe = i % 2 == 0 ? juce::Colour(0xff000000).withAlpha(0.15f) : juce::Colour(0x00000000);
        rows[i]->setColour(kRowBackgroundColourId, stripe);
        // With no padding between rows the sum is the exact content height: four rows of 25 give
        // 75 + 25 = 100.
        height += rows[i]->getPreferredHeight();
    }
    // The panel takes ownership of the raw row pointers here and deletes them later.
    addProperties(rows, 0);
    setSize(kWidth, height);
}

FXProperties::~FXProperties() = default;

void FXProperties::BuildParameterRows(juce::Array<juce::PropertyComponent*>& rows)
{
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    const GenericParameterIds generics = Element::GetGenericIds();
    for (uint32_t index = 0; index < GenericParameterIds::kCount; ++index)
    {
        const ParameterId generic = generics.GetId(index);
        const ParameterId id = effect.ResolveParameterId(generic);
        // An id that resolves to itself marks the end of the effect's parameters. If indexes 0 to
        // 2 resolve and 3 does not, the panel gets three rows and later indexes are not tried.
        if (id == generic)
            break;
        std::unique_ptr<juce::Component> widget = MakeWidget(id);
        const String name = registry.GetDisplayName(id);
        rows.add(new FXParamProperty(name.IsNull() ? juce::String() : name.ToJuceString(), std::move(widget)));
    }
}

std::unique_ptr<juce::Component> FXProperties::MakeWidget(unsigned id)
{
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    const ParameterDescriptionBase description = registry.GetDescription(id);
    const String noPath("");
    switch (ChooseWidget(registry.GetType(id), description.widgetKind))
    {
    case RowWidget::Spinner:
    {
        auto spinner = std::make_unique<ParamSpinnerLabel>(engineProxy, noPath, id);
        if (juce::Label* text = spinner->GetValueLabel())
            text->setJustificationType(juce::Justification(juce::Justification::centredLeft));
        return Attached(std::move(spinner), effect);
    }
    case RowWidget::Button: return Attached(std::make_unique<ParamButton>(engineProxy, noPath, id), effect);
    case RowWidget::ComboBox: return Attached(std::make_unique<ParamComboBox>(engineProxy, noPath, id), effect);
    case RowWidget::Label:
    // Sharing the label branch with default means each path returns a widget, which the row's
    // constructor relies on.
    default:
    {
        auto label = std::make_unique<ParamLabel>(engineProxy, noPath, id);
        // A double click opens the editor, a single click does not, and text typed before focus is
        // lost is kept.
        label->setEditable(false, true, false);
        label->setColour(juce::TextEditor::textColourId, juce::Colour(0xffffffff));
        return Attached(std::move(label), effect);
    }
    }
}

juce::AlertWindow* ShowEffectDialog(EngineProxy& proxy, juce::Component* topLevel, Element& effect,
                                    std::function<void(int)> done)
{
    // Shared ownership lets the callback keep the panel and the answer alive after this function
    // returns.
    auto state = std::make_shared<EffectDialogState>();
    state->done = std::move(done);
    state->panel = std::make_unique<FXProperties>(proxy, effect);
    // A top-level height of 600 caps the panel at 400, while a panel of 250 keeps its size.
    // Without a top-level component the height is not capped. The size is settled before the
    // window lays itself out around the panel.
    if (topLevel != nullptr)
        state->panel->setSize(FXProperties::kWidth,
                              std::min(state->panel->getHeight(), topLevel->getHeight() * 2 / 3));

    int error = 0;
    const String displayType = effect.GetParameter<String>(Element::GetDisplayTypeId(), &error);
    const String title = String("Apply FX - %1").Arg(displayType);

    juce::LookAndFeel& lookAndFeel =
        topLevel != nullptr ? topLevel->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();
    juce::AlertWindow* window =
        lookAndFeel.createAlertWindow(title.ToJuceString(), juce::String(), "ok", "cancel", juce::String(),
                                      juce::MessageBoxIconType::NoIcon, 2, topLevel);
    // The window does not take ownership of a custom component, so the shared state has to keep it
    // alive.
    window->addCustomComponent(state->panel.get());
    window->enterModalState(true, juce::ModalCallbackFunction::create(
                                      [state](int result)
                                      {
                                          // The window still exists at this point; a component
                                          // removes itself from its parent when destroyed, so the
                                          // window is not left with a dangling child.
                                          state->panel.reset();
                                          // An empty answer function is allowed, and any positive
                                          // result counts as OK.
                                          if (state->done)
                                              state->done(result > 0 ? 1 : 0);
                                      }),
                            true);
    return window;
}
} // namespace vyr
