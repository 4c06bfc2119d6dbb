#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/UI/Binding/AsyncUpdateForwarder.h"
#include "Vyr/Utils/Signal.h"
#include "Vyr/Utils/String.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace vyr
{
class Button;
class EngineProxy;
class FileColumnView;
class FileDatabaseView;
class Pane;
class PathFilter;
class Volume;
class VolumeTree;

/** Shows a path the browser selected; subclasses draw it. */
class FileBrowserPreview : public juce::Component
{
  public:
    virtual void ShowFile(const Path& path) = 0;
};

/** The panel with which the user finds files and opens them: volumes as a tree on the left, the chosen
    volume's folders as columns on the right, and by mode "OK", "Close" and a file-name field. Opening a
    sound-bank file mounts it; opening any other file goes to OnFileChosen, which owners override.

    Threads: message thread. */
class FileBrowser : public juce::Component, public juce::Button::Listener, public Trackable,
                    public juce::TextEditor::Listener
{
  public:
    enum ColourIds
    {
        backgroundColourId = 0x20006000,
        paneBackgroundColourId = 0x20006001,
        paneOutlineColourId = 0x20006002,
        textColourId = 0x20006003,
        listOutlineColourId = 0x20006004,
        scrollBarBackgroundColourId = 0x20006005,
        scrollBarThumbColourId = 0x20006006,
        scrollBarTrackColourId = 0x20006007,
        columnArrowColourId = 0x20006008,
        buttonTextColourId = 0x20006009,
        buttonColourId = 0x2000600A,
        buttonOnColourId = 0x2000600B,
    };

    struct Options
    {
        /** 0 browse ("OK", "Close"); 1 multis (the same, preferring the manifest's multis folder); 2 "OK"
            only; 3 save ("OK", "Close", a file-name field); other values: no buttons. */
        int mode = 0;
        std::vector<int> volumeGroups;
        bool showFiles = true;
        bool showFolders = true;
        bool showEjectButtons = true;
        /** Wildcard patterns separated by ';'; empty: every file. */
        String filter;
        std::vector<String> hiddenVolumes;
    };

    FileBrowser(EngineProxy& proxy, Options options);
    FileBrowser(EngineProxy& proxy, int mode, std::vector<int> volumeGroups, bool showFiles, bool showFolders,
                const String& filter, bool showEjectButtons);
    ~FileBrowser() override;

    const Path& GetCurrentPath() const noexcept { return currentPath; }
    /** false: the column view; true: the search page over the older file index (never in mode 3). */
    virtual void SetViewMode(bool database);
    /** The index file the search page opens: FileDatabase::GetDefaultPath. */
    static std::string GetDefaultDatabasePath();
    virtual void SelectPath(const Path& path);
    /** A chosen file that is no sound bank, and "OK"'s accepted path. Emits fileChosen. */
    virtual void OnFileChosen(const Path& path);
    /** Every newly selected path. Emits selectionChanged. */
    virtual void OnFileSelected(const Path& path);
    virtual FileBrowserPreview* CreatePreview();

    void SetMargin(float margin);
    void SetTreeWidth(int width);
    void SetShowFileExtensions(bool show);
    void SetVolumeGroupOpen(int kind, bool open);
    void HideVolumeTree();
    void ShowFolder(const Path& folder);
    /** Modes 0 to 2: whether "OK" may accept the path. */
    bool IsPathAcceptable(const Path& path) const;
    /** The folder a revealed path of this volume starts in (manifest folders, multis in mode 1). */
    static Path GetStartFolder(Volume& volume, const Path& revealed, const Path& folder, bool multis);
    /** Mode 3: a name "OK" may save under (not empty, no '/', not "." or ".."). */
    static bool IsValidFileName(const juce::String& name);

    FileColumnView* GetColumnView() const noexcept { return columnView; }
    FileDatabaseView* GetDatabaseView() const noexcept { return databaseView; }
    bool IsDatabaseMode() const noexcept { return viewMode; }
    VolumeTree* GetVolumeTree() const noexcept { return volumeTree; }
    Pane* GetTreePane() const noexcept { return treePane; }
    Pane* GetMainPane() const noexcept { return mainPane; }
    Button* GetOkButton() const noexcept { return okButton; }
    Button* GetCloseButton() const noexcept { return closeButton; }
    juce::TextEditor* GetNameField() const noexcept { return nameField; }
    FileBrowserPreview* GetPreview() const noexcept { return preview; }

    SignalN<dummy_mutex, bool> closeRequested;
    SignalN<dummy_mutex> fileChosen;
    SignalN<dummy_mutex> selectionChanged;

    void parentHierarchyChanged() override { colourChanged(); }
    void lookAndFeelChanged() override { colourChanged(); }
    void paint(juce::Graphics& g) override;
    void resized() override;
    void colourChanged() override;
    void buttonClicked(juce::Button* button) override;
    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    void textEditorTextChanged(juce::TextEditor&) override;
    void textEditorEscapeKeyPressed(juce::TextEditor&) override;
    void textEditorFocusLost(juce::TextEditor&) override {}

    /** The view's slots, public for the owners' and tests' direct calls. */
    void OnViewFileOpened(const Path& path);
    void OnViewFileSelected(const Path& path, bool flag);
    /** The volume tree's search group: a search shows the search page with its condition; a reset deletes
        the index (refused while volumes are being indexed) and shows a page over a fresh one. */
    void OnTreeSearchSelected(const String& condition);
    void OnTreeResetDatabase();

  protected:
    /** Builds the volume tree's search group, which the product's browsers leave out. */
    void ShowTreeSearchGroup();
    const String& GetSearchCondition() const noexcept { return searchCondition; }

  private:
    void RevealVolume(const Path& path);
    void OnTreeFolderSelected(const Path& folder);
    void RecreatePreview();
    void ReportLoadingError(const String& text);
    PathFilter* MakePathFilter() const;
    void MakeColumnView();
    /** The search page over the index file; none (reported) when the file cannot be opened. */
    void MakeDatabaseView();
    Button* MakeButton(const juce::String& name, int keyCode);
    void FitButton(Button& button);
    juce::Colour OwnColour(int id) const;

    EngineProxy& engineProxy;
    bool viewMode = false;
    int mode;
    bool showFiles;
    bool showFolders;
    String filter;
    FileColumnView* columnView = nullptr;
    FileDatabaseView* databaseView = nullptr;
    String searchCondition;
    FileBrowserPreview* preview = nullptr;
    VolumeTree* volumeTree = nullptr;
    Pane* treePane = nullptr;
    Pane* mainPane = nullptr;
    Button* okButton = nullptr;
    Button* closeButton = nullptr;
    juce::TextEditor* nameField = nullptr;
    float margin = 5.0f;
    int treeWidth = 150;
    Path currentPath;
    AsyncUpdateForwarder forwarder;
};
} // namespace vyr
