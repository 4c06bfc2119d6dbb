/*
 * Shows the folders under a root path as columns and opens the chain of items that leads to a
 * given path. A new root, filter, extension setting or tag library replaces the root item, because
 * items take these in when they are built, opened or drawn. ShowPath then walks a path step by
 * step, matching each step against the children of the item opened before it.
 */
#include "Vyr/UI/FileBrowser/FileColumnView.h"

#include "Vyr/Database/DatabaseV2.h"
#include "Vyr/FileSystem/PathFilter.h"
#include "Vyr/UI/FileBrowser/FileColumnViewItem.h"

#include <iostream>
#include <vector>

namespace vyr
{
FileColumnView::FileColumnView(const Path& root, PathFilter* pathFilter, int kind, bool ratings)
    : selectionKind(kind), filter(pathFilter), showRatings(ratings)
{
    jassert(pathFilter != nullptr);
    rootPath = root;
    ReplaceRootItem(rootPath);
    if (showRatings)
    {
        try
        {
            tagLibrary = std::make_unique<DatabaseV2>();
        }
        catch (const std::exception& error)
        {
            // Without the tag library the view works on; only the favourite marks are missing.
            std::cerr << "File view: cannot open the tag library: " << error.what() << '\n';
        }
    }
}

FileColumnView::~FileColumnView()
{
    SetRootItem(nullptr);
    rootItem.reset();
}

void FileColumnView::ReplaceRootItem(const Path& path)
{
    // The old root lives on until SetRootItem has switched to the new one, so the view is not left
    // pointing at a deleted item.
    std::unique_ptr<FileColumnViewItem> old = std::move(rootItem);
    rootItem = std::make_unique<FileColumnViewItem>(*this, path, filter.get(), selectionKind);
    SetRootItem(rootItem.get());
    old.reset();
}

void FileColumnView::SetTagLibrary(std::unique_ptr<DatabaseV2> library)
{
    tagLibrary = std::move(library);
    showRatings = tagLibrary != nullptr;
    // Rows cache their favourite mark; new rows ask the new library.
    ReplaceRootItem(rootPath);
}

void FileColumnView::SetRootPath(const Path& path, bool notify)
{
    rootPath = path;
    ReplaceRootItem(rootPath);
    if (notify)
        fileSelected.Emit(path, true);
}

void FileColumnView::ShowCurrentPathAgain()
{
    // For a path outside the root, ShowPath would move the root item to the path's first part, so
    // such a path is left alone.
    if (currentPath.ToString().StartsWith(rootPath.ToString()))
        ShowPath(currentPath, false);
}

void FileColumnView::SetPathFilter(PathFilter* newFilter)
{
    if (newFilter == nullptr)
        return;
    // The items point at the filter: they go before it does.
    SetRootItem(nullptr);
    rootItem.reset();
    filter.reset(newFilter);
    ReplaceRootItem(rootPath);
    ShowCurrentPathAgain();
}

void FileColumnView::SetShowExtensions(bool show)
{
    showExtensions = show;
    ReplaceRootItem(rootPath);
    ShowCurrentPathAgain();
}

namespace
{
ColumnViewItem* FindChildWithPath(ColumnViewItem& item, const Path& path)
{
    for (const std::shared_ptr<ColumnViewItem>& child : item.GetChildren())
    {
        // The cast holds because the children are made by FileColumnViewItem::ItemOpennessChanged,
        // which adds its own type.
        if (static_cast<FileColumnViewItem*>(child.get())->GetPath() == path)
            return child.get();
    }
    return nullptr;
}

int RowOf(ColumnViewItem& parent, ColumnViewItem* child)
{
    const auto& children = parent.GetChildren();
    for (size_t i = 0; i < children.size(); ++i)
    {
        if (children[i].get() == child)
            return int(i);
    }
    return -1;
}
} // namespace

bool FileColumnView::ShowPath(const Path& path, bool refresh)
{
    currentPath = path;
    // Read from the item and not from rootPath: the branch for outside paths below moves only the
    // root item.
    const String rootText = rootItem->GetPath().ToString();
    const String text = path.ToString();
    bool shown = true;
    if (text.StartsWith(rootText))
    {
        // With root "/a" and path "/a/b/c" the rest is "/b/c": "b" is selected in column 0 and "c"
        // in column 1. Empty parts take no column.
        std::vector<String> parts = text.Mid(rootText.Length()).Split('/');
        if (refresh)
        {
            // Closing clears the children, so the Open after it lists the folder again.
            rootItem->Close();
            rootItem->Open();
        }
        else
            rootItem->Open();
        Path step(rootText);
        ColumnViewItem* current = rootItem.get();
        int column = 0;
        for (const String& part : parts)
        {
            if (part.IsEmpty())
                continue;
            step.Append(Path(part));
            ColumnViewItem* child = FindChildWithPath(*current, step);
            if (child == nullptr)
            {
                shown = false;
                break;
            }
            if (refresh)
                child->Close();
            // Opening fills the child's own children, which the next round searches.
            child->Open();
            SelectRow(column, RowOf(*current, child));
            current = child;
            ++column;
        }
    }
    else
    {
        std::vector<String> parts = text.Split('/');
        const String first = parts.empty() ? String() : parts[0];
        // A path "/x/y" has an empty first part and gets the root "/". rootPath keeps its value,
        // and the next change of filter or extensions builds the root item from it again.
        ReplaceRootItem(Path(first.IsEmpty() ? String("/") : first));
        String stepText = first;
        ColumnViewItem* current = rootItem.get();
        for (size_t j = 1; j < parts.size(); ++j)
        {
            if (parts[j].IsEmpty())
                continue;
            stepText = stepText + "/" + parts[j];
            ColumnViewItem* child = FindChildWithPath(*current, Path(stepText));
            if (child == nullptr)
            {
                shown = false;
                break;
            }
            child->Open();
            // Part 0 became the root item, so part 1 belongs in column 0.
            SelectRow(int(j) - 1, RowOf(*current, child));
            current = child;
        }
    }
    resized();
    return shown;
}
} // namespace vyr
