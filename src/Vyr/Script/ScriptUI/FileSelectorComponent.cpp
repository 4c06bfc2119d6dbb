/*
 * Shows a folder in columns and reports the files picked in it. Apply brings the view in line with
 * one set of settings, mostly touching only what differs. The user's selections, openings and the
 * script's steps to a neighbour all end in PostPath, which checks the path and posts it with the
 * verdict. Two filters come from the same pattern string, one for what is listed and one for which
 * files count as selectable, so they have to change together.
 */
#include "Vyr/Script/ScriptUI/FileSelectorComponent.h"

#include "Vyr/Script/ScriptUI/FileSelector.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/Script/ScriptUI/WidgetWrapper.h"

#include <utility>

namespace vyr::ScriptUI
{
namespace
{
/** Script colour id -> the view's colour id it sets. */
constexpr std::pair<int, int> kColourMap[] = {
    {FileSelector::kScrollBarBackgroundColourId, juce::ScrollBar::backgroundColourId},
    {FileSelector::kScrollBarThumbColourId, juce::ScrollBar::thumbColourId},
    {FileSelector::kScrollBarTrackColourId, juce::ScrollBar::trackColourId},
    {FileSelector::kBackgroundColourId, ColumnView::backgroundColourId},
    {FileSelector::kHighlightColourId, juce::ListBox::outlineColourId},
    {FileSelector::kArrowColourId, ColumnView::arrowColourId},
    {FileSelector::kTextColourId, juce::ListBox::textColourId},
};

// Differs from the selectable filter in its second flag, which lets folders be listed along with
// the matching files.
PathFilter* ListedFilter(const String& patterns)
{
    return new WildcardPathFilter(patterns, true, true, false);
}
} // namespace

// The base is built before the members, so its filter is made from the parameter and not from
// fileType.
FileSelectorComponent::FileSelectorComponent(const Path& root, const String& types)
    : FileColumnView(root, ListedFilter(types), 0, false), fileType(types),
      selectable(std::make_unique<WildcardPathFilter>(types, true, false, false))
{
    fileSelected.Connect(this, &FileSelectorComponent::OnFileSelected);
    fileOpened.Connect(this, &FileSelectorComponent::OnFileOpened);
    SetRowHeight(16);
    SetScrollBarThickness(8);
    // A plain member with no setter, so resized() has to follow to lay the columns out anew.
    columnWidth = 144;
    resized();
    font = juce::Font(12.0f);
}

FileSelectorComponent::~FileSelectorComponent() = default;

void FileSelectorComponent::Apply(const Settings& settings)
{
    // The root goes first, since the path shown next lies under it.
    SetRootPath(settings.root, false);
    // Compared as text: with root "/a/b", the file "/a/b/c.wav" is shown, while for "/x/c.wav" or
    // an empty file the root itself is shown.
    const bool underRoot = settings.file.ToString().StartsWith(settings.root.ToString());
    const Path& shown = underRoot ? settings.file : settings.root;
    ShowPath(shown, false);
    if (GetCurrentPath() != settings.file || settings.file.IsEmpty())
        ShowPath(shown, false);
    if (columnWidth != settings.columnWidth)
    {
        columnWidth = settings.columnWidth;
        resized();
    }
    if (GetScrollBarThickness() != settings.scrollBarThickness)
        SetScrollBarThickness(settings.scrollBarThickness);
    if (GetRowHeight() != settings.rowHeight)
        SetRowHeight(settings.rowHeight);
    if (GetShowExtensions() != settings.displayExtension)
        SetShowExtensions(settings.displayExtension);
    // Both filters are replaced in one step; otherwise the view could list files that it then
    // refuses to report.
    if (fileType != settings.fileType)
    {
        fileType = settings.fileType;
        selectable = std::make_unique<WildcardPathFilter>(fileType, true, false, false);
        SetPathFilter(ListedFilter(fileType));
    }
    if (solidFill != settings.solidFill)
    {
        solidFill = settings.solidFill;
        repaint();
    }
    if (GetDragEnabled() != settings.allowDnD)
        SetDragEnabled(settings.allowDnD);
    contrastingSelection = settings.invertOnSelection;
    if (settings.font)
    {
        font = *settings.font;
        TreeChanged();
    }
}

void FileSelectorComponent::SelectNeighbour(bool forward)
{
    // With nothing current the walk begins at the root.
    Path at = GetCurrentPath().IsEmpty() ? GetRootPath() : GetCurrentPath();
    Path found;
    for (;;)
    {
        const bool more = forward ? at.FindNextFile(found, GetRootPath(), true, true)
                                  : at.FindPreviousFile(found, GetRootPath(), true, true);
        // A walk that returns its own starting point would loop for ever, so that ends it like
        // running out of files, with the selection unchanged.
        if (!more || found == at)
            return;
        // With "*.wav" and the files a.wav, b.txt and c.wav, a forward step from a.wav finds
        // b.txt, goes on from there and stops at c.wav.
        if (IsSelectable(found))
            break;
        at = found;
    }
    ShowPath(found, false);
    // Called while the view drains the script's updates under the view link's lock, which posting takes.
    juce::MessageManager::callAsync(
        [view = juce::Component::SafePointer<FileSelectorComponent>(this), found]
        {
            // The view may be deleted before this runs; the safe pointer is then null and nothing
            // is posted.
            if (view != nullptr)
                view->PostPath(kPathSelectedMessage, found);
        });
}

void FileSelectorComponent::OnFileSelected(const Path& path, bool report)
{
    if (report)
        PostPath(kPathSelectedMessage, path);
}

// Opening something the patterns do not select reports nothing.
void FileSelectorComponent::OnFileOpened(const Path& path)
{
    if (IsSelectable(path))
        PostPath(kPathActivatedMessage, path);
}

void FileSelectorComponent::PostPath(std::int32_t kind, const Path& path)
{
    // Outside a wrapper there is no script to tell, so the path is dropped.
    WidgetWrapper* wrapper = WidgetWrapper::OfChild(*this);
    if (wrapper == nullptr)
        return;
    const String text = path.ToString();
    bool passed = false;
    // A refused path is still posted, with 0, so that the script's side can log it and run the
    // callback. Only when the manager cannot be reached is nothing sent.
    if (wrapper->WithWidgetManager([&](WidgetManager& manager)
                                   { passed = FileSelector::PassesPathCheck(manager.GetProcessor(), text, false); }))
        wrapper->PostMessage(kind, passed ? 1 : 0, 0.0, text);
}

void FileSelectorComponent::colourChanged()
{
    // Setting a mapped colour calls this again.
    if (!mappingColours)
    {
        mappingColours = true;
        // Colours the script never set are skipped, so the view's own stay in force.
        for (const auto& [scriptId, viewId] : kColourMap)
            if (isColourSpecified(scriptId))
                setColour(viewId, findColour(scriptId, false));
        mappingColours = false;
    }
    // Nested calls made by setColour skip the mapping but still get here, so the base class hears
    // of each change.
    FileColumnView::colourChanged();
}

void FileSelectorComponent::parentHierarchyChanged()
{
    FileColumnView::parentHierarchyChanged();
    colourChanged();
}

// The base class reacts first, so the script's colours have the last word over whatever it sets.
void FileSelectorComponent::lookAndFeelChanged()
{
    FileColumnView::lookAndFeelChanged();
    colourChanged();
}
} // namespace vyr::ScriptUI
