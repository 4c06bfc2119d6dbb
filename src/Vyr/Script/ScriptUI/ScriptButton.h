#pragma once

#include "Vyr/Script/ScriptUI/ButtonWrapper.h"
#include "Vyr/Script/ScriptUI/Widget.h"

#include <atomic>
#include <cstdint>
#include <utility>

namespace vyr::ScriptUI
{
/*  What the script's push and on-off buttons share: their images, font and trigger setting, and the modifier
    flags of the latest press, which arrive in the button wrapper's messages.

    Threads: as Widget; texts are published copies, numbers atomics; lastModifiers lives on the script's
    thread alone. */
template <typename Base> class ScriptButton : public Base
{
  public:
    static constexpr std::int32_t kBackgroundOffColourId = 0x1000100;
    static constexpr std::int32_t kBackgroundOnColourId = 0x1000101;
    static constexpr std::int32_t kTextOffColourId = 0x1000102;
    static constexpr std::int32_t kTextOnColourId = 0x1000103;

    template <typename... Args> explicit ScriptButton(Args&&... args) : Base(std::forward<Args>(args)...)
    {
        this->SetSize(110, 20);
        this->SetShowLabel(false);
    }

    String GetNormalImage() const { return *normalImage.Get(); }
    String GetPressedImage() const { return *pressedImage.Get(); }
    String GetOverImage() const { return *overImage.Get(); }
    String GetFont() const { return *font.Get(); }
    float GetFontSize() const noexcept { return fontSize.load(std::memory_order_relaxed); }
    bool GetTriggeredOnMouseDown() const noexcept { return triggeredOnMouseDown.load(std::memory_order_relaxed); }
    int GetLastModifiers() const noexcept { return lastModifiers; }

    void SetNormalImage(const String& name) { Store(normalImage, name); }
    void SetPressedImage(const String& name) { Store(pressedImage, name); }
    void SetOverImage(const String& name) { Store(overImage, name); }
    void SetFont(const String& name) { Store(font, name); }
    void SetFontSize(float size)
    {
        fontSize.store(size, std::memory_order_relaxed);
        this->QueueUpdate();
    }
    void SetTriggeredOnMouseDown(bool on)
    {
        triggeredOnMouseDown.store(on, std::memory_order_relaxed);
        this->QueueUpdate();
    }

    void HandleComponentMessage(const ComponentMessage& message) override
    {
        if (message.kind == kButtonModifiersMessage)
            lastModifiers = message.value;
        else
            Base::HandleComponentMessage(message);
    }

  protected:
    void Store(Published<String>& field, const String& value)
    {
        field.Set(value);
        this->QueueUpdate();
    }
    bool HasFont() const { return !GetFont().IsEmpty() || GetFontSize() > 0.0f; }
    /** The display name, or the name when that is empty. */
    juce::String GetButtonText() const { return this->GetLabelText().ToJuceString(); }

  private:
    Published<String> normalImage, pressedImage, overImage, font;
    std::atomic<float> fontSize{0.0f};
    std::atomic<bool> triggeredOnMouseDown{false};
    int lastModifiers = 0;
};
} // namespace vyr::ScriptUI
