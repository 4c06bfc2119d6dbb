#pragma once

#include "Vyr/UI/FileBrowser/Search/ISearchComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
class SearchRulesComponent;

/** One row of the rule list: the attribute's label, the operator box, the value field and the remove button.
    It edits its row's rule in place (the row owns the rule at a stable address); an edit applies on Return in
    the value field and on an operator choice, and only with a chosen operator and a non-empty value.
    Threads: the message thread. */
class SearchRuleComponent : public juce::Component,
                            public juce::Button::Listener,
                            public juce::TextEditor::Listener,
                            public ISearchComponent,
                            public juce::ComboBox::Listener
{
  public:
    SearchRuleComponent(SearchRulesComponent& owner, SearchSpecification& rule);
    ~SearchRuleComponent() override;

    /** Copies the operator box's choice and the value field's text into the rule and announces it. */
    void ApplyChanges();

    const SearchSpecification& GetRule() const noexcept { return rule; }
    juce::ComboBox& GetOperatorBox() noexcept { return operatorBox; }
    juce::TextEditor& GetValueField() noexcept { return valueField; }
    juce::TextButton& GetRemoveButton() noexcept { return removeButton; }
    const juce::Label& GetAttributeLabel() const noexcept { return attributeLabel; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void textEditorTextChanged(juce::TextEditor&) override {}
    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    void textEditorEscapeKeyPressed(juce::TextEditor&) override {}
    void textEditorFocusLost(juce::TextEditor&) override {}
    void comboBoxChanged(juce::ComboBox* box) override;

  private:
    SearchRulesComponent& owner;
    SearchSpecification& rule;
    juce::Label attributeLabel{"AttributeName"};
    juce::ComboBox operatorBox{"Operator"};
    juce::TextEditor valueField{"Value"};
    juce::TextButton removeButton{"-", "remove search filtering rule"};
};
} // namespace vyr
