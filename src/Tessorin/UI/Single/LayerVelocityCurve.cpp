#include "Tessorin/UI/Single/LayerVelocityCurve.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/PopupMenuClick.h"

#include <algorithm>
#include <cmath>

namespace tzr
{
namespace
{
const juce::Colour kVelocityCurveBackground(0xff161616u);
const juce::Colour kVelocityCurveInk(static_cast<juce::uint8>(30), static_cast<juce::uint8>(171),
                                     static_cast<juce::uint8>(211));
constexpr float kVelocityCurveMargin = 5.0f;
/** The band around the drawn curve that starts a drag. */
constexpr float kVelocityCurveHitWidth = 8.0f;
constexpr int kVelocityCurveMenuItemHeight = 18;
constexpr float kVelocityCurveMinConstant = 2.0f;
} // namespace

LayerVelocityCurve::LayerVelocityCurve(vyr::EngineProxy& proxy, const vyr::String& path)
    : vyr::ParamSlider(proxy, juce::Slider::LinearHorizontal)
{
    setTooltip("Velocity curve");
    setRepaintsOnMouseActivity(true);
    SetParameter(path, vyr::Layer::GetVelocityCurveId());
}

float LayerVelocityCurve::CurveResponse(float v, float x) noexcept
{
    if (x <= 0.0f)
        return 0.0f;
    if (x >= 1.0f)
        return 1.0f;
    if (v <= -1.0f)
        return 1.0f;
    if (v >= 1.0f)
        return 0.0f;
    const float root = (1.0f + v) / (1.0f - v);
    const float b = root * root;
    if (b == 1.0f)
        return x;
    return (std::pow(b, x) - 1.0f) / (b - 1.0f);
}

float LayerVelocityCurve::DraggedCurve(float start, float heights) noexcept
{
    const float s = std::clamp(start, -kCurveLimit, kCurveLimit);
    const float atanh = 0.5f * std::log((1.0f + s) / (1.0f - s));
    return std::clamp(std::tanh(atanh + heights), -kCurveLimit, kCurveLimit);
}

float LayerVelocityCurve::DraggedVelocity(float start, float heights) noexcept
{
    float velocity = std::trunc(start - kVelocityPerHeight * heights);
    if (velocity < 3.0f)
        velocity = kVelocityCurveMinConstant;
    return std::min(velocity, kMaxVelocity);
}

// ---- Following the engine -------------------------------------------------------------------------------

void LayerVelocityCurve::ElementChanged(const vyr::ElementChange& change)
{
    savedValue = kMaxVelocity;
    vyr::ParamSlider::ElementChanged(change);
}

void LayerVelocityCurve::FloatParameterChanged(const vyr::ParameterChange<float>& change)
{
    if (isMouseButtonDown(false))
        return; // the drag's own echo
    vyr::ParamSlider::FloatParameterChanged(change);
    value = change.value;
    ClearPaths();
    repaint();
}

// ---- Writing --------------------------------------------------------------------------------------------

void LayerVelocityCurve::Write(float newValue, bool deferred)
{
    if (vyr::Element* element = GetElement())
        element->SetParameterDeferred(GetResolvedId(), newValue, deferred);
}

void LayerVelocityCurve::WriteAndShow(float newValue, bool deferred)
{
    Write(newValue, deferred);
    value = newValue;
    ClearPaths();
    repaint();
    const vyr::ParameterDescription<float>* description =
        vyr::ParameterRegistry::Instance().FindFloat(GetResolvedId());
    if (description == nullptr || GetElement() == nullptr)
        return;
    float position = newValue;
    description->MapFromValue(GetElement(), position);
    if (description->min < 0.0f && description->max > 0.0f)
    {
        float offset = 0.0f;
        description->MapFromValue(GetElement(), offset);
        position -= offset;
    }
    setValue(position, juce::dontSendNotification);
    if (juce::Label* label = GetLabel())
        label->setText(getTextFromValue(getValue()), juce::dontSendNotification);
}

bool LayerVelocityCurve::IsImmediate() const
{
    return !IsDeferred();
}

void LayerVelocityCurve::SwapModes()
{
    vyr::Element* element = GetElement();
    if (element == nullptr)
        return;
    const float current = element->GetParameter<float>(GetResolvedId());
    Write(savedValue, !IsImmediate());
    savedValue = current;
}

// ---- Menu -----------------------------------------------------------------------------------------------

juce::PopupMenu LayerVelocityCurve::BuildMenu() const
{
    const bool constant = IsConstant(value);
    juce::PopupMenu menu;
    menu.addItem(kConstantItem, "Constant velocity", true, constant);
    menu.addItem(kCurveItem, "Velocity Curve", true, !constant);
    menu.addSeparator();
    menu.addItem(kMaxItem, "Max");
    menu.addItem(kHardItem, "Hard");
    menu.addItem(kNormalItem, "Normal");
    menu.addItem(kSoftItem, "Soft");
    return menu;
}

void LayerVelocityCurve::HandleMenuResult(int itemId)
{
    const bool constant = IsConstant(value);
    const bool deferred = !IsImmediate();
    switch (itemId)
    {
    case kConstantItem:
        if (!constant)
            SwapModes();
        break;
    case kCurveItem:
        if (constant)
            SwapModes();
        break;
    case kMaxItem:
        if (!constant)
            SwapModes();
        Write(kMaxVelocity, deferred);
        break;
    case kHardItem:
    case kNormalItem:
    case kSoftItem:
        if (constant)
            SwapModes();
        Write(itemId == kHardItem ? -0.5f : itemId == kSoftItem ? 0.5f : 0.0f, deferred);
        break;
    default:
        break;
    }
}

// ---- Mouse ----------------------------------------------------------------------------------------------

void LayerVelocityCurve::mouseDown(const juce::MouseEvent& event)
{
    dragging = false;
    const juce::ModifierKeys& mods = event.mods;
    if (vyr::IsPopupMenuClick(mods))
    {
        juce::Component::SafePointer<LayerVelocityCurve> self(this);
        BuildMenu().showMenuAsync(juce::PopupMenu::Options()
                                      .withTargetComponent(this)
                                      .withMinimumWidth(getWidth())
                                      .withStandardItemHeight(kVelocityCurveMenuItemHeight),
                                  [self](int result)
                                  {
                                      if (self != nullptr)
                                          self->HandleMenuResult(result);
                                  });
        return;
    }
    if (mods.isAltDown())
    {
        float reset = kMaxVelocity;
        if (!IsConstant(value))
        {
            const vyr::ParameterDescription<float>* description =
                vyr::ParameterRegistry::Instance().FindFloat(GetResolvedId());
            reset = description != nullptr ? description->defaultValue : 0.0f;
        }
        WriteAndShow(reset, !IsImmediate());
        return;
    }
    if (IsConstant(value))
    {
        dragStart = value;
        dragging = true;
        return;
    }
    if (curvePath.isEmpty())
        BuildPaths();
    if (outlinePath.contains(event.position, 1.0f))
    {
        dragStart = std::clamp(value, -kCurveLimit, kCurveLimit);
        dragging = true;
    }
}

void LayerVelocityCurve::mouseDrag(const juce::MouseEvent& event)
{
    if (!dragging || getHeight() <= 0)
        return;
    const float heights = static_cast<float>(event.getDistanceFromDragStartY()) / static_cast<float>(getHeight());
    const float next = IsConstant(dragStart) ? DraggedVelocity(dragStart, heights) : DraggedCurve(dragStart, heights);
    WriteAndShow(next, true);
}

void LayerVelocityCurve::mouseUp(const juce::MouseEvent&)
{
    dragging = false;
}

// ---- Drawing --------------------------------------------------------------------------------------------

void LayerVelocityCurve::resized()
{
    ClearPaths();
    repaint();
}

void LayerVelocityCurve::ClearPaths()
{
    curvePath.clear();
    outlinePath.clear();
}

void LayerVelocityCurve::BuildPaths()
{
    ClearPaths();
    const int w = getWidth();
    const int h = getHeight();
    if (w <= 0 || h <= 0 || IsConstant(value))
        return;
    const float height = static_cast<float>(h);
    curvePath.startNewSubPath(0.0f, height);
    if (value == 0.0f)
        curvePath.lineTo(static_cast<float>(w), 0.0f);
    else
        for (int i = 1; i <= w; ++i)
            curvePath.lineTo(static_cast<float>(i),
                             (1.0f - CurveResponse(value, static_cast<float>(i) / static_cast<float>(w))) * height);
    const float m = kVelocityCurveMargin;
    curvePath.scaleToFit(m, m, static_cast<float>(w) - 2.0f * m, height - 2.0f * m, true);
    juce::PathStrokeType(kVelocityCurveHitWidth).createStrokedPath(outlinePath, curvePath, {}, 1.0f);
}

void LayerVelocityCurve::paint(juce::Graphics& g)
{
    g.fillAll(kVelocityCurveBackground);
    if (GetElement() == nullptr)
        return;
    if (curvePath.isEmpty())
        BuildPaths();
    g.setColour(kVelocityCurveInk);
    if (!IsConstant(value))
    {
        g.strokePath(curvePath, juce::PathStrokeType(isMouseOver(true) ? 2.5f : 2.0f));
        return;
    }
    auto* system = dynamic_cast<vyr::VyrLookAndFeel*>(&getLookAndFeel());
    g.setFont(system != nullptr ? system->GetDefaultFont(12.0f) : juce::Font(12.0f));
    g.drawText(juce::String(static_cast<int>(value)), getLocalBounds(), juce::Justification::centred, true);
}
} // namespace tzr
