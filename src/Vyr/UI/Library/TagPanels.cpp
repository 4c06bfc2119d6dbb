/*
 * Keeps the tag clouds and the browser context's query in step, in both directions. A click in a
 * cloud hands the cloud's selected tags to a setter of the context; the context's signals come
 * back to slots that refill the clouds, mark the used tags or set the toggles again. Toggles set
 * on the way back send no notification, so an answer from the context does not start another
 * change. Both panels take the height of an open cloud from layoutTags for the current width, in
 * getPreferredHeight as well as in resized, so the height asked for and the height used agree.
 */
#include "Vyr/UI/Library/TagPanels.h"

#include "Vyr/UI/Library/LibraryBrowserContext.h"
#include "Vyr/UI/Library/LibraryBrowserLooks.h"

#include <algorithm>
#include <set>

namespace vyr
{
namespace
{
const juce::Colour kTagPanelBackground(0xff18191a);

// Compares by tag id and writes the toggle of every element, so a tag missing from the list is
// switched off and an empty list clears the cloud. Without dontSendNotification each toggle would
// report a click and could send a half-updated selection back to the context.
void MirrorTags(TagCloud& cloud, const std::vector<vyr::DatabaseV2::Tag>& selected)
{
    for (auto& [name, element] : cloud.elements)
    {
        const std::int64_t id = element->tag.id;
        const bool on = std::any_of(selected.begin(), selected.end(),
                                    [id](const vyr::DatabaseV2::Tag& tag) { return tag.id == id; });
        element->setToggleState(on, juce::dontSendNotification);
    }
}

// Called from paintOverChildren, so that no child component covers the line.
void DrawClosedLine(juce::Graphics& g, const Panel& panel)
{
    if (panel.IsOpen())
        return;
    g.setColour(juce::Colours::black);
    g.fillRect(0, panel.getHeight() - 1, panel.getWidth(), 1);
}
} // namespace

InstrumentTagsPanel::InstrumentTagsPanel(vyr::LibraryBrowserContext& browserContext)
    : Panel("Instruments", "resource/tagbrowser/svg/instrument-off.svg", "resource/tagbrowser/svg/instrument-on.svg"),
      context(browserContext)
{
    setTooltip("Filter by instrument type and sub type");
    instrumentCloud.setTags(context.instrumentTagChoices);
    instrumentCloud.onSelectionChanged = [this]
    { context.SetInstrumentTags(instrumentCloud.getSelectedTags(), true); };
    addAndMakeVisible(instrumentCloud);
    addAndMakeVisible(subTypeCloud);
    subTypeCloud.emptyHeight = 0;
    subTypeCloud.onSelectionChanged = [this]
    { context.SetInstrumentSubTags(subTypeCloud.getSelectedTags(), true); };
    context.searchStarted.Connect(this, &InstrumentTagsPanel::refreshSubTypes);
    context.resultsChanged.Connect(this, &InstrumentTagsPanel::refreshUsedTags);
    context.filtersCleared.Connect(this, &InstrumentTagsPanel::syncAfterClear);
    context.queryRestored.Connect(this, &InstrumentTagsPanel::syncSelection);
    context.queryChanged.Connect(this, &InstrumentTagsPanel::syncSelection);
}

// A closed panel asks for its title only. Open, it asks for both clouds in full; resized shares
// out the room when the parent grants less.
int InstrumentTagsPanel::getPreferredHeight(int width)
{
    if (!IsOpen())
        return kTitleHeight;
    return kTitleHeight + instrumentCloud.layoutTags(width, true) + subTypeCloud.layoutTags(width, true);
}

void InstrumentTagsPanel::openStateChanged()
{
    instrumentCloud.setVisible(IsOpen());
    subTypeCloud.setVisible(IsOpen());
}

void InstrumentTagsPanel::paint(juce::Graphics& g)
{
    g.fillAll(kTagPanelBackground);
    if (subTypeCloud.isVisible())
    {
        g.setColour(kTagPanelBackground.darker(0.2f));
        g.fillRect(subTypeCloud.getBounds());
        g.setColour(juce::Colours::white.withAlpha(0.1f));
        g.fillRect(0, subTypeCloud.getY(), getWidth(), 1);
    }
}

void InstrumentTagsPanel::paintOverChildren(juce::Graphics& g)
{
    DrawClosedLine(g, *this);
}

// Splits the room below the title between the two clouds. With 200 pixels of room, 180 of
// instruments and 60 of sub-types, the sum of 240 does not fit: the instruments get 200 - 28 = 172
// and the sub-types 28.
void InstrumentTagsPanel::resized()
{
    Panel::resized();
    const int top = TitleHeight();
    const int width = getWidth();
    const int height = getHeight();
    // A panel no taller than its title leaves the clouds' bounds as they were; openStateChanged
    // hides them.
    if (height <= top)
        return;
    const int instruments = instrumentCloud.layoutTags(width, true);
    const int subTypes = subTypeCloud.layoutTags(width, true);
    const int room = height - top;
    int instrumentHeight = instruments;
    int subTypeHeight = subTypes;
    if (room < instruments + subTypes)
    {
        // One row of sub-types stays; the instruments scroll.
        constexpr int kOneSubTypeRow = 28;
        instrumentHeight = subTypes > 0 ? room - kOneSubTypeRow : room;
        subTypeHeight = subTypes > 0 ? kOneSubTypeRow : 0;
    }
    // The subtraction above can go below zero: 20 pixels of room minus a row of 28 gives -8, which
    // becomes 0, and the sub-types then get the 20 that are left.
    instrumentHeight = std::max(0, std::min(room, instrumentHeight));
    instrumentCloud.setBounds(0, top, width, instrumentHeight);
    const int left = std::max(0, room - instrumentHeight);
    subTypeHeight = std::max(0, std::min(left, subTypeHeight));
    // Anchored to the bottom edge, so spare room appears between the two clouds and not under the
    // sub-types.
    subTypeCloud.setBounds(0, height - subTypeHeight, width, subTypeHeight);
}

// The cloud is refilled before the toggles are mirrored, because mirroring works on the elements
// the cloud holds at that moment. The parent lays out first, since the preferred height may have
// changed; resized is then called directly because JUCE calls it only when the size really
// changes.
void InstrumentTagsPanel::refreshSubTypes()
{
    subTypeCloud.setTags(context.instrumentSubTagChoices);
    MirrorTags(subTypeCloud, context.query.instrumentSubTags);
    if (juce::Component* parent = getParentComponent())
        parent->resized();
    resized();
    repaint();
}

void InstrumentTagsPanel::refreshUsedTags()
{
    instrumentCloud.setUsedTags(context.usedFilters.instrumentTags);
    subTypeCloud.setUsedTags(context.usedFilters.instrumentSubTags);
    if (juce::Component* parent = getParentComponent())
        parent->resized();
    resized();
    repaint();
    // Scrolling comes after the layout, since it depends on where the tags ended up.
    instrumentCloud.scrollToFirstSelected();
    subTypeCloud.scrollToFirstSelected();
}

void InstrumentTagsPanel::syncSelection()
{
    MirrorTags(instrumentCloud, context.query.instrumentTags);
    MirrorTags(subTypeCloud, context.query.instrumentSubTags);
}

// The sub-types on offer belong to the selected instruments, so a clear empties their cloud
// instead of only switching its toggles off.
void InstrumentTagsPanel::syncAfterClear()
{
    MirrorTags(instrumentCloud, context.query.instrumentTags);
    subTypeCloud.setTags({});
}

TimbreTagsPanel::TimbreTagsPanel(vyr::LibraryBrowserContext& browserContext)
    : Panel("Timbre", "resource/tagbrowser/svg/timbre-off.svg", "resource/tagbrowser/svg/timbre-on.svg"),
      context(browserContext)
{
    setTooltip("Filter by instrument mode / timbre");
    addAndMakeVisible(operatorButton);
    const std::vector<std::pair<juce::Colour, juce::Colour>> grey{{juce::Colours::black, juce::Colour::greyLevel(0.7f)}};
    const auto orImage = makeColouredDrawable("resource/tagbrowser/svg/icon_or.svg", grey);
    const auto andImage = makeColouredDrawable("resource/tagbrowser/svg/icon_and.svg", grey);
    // The first four images serve the button while it is off (OR), the last four while it is on
    // (AND). JUCE copies the drawables, so the local ones may go at the end of the constructor.
    operatorButton.setImages(orImage.get(), orImage.get(), orImage.get(), orImage.get(), andImage.get(), andImage.get(),
                             andImage.get(), andImage.get());
    operatorButton.setColour(juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    operatorButton.setColour(juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    operatorButton.setClickingTogglesState(true);
    operatorButton.setButtonText("OR");
    // JUCE flips the toggle before it calls onClick, so the state read here is the new one.
    // Switched on, the text becomes AND and the context is told false for matching any tag.
    operatorButton.onClick = [this]
    {
        const bool all = operatorButton.getToggleState();
        operatorButton.setButtonText(all ? "AND" : "OR");
        context.SetTimbreMatchAny(!all);
    };
    operatorButton.setTooltip("Tag combination operator: 'AND' returns the intersection of timbre tags, 'OR' "
                              "returns the union of timbre tags.");
    timbreCloud.setTags(context.timbreTagChoices);
    timbreCloud.onSelectionChanged = [this] { context.SetTimbreTags(timbreCloud.getSelectedTags(), true); };
    addAndMakeVisible(timbreCloud);
    context.resultsChanged.Connect(this, &TimbreTagsPanel::refreshUsedTags);
    // Clear, restore and change share one slot: the timbre tags are filled once above and do not
    // depend on another selection, so only toggles have to follow the query.
    context.filtersCleared.Connect(this, &TimbreTagsPanel::syncSelection);
    context.queryRestored.Connect(this, &TimbreTagsPanel::syncSelection);
    context.queryChanged.Connect(this, &TimbreTagsPanel::syncSelection);
}

int TimbreTagsPanel::getPreferredHeight(int width)
{
    return IsOpen() ? kTitleHeight + timbreCloud.layoutTags(width, true) : kTitleHeight;
}

void TimbreTagsPanel::openStateChanged()
{
    timbreCloud.setVisible(IsOpen());
}

void TimbreTagsPanel::paint(juce::Graphics& g)
{
    g.fillAll(kTagPanelBackground);
}

void TimbreTagsPanel::paintOverChildren(juce::Graphics& g)
{
    DrawClosedLine(g, *this);
}

void TimbreTagsPanel::resized()
{
    Panel::resized();
    const int top = TitleHeight();
    const int width = getWidth();
    const int side = std::min(width, top);
    const int inset = (top - 20) / 2;
    // The button sits in a square at the right end of the title bar. With a width of 300 and a
    // title of 30, the square starts at 270, the inset is 5 and the button covers 20 by 20 pixels
    // from (275, 5).
    juce::Rectangle<int> button(width - side, 0, side, top);
    button = button.reduced(inset);
    operatorButton.setBounds(button.withWidth(std::max(0, button.getWidth())));
    const int clouds = timbreCloud.layoutTags(width, true);
    // Never taller than the room below the title: a cloud of 120 in a panel of 100 with a title of
    // 30 gets 70, and a closed panel gives it 0.
    timbreCloud.setBounds(0, top, width, std::max(0, std::min(getHeight() - top, clouds)));
}

void TimbreTagsPanel::refreshUsedTags()
{
    timbreCloud.setUsedTags(context.usedFilters.timbreTags);
    if (juce::Component* parent = getParentComponent())
        parent->resized();
    timbreCloud.scrollToFirstSelected();
}

void TimbreTagsPanel::syncSelection()
{
    MirrorTags(timbreCloud, context.query.timbreTags);
}
} // namespace vyr
