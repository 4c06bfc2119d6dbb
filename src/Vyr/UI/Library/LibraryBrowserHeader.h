#pragma once

#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/UI/Library/KindFilterComponent.h"
#include "Vyr/UI/Library/LibraryBrowser.h"
#include "Vyr/UI/Library/LibraryBrowserLooks.h"
#include "Vyr/UI/Library/SelectedFilters.h"
#include "Vyr/Utils/Trackable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vyr
{
/** The bar across the top of the browser page: the "Library" and "Files" tabs; in the Library tab the search
    box with its icon, the chips of the active filters with the clear button, the favourites star and the kind
    buttons; the close button (Escape) at the right end. A pop-up click on the search icon offers the tag
    library's maintenance. The chosen tab is kept in the shared preferences when the header goes.
    Message thread. */
class LibraryBrowser::Header : public juce::Component, public Trackable
{
  public:
    static constexpr const char* kSelectedTabKey = "LibraryBrowser.selectedTab";
    static constexpr const char* kLibraryTab = "Library";
    static constexpr const char* kFilesTab = "Files";
    /** Ids of the maintenance menu's items. */
    static constexpr int kClearUnavailableVolumesItem = 1;
    static constexpr int kResetDatabaseItem = 2;

    explicit Header(LibraryBrowserContext& context);
    ~Header() override;

    void updateFromQuery();
    void updateVisibility();
    /** The maintenance menu of the search icon. */
    static juce::PopupMenu CreateMaintenanceMenu();

    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    std::function<void()> onTabChanged;
    LibraryBrowserContext& context;
    LibraryBrowserHeaderButtonLnf buttonLookAndFeel;
    juce::TextEditor searchBox;
    juce::DrawableButton libraryTab{kLibraryTab, juce::DrawableButton::ImageOnButtonBackgroundOriginalSize};
    juce::DrawableButton filesTab{kFilesTab, juce::DrawableButton::ImageOnButtonBackgroundOriginalSize};
    juce::DrawableButton searchIcon{"Search Hint", juce::DrawableButton::ImageOnButtonBackgroundOriginalSize};
    juce::DrawableButton clearButton{"Clear Search", juce::DrawableButton::ImageOnButtonBackgroundOriginalSize};
    juce::DrawableButton closeButton{"Close", juce::DrawableButton::ImageOnButtonBackgroundOriginalSize};
    juce::DrawableButton favouriteButton{"Favorite", juce::DrawableButton::ImageOnButtonBackground};
    FavouriteButtonLookAndFeel favouriteLookAndFeel;
    KindFilterComponent kindFilter;
    SelectedFilters selectedFilters;
    /** Null without a shared preferences store (then the Library tab starts on and nothing is kept). */
    std::unique_ptr<ConfigFile::Value<String>> selectedTab;

  private:
    bool HasSomethingToClear() const;
    void OnTabClicked();
    void OnClearClicked();
    void OnCloseClicked();
    void OnMaintenanceItem(int item);
};
} // namespace vyr
