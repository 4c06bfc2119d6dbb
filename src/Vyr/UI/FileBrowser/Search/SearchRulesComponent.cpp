/*
 * Keeps the search rules and acts as the list box's own model, giving each displayed rule an
 * editor component. Adding, removing or applying an edit ends in UpdateSpecifications, which
 * copies the rules afresh and signals the change. An editor holds a reference to its rule, so each
 * rule has its own heap allocation and stays put when the vector grows or shifts.
 */
#include "Vyr/UI/FileBrowser/Search/SearchRulesComponent.h"

#include "Vyr/UI/FileBrowser/Search/SearchFilteringHeader.h"
#include "Vyr/UI/FileBrowser/Search/SearchRuleComponent.h"

#include <algorithm>

namespace vyr
{
SearchRulesComponent::SearchRulesComponent() : juce::ListBox("SearchRulesComponent", this)
{
    auto ownedHeader = std::make_unique<SearchFilteringHeader>(*this);
    header = ownedHeader.get();
    setHeaderComponent(std::move(ownedHeader));
}

SearchRulesComponent::~SearchRulesComponent()
{
    // The list box's rows hold editors that reference the rules: let them go while the rules still exist.
    setModel(nullptr);
    setHeaderComponent(nullptr);
}

void SearchRulesComponent::AddRule(const SearchSpecification& rule)
{
    rows.push_back(Row{std::make_unique<SearchSpecification>(rule), nullptr});
    updateContent();
    RowsChanged.Emit(this);
    UpdateSpecifications();
}

void SearchRulesComponent::RemoveRule(SearchRuleComponent* editor)
{
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [editor](const Row& row) { return editor != nullptr && row.editor == editor; });
    // The rule goes only after the list box has let go of its editor.
    std::unique_ptr<SearchSpecification> removed;
    if (found != rows.end())
    {
        removed = std::move(found->rule);
        rows.erase(found);
    }
    updateContent();
    RowsChanged.Emit(this);
    UpdateSpecifications();
}

void SearchRulesComponent::UpdateSpecifications()
{
    specifications.clear();
    for (const Row& row : rows)
        specifications.push_back(*row.rule);
    SpecificationsChanged.Emit();
}

int SearchRulesComponent::getNumRows()
{
    return static_cast<int>(rows.size());
}

juce::Component* SearchRulesComponent::refreshComponentForRow(int row, bool, juce::Component* existing)
{
    // The list box hands over ownership of existing, so each path must return it or delete it.
    if (row < 0 || row >= getNumRows())
    {
        delete existing;
        return nullptr;
    }
    Row& target = rows[static_cast<size_t>(row)];
    // After a removal the rows shift: with A, B, C and A gone, row 0 is offered A's editor while
    // its rule is now B, so the editor is replaced.
    if (existing != nullptr && target.editor == existing)
        return existing;
    delete existing;
    auto* editor = new SearchRuleComponent(*this, *target.rule);
    editor->SpecificationsChanged.Connect(this, &SearchRulesComponent::UpdateSpecifications);
    target.editor = editor;
    return editor;
}
} // namespace vyr
