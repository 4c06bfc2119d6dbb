#pragma once

#include "Vyr/UI/Widgets/ElementParameterValue.h"
#include "Vyr/UI/Widgets/XYPad.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace vyr
{
/*  An XY pad whose point moves two parameters of the element at a path, x the first, y the second. The pad
    writes them deferred while the user drags and follows their changes made elsewhere only while no mouse
    button is down on it, so it never jumps back during a drag. One press is one gesture on both parameters;
    Alt with the left button resets both to their defaults.

    Threads: message thread. */
template <typename T> class ParamXY : public juce::Component, public juce::AsyncUpdater
{
  public:
    ParamXY(EngineProxy& proxy, const String& path, unsigned xId, unsigned yId);
    ~ParamXY() override;

    XYPad& GetPad() noexcept { return pad; }
    ElementParameterValue<T>& GetXLink() noexcept { return xLink; }
    ElementParameterValue<T>& GetYLink() noexcept { return yLink; }
    bool IsTouching() const noexcept { return touching; }

    /** Sets the point from the two parameters without writing them back. */
    void UpdateFromParameters();

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    bool hitTest(int x, int y) override;
    void resized() override;
    void handleAsyncUpdate() override { UpdateFromParameters(); }

  private:
    void OnParameterChanged();
    void EmitGesture(bool begin);

    EngineProxy& engineProxy;
    XYPad pad;
    bool touching = false;
    ElementParameterValue<T> xLink;
    ElementParameterValue<T> yLink;
};

extern template class ParamXY<float>;
extern template class ParamXY<std::int32_t>;
} // namespace vyr
