/*
 * Times clicks, turns the gaps into beats per minute and sends their clamped mean to the element
 * as a deferred change.
 */
#include "Tessorin/UI/TapTempoButton.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <algorithm>
#include <numeric>

namespace tzr
{
TapTempoButton::TapTempoButton(vyr::EngineProxy& proxy, const vyr::String& path, unsigned id)
    : vyr::Button("Tap", "Tap"), vyr::SimpleElementView(proxy), parameterId(id)
{
    SetPath(path);
}

TapTempoButton::~TapTempoButton() = default;

void TapTempoButton::clicked()
{
    Tap(juce::Time::currentTimeMillis());
}

void TapTempoButton::Tap(std::int64_t nowMs)
{
    // previousTap starts at 0, so a first click on the system clock gives a huge interval and just
    // starts the measurement.
    const std::int64_t interval = nowMs - previousTap;
    previousTap = nowMs;
    if (interval > kMaxIntervalMs)
    {
        history.clear();
        return;
    }
    // Two clicks in one millisecond or a clock set back: no tempo to take from it.
    if (interval <= 0)
        return;
    // Tempos are averaged, not intervals: gaps of 500 and 600 ms give 120 and 100, mean 110.
    const float tempo = 60000.0f / static_cast<float>(interval);
    if (history.size() >= kHistorySize)
        history.pop_front();
    history.push_back(tempo);
    float average =
        std::accumulate(history.begin(), history.end(), 0.0f) / static_cast<float>(history.size());
    // Checked after the history is updated, so taps count even while no element is bound.
    vyr::Element* element = GetElement();
    if (element == nullptr)
        return;
    if (const auto* description = vyr::ParameterRegistry::Instance().FindFloat(parameterId))
        if (description->HasRange())
            average = std::clamp(average, description->min, description->max);
    element->SetParameterDeferred(parameterId, average, true);
}
} // namespace tzr
