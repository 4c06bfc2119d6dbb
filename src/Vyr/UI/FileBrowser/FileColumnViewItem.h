#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/UI/Widgets/ColumnViewItem.h"

#include <optional>

namespace vyr
{
class FileColumnView;
class PathFilter;

/** One row of a FileColumnView: a file or folder of the virtual file system. Opening a folder lists it
    (folders first, then files, each in the paths' natural name order) through the view's filter.

    Threads: message thread. */
class FileColumnViewItem : public ColumnViewItem
{
  public:
    /** onVirtualVolume absent (a root item): found from the resolved path's volume. isFolder absent: asked
        of the path (a listing that knows it saves a look-up per entry). */
    FileColumnViewItem(FileColumnView& view, const Path& path, PathFilter* filter, int selectionKind,
                       std::optional<bool> onVirtualVolume = std::nullopt, std::optional<bool> isFolder = std::nullopt);

    bool MightContainSubItems() override;
    void ItemOpennessChanged(bool isNowOpen) override;
    int GetItemWidth() override;
    int GetItemHeight() override;
    void PaintItem(juce::Graphics& g, int width, int height, bool selected) override;
    void ItemActivated() override;
    void ItemSelected() override;
    void MouseDown(const juce::MouseEvent& event) override;
    void MouseUp(const juce::MouseEvent& event) override;
    void ItemClicked(const juce::MouseEvent& event) override;
    juce::String GetDragSourceDescription() override;
    juce::String GetName() override;

    const Path& GetPath() const noexcept { return path; }
    const juce::String& GetDisplayText() const noexcept { return displayText; }
    bool IsFolder() const noexcept { return folder; }

    /** The entries of the row's menu, in order, as shown for this row now. */
    juce::PopupMenu BuildMenu();
    /** Carries out a menu result (0: nothing). */
    void HandleMenuResult(int result);

    enum MenuIds
    {
        kDeleteFile = 1,
        kRevealFile = 2,
        kAddFavourite = 3,
        kRemoveFavourite = 4,
    };

  private:
    bool IsFavourite();
    void SetFavourite(bool favourite);
    /** Deletes through the file's own volume; the row goes only when the file went. */
    void DeleteFile();

    FileColumnView& fileView;
    Path path;
    bool onVirtualVolume = false;
    PathFilter* filter;
    int selectionKind;
    juce::String displayText;
    bool folder = false;
    /** The rating looked up once per listing: painting asks for it on every repaint. */
    std::optional<bool> favouriteCache;
};
} // namespace vyr
