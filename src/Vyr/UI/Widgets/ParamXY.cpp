/*
 * Couples the pad's point with two parameter links, in both directions. A pad move writes both
 * links at once, while a parameter change only schedules an asynchronous refresh, so x and y
 * changing together cost one update. The touching flag, set between press and release, blocks that
 * scheduling.
 */
#include "Vyr/UI/Widgets/ParamXY.h"

#include "Vyr/Engine/Elements/Element.h"

namespace vyr
{
template <typename T>
ParamXY<T>::ParamXY(EngineProxy& proxy, const String& path, unsigned xId, unsigned yId)
    : engineProxy(proxy), xLink(proxy, path, xId, [this](T) { OnParameterChanged(); }),
      yLink(proxy, path, yId, [this](T) { OnParameterChanged(); })
{
    addAndMakeVisible(pad);
    pad.onChange = [this](const juce::Point<float>& point)
    {
        xLink.SetPosition(point.x);
        yLink.SetPosition(point.y);
    };
    // The pad covers this component and receives the mouse itself, so listening to it is how
    // presses and releases arrive here.
    pad.addMouseListener(this, true);
    UpdateFromParameters();
}

template <typename T> ParamXY<T>::~ParamXY()
{
    pad.removeMouseListener(this);
}

template <typename T> void ParamXY<T>::OnParameterChanged()
{
    // While a button is down on the pad the point leads and the parameters follow it.
    if (!touching)
        triggerAsyncUpdate();
}

template <typename T> void ParamXY<T>::UpdateFromParameters()
{
    pad.SetValue({xLink.GetPosition(), yLink.GetPosition()}, false);
}

template <typename T> void ParamXY<T>::EmitGesture(bool begin)
{
    for (ElementParameterValue<T>* link : {&xLink, &yLink})
    {
        Element* element = link->GetElement();
        if (element == nullptr)
            continue;
        if (begin)
            engineProxy.ParameterGestureBegin.Emit(*element, link->GetResolvedId());
        else
            engineProxy.ParameterGestureEnd.Emit(*element, link->GetResolvedId());
    }
}

template <typename T> void ParamXY<T>::mouseDown(const juce::MouseEvent& event)
{
    // A second button pressed during a drag must not begin another gesture.
    if (!touching)
    {
        EmitGesture(true);
        touching = true;
    }
    if (event.mods.isAltDown() && event.mods.isLeftButtonDown())
    {
        xLink.ResetToDefault();
        yLink.ResetToDefault();
        // Needed because touching is already true here, so the links' own change callbacks
        // schedule no refresh.
        UpdateFromParameters();
    }
}

template <typename T> void ParamXY<T>::mouseUp(const juce::MouseEvent&)
{
    if (!touching)
        return;
    EmitGesture(false);
    touching = false;
}

template <typename T> bool ParamXY<T>::hitTest(int x, int y)
{
    // The point is shifted into the pad's coordinates, so this component is hit exactly where the
    // pad is.
    return pad.hitTest(x - pad.getX(), y - pad.getY());
}

template <typename T> void ParamXY<T>::resized()
{
    pad.setBounds(getLocalBounds());
}

// The member definitions are in this source file, so another value type would need its own
// instantiation here.
template class ParamXY<float>;
template class ParamXY<std::int32_t>;
} // namespace vyr
