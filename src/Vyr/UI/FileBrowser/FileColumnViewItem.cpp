/*
 * One row of the column view: a file or folder that lists its entries when opened, draws itself,
 * reports the user's actions through the view's signals and offers a menu. Each opened folder
 * hands its children the same filter, selection kind and volume flag, so these run down from the
 * root item. The row keeps a reference to the view and a plain pointer to the filter, and both
 * must outlive it. Menu choices come back later through HandleMenuResult.
 */
#include "Vyr/UI/FileBrowser/FileColumnViewItem.h"

#include "Vyr/Database/DatabaseV2.h"
#include "Vyr/FileSystem/FolderWalk.h"
#include "Vyr/FileSystem/PathFilter.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/UI/FileBrowser/FileColumnView.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"

#include <algorithm>
#include <vector>

namespace vyr
{
namespace
{
constexpr int kFileMenuItemHeight = 16;
// What the menu writes for a favourite; IsFavourite takes any rating above 0 as one.
constexpr int kFavouriteRating = 5;
// Rows are this much higher than the view's row height when measured for the column width.
constexpr int kItemHeightExtra = 4;

bool OnNativeDisk(const Path& path)
{
    const std::shared_ptr<Volume> volume = path.Resolve().GetVolume();
    return volume != nullptr && volume->GetKind() == Volume::KindNative;
}
} // namespace

FileColumnViewItem::FileColumnViewItem(FileColumnView& owner, const Path& itemPath, PathFilter* pathFilter,
                                       int kind, std::optional<bool> virtualVolume, std::optional<bool> isFolder)
    : fileView(owner), path(itemPath), filter(pathFilter), selectionKind(kind)
{
    if (isFolder)
        folder = *isFolder;
    else
    {
        // Reached by the root item, which is built without a known kind. A path that does not
        // exist counts as no folder.
        const PathAttributes attributes = path.GetAttributes();
        folder = attributes.exists && attributes.isDirectory;
    }
    String text = path.GetFileName();
    if (!owner.GetShowExtensions() && !folder)
    {
        // The lengths are unsigned: std::min keeps the subtraction from wrapping round should the
        // extension be longer than the text.
        const uint32_t extension = path.GetExtension().Length();
        text = text.Left(text.Length() - std::min(extension, text.Length()));
    }
    if (virtualVolume)
        onVirtualVolume = *virtualVolume;
    else
    {
        // Children get this flag from their parent, which saves resolving the path of every entry.
        // A path without a volume counts as not virtual.
        const std::shared_ptr<Volume> volume = path.Resolve().GetVolume();
        onVirtualVolume = volume != nullptr && volume->GetKind() != Volume::KindNative;
    }
    // The filter changes the shown text only; GetName and the drag text still use the path.
    displayText = filter != nullptr ? filter->GetDescription(text.ToJuceString()) : text.ToJuceString();
}

bool FileColumnViewItem::MightContainSubItems() { return folder; }

void FileColumnViewItem::ItemOpennessChanged(bool isNowOpen)
{
    if (!isNowOpen)
    {
        ClearChildren();
        return;
    }
    // ShowPath also opens the last step of a path, which may be a file; it gets no children here.
    if (!path.IsDirectory())
        return;
    // The listing's own kinds: reading each entry's attributes would cost most of a large folder's time.
    std::vector<ListedPath> entries;
    path.ListWithKinds(entries);
    // Children are added in this order and their position is their row number, so sorting has to
    // come first.
    FolderWalk::SortListing(entries, true, true);
    for (const ListedPath& entry : entries)
    {
        // Folders pass through the filter too, with their kind; a null filter lets everything in.
        if (filter == nullptr || filter->AcceptsEntry(entry.path, entry.isDirectory))
            AddChild(std::make_shared<FileColumnViewItem>(fileView, entry.path, filter, selectionKind,
                                                          onVirtualVolume, entry.isDirectory));
    }
}

int FileColumnViewItem::GetItemWidth()
{
    const int itemHeight = GetItemHeight();
    // With a row height of 20 the item height is 24 and the font height 16.8. A text 200 wide
    // gives 224; one 20 wide gives 44 and is raised to 150 by the default limits, and one 400 wide
    // is cut to 300.
    const juce::Font measured = fileView.font.withHeight(float(itemHeight) * 0.7f);
    const int width = measured.getStringWidth(displayText) + itemHeight;
    int lowest = 150;
    int highest = 300;
    if (auto* lookAndFeel = dynamic_cast<VyrLookAndFeel*>(&fileView.getLookAndFeel()))
    {
        lowest = lookAndFeel->GetColumnViewMinColumnWidth();
        highest = lookAndFeel->GetColumnViewMaxColumnWidth();
    }
    // std::clamp is undefined when the upper limit lies below the lower one, hence the max.
    return std::clamp(width, lowest, std::max(lowest, highest));
}

int FileColumnViewItem::GetItemHeight() { return fileView.GetRowHeight() + kItemHeightExtra; }

void FileColumnViewItem::PaintItem(juce::Graphics& g, int width, int height, bool selected)
{
    // The order matters: with ratings off, painting does not query the tag library.
    const bool rated = fileView.showRatings && IsFavourite();
    if (auto* lookAndFeel = dynamic_cast<VyrLookAndFeel*>(&fileView.getLookAndFeel()))
    {
        lookAndFeel->DrawColumnViewItem(fileView, displayText, g, width, height, GetItemHeight(), fileView.font,
                                        rated, selected);
        return;
    }
    g.setColour(fileView.findColour(juce::ListBox::textColourId));
    g.setFont(fileView.font.withHeight(float(GetItemHeight()) * 0.7f));
    g.drawText(displayText, 4, 0, width - 4, height, juce::Justification::centredLeft, true);
}

void FileColumnViewItem::ItemActivated()
{
    const bool foldersOpen = selectionKind == 1;
    // Kind 1 lets folders through and drops files; any other kind does the reverse.
    if (folder != foldersOpen)
        return;
    // A copy: opening a bank re-roots the view, which deletes this row while the signal is delivered.
    const Path opened = path;
    fileView.fileOpened.Emit(opened);
}

void FileColumnViewItem::ItemSelected()
{
    // Set before the signal, so that slots calling GetCurrentPath see the new selection. The copy
    // below keeps the emitted path valid if a slot replaces the rows.
    fileView.currentPath = path;
    const Path selected = path;
    fileView.fileSelected.Emit(selected, true);
}

void FileColumnViewItem::MouseDown(const juce::MouseEvent& event) { fileView.itemMouseDown.Emit(event, path); }

void FileColumnViewItem::MouseUp(const juce::MouseEvent& event) { fileView.itemMouseUp.Emit(event, path); }

juce::PopupMenu FileColumnViewItem::BuildMenu()
{
    juce::PopupMenu menu;
    // Folders get no delete entry, and DeleteFile refuses them as well.
    if (!folder && path.GetAttributes().isWritable)
        menu.addItem(kDeleteFile, "Delete file");
    // The favourite entries are offered for files off the native disk, and only while the view
    // shows ratings.
    if (OnNativeDisk(path))
    {
        menu.addSeparator();
        // Linux has no Finder: JUCE opens the containing folder in the desktop's file manager.
        menu.addItem(kRevealFile, "Show in File Manager");
    }
    else if (!folder && fileView.showRatings)
    {
        if (IsFavourite())
            menu.addItem(kRemoveFavourite, "Remove from favorites");
        else
            menu.addItem(kAddFavourite, "Add to favorites");
    }
    return menu;
}

void FileColumnViewItem::ItemClicked(const juce::MouseEvent& event)
{
    if (!event.mods.isPopupMenu())
        return;
    // The menu answers later: the row may have gone by then (a refresh, another root).
    std::weak_ptr<ColumnViewItem> self;
    // A weak pointer can only come from the shared one in the parent's list. A row without a
    // parent therefore shows no menu.
    if (parent != nullptr)
    {
        for (const std::shared_ptr<ColumnViewItem>& child : parent->GetChildren())
        {
            if (child.get() == this)
                self = child;
        }
    }
    if (self.expired())
        return;
    juce::PopupMenu menu = BuildMenu();
    menu.showMenuAsync(juce::PopupMenu::Options()
                           .withTargetComponent(event.eventComponent)
                           .withTargetScreenArea(juce::Rectangle<int>(event.getScreenX(), event.getScreenY(), 1, 1))
                           .withStandardItemHeight(kFileMenuItemHeight),
                       [self](int result)
                       {
                           // The locked pointer holds the row until the handler returns, even when
                           // DeleteFile takes it out of its parent.
                           if (const std::shared_ptr<ColumnViewItem> item = self.lock())
                               static_cast<FileColumnViewItem*>(item.get())->HandleMenuResult(result);
                       });
}

void FileColumnViewItem::HandleMenuResult(int result)
{
    switch (result)
    {
    case kDeleteFile:
        DeleteFile();
        break;
    case kRevealFile:
        juce::File(path.Resolve().ToString().ToJuceString()).revealToUser();
        break;
    case kAddFavourite:
    case kRemoveFavourite:
        SetFavourite(result == kAddFavourite);
        fileView.repaint();
        break;
    // JUCE passes 0 when the menu is dismissed without a choice.
    default:
        break;
    }
}

void FileColumnViewItem::DeleteFile()
{
    // Through the path's own volume: a path inside a sound bank is relative to no native folder, and
    // handing it to the native file system would delete whatever the working folder holds under that name.
    if (folder || !path.Delete(false))
    {
        fileView.actionFailed.Emit(String("Unable to delete the file '%1'").Arg(path.ToString()));
        return;
    }
    if (parent != nullptr)
        parent->RemoveChild(this); // this item dies here
}

bool FileColumnViewItem::IsFavourite()
{
    // Painting asks for this each time, so the library is searched once per row and the answer
    // kept, including a "no" for a missing library or document. Only SetFavourite drops it.
    if (!favouriteCache)
    {
        DatabaseV2* library = fileView.GetTagLibrary();
        std::optional<DatabaseV2::Document> document;
        if (library != nullptr)
            document = library->FindDocument(path.ToString().ToStdString());
        favouriteCache = document.has_value() && document->rating > 0;
    }
    return *favouriteCache;
}

void FileColumnViewItem::SetFavourite(bool favourite)
{
    DatabaseV2* library = fileView.GetTagLibrary();
    if (library == nullptr)
        return;
    std::optional<DatabaseV2::Document> document = library->FindDocument(path.ToString().ToStdString());
    // The rating belongs to an existing document; none is created here, so a file unknown to the
    // library stays unmarked.
    if (!document)
        return;
    document->SetRating(*library, favourite ? kFavouriteRating : 0);
    // The repaint that HandleMenuResult asks for then reads the new rating from the library.
    favouriteCache.reset();
}

juce::String FileColumnViewItem::GetDragSourceDescription()
{
    if (!fileView.dragEnabled)
        return {};
    // A row for "/a/b" gives "vyr::Path /a/b", so the path begins right after the ten characters
    // of the prefix.
    return juce::String(FileColumnView::kDragPrefix) + path.ToString().ToJuceString();
}

juce::String FileColumnViewItem::GetName() { return path.GetFileName().ToJuceString(); }
} // namespace vyr
