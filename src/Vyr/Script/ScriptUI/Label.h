#pragma once

#include "Vyr/Script/ScriptUI/BlockEndWrite.h"
#include "Vyr/Script/ScriptUI/StoreAndRefresh.h"
#include "Vyr/Script/ScriptUI/TextSlots.h"
#include "Vyr/Script/ScriptUI/Widget.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string_view>

namespace vyr::ScriptUI
{
/*  A script's text label, optionally editable and a link. A text assigned outside the script's block is
    published and, while the page is shown, posts its content update at once; within a block the last text
    assigned is published, and its update posted, once at the block's end (the view shows the latest text,
    and drains only between blocks anyway). An edit in the view reaches the script through the component
    message that follows it, the edited text travelling beside it in a published copy.

    Threads: as Widget; the text, url, alignment and font name are held in fixed slots, so setting or
    reading them in a block takes no heap; numbers are atomics. */
class Label : public Widget, private BlockEndWrite
{
  public:
    /** Texts, urls, alignments and font names keep at most this many bytes, cut at a character
        boundary. */
    static constexpr std::uint32_t kMaxTextBytes = TextSlots::kMaxBytes;
    static constexpr std::int32_t kBackgroundColourId = 0x1000280;
    static constexpr std::int32_t kTextColourId = 0x1000281;
    static constexpr std::int32_t kBackgroundWhenEditingColourId = 0x1000283;
    static constexpr std::int32_t kTextWhenEditingColourId = 0x1000284;

    /** What the view writes an edited text into before it posts the edit (message thread to script's). */
    using EditBox = Published<String>;

    explicit Label(const String& name);

    /** The text cut to kMaxTextBytes without leaving half a UTF-8 character. */
    static String CutText(const String& text);
    static std::string_view CutText(std::string_view text) noexcept
    {
        return text.size() <= kMaxTextBytes ? text : CutLongText(text);
    }

    /** Any thread: the texts the view shows. */
    String GetText() const { return Copy(text); }
    String GetUrl() const { return Copy(url); }
    String GetAlign() const { return Copy(align); }
    String GetFont() const { return Copy(font); }
    /** The script's thread: the text, url, alignment or font name last set, copied into out; returns its
        length. */
    std::size_t CopyScriptText(TextSlots::Buffer& out) noexcept { return text.CopyLatestTo(out); }
    std::size_t CopyScriptUrl(TextSlots::Buffer& out) noexcept { return url.CopyLatestTo(out); }
    std::size_t CopyScriptAlign(TextSlots::Buffer& out) noexcept { return align.CopyLatestTo(out); }
    std::size_t CopyScriptFont(TextSlots::Buffer& out) noexcept { return font.CopyLatestTo(out); }
    float GetFontSize() const noexcept { return fontSize.load(std::memory_order_relaxed); }
    bool IsEditable() const noexcept { return editable.load(std::memory_order_relaxed); }
    float GetMinimumHorizontalScale() const noexcept { return minimumScale.load(std::memory_order_relaxed); }

    /** Stores the cut text and, while the page is shown, posts a content update (in a block: at its end). */
    void SetText(std::string_view value);
    void SetText(const String& value) { SetText(View(value)); }
    /** Store the cut text and queue a refresh. */
    void SetUrl(std::string_view value) { StoreText(url, value); }
    void SetUrl(const String& value) { SetUrl(View(value)); }
    void SetAlign(std::string_view value) { StoreText(align, value); }
    void SetAlign(const String& value) { SetAlign(View(value)); }
    void SetFont(std::string_view value) { StoreText(font, value); }
    void SetFont(const String& value) { SetFont(View(value)); }
    void SetFontSize(float size) { Store(fontSize, size); }
    void SetEditable(bool on) { Store(editable, on); }
    void SetMinimumHorizontalScale(float scale) { Store(minimumScale, scale); }

    std::shared_ptr<WidgetWrapper> CreateComponent(EngineProxy& proxy, const String& elementPath) override;
    void ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry) override;
    /** The content update: the component shows the current text, without a change notification. */
    void ApplyEventToComponent(const UpdateEntry& entry, WidgetWrapper& component) override;
    /** An edit made in the view: taken when editable, then `changed` with the label. */
    void HandleComponentEvent(const ComponentMessage& message) override;

  private:
    static std::string_view CutLongText(std::string_view text) noexcept;
    template <typename F, typename V> void Store(F& field, V value) { StoreAndRefresh(*this, field, value); }
    void StoreText(TextSlots& field, std::string_view value)
    {
        field.Set(CutText(value));
        QueueUpdate();
    }
    static String Copy(const TextSlots& field);
    static std::string_view View(const String& value) noexcept { return {value.CStr(), value.Length()}; }
    /** Publishes the text the block set last and posts its content update. */
    bool FlushAtBlockEnd() noexcept override;

    TextSlots text;
    TextSlots url, align, font;
    /** Script's thread only: the text waits for the block's end. */
    bool textDeferred = false;
    std::atomic<float> fontSize{14.0f};
    std::atomic<bool> editable{false};
    std::atomic<float> minimumScale{0.0f};
    const std::shared_ptr<EditBox> edited = std::make_shared<EditBox>();
};
} // namespace vyr::ScriptUI
