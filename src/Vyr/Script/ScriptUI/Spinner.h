#pragma once

#include "Vyr/Script/ScriptUI/ValueWidget.h"

#include <atomic>
#include <cstdint>

namespace vyr::ScriptUI
{
/*  A number box: a parameter of the script's element shown as a value text the user drags or types into,
    with its font, placement and background of the script's choosing.

    Threads: as Widget; texts are published, numbers are atomics. */
template <typename T> class Spinner : public ValueWidget<T>
{
  public:
    static constexpr std::int32_t kBackgroundColourId = 0x1000280;
    static constexpr std::int32_t kTextColourId = 0x1000281;

    Spinner(const String& name, T value, T minimum, T maximum);

    String GetBackgroundImage() const { return *backgroundImage.Get(); }
    float GetFontSize() const noexcept { return fontSize.load(std::memory_order_relaxed); }
    String GetFont() const { return *font.Get(); }
    String GetAlign() const { return *align.Get(); }
    bool GetHitTestOnlyOnText() const noexcept { return hitTestOnlyOnText.load(std::memory_order_relaxed); }
    float GetMinimumHorizontalScale() const noexcept { return minimumScale.load(std::memory_order_relaxed); }

    void SetBackgroundImage(const String& fileName);
    void SetFontSize(float size);
    void SetFont(const String& fileName);
    /** Stored as written; applied by exact match (JustificationOf). */
    void SetAlign(const String& text);
    void SetHitTestOnlyOnText(bool on);
    void SetMinimumHorizontalScale(float scale);

    /** The JUCE justification flags of an align text; centred for any text that is not one of the nine. */
    static int JustificationOf(const String& text);

    void ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry) override;
    std::shared_ptr<WidgetWrapper> CreateComponent(EngineProxy& proxy, const String& elementPath) override;
    void OnValueChanged() override { this->CallChanged(); }

  private:
    Published<String> backgroundImage;
    std::atomic<float> fontSize{14.0f};
    Published<String> font;
    Published<String> align;
    std::atomic<bool> hitTestOnlyOnText{true};
    std::atomic<float> minimumScale{0.7f};
};

extern template class Spinner<float>;
extern template class Spinner<std::int32_t>;
} // namespace vyr::ScriptUI
