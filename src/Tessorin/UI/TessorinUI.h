#pragma once

#include "Vyr/Utils/String.h"
#include "Vyr/Utils/Trackable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vyr
{
class LibraryBrowser;
class MidiKeyboardView;
class MidiWheel;
}

namespace tzr
{
class Tessorin;
class TessorinHeader;
class CompactFileBrowser;
class ErrorFooter;

/*  The product's editor: the header on top, the main area that the pages fill below it, and the keyboard
    strip at the bottom playing and showing the selected part.

    The first child is the content component over which call-out boxes are centred and into which program
    loaders put their windows; everything else lives inside it. The editor shares the process's one
    TzrLookAndFeel (it never installs one of its own), follows the product's content-size signal, and sets
    the process-wide user-interface scale.

    Threads: message thread. */
class TessorinUI : public juce::AudioProcessorEditor, public vyr::Trackable
{
  public:
    static constexpr int kMinContentWidth = 720;
    static constexpr int kMinContentHeight = 480;
    static constexpr int kDefaultContentWidth = 960;
    static constexpr int kDefaultContentHeight = 640;
    static constexpr int kKeyboardStripHeight = 72;
    /** Two wheels and their margins at the strip's left end. */
    static constexpr int kWheelWidth = 16;
    static constexpr int kWheelMargin = 6;
    static constexpr int kWheelsWidth = 2 * kWheelWidth + 3 * kWheelMargin;
    static constexpr const char* kWheelThumbImage = "resource/images/global/midi_slider_handle.svg";
    static constexpr const char* kWheelBackgroundImage = "resource/images/global/midi_slider_background.svg";
    /** Keys of the strip: C-1 to C7, the usual range of an 88-key board and a little more. */
    static constexpr int kLowestKey = 12;
    static constexpr int kHighestKey = 108;
    /** The key of the instance's user-interface state that remembers the page shown. */
    static constexpr const char* kMainWindowViewKey = "mainWindowView";

    explicit TessorinUI(Tessorin& product);
    ~TessorinUI() override;

    /** The slot of Tessorin::ContentSizeChanged: at least 720 x 480, then lays the window out again. */
    void SetContentSize(int width, int height);
    /** "Single" or "Multi": records the choice with the instance and shows that page (the pages fill the main
        area); the multi page brings back the default content size. */
    void SwitchView(const juce::String& name);
    const juce::String& GetCurrentView() const noexcept { return currentView; }

    juce::Component& GetContent() noexcept { return *content; }
    TessorinHeader& GetHeader() noexcept { return *header; }
    juce::Component& GetMainArea() noexcept { return *mainArea; }
    /** Null while the plug-in has no engine. */
    vyr::MidiKeyboardView* GetKeyboardView() noexcept { return keyboardView.get(); }
    /** The page filling the main area; null before the first switch or without an engine. */
    juce::Component* GetMainView() noexcept { return mainView.get(); }
    /** The error panel along the bottom of the main area, visible while the instance has errors. */
    ErrorFooter& GetErrorFooter() noexcept { return *errorFooter; }

    void resized() override;
    void paint(juce::Graphics& g) override;
    void parentHierarchyChanged() override;

    // ---- Multi page
    /** Opens the compact file browser for the part at elementPath over the multi page's effects area;
        nothing while another page is shown. */
    void ShowCompactBrowser(const vyr::String& elementPath);
    /** Null while none is open. */
    CompactFileBrowser* GetCompactBrowser() noexcept { return compactBrowser.get(); }

    // ---- Browser page ------------------------------------------------------------------------------------
    /** The slot of Tessorin::BrowseRequested. compact false: the library browser page over the main area, for
        the part at elementPath (the page reveals its program's file). compact true: the multi page's compact
        browser over its effects area. */
    void ShowBrowser(const vyr::String& elementPath, bool compact);
    /** Null while the page is closed. */
    vyr::LibraryBrowser* GetLibraryBrowser() noexcept { return libraryBrowser.get(); }

  private:
    void UpdateScaleFactor();
    void ShowSinglePage();
    // ---- Multi page
    void ShowMultiPage();
    void CloseCompactBrowser(int generation);

    // ---- Browser page ------------------------------------------------------------------------------------
    /** Slot of the page's closeRequested: the page goes once the call that asked for it has returned. */
    void OnBrowserCloseRequested(bool keep);
    /** Ends the audition in the parts (keep: what was loaded stays; else what it replaced comes back), then
        deletes the page and its file browser. */
    void CloseBrowser(bool keep);
    std::unique_ptr<vyr::LibraryBrowser> libraryBrowser;
    bool browserClosing = false;

    Tessorin& product;
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<TessorinHeader> header;
    std::unique_ptr<juce::Component> mainArea;
    std::unique_ptr<vyr::MidiKeyboardView> keyboardView;
    /** Pitch bend and controller 1 of the selected part, left of the keys. */
    std::unique_ptr<vyr::MidiWheel> pitchWheel;
    std::unique_ptr<vyr::MidiWheel> modulationWheel;
    std::unique_ptr<ErrorFooter> errorFooter;
    /** The single or multi page. */
    std::unique_ptr<juce::Component> mainView;
    juce::String currentView;
    // ---- Multi page
    std::unique_ptr<CompactFileBrowser> compactBrowser;
    /** Counts the browsers opened, so a late close never takes a newer one. */
    int compactBrowserGeneration = 0;
    int contentWidth = kDefaultContentWidth;
    int contentHeight = kDefaultContentHeight;
};
} // namespace tzr
