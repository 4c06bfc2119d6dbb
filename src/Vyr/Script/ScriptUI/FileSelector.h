#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Script/ScriptUI/ScriptCallback.h"
#include "Vyr/Script/ScriptUI/Widget.h"

#include <atomic>
#include <cstdint>

namespace vyr
{
class ScriptProcessor;
}

namespace vyr::ScriptUI
{
/** Kinds of the file selector's update entries and component messages. */
inline constexpr std::int32_t kSelectPreviousFileUpdate = 10;
inline constexpr std::int32_t kSelectNextFileUpdate = 11;
inline constexpr std::int32_t kPathSelectedMessage = 12;
inline constexpr std::int32_t kPathActivatedMessage = 13;

/*  A script's file browser: a folder of the virtual file system in columns, filtered by wildcard patterns,
    telling the script which file the user selected or activated. The view checks the path it reports on the
    message thread and sends it, with the verdict, in the component message: the script's side neither reads
    the view nor touches the file system for a user's selection.

    Threads: as Widget; texts are published copies, numbers atomics. The path check touches the file system
    and reads the element's properties: the setters run it on the loading thread, and hand it to the command
    worker while a block runs (the path is then taken, or refused, when the verdict arrives in a later
    block); the view runs it on the message thread. */
class FileSelector : public Widget
{
  public:
    static constexpr std::int32_t kBackgroundColourId = 0x20006000;
    static constexpr std::int32_t kTextColourId = 0x20006003;
    static constexpr std::int32_t kHighlightColourId = 0x20006004;
    static constexpr std::int32_t kScrollBarBackgroundColourId = 0x20006005;
    static constexpr std::int32_t kScrollBarThumbColourId = 0x20006006;
    static constexpr std::int32_t kScrollBarTrackColourId = 0x20006007;
    static constexpr std::int32_t kArrowColourId = 0x20006008;

    explicit FileSelector(const String& name);

    /** Whether a script may name this path: empty passes; an existing absolute path passes on a native
        volume, or on the volume that holds the script; any other is resolved against the script's places
        and must then exist (as a folder when asked) on a native or sound-bank volume. */
    static bool PassesPathCheck(const ScriptProcessor* processor, const String& path, bool folderRequired);
    /** The path as the view opens it: a relative one resolved against the script's places, normalised. */
    static Path ResolveForView(WidgetManager* manager, const String& path);

    String GetBasePath() const { return *basePath.Get(); }
    String GetFilePath() const { return *filePath.Get(); }
    String GetFileType() const { return *fileType.Get(); }
    String GetFont() const { return *font.Get(); }
    float GetFontSize() const noexcept { return fontSize.load(std::memory_order_relaxed); }
    int GetColumnWidth() const noexcept { return columnWidth.load(std::memory_order_relaxed); }
    int GetRowHeight() const noexcept { return rowHeight.load(std::memory_order_relaxed); }
    int GetScrollBarThickness() const noexcept { return scrollBarThickness.load(std::memory_order_relaxed); }
    bool GetDisplayExtension() const noexcept { return displayExtension.load(std::memory_order_relaxed); }
    bool IsSolidFill() const noexcept { return solidFill.load(std::memory_order_relaxed); }
    bool GetInvertColourOnSelection() const noexcept { return invertOnSelection.load(std::memory_order_relaxed); }
    bool GetAllowDnD() const noexcept { return allowDnD.load(std::memory_order_relaxed); }

    /** Stored and refreshed when the path passes the check (as a folder); otherwise logged and kept. */
    void SetBasePath(const String& path);
    /** The same, without the folder requirement. */
    void SetFilePath(const String& path);

    /** The paths a setter checks: a check's verdict names its field. */
    enum PathField : int
    {
        kBasePathField = 0,
        kFilePathField = 1,
    };
    /** A check's verdict for a field's request `serial`: stored and refreshed, or logged; a verdict for a
        request that a later set superseded changes nothing. */
    void TakeCheckedPath(int field, std::uint32_t serial, const String& path, bool passed);
    void SetFileType(const String& patterns);
    void SetFont(const String& name);
    void SetFontSize(float size);
    void SetColumnWidth(int width);
    void SetRowHeight(int height);
    void SetScrollBarThickness(int thickness);
    void SetDisplayExtension(bool show);
    void SetSolidFill(bool solid);
    void SetInvertColourOnSelection(bool invert);
    void SetAllowDnD(bool allow);

    ScriptCallback pathSelected;
    ScriptCallback pathActivated;

    /** Selects the previous or next selectable file while the page is shown; nothing otherwise. */
    void SelectPrevious() { Queue(kSelectPreviousFileUpdate); }
    void SelectNext() { Queue(kSelectNextFileUpdate); }

    std::shared_ptr<WidgetWrapper> CreateComponent(EngineProxy& proxy, const String& elementPath) override;
    void ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry) override;
    /** A selection or activation in the view: its path (checked there), then the callback. */
    void HandleComponentMessage(const ComponentMessage& message) override;

  private:
    /** Stores a checked path, or logs the refusal. */
    bool TakePath(Published<String>& field, const String& path, bool passed);
    /** Checks here, or on the worker during a block. */
    void RequestPath(int field, const String& path, bool folderRequired);

    Published<String> basePath, filePath, fileType, font;
    std::atomic<float> fontSize{0.0f};
    std::atomic<int> columnWidth{120};
    std::atomic<int> rowHeight{20};
    std::atomic<int> scrollBarThickness{8};
    std::atomic<bool> displayExtension{true};
    std::atomic<bool> solidFill{false};
    std::atomic<bool> invertOnSelection{false};
    std::atomic<bool> allowDnD{true};
    /** The latest request of each path field. Script's thread only. */
    std::uint32_t pathRequests[2] = {0, 0};
};
} // namespace vyr::ScriptUI
