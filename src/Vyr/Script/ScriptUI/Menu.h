#pragma once

#include "Vyr/Script/ScriptUI/ItemValueWidget.h"
#include "Vyr/Script/ScriptUI/StoreAndRefresh.h"

#include <atomic>

namespace vyr::ScriptUI
{
/*  A script's drop-down menu: an int parameter of the script's element whose values 1 to n choose its items,
    shown by a parameter combo box; a change of the value calls `changed` with the menu.

    Threads: as Widget; texts are published copies, numbers atomics. */
class Menu : public ItemValueWidget
{
  public:
    /** What fontSize and popupFontSize read while unset. */
    static constexpr float kUnsetFontSize = 13.0f;

    Menu(const String& name, ItemList initial, std::int32_t selected);

    String GetBackgroundImage() const { return *backgroundImage.Get(); }
    String GetAlign() const { return *align.Get(); }
    String GetFont() const { return *font.Get(); }
    String GetPopupFont() const { return *popupFont.Get(); }
    float GetFontSize() const noexcept { return Read(fontSize); }
    float GetPopupFontSize() const noexcept { return Read(popupFontSize); }
    bool HasFontSize() const noexcept { return fontSize.load(std::memory_order_relaxed) > 0.0f; }
    bool HasPopupFontSize() const noexcept { return popupFontSize.load(std::memory_order_relaxed) > 0.0f; }
    int GetMenuHeight() const noexcept { return menuHeight.load(std::memory_order_relaxed); }
    bool IsHierarchical() const noexcept { return hierarchical.load(std::memory_order_relaxed); }
    bool GetDisplayArrow() const noexcept { return displayArrow.load(std::memory_order_relaxed); }
    float GetMinimumHorizontalScale() const noexcept { return minimumScale.load(std::memory_order_relaxed); }

    void SetBackgroundImage(const String& name) { Store(backgroundImage, name); }
    void SetAlign(const String& text) { Store(align, text); }
    void SetFont(const String& name) { Store(font, name); }
    void SetPopupFont(const String& name) { Store(popupFont, name); }
    /** A size of 0 or less unsets it. */
    void SetFontSize(float size) { Store(fontSize, size > 0.0f ? size : 0.0f); }
    void SetPopupFontSize(float size) { Store(popupFontSize, size > 0.0f ? size : 0.0f); }
    void SetMenuHeight(int height) { Store(menuHeight, height); }
    void SetHierarchical(bool on) { Store(hierarchical, on); }
    void SetDisplayArrow(bool on) { Store(displayArrow, on); }
    void SetMinimumHorizontalScale(float scale) { Store(minimumScale, scale); }

    void ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry) override;
    std::shared_ptr<WidgetWrapper> CreateComponent(EngineProxy& proxy, const String& elementPath) override;
    void OnValueChanged() override { CallChanged(); }

  private:
    static float Read(const std::atomic<float>& size) noexcept
    {
        const float value = size.load(std::memory_order_relaxed);
        return value > 0.0f ? value : kUnsetFontSize;
    }
    template <typename F, typename V> void Store(F& field, V value) { StoreAndRefresh(*this, field, value); }

    Published<String> backgroundImage, align, font, popupFont;
    std::atomic<float> fontSize{0.0f}, popupFontSize{0.0f};
    std::atomic<int> menuHeight{0};
    std::atomic<bool> hierarchical{false};
    std::atomic<bool> displayArrow{true};
    std::atomic<float> minimumScale{0.7f};
};
} // namespace vyr::ScriptUI
