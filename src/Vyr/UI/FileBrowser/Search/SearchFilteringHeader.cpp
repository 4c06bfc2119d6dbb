/*
 * Draws the bar above the rules and turns a choice from its add menu into a new rule. A click on
 * the add button builds the menu from the attribute table and shows it without blocking; the
 * answer goes to ApplyAddMenuResult, which maps the item id back to an attribute and passes a rule
 * to the owner. BuildAddMenu and ApplyAddMenuResult must keep the same id arithmetic.
 */
#include "Vyr/UI/FileBrowser/Search/SearchFilteringHeader.h"

#include "Vyr/UI/FileBrowser/Search/SearchAttribute.h"
#include "Vyr/UI/FileBrowser/Search/SearchRulesComponent.h"

namespace
{
constexpr int kSearchHeaderHeight = 24;
constexpr int kSearchHeaderButtonHeight = 20;
constexpr int kSearchHeaderMargin = 2;
} // namespace

SearchFilteringHeader::SearchFilteringHeader(vyr::SearchRulesComponent& listOwner) : owner(listOwner)
{
    setSize(100, kSearchHeaderHeight);
    for (juce::TextButton* button : {&addButton, &saveButton})
    {
        // At 20 pixels high, the buttons leave the 2-pixel margin above and below in the 24-pixel
        // header.
        button->changeWidthToFitText(kSearchHeaderButtonHeight);
        button->addListener(this);
        addAndMakeVisible(*button);
    }
}

SearchFilteringHeader::~SearchFilteringHeader()
{
    addButton.removeListener(this);
    saveButton.removeListener(this);
}

juce::PopupMenu SearchFilteringHeader::BuildAddMenu()
{
    juce::PopupMenu menu;
    const std::vector<vyr::SearchAttribute>& attributes = vyr::GetSearchAttributes();
    // Starts at 1 to leave out "id". Item ids are index + 1, so "Name" at index 1 gets id 2, and 0
    // stays free for JUCE's dismissed menu.
    for (size_t i = 1; i < attributes.size(); ++i)
        menu.addItem(static_cast<int>(i) + 1, juce::String::fromUTF8(attributes[i].label.c_str()));
    return menu;
}

void SearchFilteringHeader::ApplyAddMenuResult(int result)
{
    // With seven attributes, results 2 to 7 are accepted; 8 would give index 7, one past the end.
    const std::vector<vyr::SearchAttribute>& attributes = vyr::GetSearchAttributes();
    // Id 1 would be "id", which the menu never offers.
    if (result <= 1 || static_cast<size_t>(result - 1) >= attributes.size())
        return;
    const vyr::SearchAttribute& attribute = attributes[static_cast<size_t>(result - 1)];
    vyr::SearchRuleOperator ruleOperator;
    // An attribute without operators still gives a rule, with a default-constructed operator.
    if (static_cast<size_t>(attribute.defaultOperator) < attribute.operators.size())
        ruleOperator = attribute.operators[static_cast<size_t>(attribute.defaultOperator)];
    owner.AddRule(vyr::SearchSpecification(attribute.key, ruleOperator, ""));
}

void SearchFilteringHeader::paint(juce::Graphics& g)
{
    g.setGradientFill(juce::ColourGradient::vertical(juce::Colours::grey.brighter(0.4f), 0.0f, juce::Colours::grey,
                                                     static_cast<float>(getHeight())));
    g.fillAll();
    g.setColour(juce::Colours::black.withAlpha(0.9f));
    g.setFont(juce::Font(15.0f, juce::Font::plain));
    g.drawText("SearchFilter", juce::Rectangle<int>(2, 0, getWidth(), kSearchHeaderHeight),
               juce::Justification::centredLeft, false);
}

void SearchFilteringHeader::resized()
{
    addButton.setTopRightPosition(getWidth() - kSearchHeaderMargin, kSearchHeaderMargin);
    // Placed from the add button's left edge, so that button must be positioned first.
    saveButton.setTopRightPosition(addButton.getX() - kSearchHeaderMargin, kSearchHeaderMargin);
}

void SearchFilteringHeader::buttonClicked(juce::Button* button)
{
    if (button != &addButton)
        return;
    // Modal loops are off: the answer comes back later, when the header may be gone.
    juce::Component::SafePointer<SearchFilteringHeader> self(this);
    BuildAddMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&addButton),
                                 [self](int result)
                                 {
                                     if (self != nullptr)
                                         self->ApplyAddMenuResult(result);
                                 });
}
