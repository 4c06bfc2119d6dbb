/*
 * Edits one search rule in place through an operator box and a value field. The constructor fills
 * the controls from the rule; a new operator or the Return key leads to ApplyChanges, which writes
 * both back and emits SpecificationsChanged. Typing alone changes nothing. Removal is left to the
 * owning list.
 */
#include "Vyr/UI/FileBrowser/Search/SearchRuleComponent.h"

#include "Vyr/UI/FileBrowser/Search/SearchAttribute.h"
#include "Vyr/UI/FileBrowser/Search/SearchRulesComponent.h"

namespace vyr
{
namespace
{
constexpr int kSearchRuleControlHeight = 20;
constexpr int kSearchRuleFieldWidth = 150;
constexpr int kSearchRuleMargin = 2;
} // namespace

// The rule is kept by reference and written to later, so it must outlive this editor.
SearchRuleComponent::SearchRuleComponent(SearchRulesComponent& listOwner, SearchSpecification& editedRule)
    : owner(listOwner), rule(editedRule)
{
    const SearchAttribute& attribute = FindSearchAttribute(rule.attributeKey);

    attributeLabel.setText(juce::String::fromUTF8(attribute.label.c_str()), juce::dontSendNotification);
    attributeLabel.setSize(80, kSearchRuleControlHeight);
    addAndMakeVisible(attributeLabel);

    valueField.setMultiLine(false);
    valueField.setText(juce::String::fromUTF8(rule.value.c_str()), false);
    addAndMakeVisible(valueField);

    int selectedId = 0;
    for (size_t i = 0; i < attribute.operators.size(); ++i)
    {
        // JUCE uses 0 for "nothing selected", so ids are index + 1; ApplyChanges subtracts the 1
        // again.
        const int id = static_cast<int>(i) + 1;
        operatorBox.addItem(juce::String::fromUTF8(attribute.operators[i].name.c_str()), id);
        if (selectedId == 0 && attribute.operators[i].name == rule.ruleOperator.name)
            selectedId = id;
    }
    // An operator that the attribute does not offer leaves the box blank, and ApplyChanges then
    // does nothing until one is chosen. The asynchronous notice arrives after the listeners below
    // are added, so a rule that already has a value is applied once soon after the editor is
    // built.
    if (selectedId > 0)
        operatorBox.setSelectedId(selectedId, juce::sendNotificationAsync);
    addAndMakeVisible(operatorBox);

    removeButton.changeWidthToFitText(kSearchRuleControlHeight);
    addAndMakeVisible(removeButton);

    removeButton.addListener(this);
    valueField.addListener(this);
    operatorBox.addListener(this);
}

SearchRuleComponent::~SearchRuleComponent()
{
    removeButton.removeListener(this);
    valueField.removeListener(this);
    operatorBox.removeListener(this);
}

void SearchRuleComponent::ApplyChanges()
{
    const int selectedId = operatorBox.getSelectedId();
    // An empty value is not applied: clearing the field and pressing Return keeps the rule's last
    // value.
    if (selectedId <= 0 || valueField.getText().isEmpty())
        return;
    const SearchAttribute& attribute = FindSearchAttribute(rule.attributeKey);
    const auto index = static_cast<size_t>(selectedId - 1);
    if (index >= attribute.operators.size())
        return;
    // The rule and the copy in specifications are updated before the signal, so its receivers see
    // the new values.
    rule.ruleOperator = attribute.operators[index];
    rule.value = valueField.getText().toStdString();
    specifications = {rule};
    SpecificationsChanged.Emit();
}

void SearchRuleComponent::paint(juce::Graphics& g)
{
    g.setGradientFill(juce::ColourGradient::vertical(juce::Colours::lightgrey.brighter(0.1f), 0.0f,
                                                     juce::Colours::lightgrey, static_cast<float>(getHeight())));
    g.fillAll();
    g.setColour(juce::Colours::grey);
    g.drawHorizontalLine(getHeight() - 1, 0.0f, static_cast<float>(getWidth()));
}

void SearchRuleComponent::resized()
{
    // Left to right, each control starts 2 pixels after the previous one: the label spans 2 to 82,
    // the box 84 to 234 and the field 236 to 386. Each position reads the bounds set just before,
    // so the order must stay.
    attributeLabel.setTopLeftPosition(kSearchRuleMargin, kSearchRuleMargin);
    operatorBox.setBounds(attributeLabel.getRight() + kSearchRuleMargin, kSearchRuleMargin, kSearchRuleFieldWidth,
                          kSearchRuleControlHeight);
    valueField.setBounds(operatorBox.getRight() + kSearchRuleMargin, kSearchRuleMargin, kSearchRuleFieldWidth,
                         kSearchRuleControlHeight);
    // Held to the right edge, so it moves with the width while the other controls stay put.
    removeButton.setTopRightPosition(getWidth() - kSearchRuleMargin, kSearchRuleMargin);
}

void SearchRuleComponent::buttonClicked(juce::Button* button)
{
    // The list's refresh deletes this editor: nothing of it is used after the call.
    if (button == &removeButton)
        owner.RemoveRule(this);
}

void SearchRuleComponent::textEditorReturnKeyPressed(juce::TextEditor&)
{
    ApplyChanges();
}

void SearchRuleComponent::comboBoxChanged(juce::ComboBox*)
{
    ApplyChanges();
}
} // namespace vyr
