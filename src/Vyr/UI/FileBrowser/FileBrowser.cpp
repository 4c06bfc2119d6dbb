/*
 * Lets the user pick a file or folder: a volume tree at the left, a column view or an index search
 * at the right, and below them an optional preview, buttons and a name field. Signals of the tree
 * and views arrive in the On... slots, which store the choice in currentPath, set the OK button
 * and pass it on through OnFileSelected, OnFileChosen and closeRequested. At most one of
 * columnView and databaseView exists, and SetViewMode swaps them, so code that touches either must
 * test for null. The mode decides which buttons exist and which paths are accepted; mode 3 adds
 * the name field and keeps to columns.
 */
#include "Vyr/UI/FileBrowser/FileBrowser.h"

#include "Vyr/FileSystem/PathFilter.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/FileSystem/WildcardPathFilter.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/FileBrowser/FileColumnView.h"
#include "Vyr/UI/FileBrowser/Pane.h"
#include "Vyr/UI/FileBrowser/Search/FileDatabaseView.h"
#include "Vyr/UI/FileBrowser/VolumeTree.h"
#include "Vyr/UI/FileBrowser/VolumeTreeItems.h"
#include "Vyr/UI/Library/VolumeIndexingThread.h"
#include "Vyr/UI/Widgets/Button.h"

#include <filesystem>

namespace vyr
{
namespace
{
constexpr int kBrowserButtonHeight = 20;
constexpr int kBrowserGap = 5;
constexpr int kBrowserRowHeight = 16;
constexpr const char* kLoadingContext = "Loading";
constexpr int kDatabaseHeaderHeight = 19;

// Packs the long constructor's arguments so that it can delegate to the one taking Options. Fields
// not set here, such as hiddenVolumes, keep their defaults.
FileBrowser::Options MakeBrowserOptions(int mode, std::vector<int> groups, bool files, bool folders,
                                        const String& filter, bool ejectButtons)
{
    FileBrowser::Options options;
    options.mode = mode;
    options.volumeGroups = std::move(groups);
    options.showFiles = files;
    options.showFolders = folders;
    options.filter = filter;
    options.showEjectButtons = ejectButtons;
    return options;
}
} // namespace

FileBrowser::FileBrowser(EngineProxy& proxy, int browserMode, std::vector<int> groups, bool files, bool folders,
                         const String& filterText, bool ejectButtons)
    : FileBrowser(proxy, MakeBrowserOptions(browserMode, std::move(groups), files, folders, filterText, ejectButtons))
{
}

// The order matters: the filter settings are initialised before the body because MakePathFilter
// reads them, and mainPane must exist before MakeColumnView puts the view into it.
FileBrowser::FileBrowser(EngineProxy& proxy, Options options)
    : engineProxy(proxy), mode(options.mode), showFiles(options.showFiles), showFolders(options.showFolders),
      filter(options.filter)
{
    mainPane = new Pane(OwnColour(paneBackgroundColourId), OwnColour(paneOutlineColourId), 0.0f, 1.0f);
    MakeColumnView();

    treePane = new Pane(OwnColour(paneBackgroundColourId), OwnColour(paneOutlineColourId), 0.0f, 1.0f);
    volumeTree = new VolumeTree(options.volumeGroups, mode == 1, options.showEjectButtons, options.hiddenVolumes);
    volumeTree->folderSelected.Connect(this, &FileBrowser::OnTreeFolderSelected);
    volumeTree->searchSelected.Connect(this, &FileBrowser::OnTreeSearchSelected);
    volumeTree->resetDatabaseRequested.Connect(this, &FileBrowser::OnTreeResetDatabase);
    treePane->addAndMakeVisible(volumeTree);
    addAndMakeVisible(treePane);
    addAndMakeVisible(mainPane);

    // Modes 0 to 3 get an OK button, and of these mode 2 has no Close button. In another mode
    // okButton, closeButton and nameField stay null, which is why the slots test them.
    if (mode == 0 || mode == 1 || mode == 2 || mode == 3)
    {
        okButton = MakeButton("OK", juce::KeyPress::returnKey);
        if (mode != 2)
            closeButton = MakeButton("Close", juce::KeyPress::escapeKey);
        if (mode == 3)
        {
            nameField = new juce::TextEditor();
            nameField->setMultiLine(false);
            nameField->addListener(this);
            addAndMakeVisible(nameField);
            // Nothing to save under until a name is typed.
            okButton->setEnabled(false);
        }
    }
    // Called by hand once the children exist: JUCE calls it when a colour is set, not for
    // components newly made.
    colourChanged();
    // The preview is made later, from the message loop. A virtual call inside a constructor
    // reaches this class's own version, and CreatePreview returns null here; after construction an
    // override in a derived class is reached.
    forwarder.Connect(this, &FileBrowser::RecreatePreview);
    forwarder.triggerAsyncUpdate();
}

FileBrowser::~FileBrowser()
{
    // First, so that no pending update can call RecreatePreview on a browser being taken apart.
    forwarder.cancelPendingUpdate();
    // The panes own what they frame.
    mainPane->deleteAllChildren();
    treePane->deleteAllChildren();
    // Deletes the panes themselves, with the preview, buttons and name field, so the panes'
    // contents have to be gone before this.
    deleteAllChildren();
}

// The button is a child of the browser and is deleted with its other children. keyCode makes the
// key act as a click: Return for OK, Escape for Close.
Button* FileBrowser::MakeButton(const juce::String& name, int keyCode)
{
    auto* button = new Button(name, {});
    FitButton(*button);
    button->addListener(this);
    button->addShortcut(juce::KeyPress(keyCode));
    addAndMakeVisible(button);
    return button;
}

void FileBrowser::FitButton(Button& button) { button.changeWidthToFitText(kBrowserButtonHeight); }

// Makes a new filter at each call, since every column view built gets one of its own. The wildcard
// kind is chosen when there is a filter text.
PathFilter* FileBrowser::MakePathFilter() const
{
    if (!filter.IsEmpty())
        return new WildcardPathFilter(filter, showFiles, showFolders, false);
    return new PathFilter(showFiles, showFolders, false);
}

// Runs in the constructor and again whenever SetViewMode returns to columns, so the signals are
// connected here for each new view. The view starts at an empty path; ShowFolder, SelectPath or a
// choice in the tree gives it a root.
void FileBrowser::MakeColumnView()
{
    columnView = new FileColumnView(Path(), MakePathFilter(), 0, true);
    columnView->SetRowHeight(kBrowserRowHeight);
    mainPane->addAndMakeVisible(columnView);
    columnView->fileOpened.Connect(this, &FileBrowser::OnViewFileOpened);
    columnView->fileSelected.Connect(this, &FileBrowser::OnViewFileSelected);
    columnView->actionFailed.Connect(this, &FileBrowser::ReportLoadingError);
}

juce::Colour FileBrowser::OwnColour(int id) const
{
    // A colour set on the browser or named by the look-and-feel wins. The test comes first because
    // findColour on an id nobody has named yields black and asserts in debug builds; false keeps
    // it from asking the parents.
    if (isColourSpecified(id) || getLookAndFeel().isColourSpecified(id))
        return findColour(id, false);
    // Until a look-and-feel names them: a plain light scheme.
    switch (id)
    {
    case backgroundColourId:
        return juce::Colour(0xffd8d8d8);
    case paneBackgroundColourId:
        return juce::Colours::white;
    case paneOutlineColourId:
        return juce::Colour(0xff808080);
    case textColourId:
        return juce::Colours::black;
    case listOutlineColourId:
        return juce::Colour(0xff9bb5d6);
    case columnArrowColourId:
        return juce::Colour(0x99000000);
    case buttonTextColourId:
        return juce::Colours::black;
    case buttonColourId:
        return juce::Colour(0xffeeeeee);
    case buttonOnColourId:
        return juce::Colour(0xffa1a1a1);
    // The scroll bar ids have no entry in the light scheme and end here.
    default:
        return juce::Colours::transparentBlack;
    }
}

void FileBrowser::paint(juce::Graphics& g) { g.fillAll(OwnColour(backgroundColourId)); }

// Splits the height above the button row 3 to 2 between panes and preview. With height 460 and
// margin 10, c is 420 and t 252: the panes take 10 to 252, the preview 262 to 420, and the buttons
// start at 430. Without a preview the panes reach down to 420.
void FileBrowser::resized()
{
    const int m = int(margin);
    const int w = getWidth();
    const int h = getHeight();
    const int c = h - 2 * m - kBrowserButtonHeight;
    const int t = c * 3 / 5;
    const bool treeShown = treePane->isVisible();
    const int paneHeight = (preview != nullptr ? t : c) - m;
    if (treeShown)
    {
        treePane->setBounds(m, m, treeWidth, paneHeight);
        mainPane->setBounds(m + treeWidth + kBrowserGap, m, w - 2 * m - treeWidth - kBrowserGap, paneHeight);
    }
    else
        mainPane->setBounds(m, m, w - 2 * m, paneHeight);
    if (preview != nullptr)
        preview->setBounds(m, t + m, w - 2 * m, c * 2 / 5 - m);

    const int y = h - m - kBrowserButtonHeight;
    if (okButton != nullptr)
    {
        FitButton(*okButton);
        okButton->setTopRightPosition(w - m, y);
    }
    if (closeButton != nullptr)
    {
        FitButton(*closeButton);
        // Placed leftwards from the OK button, which must therefore have its size and position
        // already; without one, Close takes its place near the right edge.
        closeButton->setTopRightPosition((okButton != nullptr ? okButton->getX() : w - m) - kBrowserGap, y);
    }
    // The name field takes what the buttons leave, so their widths must have been fitted above.
    if (nameField != nullptr && okButton != nullptr && closeButton != nullptr)
        nameField->setBounds(m, y, w - 4 * m - okButton->getWidth() - closeButton->getWidth(), kBrowserButtonHeight);
}

// Copies the browser's own colours into the colour ids its children read. It runs in the
// constructor, after each view change and when JUCE reports a colour change, at times when one
// view or the mode's extra widgets do not exist; hence the null tests.
void FileBrowser::colourChanged()
{
    for (Pane* pane : {treePane, mainPane})
    {
        if (pane == nullptr)
            continue;
        pane->setColour(Pane::backgroundColourId, OwnColour(paneBackgroundColourId));
        pane->setColour(Pane::outlineColourId, OwnColour(paneOutlineColourId));
    }
    const juce::Colour text = OwnColour(textColourId);
    const juce::Colour outline = OwnColour(listOutlineColourId);
    const std::pair<int, int> scrollColours[] = {
        {scrollBarBackgroundColourId, juce::ScrollBar::backgroundColourId},
        {scrollBarThumbColourId, juce::ScrollBar::thumbColourId},
        {scrollBarTrackColourId, juce::ScrollBar::trackColourId},
    };
    if (columnView != nullptr)
    {
        columnView->setColour(juce::ListBox::textColourId, text);
        columnView->setColour(juce::ListBox::outlineColourId, outline);
        for (const auto& [own, target] : scrollColours)
            columnView->setColour(target, OwnColour(own));
        columnView->setColour(ColumnView::arrowColourId, OwnColour(columnArrowColourId));
        // Fully transparent, so that the pane's background shows behind the columns; the tree gets
        // the same below.
        columnView->setColour(ColumnView::backgroundColourId, juce::Colour(0x00ffffff));
    }
    if (databaseView != nullptr)
    {
        juce::TableListBox& table = databaseView->GetResultsTable();
        table.setColour(juce::ListBox::textColourId, text);
        table.setColour(juce::ListBox::outlineColourId, outline);
        for (juce::ScrollBar* bar : {&table.getVerticalScrollBar(), &table.getHorizontalScrollBar()})
        {
            for (const auto& [own, target] : scrollColours)
                bar->setColour(target, OwnColour(own));
        }
    }
    if (volumeTree != nullptr)
    {
        volumeTree->setColour(juce::ListBox::textColourId, text);
        volumeTree->setColour(juce::ListBox::outlineColourId, outline);
        volumeTree->setColour(juce::ListBox::backgroundColourId, juce::Colour(0x00000000));
        if (juce::Viewport* port = volumeTree->getViewport())
        {
            for (const auto& [own, target] : scrollColours)
                port->getVerticalScrollBar().setColour(target, OwnColour(own));
        }
    }
    if (nameField != nullptr)
    {
        nameField->setColour(juce::TextEditor::backgroundColourId, OwnColour(backgroundColourId));
        for (int id : {juce::TextEditor::textColourId, juce::TextEditor::highlightColourId,
                       juce::TextEditor::outlineColourId, juce::TextEditor::focusedOutlineColourId})
            nameField->setColour(id, text);
        // The highlight is filled with the text colour itself, so selected text needs a
        // contrasting one to stay readable.
        nameField->setColour(juce::TextEditor::highlightedTextColourId, text.contrasting(1.0f));
    }
    for (Button* button : {okButton, closeButton})
    {
        if (button == nullptr)
            continue;
        button->setColour(juce::TextButton::textColourOffId, OwnColour(buttonTextColourId));
        button->setColour(juce::TextButton::textColourOnId, OwnColour(buttonTextColourId));
        button->setColour(juce::TextButton::buttonColourId, OwnColour(buttonColourId));
        button->setColour(juce::TextButton::buttonOnColourId, OwnColour(buttonOnColourId));
    }
}

// ---- Hooks and settings -----------------------------------------------------------------------------------

void FileBrowser::OnFileChosen(const Path&) { fileChosen.Emit(); }
// As with fileChosen, the signal is sent without the path. The callers in this class store
// currentPath before they call either hook, so a listener finds the new choice there.
void FileBrowser::OnFileSelected(const Path&) { selectionChanged.Emit(); }
// Null means no preview, and resized then gives its share of the height to the panes.
FileBrowserPreview* FileBrowser::CreatePreview() { return nullptr; }

// The margin doubles as the corner size of both panes. The fraction is kept for the corners, while
// resized cuts it to whole pixels.
void FileBrowser::SetMargin(float newMargin)
{
    margin = newMargin;
    treePane->SetCornerSize(newMargin);
    mainPane->SetCornerSize(newMargin);
    resized();
}

void FileBrowser::SetTreeWidth(int width)
{
    treeWidth = width;
    resized();
}

void FileBrowser::SetShowFileExtensions(bool show)
{
    if (columnView != nullptr)
        columnView->SetShowExtensions(show);
}

void FileBrowser::SetVolumeGroupOpen(int kind, bool open)
{
    if (juce::TreeViewItem* group = volumeTree->GetGroupItem(kind))
        group->setOpen(open);
}

// Hides the pane but keeps the tree alive, so volumes can still be selected in it. SelectPath no
// longer reveals the volume up front and does so just when the columns cannot show the path.
void FileBrowser::HideVolumeTree()
{
    treePane->setVisible(false);
    resized();
}

void FileBrowser::ShowFolder(const Path& folder)
{
    // There is no column view while the index search is shown, or after the index failed to open;
    // this brings the columns back first.
    if (columnView == nullptr)
        SetViewMode(false);
    if (columnView != nullptr)
        columnView->SetRootPath(folder, true);
}

// Deletes the shown view and builds the other one. References into the old view, such as a path
// its signal handed over, are dead afterwards, so slots that may lead here copy them first. Asking
// for the current mode does nothing, and mode 3 never switches.
void FileBrowser::SetViewMode(bool database)
{
    if (database == viewMode || mode == 3)
        return;
    viewMode = database;
    delete columnView;
    columnView = nullptr;
    // Deleting the page stops its search and closes its connections to the index.
    delete databaseView;
    databaseView = nullptr;
    if (database)
        MakeDatabaseView();
    else
        MakeColumnView();
    // The new view has neither colours nor bounds yet. resized may leave the main pane at its old
    // size, in which case JUCE does not call the pane's own resized, so that is done explicitly to
    // lay out the new child.
    colourChanged();
    resized();
    mainPane->resized();
}

std::string FileBrowser::GetDefaultDatabasePath()
{
    return FileDatabase::GetDefaultPath();
}

void FileBrowser::MakeDatabaseView()
{
    try
    {
        databaseView = new FileDatabaseView(engineProxy, GetDefaultDatabasePath());
    }
    catch (const std::exception& error)
    {
        // Both view pointers are null after this, while viewMode still says database. ShowFolder
        // notices the missing columns and switches back.
        ReportLoadingError(String("The file index cannot be opened: ") + String(error.what()));
        return;
    }
    mainPane->addAndMakeVisible(databaseView);
    databaseView->SetRowHeight(kBrowserRowHeight);
    databaseView->GetResultsTable().setHeaderHeight(kDatabaseHeaderHeight);
    databaseView->fileOpened.Connect(this, &FileBrowser::OnViewFileOpened);
    databaseView->fileSelected.Connect(this, &FileBrowser::OnViewFileSelected);
    // The condition is kept in the browser because a view does not survive a change of mode.
    if (!searchCondition.IsEmpty())
        databaseView->SetSearchCondition(searchCondition.ToStdString());
    databaseView->GrabQuickSearchFocus();
}

void FileBrowser::OnTreeSearchSelected(const String& condition)
{
    // Stored before the switch, since MakeDatabaseView reads it while it builds the page.
    searchCondition = condition;
    SetViewMode(true);
}

void FileBrowser::OnTreeResetDatabase()
{
    // The indexer writes through a connection of its own: an index deleted under it would take its writes
    // into an unlinked file while the new page reads an empty one.
    if (VolumeIndexingThread* indexer = VolumeIndexingThread::GetInstance();
        indexer != nullptr && (indexer->isThreadRunning() || indexer->IsBusy()))
    {
        ReportLoadingError("The file index cannot be reset while volumes are being indexed");
        return;
    }
    // Closes the search page, and with it its connections to the index, before the files are
    // removed.
    SetViewMode(false);
    delete columnView;
    columnView = nullptr;
    // A journal left beside it would be played into the new file.
    const std::string file = GetDefaultDatabasePath();
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
    {
        std::error_code ignored;
        // With the error_code overload a file that is absent or cannot be removed does not throw,
        // and the loop goes on to the next.
        std::filesystem::remove(file + suffix, ignored);
    }
    SetViewMode(true);
}

void FileBrowser::ShowTreeSearchGroup()
{
    volumeTree->setRootItem(nullptr);
    volumeTree->showSearchGroup = true;
    volumeTree->BuildRoot();
}

// Modes above 2 accept anything, as the typed name is checked instead. With columns a file is
// accepted, and a folder just when files are not shown, so a folder chooser can return it; without
// columns a folder is refused.
bool FileBrowser::IsPathAcceptable(const Path& path) const
{
    if (mode > 2)
        return true;
    const bool folder = path.IsDirectory();
    if (columnView != nullptr)
        return folder ? !showFiles : true;
    return !folder;
}

// Two dots in a row are refused anywhere in the name: take.2 passes, take..2 does not.
bool FileBrowser::IsValidFileName(const juce::String& name)
{
    // The name is appended to the chosen folder: it must name a file inside it.
    return name.isNotEmpty() && !name.containsChar('/') && !name.containsChar('\\') && name != "." &&
           name != ".." && !name.contains("..");
}

// ---- Views' and tree's slots ------------------------------------------------------------------------------

void FileBrowser::ReportLoadingError(const String& text) { engineProxy.ReportError(kLoadingContext, text); }

void FileBrowser::OnViewFileOpened(const Path& openedPath)
{
    // The row that sent it may die below (mounting re-roots the columns).
    const Path path = openedPath;
    currentPath = path;
    // Modes up to 2 judge the path; later ones judge the typed name, or enable the button when
    // there is no name field.
    if (okButton != nullptr)
        okButton->setEnabled(mode <= 2 ? IsPathAcceptable(path) : (nameField == nullptr ||
                                                                   IsValidFileName(nameField->getText())));
    // An ordinary file counts as chosen at once, without closeRequested being sent; the rest of
    // this method is for files that hold a volume.
    if (!path.CanMount())
    {
        OnFileChosen(path);
        return;
    }
    std::unique_ptr<Volume> created = path.CreateVolume(true);
    if (created == nullptr)
    {
        ReportLoadingError(String("Unable to mount the Volume from '%1' (Invalid file)").Arg(path.ToString()));
        return;
    }
    if (!created->IsValid())
    {
        String message = created->GetErrorText();
        if (message.IsEmpty())
            message = String("Unable to mount the Volume from '%1' (Invalid file)").Arg(path.ToString());
        ReportLoadingError(message);
        return;
    }
    VFSHolder* registry = VFSHolder::GetInstance();
    // Name and base path are read now because created is empty after the move, and both are needed
    // if mounting is refused.
    const String name = created->GetName();
    const Path filePath = created->GetBasePath();
    std::shared_ptr<Volume> shared(std::move(created));
    Volume* raw = shared.get();
    if (registry->Mount(shared))
    {
        // raw is still valid here, as shared keeps the volume alive until this method returns.
        volumeTree->SelectVolume(raw);
        return;
    }
    // The refused volume is let go before the mounted one of the same name is looked up.
    shared.reset();
    const std::shared_ptr<Volume> mounted = registry->GetVolumeByName(name);
    if (mounted == nullptr)
        return;
    // The same name from the same place means this volume is mounted already, so it is just
    // selected. The same name from another place is an error that reports both locations.
    if (mounted->GetBasePath() == filePath)
        volumeTree->SelectVolume(mounted.get());
    else
        ReportLoadingError(String("Unable to mount the Volume from '%1' (Already mounted from '%2')")
                               .Arg(path.ToString())
                               .Arg(mounted->GetBasePath().ToString()));
}

// A call with flag false changes nothing, not even currentPath.
void FileBrowser::OnViewFileSelected(const Path& selectedPath, bool flag)
{
    const Path path = selectedPath;
    if (!flag)
        return;
    currentPath = path;
    if (okButton != nullptr)
    {
        if (mode <= 2)
            okButton->setEnabled(IsPathAcceptable(path));
        else if (mode == 3)
        {
            // Selecting a file offers its name for saving, while selecting a folder keeps what was
            // typed. No change message is sent (false), so the OK button is updated by hand on the
            // next line.
            if (!path.IsDirectory())
                nameField->setText(path.GetFileName().ToJuceString(), false);
            okButton->setEnabled(IsValidFileName(nameField->getText()));
        }
    }
    // A selection may come before the message loop has run RecreatePreview; doing it now lets the
    // first selected file reach the preview.
    forwarder.handleUpdateNowIfNeeded();
    if (preview != nullptr)
        preview->ShowFile(path);
    OnFileSelected(path);
}

void FileBrowser::OnTreeFolderSelected(const Path& folder)
{
    const Path shown = folder;
    ShowFolder(shown);
}

void FileBrowser::buttonClicked(juce::Button* button)
{
    if (button == okButton)
    {
        if (mode == 3)
        {
            // Checked again at the click, so that a name which is empty or points elsewhere is
            // never joined to the folder.
            if (!IsValidFileName(nameField->getText()))
                return;
            // The name replaces a selected file and is added to a selected folder: with
            // Sounds/a.wav selected, typing b.wav gives Sounds/b.wav. currentPath is updated
            // before OnFileChosen so that listeners see the final path.
            const Path folder = currentPath.IsDirectory() ? currentPath : currentPath.GetParent();
            currentPath = folder.GetChild(Path(String(nameField->getText())));
        }
        else if (!IsPathAcceptable(currentPath))
            return;
        OnFileChosen(currentPath);
        // Sent last, with true for a choice and false for Close; nothing of the browser is used
        // after it.
        closeRequested.Emit(true);
    }
    else if (button == closeButton)
        closeRequested.Emit(false);
}

// Goes through the button rather than calling buttonClicked, so Return in the name field takes the
// same route as a click. Escape does the same with Close.
void FileBrowser::textEditorReturnKeyPressed(juce::TextEditor&)
{
    if (okButton != nullptr)
        okButton->triggerClick();
}

// Reached by typing. The names this class fills in are set without a change message, so they do
// not come through here.
void FileBrowser::textEditorTextChanged(juce::TextEditor& editor)
{
    if (&editor == nameField && okButton != nullptr)
        okButton->setEnabled(IsValidFileName(editor.getText()));
}

void FileBrowser::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    if (closeButton != nullptr)
        closeButton->triggerClick();
}

// ---- Showing paths -----------------------------------------------------------------------------------------

void FileBrowser::SelectPath(const Path& path)
{
    // First, because it moves the columns to the start folder of the path's volume; ShowPath then
    // goes on from there to the path itself.
    if (treePane->isVisible())
        RevealVolume(path);
    if (nameField != nullptr)
        nameField->setText(path.GetFileName().ToJuceString(), false);
    if (columnView == nullptr)
        SetViewMode(false);
    const bool shown = columnView == nullptr || columnView->ShowPath(path, false);
    forwarder.handleUpdateNowIfNeeded();
    if (preview != nullptr)
        preview->ShowFile(path);
    // Set after the views have been moved, so a selection they report on the way does not have the
    // last word.
    currentPath = path;
    // The columns could not show the path, so they fall back to the start folder of its volume.
    if (!shown)
        RevealVolume(path);
}

void FileBrowser::RevealVolume(const Path& path)
{
    const std::shared_ptr<Volume> volume = VFSHolder::GetInstance()->FindVolume(path.ToString());
    // The path belongs to no mounted volume: tree and columns stay as they are.
    if (volume == nullptr)
        return;
    volumeTree->SelectVolume(volume.get());
    const Path start = GetStartFolder(*volume, path, volume->GetRootPath(), mode == 1);
    if (columnView == nullptr)
        SetViewMode(false);
    // Set after SelectVolume, so this start folder stands even if selecting the volume has moved
    // the columns.
    if (columnView != nullptr)
        columnView->SetRootPath(start, true);
}

// Picks the folder to open a volume at from its manifest. With multis a Multis entry wins.
// Otherwise exactly one of Instruments and Loops must be given: Instruments alone, say Inst, leads
// to Inst below the root, while both or neither lead to the root, as there is no single folder to
// prefer.
Path FileBrowser::GetStartFolder(Volume& volume, const Path& revealed, const Path& folder, bool multis)
{
    if (multis)
    {
        const String value = volume.GetManifestValue("Sounds", "Multis", "");
        if (!value.IsEmpty())
            return folder.GetChild(Path(value));
    }
    const String instruments = volume.GetManifestValue("Sounds", "Instruments", "");
    const String loops = volume.GetManifestValue("Sounds", "Loops", "");
    if (instruments.IsEmpty() == loops.IsEmpty())
        return volume.GetRootPath();
    const Path root = volume.GetRootPath();
    const Path candidate = root.GetChild(Path(instruments.IsEmpty() ? loops : instruments));
    // The manifest folder is used when the revealed path starts with the root's text; for another
    // path the given folder is returned.
    if (revealed.ToString().StartsWith(root.ToString()))
        return candidate;
    return folder;
}

void FileBrowser::RecreatePreview()
{
    delete preview;
    preview = CreatePreview();
    if (preview != nullptr)
    {
        addAndMakeVisible(preview);
        // Before the browser has a size there is nothing to divide; its first setBounds will lay
        // out the preview.
        if (getWidth() > 0 && getHeight() > 0)
            resized();
    }
}
} // namespace vyr
