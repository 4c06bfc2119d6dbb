#pragma once

#include "Vyr/Script/ScriptUI/StoreAndRefresh.h"
#include "Vyr/Script/ScriptUI/TextSlots.h"
#include "Vyr/Script/ScriptUI/Widget.h"

#include <atomic>
#include <memory>

namespace vyr::ScriptUI
{
/*  A script's text label, optionally editable and a link. Every text assignment while the page is shown
    posts its own content update (no coalescing); an edit in the view reaches the script through the
    component message that follows it, the edited text travelling beside it in a published copy.

    Threads: as Widget; the text is held in fixed slots, so setting it in a block takes no heap; other texts
    are published copies, numbers atomics. */
class Label : public Widget
{
  public:
    /** Texts and urls keep at most this many bytes, cut at a character boundary. */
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
    static std::string_view CutText(std::string_view text) noexcept;

    /** Any thread: the text the view shows. */
    String GetText() const;
    /** The script's thread: the text last set, copied into out; returns its length. */
    std::size_t CopyScriptText(TextSlots::Buffer& out) noexcept { return text.CopyLatestTo(out); }
    String GetUrl() const { return *url.Get(); }
    String GetAlign() const { return *align.Get(); }
    String GetFont() const { return *font.Get(); }
    float GetFontSize() const noexcept { return fontSize.load(std::memory_order_relaxed); }
    bool IsEditable() const noexcept { return editable.load(std::memory_order_relaxed); }
    float GetMinimumHorizontalScale() const noexcept { return minimumScale.load(std::memory_order_relaxed); }

    /** Stores the cut text and, while the page is shown, posts a content update. */
    void SetText(std::string_view value);
    void SetText(const String& value) { SetText(std::string_view(value.CStr(), value.Length())); }
    void SetUrl(const String& value) { Store(url, CutText(value)); }
    void SetAlign(const String& value) { Store(align, value); }
    void SetFont(const String& value) { Store(font, value); }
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
    template <typename F, typename V> void Store(F& field, V value) { StoreAndRefresh(*this, field, value); }

    TextSlots text;
    Published<String> url, align, font;
    std::atomic<float> fontSize{14.0f};
    std::atomic<bool> editable{false};
    std::atomic<float> minimumScale{0.0f};
    const std::shared_ptr<EditBox> edited = std::make_shared<EditBox>();
};
} // namespace vyr::ScriptUI
