/*
 * Builds the header bar and ties its controls to the browser context. Typing, the star and the
 * clear button call the context; its queryRestored and queryChanged signals come back through
 * updateFromQuery, which sets the text without a notification so that an edit does not go round in
 * a loop. The chosen tab decides which controls show; it is read from the preferences in the
 * constructor and written back in the destructor.
 */
#include "Vyr/UI/Library/LibraryBrowserHeader.h"

#include "Vyr/FileSystem/ConfigFileHolder.h"
#include "Vyr/UI/Library/LibraryBrowserContext.h"
#include "Vyr/UI/Widgets/PopupMenuClick.h"

#include <algorithm>

namespace vyr
{
namespace
{
const juce::Colour kHeaderSearchBackground(0xff0f0f0f);
const juce::Colour kHeaderSearchText(0xff909090);
// HeaderStar replaces exactly this colour, so a star picture drawn in another one would look the
// same in every state.
const juce::Colour kHeaderStarDrawn(0xffd9d9d9);
constexpr int kHeaderTabWidth = 100;
constexpr int kHeaderGap = 2;
constexpr int kHeaderCloseWidth = 40;
constexpr int kHeaderInset = 5;
/** Height of the filter strip, centred on the search row. */
constexpr int kHeaderStripHeight = 28;
constexpr float kHeaderSearchFontHeight = 20.0f;

// Off is grey and on is white; while pressed, each shows the other's colour. The button copies the
// drawables, so both may go when this returns.
void SetHeaderTabImages(juce::DrawableButton& tab, const char* icon)
{
    const std::shared_ptr<juce::Drawable> grey =
        makeColouredDrawable(icon, {{juce::Colours::black, juce::Colours::grey}});
    const std::shared_ptr<juce::Drawable> white =
        makeColouredDrawable(icon, {{juce::Colours::black, juce::Colours::white}});
    tab.setImages(grey.get(), grey.get(), white.get(), grey.get(), white.get(), white.get(), grey.get(), grey.get());
}

std::shared_ptr<juce::Drawable> HeaderStar(juce::Colour colour)
{
    return makeColouredDrawable("resource/tagbrowser/svg/star.svg", {{kHeaderStarDrawn, colour}});
}
} // namespace

LibraryBrowser::Header::Header(LibraryBrowserContext& browserContext)
    : context(browserContext), kindFilter(browserContext), selectedFilters(browserContext)
{
    if (ConfigFile* store = ConfigFileHolder::Instance().Get())
        selectedTab = std::make_unique<ConfigFile::Value<String>>(*store, kSelectedTabKey, String(kLibraryTab));
    const String tab = selectedTab != nullptr ? selectedTab->Get() : String(kLibraryTab);
    context.queryRestored.Connect(this, &Header::updateFromQuery);
    context.queryChanged.Connect(this, &Header::updateFromQuery);

    struct TabSetup
    {
        juce::DrawableButton& button;
        const char* text;
        const char* icon;
    };
    for (const TabSetup& setup : {TabSetup{libraryTab, kLibraryTab, "resource/tagbrowser/svg/library.svg"},
                                  TabSetup{filesTab, kFilesTab, "resource/tagbrowser/svg/files.svg"}})
    {
        juce::DrawableButton& button = setup.button;
        button.setButtonText(setup.text);
        SetHeaderTabImages(button, setup.icon);
        button.setClickingTogglesState(true);
        button.setLookAndFeel(&buttonLookAndFeel);
        // One group for both tabs: turning one on turns the other off, and a click on the tab that
        // is already on leaves it on.
        button.setRadioGroupId(1, juce::sendNotification);
        button.setToggleState(tab == String(setup.text), juce::dontSendNotification);
        button.onClick = [this] { OnTabClicked(); };
        addAndMakeVisible(button);
    }

    searchBox.setMultiLine(false, false);
    searchBox.setTitle("SEARCH");
    // In a TextEditor the font and text colour count only for text added later, so both are set
    // before updateFromQuery puts any in.
    searchBox.setFont(LibraryBrowserFonts::Medium(kHeaderSearchFontHeight));
    searchBox.setTextToShowWhenEmpty("Search", kHeaderSearchText);
    searchBox.setColour(juce::TextEditor::backgroundColourId, kHeaderSearchBackground);
    searchBox.setColour(juce::TextEditor::textColourId, kHeaderSearchText);
    searchBox.setColour(juce::CaretComponent::caretColourId, juce::Colours::white);
    // No frame, whatever look-and-feel the editor has: the box is one dark field with its icon.
    searchBox.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    searchBox.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    searchBox.onTextChange = [this] { context.SetSearchString(searchBox.getText().toStdString(), true); };
    // Escape typed in the box goes on to the page, which closes.
    searchBox.setEscapeAndReturnKeysConsumed(false);
    addAndMakeVisible(searchBox);

    searchIcon.setButtonText("?");
    const std::shared_ptr<juce::Drawable> magnifier =
        makeColouredDrawable("resource/tagbrowser/svg/icons_search.svg", {{juce::Colours::black, kHeaderSearchText}});
    searchIcon.setImages(magnifier.get());
    searchIcon.setColour(juce::DrawableButton::backgroundColourId, kHeaderSearchBackground);
    searchIcon.setLookAndFeel(&buttonLookAndFeel);
    // Its clicks reach the header, which opens the maintenance menu.
    searchIcon.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(searchIcon);

    const std::shared_ptr<juce::Drawable> cross =
        makeColouredDrawable("resource/tagbrowser/svg/close.svg", {{juce::Colours::black, juce::Colours::white}});
    clearButton.setButtonText("X");
    clearButton.setTooltip("Click once to clear search text. Click twice to clear all tags and soundbank filters.");
    clearButton.setImages(cross.get());
    clearButton.setColour(juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    clearButton.setLookAndFeel(&buttonLookAndFeel);
    clearButton.onClick = [this] { OnClearClicked(); };
    addChildComponent(clearButton);

    closeButton.setButtonText("X");
    closeButton.addShortcut(juce::KeyPress(juce::KeyPress::escapeKey));
    closeButton.setImages(cross.get());
    closeButton.setLookAndFeel(&buttonLookAndFeel);
    closeButton.onClick = [this] { OnCloseClicked(); };
    addAndMakeVisible(closeButton);

    const std::shared_ptr<juce::Drawable> asDrawn = HeaderStar(kHeaderStarDrawn);
    const std::shared_ptr<juce::Drawable> faint = HeaderStar(juce::Colour(0x11ffffff));
    const std::shared_ptr<juce::Drawable> dim = HeaderStar(juce::Colour(0x22ffffff));
    const std::shared_ptr<juce::Drawable> bright = HeaderStar(juce::Colours::white);
    // The arguments are normal, over, down and disabled, then the same four for the on state. An
    // unset star goes from dim to as drawn to white; a set one starts as drawn and turns white
    // under the mouse.
    favouriteButton.setImages(dim.get(), asDrawn.get(), bright.get(), faint.get(), asDrawn.get(), bright.get(),
                              bright.get(), faint.get());
    favouriteButton.setButtonText("*");
    favouriteButton.setLookAndFeel(&favouriteLookAndFeel);
    favouriteButton.setClickingTogglesState(true);
    favouriteButton.setColour(juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    favouriteButton.setTooltip("Only display favorite results ");
    favouriteButton.onClick = [this] { context.SetDisplayOnlyFavorites(favouriteButton.getToggleState()); };
    favouriteButton.setToggleState(context.query.displayOnlyFavorites, juce::dontSendNotification);
    addAndMakeVisible(favouriteButton);

    addAndMakeVisible(kindFilter);
    addAndMakeVisible(selectedFilters);
    updateVisibility();
}

LibraryBrowser::Header::~Header()
{
    // Comes first, so that no query signal reaches updateFromQuery while the header is being taken
    // down.
    DisconnectAll();
    if (selectedTab != nullptr)
    {
        if (libraryTab.getToggleState())
            selectedTab->Set(String(kLibraryTab));
        else if (filesTab.getToggleState())
            selectedTab->Set(String(kFilesTab));
    }
    // favouriteLookAndFeel is declared after favouriteButton and so is destroyed before it;
    // without this reset the button would still refer to a look-and-feel that is gone.
    favouriteButton.setLookAndFeel(nullptr);
    for (juce::DrawableButton* button : {&libraryTab, &filesTab, &searchIcon, &clearButton, &closeButton})
        button->setLookAndFeel(nullptr);
}

// Looks at the search text and the four filter lists. Favourites-only is left out, so the star
// alone does not bring the clear button up.
bool LibraryBrowser::Header::HasSomethingToClear() const
{
    const DatabaseV2::SearchQuery& query = context.query;
    return !query.searchString.empty() || !query.instrumentTags.empty() || !query.instrumentSubTags.empty() ||
           !query.timbreTags.empty() || !query.volumes.empty();
}

void LibraryBrowser::Header::updateFromQuery()
{
    // No change message: the text comes from the query, and sending it back would ask for another
    // search. JUCE leaves the editor alone when the text is the same, so the caret stays put
    // during typing.
    searchBox.setText(ToJuceString(context.query.searchString), false);
    clearButton.setVisible(libraryTab.getToggleState() && HasSomethingToClear());
}

void LibraryBrowser::Header::updateVisibility()
{
    const bool library = libraryTab.getToggleState();
    for (juce::Component* component : std::initializer_list<juce::Component*>{
             &kindFilter, &searchBox, &searchIcon, &favouriteButton, &selectedFilters})
        component->setVisible(library);
    clearButton.setVisible(library && HasSomethingToClear());
}

void LibraryBrowser::Header::OnTabClicked()
{
    if (onTabChanged)
        onTabChanged();
    updateVisibility();
}

// With "pad" in the box and one timbre tag set, the first click empties the box, and the change
// message takes the empty text to the context through onTextChange. The timbre tag still counts in
// HasSomethingToClear, so the button stays for the second click.
void LibraryBrowser::Header::OnClearClicked()
{
    // First the text, then (with an empty box) the tag and sound-bank filters.
    if (searchBox.getText().isNotEmpty())
        searchBox.setText({}, true);
    else
        context.ClearFilters();
}

void LibraryBrowser::Header::OnCloseClicked()
{
    if (auto* browser = findParentComponentOfClass<LibraryBrowser>())
        browser->closeRequested.Emit(false);
}

juce::PopupMenu LibraryBrowser::Header::CreateMaintenanceMenu()
{
    juce::PopupMenu menu;
    menu.addItem(kClearUnavailableVolumesItem, "Clear non available volumes");
    menu.addItem(kResetDatabaseItem, "Reset database");
    return menu;
}

// The icon lets its clicks through, so they arrive here with positions in the header's own
// coordinates, the same ones its bounds are in.
void LibraryBrowser::Header::mouseDown(const juce::MouseEvent& event)
{
    if (!IsPopupMenuClick(event.mods) || !searchIcon.getBounds().contains(event.getPosition()))
        return;
    // The page may close while the menu shows.
    juce::Component::SafePointer<Header> self(this);
    CreateMaintenanceMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&searchIcon),
                                          [self](int item)
                                          {
                                              if (self != nullptr)
                                                  self->OnMaintenanceItem(item);
                                          });
}

// A menu dismissed without a choice reports 0, which matches neither id, so nothing happens.
void LibraryBrowser::Header::OnMaintenanceItem(int item)
{
    if (item == kClearUnavailableVolumesItem)
        context.ClearUnavailableVolumes();
    else if (item == kResetDatabaseItem)
        context.ResetDatabase();
}

void LibraryBrowser::Header::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
}

// Cuts the bar from both ends inwards, so the order of the cuts is the order on screen. At 900 x
// 50 the tabs take 0-100 and 102-202 and the close button 858-898. The inset row is then 209-853
// and 38 high: 76 for the kind buttons, 38 each for star and search icon, and 247-739 for the box.
void LibraryBrowser::Header::resized()
{
    juce::Rectangle<int> area(0, 0, getWidth(), std::max(0, getHeight() - kHeaderGap));
    libraryTab.setBounds(area.removeFromLeft(kHeaderTabWidth));
    area.removeFromLeft(kHeaderGap);
    filesTab.setBounds(area.removeFromLeft(kHeaderTabWidth));
    area.removeFromLeft(kHeaderGap);
    area.removeFromRight(kHeaderGap);
    closeButton.setBounds(area.removeFromRight(kHeaderCloseWidth));

    juce::Rectangle<int> row = area.reduced(kHeaderInset);
    kindFilter.setBounds(row.removeFromRight(2 * row.getHeight()));
    favouriteButton.setBounds(row.removeFromRight(row.getHeight()));
    searchIcon.setBounds(row.removeFromLeft(row.getHeight()));
    juce::Rectangle<int> search = row;
    searchBox.setBounds(search);

    // The strip and the clear button lie over the right end of the box, not beside it. In a box
    // 492 wide the chips get their content width up to 328; a content of 100 puts the strip at
    // 639-739 and the clear button at 611-639. A new content width counts only when resized runs
    // again.
    const int contentWidth = selectedFilters.bar.getContentWidth();
    const int stripWidth = std::min({(2 * search.getWidth()) / 3, contentWidth, search.getWidth()});
    // A row of 38 gives a cut of 5; a row of 20 gives -4, which lets the strip stick out above and
    // below instead of shrinking.
    const int cut = (search.getHeight() - kHeaderStripHeight) / 2;
    juce::Rectangle<int> strip = search.removeFromRight(stripWidth);
    selectedFilters.setBounds(strip.withTrimmedTop(cut).withTrimmedBottom(cut));

    juce::Rectangle<int> clear = search.withTrimmedTop(kHeaderInset).withTrimmedBottom(kHeaderInset);
    clearButton.setBounds(clear.removeFromRight(std::min(clear.getHeight(), clear.getWidth())));
}
} // namespace vyr
