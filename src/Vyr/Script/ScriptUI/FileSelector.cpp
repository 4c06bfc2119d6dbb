/*
 * Keeps a file browser's settings on the script's side and carries them to the view and back.
 * Plain setters store a value and ask for a refresh; the two path setters first number the request
 * and have the path checked, and only the verdict for the newest number counts. A full refresh
 * reaches ApplyToComponent, which gathers the stored values into one Settings for the view. The
 * user's choice returns through HandleComponentMessage, which stores an accepted path before the
 * callback runs, so the script reads the new one.
 */
#include "Vyr/Script/ScriptUI/FileSelector.h"

#include "Vyr/FileSystem/Volume.h"
#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Script/LuaManager.h"
#include "Vyr/Script/ScriptUI/FileSelectorComponent.h"
#include "Vyr/Script/ScriptUI/FileSelectorPathCheck.h"
#include "Vyr/Script/ScriptUI/ScriptResourceSearch.h"
#include "Vyr/Script/ScriptUI/ScriptUILnF.h"
#include "Vyr/Script/ScriptUI/StoreAndRefresh.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/Script/ScriptUI/WidgetWrapper.h"

#include <cstdio>
#include <string>

namespace vyr::ScriptUI
{
namespace
{
// A path without a volume counts as neither kind and is refused.
bool IsNativeOrContainer(const Path& path)
{
    const std::shared_ptr<Volume> volume = path.GetVolume();
    return volume != nullptr &&
           (volume->GetKind() == Volume::KindNative || volume->GetKind() == Volume::KindContainer);
}
} // namespace

// The other defaults are the member initialisers in the header. The view's constructor starts with
// different ones (row height 16 against 20 here), which hold until the first full update.
FileSelector::FileSelector(const String& name) : Widget(name)
{
    SetSize(350, 95);
    SetShowLabel(false);
}

bool FileSelector::PassesPathCheck(const ScriptProcessor* processor, const String& text, bool folderRequired)
{
    // Lets a script clear a path.
    if (text.IsEmpty())
        return true;
    const Path given(text);
    // An existing absolute path that has a volume is decided inside this block, without a look at
    // folderRequired. One without a volume falls through to the general route.
    if (given.IsAbsolute() && given.Exists())
    {
        if (const std::shared_ptr<Volume> volume = given.GetVolume())
        {
            if (volume->GetKind() == Volume::KindNative)
                return true;
            // Without a processor, or with a script that has no path of its own, there is no
            // volume to compare with, so the answer is no.
            return processor != nullptr && !processor->GetScriptPath().IsEmpty() &&
                   processor->GetScriptPath().GetVolumeName() == given.GetVolumeName();
        }
    }
    // Only a relative text is searched for, and only with a processor. Otherwise it stays as given
    // and has to meet the conditions below by itself.
    Path resolved = !given.IsAbsolute() && processor != nullptr ? ScriptResourceSearch::FindOrName(processor, text)
                                                                 : given;
    resolved.Normalise(true);
    // The absolute test comes first and turns away a name the search left relative.
    return resolved.IsAbsolute() && resolved.Exists() && (!folderRequired || resolved.IsDirectory()) &&
           IsNativeOrContainer(resolved);
}

// Nothing is checked here: an empty text stays empty, and a relative one stays relative when there
// is no manager.
Path FileSelector::ResolveForView(WidgetManager* manager, const String& text)
{
    Path path(text);
    if (!path.IsEmpty() && !path.IsAbsolute() && manager != nullptr)
        path = manager->ResolveFilePath(text);
    path.Normalise(true);
    return path;
}

namespace
{
/** A log line naming a path, composed on the stack: a verdict or a full queue may be logged on the audio
    thread, which must not allocate (a path past the line's room is cut). */
void LogWithPath(ScriptProcessor& processor, const char* what, const String& path)
{
    // snprintf ends the text within the buffer whatever the length. With the 28 characters of
    // "FilesSelector invalid path: ", the newline and the terminator, a path of up to 994 bytes
    // fits whole.
    char line[1024];
    std::snprintf(line, sizeof line, "%s%s\n", what, path.CStr());
    processor.Log(line);
}
} // namespace

// The result tells the caller whether the field changed and a refresh is worth queuing.
bool FileSelector::TakePath(Published<String>& field, const String& path, bool passed)
{
    if (!passed)
    {
        if (WidgetManager* manager = GetWidgetManager(); manager != nullptr && manager->GetProcessor() != nullptr)
            LogWithPath(*manager->GetProcessor(), "FilesSelector invalid path: ", path);
        return false;
    }
    field.Set(path);
    return true;
}

void FileSelector::TakeCheckedPath(int field, std::uint32_t serial, const String& path, bool passed)
{
    // If a script sets the path twice in one block, the requests are numbered 1 and 2. The verdict
    // for 1 then finds 2 here and is dropped without storing or logging, even if the path passed.
    if (serial != pathRequests[field])
        return;
    if (TakePath(field == kBasePathField ? basePath : filePath, path, passed))
        QueueUpdate();
}

void FileSelector::RequestPath(int field, const String& path, bool folderRequired)
{
    // Counted before the check is made or posted, so an older verdict still on its way is void
    // from this point, whichever route this request takes.
    const std::uint32_t serial = ++pathRequests[field];
    WidgetManager* manager = GetWidgetManager();
    ScriptProcessor* processor = manager != nullptr ? manager->GetProcessor() : nullptr;
    // The check touches the file system, so it runs in place only off the realtime thread, or when
    // there is no processor to post through.
    if (processor == nullptr || !LuaManager::IsRealtimeThread())
    {
        TakeCheckedPath(field, serial, path, PassesPathCheck(processor, path, folderRequired));
        return;
    }
    // The selector is named by its index, not by a pointer, and is looked up again when the
    // verdict is delivered.
    if (!FileSelectorPathCheck::Start(*processor, GetIndex(), field, serial, path, folderRequired))
    {
        // No room for the check: the old value stays, as for a refusal, and the log says why.
        LogWithPath(*processor, "FilesSelector path not checked, the command queue is full: ", path);
    }
}

void FileSelector::SetBasePath(const String& path)
{
    RequestPath(kBasePathField, path, true);
}

void FileSelector::SetFilePath(const String& path)
{
    RequestPath(kFilePathField, path, false);
}

void FileSelector::SetFileType(const String& patterns)
{
    StoreAndRefresh(*this, fileType, patterns);
}
void FileSelector::SetFont(const String& name)
{
    StoreAndRefresh(*this, font, name);
}
void FileSelector::SetFontSize(float size)
{
    StoreAndRefresh(*this, fontSize, size);
}
void FileSelector::SetColumnWidth(int width)
{
    StoreAndRefresh(*this, columnWidth, width);
}
void FileSelector::SetRowHeight(int height)
{
    StoreAndRefresh(*this, rowHeight, height);
}
void FileSelector::SetScrollBarThickness(int thickness)
{
    StoreAndRefresh(*this, scrollBarThickness, thickness);
}
void FileSelector::SetDisplayExtension(bool show)
{
    StoreAndRefresh(*this, displayExtension, show);
}
void FileSelector::SetSolidFill(bool solid)
{
    StoreAndRefresh(*this, solidFill, solid);
}
void FileSelector::SetInvertColourOnSelection(bool invert)
{
    StoreAndRefresh(*this, invertOnSelection, invert);
}
void FileSelector::SetAllowDnD(bool allow)
{
    StoreAndRefresh(*this, allowDnD, allow);
}

std::shared_ptr<WidgetWrapper> FileSelector::CreateComponent(EngineProxy&, const String&)
{
    // Only the root and the patterns are needed to build the view; the other settings follow with
    // a full update.
    auto view = std::make_shared<FileSelectorComponent>(ResolveForView(GetWidgetManager(), GetBasePath()),
                                                        GetFileType());
    return std::make_shared<WidgetWrapper>(GetLabelText().ToJuceString(), std::move(view));
}

void FileSelector::ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry)
{
    auto* view = dynamic_cast<FileSelectorComponent*>(component.GetContent());
    // Steps to a neighbouring file are no settings, so they end here and never reach the base
    // class. Without a view the step is dropped.
    if (entry.kind == kSelectPreviousFileUpdate || entry.kind == kSelectNextFileUpdate)
    {
        if (view != nullptr)
            view->SelectNeighbour(entry.kind == kSelectNextFileUpdate);
        return;
    }
    Widget::ApplyToComponent(component, entry);
    if (entry.kind != kFullUpdate || view == nullptr)
        return;
    WidgetManager* manager = GetWidgetManager();
    FileSelectorComponent::Settings settings;
    settings.root = ResolveForView(manager, GetBasePath());
    settings.file = ResolveForView(manager, GetFilePath());
    settings.columnWidth = GetColumnWidth();
    settings.rowHeight = GetRowHeight();
    settings.scrollBarThickness = GetScrollBarThickness();
    settings.displayExtension = GetDisplayExtension();
    settings.fileType = GetFileType();
    settings.solidFill = IsSolidFill();
    settings.allowDnD = GetAllowDnD();
    settings.invertOnSelection = GetInvertColourOnSelection();
    const String fontName = GetFont();
    const float size = GetFontSize();
    // With neither a name nor a size, settings.font stays empty and the view keeps its present
    // font.
    if (!fontName.IsEmpty() || size > 0.0f)
    {
        juce::Font shown = component.GetFactoryLookAndFeel().GetDefaultFont(ScriptUILnF::kDefaultFontHeight);
        // Read before a loaded font can replace the default one, so a named font without a size
        // still gets the default height.
        const float defaultHeight = shown.getHeight();
        if (!fontName.IsEmpty() && manager != nullptr)
            if (std::optional<juce::Font> found = manager->LoadFont(fontName, size))
                shown = *found;
        // For example, size 14 without a name gives the default font at 14. A name that fails to
        // load also falls back to the default font.
        settings.font = shown.withHeight(size > 0.0f ? size : defaultHeight);
    }
    view->Apply(settings);
}

void FileSelector::HandleComponentMessage(const ComponentMessage& message)
{
    if (message.kind != kPathSelectedMessage && message.kind != kPathActivatedMessage)
        return;
    // The user's choice supersedes a set still being checked.
    ++pathRequests[kFilePathField];
    // The message's value is the view's verdict, 1 or 0. After a refusal the old path stays, yet
    // the callback below still runs. No refresh is queued, as the choice came from the view
    // itself.
    TakePath(filePath, message.text, message.value != 0);
    if (message.kind == kPathSelectedMessage)
        pathSelected.Call(*this);
    else
        pathActivated.Call(*this);
}
} // namespace vyr::ScriptUI
