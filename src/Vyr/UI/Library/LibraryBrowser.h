#pragma once

#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/UI/Library/FiltersView.h"
#include "Vyr/UI/Library/ResultsView.h"
#include "Vyr/Utils/Signal.h"
#include "Vyr/Utils/String.h"
#include "Vyr/Utils/Trackable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace vyr
{
class Element;
class EngineProxy;
class FileBrowser;
class LibraryBrowserContext;

/*  The browser page of the editor: the header (tabs, search box, filter chips, close button) over either the
    "Library" tab (filter column and results column with a draggable divider) or the "Files" tab (the file
    browser the shell hands over). It owns the browser's context, turns a selected result into the file
    browser's preview and an activated one into the file browser's open, and asks the shell to close through
    closeRequested.

    Threads: message thread. */
class LibraryBrowser : public juce::Component, public Trackable
{
  public:
    class Header;

    /** The "Library" tab: the filter column and the results column, the divider's position kept in the
        plug-in's preferences as a proportion of the width. */
    class Content : public juce::Component
    {
      public:
        static constexpr const char* kResizerPositionKey = "LibraryBrowser.resizerPosition";

        Content(EngineProxy& proxy, LibraryBrowserContext& context);
        ~Content() override;

        void paint(juce::Graphics& g) override;
        void resized() override;

        FiltersView filtersView;
        ResultsView resultsView;
        juce::StretchableLayoutManager layout;
        juce::StretchableLayoutResizerBar resizerBar;
        /** Null when the plug-in has no preferences store. */
        std::unique_ptr<ConfigFile::Value<float>> resizerPosition;
        /** A stored divider position still to be applied at the first layout with a real size. */
        std::optional<float> pendingProportion;
    };

    static constexpr int kHeaderHeight = 40;

    explicit LibraryBrowser(EngineProxy& proxy);
    ~LibraryBrowser() override;

    /** Builds (again) the context, the header and the content. */
    void init();
    /** Installs the "Files" tab; the page owns it from now on. */
    void SetFileBrowser(FileBrowser* browser);
    /** Shows the file in the file browser; a file of a sound bank is also selected in the Library tab when
        the next search finishes. */
    void RevealFile(const Path& path);
    void ShowSelectedTab();

    void OnSelectionChanged();
    void OnDocumentActivated();
    void OnFileBrowserCloseRequested(bool keep);

    /** Auditions the document's preview (or the document itself) through "/BrowserPreview", or stops the
        audition when it has nothing to hear; true when readable audio was found. */
    static bool handlePreview(vyr::EngineProxy& proxy, const vyr::Path& document, bool play);
    /** Mounts the sound bank named by the path's first segment when it is not mounted yet; true when it is
        mounted afterwards. With report set, a failure reaches the error listeners under "Loading". */
    static bool MountVolumeOfPath(vyr::EngineProxy& proxy, const vyr::Path& path, bool report);
    /** The deferred step of handlePreview: loads audio into the preview element (weakly held by the
        caller's timer) and starts or stops it. */
    static void LoadPreviewSample(const std::shared_ptr<vyr::Element>& preview, const vyr::Path& audio, bool play);

    /** Escape closes the page as the header's close button does. */
    bool keyPressed(const juce::KeyPress& key) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    LibraryBrowserContext* GetContext() const noexcept { return context.get(); }
    Header* GetHeader() const noexcept { return header.get(); }
    Content* GetContent() const noexcept { return content.get(); }
    FileBrowser* GetFileBrowser() const noexcept { return fileBrowser.get(); }

    /** True keeps the programs loaded into the parts for audition; false brings back those they replaced. */
    SignalN<dummy_mutex, bool> closeRequested;

  private:
    void StopAudition();

    EngineProxy& engineProxy;
    std::shared_ptr<LibraryBrowserContext> context;
    std::shared_ptr<Header> header;
    std::shared_ptr<Content> content;
    std::shared_ptr<FileBrowser> fileBrowser;
};
} // namespace vyr
