#pragma once

#include "Vyr/UI/FileBrowser/Search/ISearchComponent.h"
#include "Vyr/Utils/Signal.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class SearchFilteringHeader;

namespace vyr
{
class SearchRuleComponent;

/** The list box of search rules with its header ("+" adds a rule). Every add, removal or applied edit
    replaces the search conditions it reports with the rows' rules and emits SpecificationsChanged; adds and
    removals also emit RowsChanged. The owner sets the row height and places the list. Rules live in memory
    only.
    Threads: the message thread. */
class SearchRulesComponent : public juce::ListBoxModel,
                             public juce::ListBox,
                             public Trackable,
                             public ISearchComponent
{
  public:
    /** A rule at a stable address (its editor keeps a reference to it) and its editor, once the list box
        asked for one. */
    struct Row
    {
        std::unique_ptr<SearchSpecification> rule;
        juce::Component::SafePointer<SearchRuleComponent> editor;
    };

    SearchRulesComponent();
    ~SearchRulesComponent() override;

    void AddRule(const SearchSpecification& rule);
    /** Removes the row of editor (none when no row has it); refreshes and emits both signals either way. */
    void RemoveRule(SearchRuleComponent* editor);
    void UpdateSpecifications();

    const std::vector<Row>& GetRows() const noexcept { return rows; }
    SearchFilteringHeader& GetHeader() const noexcept { return *header; }

    int getNumRows() override;
    void paintListBoxItem(int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow(int row, bool isRowSelected, juce::Component* existing) override;

    SignalN<dummy_mutex, SearchRulesComponent*> RowsChanged;

  private:
    std::vector<Row> rows;
    SearchFilteringHeader* header = nullptr;
};
} // namespace vyr
