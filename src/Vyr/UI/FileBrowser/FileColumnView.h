#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/UI/Widgets/ColumnView.h"
#include "Vyr/Utils/Signal.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vyr
{
class DatabaseV2;
class FileColumnViewItem;
class PathFilter;

/** A folder of the virtual file system as columns, one per opened folder; selecting a folder opens it in
    the next column, selecting a file ends the chain. Rows offer a menu (delete, show in the file manager,
    favourites), show the favourite mark and drag as "vyr::Path " texts.

    Threads: message thread. */
class FileColumnView : public ColumnView, public Trackable
{
  public:
    /** The prefix of the drag text of a row; the tenth character is the blank. */
    static constexpr const char* kDragPrefix = "vyr::Path ";

    /** filter is taken over and must not be null. selectionKind 1: folders are what the user opens; any
        other: files. showRatings opens the tag library at its default place. */
    FileColumnView(const Path& rootPath, PathFilter* filter, int selectionKind, bool showRatings);
    ~FileColumnView() override;

    void SetRootPath(const Path& path, bool notify);
    /** Opens the columns along path and selects each step without notification; true when every step was
        found. */
    bool ShowPath(const Path& path, bool refresh);
    void SetPathFilter(PathFilter* newFilter);
    void SetShowExtensions(bool show);
    void SetDragEnabled(bool enabled) { dragEnabled = enabled; }
    /** Replaces the tag library the favourite marks come from (null: none) and shows the marks when there
        is one. */
    void SetTagLibrary(std::unique_ptr<DatabaseV2> library);

    const Path& GetRootPath() const noexcept { return rootPath; }
    const Path& GetCurrentPath() const noexcept { return currentPath; }
    bool GetShowExtensions() const noexcept { return showExtensions; }
    bool GetDragEnabled() const noexcept { return dragEnabled; }
    bool GetShowRatings() const noexcept { return showRatings; }
    int GetSelectionKind() const noexcept { return selectionKind; }
    DatabaseV2* GetTagLibrary() const noexcept { return tagLibrary.get(); }
    FileColumnViewItem* GetRootFileItem() const noexcept { return rootItem.get(); }

    SignalN<dummy_mutex, const Path&, bool> fileSelected;
    SignalN<dummy_mutex, const Path&> fileOpened;
    SignalN<dummy_mutex, const juce::MouseEvent&, const Path&> itemMouseDown;
    SignalN<dummy_mutex, const juce::MouseEvent&, const Path&> itemMouseUp;
    /** A row's menu action failed (the file could not be deleted); the owner reports it. */
    SignalN<dummy_mutex, const String&> actionFailed;

    /** The rows' font; owners may replace it. */
    juce::Font font;

  private:
    friend class FileColumnViewItem;

    void ReplaceRootItem(const Path& path);
    void ShowCurrentPathAgain();

    int selectionKind;
    std::unique_ptr<DatabaseV2> tagLibrary;
    std::unique_ptr<PathFilter> filter;
    bool showExtensions = true;
    Path rootPath;
    Path currentPath;
    bool dragEnabled = true;
    bool showRatings;
    std::unique_ptr<FileColumnViewItem> rootItem;
};
} // namespace vyr
