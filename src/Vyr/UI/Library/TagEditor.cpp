/*
 * Lets the user tag the selected document through check boxes, on an instrument tab and a timbre
 * tab. Data flows two ways: Update reads the document's tags and sets the ticks silently, while a
 * user's click goes from the row's onClick through onToggle and ApplyTag to TagEditorLink, which
 * changes the database. The three lists share TagList, whose items hold the ticks; row components
 * are just views that the list box reuses while scrolling. The selection is looked up afresh in
 * the context for each read or write, so no document is kept here.
 */
#include "Vyr/UI/Library/TagEditor.h"

#include "Vyr/Database/DatabaseV2.h"
#include "Vyr/UI/Library/LibraryBrowserContext.h"
#include "Vyr/UI/Library/LibraryBrowserLooks.h"

#include <algorithm>
#include <optional>

namespace
{
constexpr int kTagEditorTabStrip = 20;
constexpr int kTagEditorTabWidth = 100;
constexpr juce::uint32 kTagEditorBackground = 0xff111111;
constexpr juce::uint32 kTagEditorTabColour = 0xff292a29;
constexpr juce::uint32 kTagEditorTabBar = 0xffd7d7d7;
constexpr juce::uint32 kTagListText = 0xffa6a6a6;

/** The document the context has selected, when its index is valid. */
std::optional<vyr::DatabaseV2::Document> TagEditorSelectedDocument(const vyr::LibraryBrowserContext& context)
{
    if (!context.selectedIndex.has_value())
        return std::nullopt;
    const int index = *context.selectedIndex;
    if (index < 0 || static_cast<std::size_t>(index) >= context.results.size())
        return std::nullopt;
    return context.results[static_cast<std::size_t>(index)];
}

// Links the selected document to one tag or unlinks it; type and parent go to AddTag along with
// the name. Does nothing without a database or a valid selection.
void TagEditorLink(vyr::LibraryBrowserContext& context, const std::string& name, bool ticked,
                   const char* type, const std::string& parent)
{
    vyr::DatabaseV2* database = context.GetDatabase();
    const std::optional<vyr::DatabaseV2::Document> document = TagEditorSelectedDocument(context);
    if (database == nullptr || !document.has_value())
        return;
    // An untick comes through here as well, since RemoveTag takes the tag itself; a negative id
    // ends the call with the links unchanged.
    const vyr::DatabaseV2::Tag tag = database->AddTag(name, type, parent);
    if (tag.id < 0)
        return;
    if (ticked)
        document->AddTag(*database, tag);
    else
        document->RemoveTag(*database, tag);
}
} // namespace

// ---- TagList
// ------------------------------------------------------------------------------------------------

TagList::TagComponent::TagComponent()
{
    setInterceptsMouseClicks(false, true);
    toggle.setClickingTogglesState(true);
    addAndMakeVisible(toggle);
}

void TagList::TagComponent::resized()
{
    // A square box against the right edge: a row of 300 by 20 gets it at x 280, 20 wide.
    const int side = std::min(getWidth(), getHeight());
    toggle.setBounds(getWidth() - side, 0, side, getHeight());
}

TagList::TagList() : juce::ListBox(juce::String(), nullptr)
{
    // Not passed to the ListBox constructor, since the model base is only constructed after that
    // one.
    setModel(this);
    setRowHeight(kRowHeight);
}

TagList::~TagList()
{
    // The model base is destroyed before the ListBox base, so the list must drop its pointer to it
    // first.
    setModel(nullptr);
}

void TagList::SetTags(const std::vector<std::string>& names)
{
    items.clear();
    for (const std::string& name : names)
        items.push_back({name, false});
    updateContent();
}

int TagList::getNumRows()
{
    return static_cast<int>(items.size());
}

// Takes charge of existing: it is reused when it is a TagComponent, and deleted when it is not or
// when the row has no item.
juce::Component* TagList::refreshComponentForRow(int row, bool, juce::Component* existing)
{
    if (row < 0 || static_cast<std::size_t>(row) >= items.size())
    {
        delete existing;
        return nullptr;
    }
    auto* component = dynamic_cast<TagComponent*>(existing);
    if (component == nullptr)
    {
        delete existing;
        component = new TagComponent();
    }
    component->toggle.setToggleState(items[static_cast<std::size_t>(row)].ticked, juce::dontSendNotification);
    // Set anew on each refresh, since a reused component may now serve another row. The captured
    // row is checked again at the click, as items can have shrunk by then.
    component->toggle.onClick = [this, component, row]
    {
        if (!onToggle || row < 0 || static_cast<std::size_t>(row) >= items.size())
            return;
        const bool state = component->toggle.getToggleState();
        // Kept in the item so that a later refresh of the row shows the same tick.
        items[static_cast<std::size_t>(row)].ticked = state;
        onToggle(items[static_cast<std::size_t>(row)].name, state);
    };
    return component;
}

void TagList::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (row < 0 || static_cast<std::size_t>(row) >= items.size())
        return;
    if (selected)
        g.fillAll(juce::Colours::white.withAlpha(0.1f));
    // isEnabled also asks the parents, so disabling the whole TagEditor dims the text here.
    g.setColour(juce::Colour(kTagListText).withMultipliedAlpha(isEnabled() ? 1.0f : 0.5f));
    g.setFont(vyr::LibraryBrowserFonts::Medium(16.0f));
    g.drawText(vyr::ToJuceString(items[static_cast<std::size_t>(row)].name), 5, 0, width - 10, height,
               juce::Justification::left, true);
}

void TagList::selectedRowsChanged(int lastRowSelected)
{
    // When the selection is cleared the row is -1 and onSelect is not called, so the sub-tags of
    // the last instrument stay listed.
    if (lastRowSelected >= 0 && static_cast<std::size_t>(lastRowSelected) < items.size() && onSelect)
        onSelect(items[static_cast<std::size_t>(lastRowSelected)].name);
}

// ---- The two editors
// ----------------------------------------------------------------------------------------

InstrumentTagsEditor::InstrumentTagsEditor(vyr::LibraryBrowserContext& browserContext)
    : context(browserContext)
{
    addAndMakeVisible(instrumentList);
    addAndMakeVisible(subTagList);
    instrumentList.SetTags(vyr::DatabaseV2::GetStandardTags().GetInstruments());
    instrumentList.onSelect = [this](const std::string& name) { ChooseInstrument(name); };
    instrumentList.onToggle = [this](const std::string& name, bool ticked) { ApplyTag(name, ticked, false); };
    subTagList.onToggle = [this](const std::string& name, bool ticked) { ApplyTag(name, ticked, true); };
}

void InstrumentTagsEditor::ChooseInstrument(const std::string& name)
{
    currentInstrument = name;
    subTagList.SetTags(vyr::DatabaseV2::GetStandardTags().GetSubInstruments(name));
}

void InstrumentTagsEditor::ApplyTag(const std::string& name, bool ticked, bool subTag)
{
    // An instrument has no parent; a sub-tag goes under currentInstrument. That is set by the time
    // a sub-tag can be ticked, as subTagList is empty until ChooseInstrument fills it.
    TagEditorLink(context, name, ticked, "type", subTag ? currentInstrument : std::string());
}

void InstrumentTagsEditor::resized()
{
    const int half = getWidth() / 2;
    instrumentList.setBounds(0, 0, half, getHeight());
    subTagList.setBounds(half, 0, getWidth() - half, getHeight());
}

TimbreTagsEditor::TimbreTagsEditor(vyr::LibraryBrowserContext& browserContext) : context(browserContext)
{
    addAndMakeVisible(tagList);
    tagList.SetTags(vyr::DatabaseV2::GetStandardTags().GetTimbres());
    tagList.onToggle = [this](const std::string& name, bool ticked) { ApplyTag(name, ticked); };
}

void TimbreTagsEditor::ApplyTag(const std::string& name, bool ticked)
{
    TagEditorLink(context, name, ticked, "mode", std::string());
}

void TimbreTagsEditor::resized()
{
    tagList.setBounds(getLocalBounds());
}

// ---- TagEditor
// ----------------------------------------------------------------------------------------------

void TagEditor::Button::LnF::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                                  const juce::Colour& backgroundColour, bool, bool)
{
    g.setColour(backgroundColour);
    g.fillRect(button.getLocalBounds());
    if (button.getToggleState())
    {
        const int bar = std::min(button.getHeight(), 1);
        g.setColour(juce::Colour(kTagEditorTabBar));
        g.fillRect(0, button.getHeight() - bar, button.getWidth(), bar);
    }
}

TagEditor::Button::Button(const juce::String& text) : juce::TextButton(text)
{
    setLookAndFeel(&lookAndFeel);
    setColour(juce::TextButton::buttonColourId, juce::Colour(kTagEditorTabColour));
    setColour(juce::TextButton::buttonOnColourId, juce::Colour(kTagEditorTabColour));
    setColour(juce::TextButton::textColourOffId, juce::Colour(0xff808080));
    setColour(juce::TextButton::textColourOnId, juce::Colour(0xfff7f7f7));
    setClickingTogglesState(true);
    // Tabs with one parent and the same group id exclude each other, and a click on the tab that
    // is on leaves it on.
    setRadioGroupId(1);
}

TagEditor::Button::~Button()
{
    setLookAndFeel(nullptr);
}

TagEditor::TagEditor(vyr::LibraryBrowserContext& browserContext)
    : context(browserContext), instrumentButton("Instrument"), timbreButton("Timbre"),
      instrumentTagsEditor(browserContext), timbreTagsEditor(browserContext)
{
    addAndMakeVisible(instrumentButton);
    addAndMakeVisible(timbreButton);
    instrumentButton.onClick = [this] { ShowChosenEditor(); };
    timbreButton.onClick = [this] { ShowChosenEditor(); };
    addAndMakeVisible(timbreTagsEditor);
    addAndMakeVisible(instrumentTagsEditor);
    timbreTagsEditor.setVisible(false);
    // Sent with notification so that ShowChosenEditor runs, which needs the onClick handler set
    // above.
    instrumentButton.setToggleState(true, juce::sendNotificationSync);
    setEnabled(false);
    context.selectionChanged.Connect(this, &TagEditor::Update);
    // Picks up a selection made before the connection, for which no signal arrives here.
    Update();
}

TagEditor::~TagEditor() = default;

void TagEditor::Update()
{
    std::vector<std::string> names;
    const std::optional<vyr::DatabaseV2::Document> document = TagEditorSelectedDocument(context);
    setEnabled(document.has_value());
    if (document.has_value())
    {
        if (vyr::DatabaseV2* database = context.GetDatabase())
            for (const vyr::DatabaseV2::Tag& tag : document->GetTags(*database))
                names.push_back(tag.name);
    }
    for (TagList* list :
         {&instrumentTagsEditor.instrumentList, &instrumentTagsEditor.subTagList, &timbreTagsEditor.tagList})
    {
        for (TagList::Item& item : list->items)
            item.ticked = std::find(names.begin(), names.end(), item.name) != names.end();
        list->updateContent();
        // updateContent keeps row components whose row count did not change: refresh their ticks too.
        list->repaint();
        // Rows out of view may have no component and are skipped; they take their tick from items
        // when next refreshed. The state is set without notification, since a click message would
        // run onToggle and write to the database.
        for (int row = 0; row < list->getNumRows(); ++row)
            if (auto* component = dynamic_cast<TagList::TagComponent*>(list->getComponentForRowNumber(row)))
                component->toggle.setToggleState(list->items[static_cast<std::size_t>(row)].ticked,
                                                 juce::dontSendNotification);
    }
}

void TagEditor::ShowChosenEditor()
{
    const bool instruments = instrumentButton.getToggleState();
    // While the radio group passes from one tab to the other both can be off for a moment; the
    // shown editor then stays.
    if (!instruments && !timbreButton.getToggleState())
        return;
    instrumentTagsEditor.setVisible(instruments);
    timbreTagsEditor.setVisible(!instruments);
}

void TagEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kTagEditorBackground));
}

void TagEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // With a height of 15 the strip takes all of it and the editors get a height of 0.
    const int strip = std::min(h, kTagEditorTabStrip);
    const int tabHeight = std::max(strip - 2, 0);
    const int room = std::max(w, 2) - 2;
    // The limit gives both tabs the same width, with a pixel between them, and is never below 0.
    // Width 300: min(297 / 2, 100) is 100, so the tabs start at 1 and 102. Width 150: the limit is
    // 73, and they start at 1 and 75.
    const int limit = std::min((std::max(w, 2) - 3) / 2, kTagEditorTabWidth);
    const int first = std::min(room, limit);
    instrumentButton.setBounds(1, 1, first, tabHeight);
    int left = room - first;
    const int gap = std::min(left, 1);
    left -= gap;
    timbreButton.setBounds(1 + first + gap, 1, std::min(left, limit), tabHeight);
    instrumentTagsEditor.setBounds(0, strip, w, h - strip);
    timbreTagsEditor.setBounds(0, strip, w, h - strip);
}
