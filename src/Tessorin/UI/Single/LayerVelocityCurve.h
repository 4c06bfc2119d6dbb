#pragma once

#include "Vyr/UI/Widgets/ParamSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tzr
{
/*  The edit page's velocity-response control over every layer's "VelocityCurve". One float holds two modes:
    at most 1 it is the curve's shape (kept within +-kCurveLimit; 0 straight, positive softer), above 1 a
    constant velocity (kept within 2 .. 127 by dragging). The slider base binds, maps and writes the
    parameter; this class only replaces its drawing and mouse handling.

    Threads: message thread. */
class LayerVelocityCurve : public vyr::ParamSlider
{
  public:
    static constexpr float kCurveLimit = 0.9999f;
    static constexpr float kMaxVelocity = 127.0f;
    /** Velocity gained per control height dragged up in constant mode. */
    static constexpr float kVelocityPerHeight = 12.6f;

    /** Menu item ids (the menu's order is BuildMenu's). */
    enum MenuItem
    {
        kConstantItem = 1,
        kCurveItem = 2,
        kNormalItem = 3,
        kSoftItem = 4,
        kHardItem = 5,
        kMaxItem = 6,
    };

    LayerVelocityCurve(vyr::EngineProxy& proxy, const vyr::String& path);

    static bool IsConstant(float value) noexcept { return value > 1.0f; }
    /** The response at x in 0 .. 1 for curve value v: (b^x - 1) / (b - 1), b = ((1 + v) / (1 - v))^2. */
    static float CurveResponse(float v, float x) noexcept;
    /** Curve mode: tanh(atanh(start) + heights), clamped to +-kCurveLimit (down is positive). */
    static float DraggedCurve(float start, float heights) noexcept;
    /** Constant mode: start - 12.6 x heights truncated, 2 below 3, at most 127. */
    static float DraggedVelocity(float start, float heights) noexcept;

    /** The popup menu as data; its result goes to HandleMenuResult. */
    juce::PopupMenu BuildMenu() const;
    /** Applies a menu choice; 0 (dismissed) and unknown ids change nothing. */
    void HandleMenuResult(int itemId);

    float GetCurrentValue() const noexcept { return value; }
    float GetSavedValue() const noexcept { return savedValue; }
    bool IsDragging() const noexcept { return dragging; }
    const juce::Path& GetOutlinePath() const noexcept { return outlinePath; }

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    void paint(juce::Graphics& g) override;
    void resized() override;

  protected:
    void ElementChanged(const vyr::ElementChange& change) override;
    void FloatParameterChanged(const vyr::ParameterChange<float>& change) override;

  private:
    void Write(float newValue, bool deferred);
    /** Writes newValue, stores it and moves the slider's own position without notification. */
    void WriteAndShow(float newValue, bool deferred);
    /** Writes the saved value and keeps the element's current one as the saved value. */
    void SwapModes();
    void ClearPaths();
    void BuildPaths();
    bool IsImmediate() const;

    juce::Path curvePath;
    juce::Path outlinePath;
    float dragStart = 0.0f;
    bool dragging = false;
    float value = 0.0f;
    float savedValue = kMaxVelocity;
};
} // namespace tzr
