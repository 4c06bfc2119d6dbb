/*
 * Shows one effect slot, with a fixed header above a part that depends on the bound element. The
 * constructor builds the title, bypass and delete widgets once; ElementChanged then replaces the
 * parameters editor and the sync button whenever a new element, or none, is reported. The child
 * widgets are held by plain pointers and deleted either there or with the remaining children in
 * the destructor. Sizes, fonts and painting come from VyrLookAndFeel when that is the current
 * look, with plain fallbacks for header height and button font. A click on the delete button is
 * only passed on to the listener.
 */
#include "Vyr/UI/Editors/EffectEditor.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/UI/Editors/ParametersEditor.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/Button.h"
#include "Vyr/UI/Widgets/ParamButton.h"
#include "Vyr/UI/Widgets/ParamLabel.h"
#include "Vyr/UI/Widgets/ParamValueFormatter.h"

#include <algorithm>
#include <cmath>

namespace
{
// Under another look and feel the font is 0.7 of the height, capped at 12: a height of 15 gives
// 10.5, while 20 would give 14 and is cut to 12.
juce::Font EffectEditorLabelFont(juce::Component& component, int height)
{
    if (auto* system = dynamic_cast<vyr::VyrLookAndFeel*>(&component.getLookAndFeel()))
        return system->GetParameterLabelFont(height);
    return juce::Font(std::min(0.7f * static_cast<float>(height), 12.0f));
}

/** The title: the effect's display type in capitals. */
class EffectNameFormatter : public vyr::ParamValueFormatter
{
  public:
    using vyr::ParamValueFormatter::ValueToText;
    // The element is ignored, so a null one does no harm here. The using declaration keeps this
    // override from hiding other overloads of the base.
    vyr::String ValueToText(const vyr::Element*, const vyr::String& value) override { return value.ToUpper(); }
};

/** The header's buttons always draw their label as text, in the editors' label font. */
class EffectEditorButton : public vyr::Button
{
  public:
    using vyr::Button::Button;

  protected:
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override
    {
        DrawText(g, highlighted, down, EffectEditorLabelFont(*this, getHeight()));
    }
};

// Draws like EffectEditorButton but starts from the parameter-bound button; it serves for both
// bypass and sync.
class EffectEditorParamButton : public vyr::ParamButton
{
  public:
    using vyr::ParamButton::ParamButton;

  protected:
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override
    {
        DrawText(g, highlighted, down, EffectEditorLabelFont(*this, getHeight()));
    }
};
} // namespace

namespace vyr
{
EffectEditor::EffectEditor(EngineProxy& proxy, const String& effectPath) : ElementView(proxy), path(effectPath)
{
    // Clicks on the free header reach the list row below, which selects, drags and offers the effect menu.
    setInterceptsMouseClicks(false, true);

    titleLabel = new ParamLabel(proxy, path, Element::GetDisplayTypeId());
    titleLabel->SetFormatter(new EffectNameFormatter());
    titleLabel->SetEmptyText(String("Empty"));
    titleLabel->setJustificationType(juce::Justification::centredLeft);
    titleLabel->setInterceptsMouseClicks(false, false);
    addAndMakeVisible(titleLabel);

    bypassButton = new EffectEditorParamButton(proxy, path, Element::GetBypassId());
    addAndMakeVisible(bypassButton);
    bypassButton->SetText(String("bypass"));
    bypassButton->SetAlwaysVisible(false);

    deleteButton = new EffectEditorButton("X", {});
    addAndMakeVisible(deleteButton);
    deleteButton->setTooltip("delete effect");
    deleteButton->addListener(this);

    // Bound last, because ElementChanged can lead to resized, which uses the title, bypass and
    // delete widgets without null checks.
    Bind(path);
}

EffectEditor::~EffectEditor()
{
    // A JUCE component does not own its children, so they would leak without this.
    deleteAllChildren();
}

void EffectEditor::ElementChanged(const ElementChange& change)
{
    // Both pointers are cleared as well as deleted, since resized and the next change test them.
    // The deleted components remove themselves from this parent.
    delete parametersEditor;
    parametersEditor = nullptr;
    delete syncButton;
    syncButton = nullptr;
    if (change.element == nullptr)
        return;

    parametersEditor = new ParametersEditor(GetEngineProxy(), path, change.element);
    addAndMakeVisible(parametersEditor);
    // Only an element that has the sync parameter gets the button; for others syncButton stays
    // null.
    if (change.element->GetParameterInfo<bool>(ProcessingElement::GetSyncToHostId()) != nullptr)
    {
        syncButton = new EffectEditorParamButton(GetEngineProxy(), path, ProcessingElement::GetSyncToHostId());
        addAndMakeVisible(syncButton);
        syncButton->SetText(String("sync"));
    }
    // Adding children does not trigger a layout in JUCE, so the new ones would keep empty bounds
    // without this call.
    resized();
}

int EffectEditor::GetHeaderHeight()
{
    if (auto* system = dynamic_cast<VyrLookAndFeel*>(&getLookAndFeel()))
        return system->GetEffectEditorTitleHeight();
    return 15;
}

// Places the buttons from right to left, each fitted to its text first because its left edge
// decides where the next one ends. In an editor 400 wide, the delete button ends at 399; if it is
// 20 wide it starts at 379 and bypass ends at 378. With a height of 200, a header of 15 and the
// margin of 3, the parameters get 182.
void EffectEditor::resized()
{
    const int h = GetHeaderHeight();
    titleLabel->setBounds(0, 0, 250, h);
    if (auto* system = dynamic_cast<VyrLookAndFeel*>(&getLookAndFeel()))
        titleLabel->setFont(system->GetEffectEditorTitleFont(getHeight()));
    deleteButton->changeWidthToFitText(h - 2);
    deleteButton->setTopRightPosition(getWidth() - 1, 1);
    bypassButton->changeWidthToFitText(h - 2);
    bypassButton->setTopRightPosition(deleteButton->getX() - 1, 1);
    if (syncButton != nullptr)
    {
        syncButton->changeWidthToFitText(h - 2);
        syncButton->setTopRightPosition(bypassButton->getX() - 1, 1);
    }
    if (parametersEditor != nullptr)
        parametersEditor->setBounds(0, h, getWidth(), getHeight() - h - bottomMargin);
}

void EffectEditor::paint(juce::Graphics& g)
{
    auto* system = dynamic_cast<VyrLookAndFeel*>(&getLookAndFeel());
    if (system == nullptr)
        return;
    // The background stops short of the bottom by the margin, which leaves a gap below the slot.
    // The title bar is drawn afterwards, on top of it.
    system->DrawEffectEditorBackground(g, *this, getWidth(), getHeight() - bottomMargin);
    // Rounded up so that the width handed over is never less than the text: 61.2 becomes 62.
    const int titleWidth =
        static_cast<int>(std::ceil(titleLabel->getFont().getStringWidthFloat(titleLabel->getText())));
    system->DrawEffectEditorTitleBar(g, *this, titleWidth, getWidth(), titleLabel->getHeight());
}

// The label holds its own copy of the colour and font, so they must be set again when the look
// changes. That also happens when the editor gets a new parent, as a component without its own
// look and feel inherits the parent's.
void EffectEditor::ApplyTitleStyle()
{
    titleLabel->setColour(juce::Label::textColourId, findColour(titleTextColourId));
    if (auto* system = dynamic_cast<VyrLookAndFeel*>(&getLookAndFeel()))
        titleLabel->setFont(system->GetEffectEditorTitleFont(getHeight()));
}

void EffectEditor::parentHierarchyChanged()
{
    ApplyTitleStyle();
}

void EffectEditor::lookAndFeelChanged()
{
    ApplyTitleStyle();
}

void EffectEditor::buttonClicked(juce::Button* button)
{
    // The listener may delete this editor (the chain's change rebuilds the list): nothing follows the call.
    if (button == deleteButton && listener != nullptr)
        listener->OnDeleteEffect(this);
}
} // namespace vyr
