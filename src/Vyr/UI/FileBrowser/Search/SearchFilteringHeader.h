#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
class SearchRulesComponent;
}

/** The rule list's header: "+" offers the attributes in a menu and adds a rule of the chosen one; "save" is
    laid out but does nothing yet. Threads: the message thread. */
class SearchFilteringHeader : public juce::Component, public juce::Button::Listener
{
  public:
    explicit SearchFilteringHeader(vyr::SearchRulesComponent& owner);
    ~SearchFilteringHeader() override;

    /** One item per offered attribute: id = attribute index + 1, text = label. */
    static juce::PopupMenu BuildAddMenu();
    /** The "+" menu's answer: 0 (dismissed) adds nothing, else a rule of that attribute with its default
        operator and an empty value. */
    void ApplyAddMenuResult(int result);

    juce::TextButton& GetAddButton() noexcept { return addButton; }
    juce::TextButton& GetSaveButton() noexcept { return saveButton; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

  private:
    vyr::SearchRulesComponent& owner;
    juce::TextButton addButton{"+", "add search filtering rule"};
    juce::TextButton saveButton{"save", "save search filtering rule"};
};
