/*
 * Shows one float parameter as a row of radio cells between a halving and a doubling button.
 * Clicks become a power of two, which Write sends to the bound element as a deferred change.
 * Reported values come back through FloatParameterChanged, which stores lastValue and lights the
 * matching cell silently. The step buttons calculate from lastValue, not from the lit cell.
 */
#include "Tessorin/UI/Single/TempoMultiplicator.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace tzr
{
namespace
{
constexpr int kTempoCellsRadioGroup = 1;
constexpr int kTempoStepButtonWidth = 32;
constexpr int kTempoImagePlacement = 292;
// Cell i stands for 2^(i - 2), so the span from lowest to highest must hold exactly kNumCells
// exponents.
constexpr int kTempoLowestExponent = -2;
constexpr int kTempoHighestExponent = 2;

void TempoSetImages(vyr::Button& button, const char* normal, const char* on)
{
    vyr::Button::Images images;
    images.normal = vyr::String(normal);
    images.on = vyr::String(on);
    images.colour = juce::Colours::black;
    images.placement = juce::RectanglePlacement(kTempoImagePlacement);
    button.SetImages(images, false);
}
} // namespace

void TempoButton::paintButton(juce::Graphics& g, bool, bool down)
{
    const int w = getWidth();
    const int h = getHeight();
    g.setColour(down || getToggleState() ? juce::Colour(0xff2faad4u) : juce::Colour(0xff31465au));
    g.fillRect(1, 1, w - 2, h - 2);
    g.setColour(juce::Colour(0xff1a1a1au));
    g.drawRect(0, 0, w, h, 1);
    if (getButtonText().isNotEmpty())
    {
        auto* system = dynamic_cast<vyr::VyrLookAndFeel*>(&getLookAndFeel());
        const float height = static_cast<float>(h) * 0.5f;
        g.setColour(juce::Colours::white);
        g.setFont(system != nullptr ? system->GetDefaultFont(height) : juce::Font(height));
        g.drawText(getButtonText(), 0, 0, w, h, juce::Justification::centred, false);
    }
}

TempoMultiplicator::TempoMultiplicator(vyr::EngineProxy& proxy) : vyr::SimpleElementParameterView(proxy)
{
    TempoSetImages(halve, "resource/images/loop/sample_rateDown_off_32x20.svg", "resource/images/loop/sample_rateDown_on_32x20.svg");
    TempoSetImages(doubler, "resource/images/loop/sample_rateUp_off_32x20.svg", "resource/images/loop/sample_rateUp_on_32x20.svg");
    for (juce::Button* button : {static_cast<juce::Button*>(&halve), static_cast<juce::Button*>(&doubler)})
    {
        button->addListener(this);
        addAndMakeVisible(button);
    }
    for (TempoButton& cell : cells)
    {
        cell.setClickingTogglesState(true);
        // JUCE applies a radio group among siblings, so the number need only be unique within this
        // component.
        cell.setRadioGroupId(kTempoCellsRadioGroup, juce::sendNotification);
        cell.addListener(this);
        addAndMakeVisible(cell);
    }
    setEnabled(false);
}

TempoMultiplicator::~TempoMultiplicator()
{
    // Runs while the cells still exist; members are destroyed before the base class is.
    ClearParameter();
}

int TempoMultiplicator::NearestExponent(float value) noexcept
{
    // The negated test also catches NaN. The result, -3, lights cell 0, blocks halving and makes
    // doubling write 0.25.
    if (!(value > 0.0f))
        return kTempoLowestExponent - 1;
    // Rounds in the exponent: 3 has log2 1.585, plus 0.5 is 2.085, so it counts as 4.
    return static_cast<int>(std::floor(std::log2(value) + 0.5f));
}

int TempoMultiplicator::CellFor(float value) noexcept
{
    // Values beyond the cells light the end ones: 16 gives 4 + 2 = 6, cut to 4.
    return std::min(std::max(NearestExponent(value), kTempoLowestExponent) - kTempoLowestExponent, kNumCells - 1);
}

void TempoMultiplicator::ElementChanged(const vyr::ElementChange& change)
{
    vyr::SimpleElementParameterView::ElementChanged(change);
    const bool bound = GetElement() != nullptr;
    setEnabled(bound);
    if (bound)
        Refresh();
}

void TempoMultiplicator::FloatParameterChanged(const vyr::ParameterChange<float>& change)
{
    lastValue = change.value;
    // With a notification, buttonClicked would write the snapped power back, turning a value of 3
    // into 4.
    cells[static_cast<std::size_t>(CellFor(change.value))].setToggleState(true, juce::dontSendNotification);
}

void TempoMultiplicator::Write(float value)
{
    if (vyr::Element* element = GetElement())
        element->SetParameterDeferred(GetResolvedId(), value, true);
}

void TempoMultiplicator::buttonClicked(juce::Button* button)
{
    // From 3, k is 2: halving writes 2 and doubling does nothing. From 0.1, k is -3 and doubling
    // writes 0.25.
    const int k = NearestExponent(lastValue);
    if (button == &halve)
    {
        if (k >= kTempoLowestExponent + 1)
            Write(std::ldexp(1.0f, k - 1));
        return;
    }
    if (button == &doubler)
    {
        if (k <= kTempoHighestExponent - 1)
            Write(std::ldexp(1.0f, k + 1));
        return;
    }
    // The cell that the radio group switches off reports a click too; the toggle test lets just
    // the newly lit one write.
    for (int i = 0; i < kNumCells; ++i)
        if (button == &cells[static_cast<std::size_t>(i)] && button->getToggleState())
            Write(std::ldexp(1.0f, i + kTempoLowestExponent));
}

void TempoMultiplicator::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int u = w / 15;
    halve.setBounds(0, 0, kTempoStepButtonWidth, h);
    for (int i = 0; i < kNumCells; ++i)
        cells[static_cast<std::size_t>(i)].setBounds(33 + i * (u + 1), 0, u, h);
    doubler.setBounds(w - kTempoStepButtonWidth, 0, kTempoStepButtonWidth, h);
}
} // namespace tzr
