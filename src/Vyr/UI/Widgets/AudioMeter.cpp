/*
 * Shows the level of one output bus as falling bars with held peak lines, beside a scale of dB
 * labels. AudioMeter resolves its bound element to a shared MonitoringHelper, acquires the bus
 * there and polls it from a timer. Each tick hands linear levels to the AudioMeterVU bars, which
 * turn them into pixel positions and repaint. Bars and scale take the meter length and zone
 * positions from their owner, so its resized must run before they draw. A new element or a
 * replaced bus leads to the same steps: read the channel count, rebuild the bars, acquire the
 * helper.
 */
#include "Vyr/UI/Widgets/AudioMeter.h"

#include "Vyr/DSP/MonitoringHelper.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Synth/AuxEffect.h"
#include "Vyr/Engine/Synth/BasicSynthElement.h"
#include "Vyr/UI/Binding/ElementProxy.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace vyr
{
namespace
{
// The law's slopes per decade: one unit in the last place below 0.1, 0.15, 0.3 and 0.4.
const float kAudioMeterSlope50 = std::bit_cast<float>(std::uint32_t{0x3dcccccc});
const float kAudioMeterSlope40 = std::bit_cast<float>(std::uint32_t{0x3e199999});
const float kAudioMeterSlope30 = std::bit_cast<float>(std::uint32_t{0x3e999999});
const float kAudioMeterSlope20 = std::bit_cast<float>(std::uint32_t{0x3ecccccc});

/** Zone ends along the bar as fractions of the meter length: 0, -3, -6 and -10 dB. */
constexpr float kAudioMeterZoneFractions[4] = {1.0f, 0.925f, 0.85f, 0.75f};

/** Scale labels below -10 dB: the law's values for -20 .. -60 dB as single-precision constants. */
constexpr float kAudioMeterLowLabelFractions[5] = {0.5f, 0.3f, 0.15000004f, 0.07499999f, 0.025000006f};
const char* const kAudioMeterLowLabels[5] = {"-20", "-30", "-40", "-50", "-60"};
const char* const kAudioMeterZoneLabels[4] = {"0", "-3", "-6", "-10"};

constexpr float kAudioMeterScaleFontHeight = 10.0f;

juce::uint32 AudioMeterDefaultColour(int colourId)
{
    switch (colourId)
    {
        case AudioMeter::overColourId: return 0xfff00014;
        case AudioMeter::level0dBColourId: return 0xfff0a014;
        case AudioMeter::level3dBColourId: return 0xffdcdc14;
        case AudioMeter::level6dBColourId: return 0xffa0dc14;
        case AudioMeter::level10dBColourId: return 0xff28a028;
        case AudioMeter::backgroundColourId: return 0xff142814;
        case AudioMeter::foregroundColourId: return 0xff505050;
        default: return 0xff000000;
    }
}

/** Layouts 13 and 14 count four channels; every other layout counts its own number. */
unsigned AudioMeterChannelsOf(ChannelLayout layout)
{
    if (layout == ChannelLayout::LrcCs || layout == ChannelLayout::Ambisonic)
        return 4;
    // A negative count would wrap to a huge unsigned value, and RebuildMeters would try to create
    // that many levels and bars.
    return static_cast<unsigned>(std::max(0, GetNumChannels(layout)));
}

ProcessingElement* AudioMeterProcessingElementOf(Element* element)
{
    // Of a proxy's targets only the first is metered; a proxy without targets counts as no
    // element.
    if (auto* proxyElement = dynamic_cast<ElementProxy*>(element))
    {
        const auto& targets = proxyElement->GetTargets();
        element = targets.empty() ? nullptr : *targets.begin();
    }
    return dynamic_cast<ProcessingElement*>(element);
}

std::shared_ptr<MonitoringHelper> AudioMeterHelperOf(ProcessingElement& element, bool useOutput)
{
    // Elements publish the level after their fader only: there is no reading of what enters them.
    if (!useOutput)
        return nullptr;
    if (auto* synthElement = dynamic_cast<BasicSynthElement*>(&element))
        return synthElement->GetMonitoringHelper();
    if (auto* auxEffect = dynamic_cast<AuxEffect*>(&element))
        return auxEffect->GetMonitoringHelper();
    return nullptr;
}
} // namespace

// ---- AudioMeterVU ---------------------------------------------------------------------------------------

AudioMeterVU::AudioMeterVU(AudioMeter& meter) : owner(meter), peakColour(AudioMeter::level6dBColourId) {}

void AudioMeterVU::SetLevel(float newLevel)
{
    if (newLevel != level)
    {
        level = newLevel;
        changed = true;
    }
}

void AudioMeterVU::SetStripImage(const juce::Image& image, int frameCount)
{
    stripImage = image;
    stripFrames = frameCount;
    repaint();
}

void AudioMeterVU::UpdateLevel()
{
    // An unchanged level still needs its ticks while a peak line stands, because hold and fall are
    // counted here.
    if (!changed && peak <= 0)
        return;
    const int target = static_cast<int>(AudioMeter::LevelToFraction(level) * owner.GetMeterLength());
    if (bar < target)
    {
        bar = target;
        barDecay = kBarDecay;
        position = target;
    }
    else
    {
        // The factor is squared after each falling tick, so the fall speeds up: from 100 the bar
        // goes to 97, 91, 80 and 62 as the factor runs 0.97, 0.941, 0.885, 0.784. Only a rise
        // resets it.
        bar = static_cast<int>(static_cast<float>(bar) * barDecay);
        // The fall stops at the current level. The factor is left alone here, so a steady level
        // does not speed up a later fall.
        if (target > bar)
        {
            bar = target;
            position = target;
        }
        else
        {
            barDecay *= barDecay;
            position = bar;
        }
    }
    // The first 16 ticks after a new peak only count; at 40 ms each, the line stands for 640 ms
    // before it falls.
    if (holdCount++ >= AudioMeter::kPeakHold)
    {
        // Truncation takes at least one pixel off per tick, so the line moves even while the
        // factor is almost 1: 100 becomes 99, then 98.
        peak = static_cast<int>(static_cast<float>(peak) * peakDecay);
        if (peak < owner.GetZonePosition(3))
            peakColour = AudioMeter::level10dBColourId;
        peakDecay *= peakDecay;
    }
    // Comes after the fall, so a line that has just sunk below the bar is put back on it in the
    // same tick and held again. With zones at 142, 161 and 175, a new peak at 150 takes the -6 dB
    // colour.
    if (peak < position)
    {
        peak = position;
        holdCount = 0;
        peakDecay = kPeakDecay;
        if (position <= owner.GetZonePosition(3))
            peakColour = AudioMeter::level10dBColourId;
        else if (position <= owner.GetZonePosition(2))
            peakColour = AudioMeter::level6dBColourId;
        else if (position <= owner.GetZonePosition(1))
            peakColour = AudioMeter::level3dBColourId;
        else
            peakColour = AudioMeter::overColourId;
    }
    repaint();
    changed = false;
}

void AudioMeterVU::resized()
{
    // The peak is a pixel position along the old length and means nothing after a change of size.
    peak = 0;
    juce::Component::resized();
}

void AudioMeterVU::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    if (stripImage.isValid() && stripFrames > 0)
    {
        float dB = level <= 0.0f ? -70.0f : 20.0f * std::log10(level);
        dB = std::clamp(dB, -70.0f, 6.0f);
        // Maps -70..+6 dB linearly to 0..1, a slope of 1/76. At 0 dB a strip of 100 frames shows
        // frame 92; at +6 dB the product reaches the frame count, and the clamp brings it back to
        // the last frame.
        const double factor = static_cast<double>(0.013157895f * dB + 0.92105263f);
        const int frame = std::clamp(static_cast<int>(stripFrames * factor), 0, stripFrames - 1);
        const int iw = stripImage.getWidth();
        const int ih = stripImage.getHeight();
        const int fh = ih / stripFrames;
        const int x = w > iw ? (w - iw) / 2 : 0;
        const int y = h > fh ? (h - fh) / 2 : 0;
        g.drawImage(stripImage, x, y, std::min(w, iw), std::min(h, fh), 0, frame * ih / stripFrames, iw, fh);
        return;
    }
    const bool vertical = !owner.IsHorizontal();
    // Positions count from the quiet end, while y grows downwards in JUCE, so a vertical bar
    // subtracts them from the height.
    const auto fillSpan = [&](int a, int b)
    {
        if (vertical)
            g.fillRect(0, h - b, w, b - a);
        else
            g.fillRect(a, 0, b - a, h);
    };
    const auto drawLineAt = [&](int at)
    {
        if (vertical)
            g.drawLine(0.0f, static_cast<float>(h - at), static_cast<float>(w), static_cast<float>(h - at));
        else
            g.drawLine(static_cast<float>(at), 0.0f, static_cast<float>(at), static_cast<float>(h));
    };
    const int zeroDb = owner.GetZonePosition(0);
    if (isEnabled())
    {
        g.setColour(owner.GetMeterColour(AudioMeter::backgroundColourId));
        g.fillRect(0, 0, w, h);
        g.setColour(owner.GetMeterColour(AudioMeter::foregroundColourId));
        drawLineAt(zeroDb);
    }
    else
    {
        g.fillRect(0, 0, w, h);
    }
    const int zoneEnds[4] = {owner.GetZonePosition(3), owner.GetZonePosition(2), owner.GetZonePosition(1), zeroDb};
    const int zoneColours[4] = {AudioMeter::level10dBColourId, AudioMeter::level6dBColourId,
                                AudioMeter::level3dBColourId, AudioMeter::level0dBColourId};
    int start = 0;
    for (int zone = 0; zone < 4; ++zone)
    {
        // Zones are filled from quiet to loud until the position is reached. With ends at 142,
        // 161, 175 and 190, a position of 150 fills 0 to 142 and 142 to 150, then stops because
        // 161 lies beyond it.
        if (start > position)
            break;
        g.setColour(owner.GetMeterColour(zoneColours[zone]));
        fillSpan(start, std::min(zoneEnds[zone], position));
        start = zoneEnds[zone];
    }
    if (position > zeroDb)
    {
        g.setColour(owner.GetMeterColour(AudioMeter::overColourId));
        fillSpan(zeroDb, position);
    }
    if (peak != 0)
    {
        g.setColour(owner.GetMeterColour(peakColour));
        drawLineAt(peak);
    }
}

// ---- AudioMeterScale ------------------------------------------------------------------------------------

void AudioMeterScale::paint(juce::Graphics& g)
{
    lastLabel = 0;
    g.setFont(juce::Font(kAudioMeterScaleFontHeight, juce::Font::plain));
    g.setColour(owner.GetMeterColour(AudioMeter::textColourId));
    for (int zone = 0; zone < 4; ++zone)
        DrawLabel(g, owner.GetZonePosition(zone), kAudioMeterZoneLabels[zone]);
    for (int label = 0; label < 5; ++label)
        DrawLabel(g, static_cast<int>(owner.GetMeterLength() * kAudioMeterLowLabelFractions[label]),
                  kAudioMeterLowLabels[label]);
}

void AudioMeterScale::DrawLabel(juce::Graphics& g, int position, const juce::String& text)
{
    const juce::Font font(kAudioMeterScaleFontHeight, juce::Font::plain);
    g.setFont(font);
    const int sw = getWidth();
    const int sh = getHeight();
    const bool horizontal = owner.IsHorizontal();
    const int distance = horizontal ? sw - position : sh - position;
    const int half = horizontal ? static_cast<int>(font.getStringWidthFloat(text) / 2.0f)
                                : static_cast<int>(font.getHeight() / 2.0f);
    // The distance counts from the loud end, and labels arrive loudest first. One is drawn if it
    // sticks out past that end or lies far enough beyond the last one drawn. On a vertical scale
    // 80 pixels high, half is 5: "0" at distance 4 is drawn, "-3" at 10 is not beyond 5 + 5 and is
    // dropped, "-6" at 16 is drawn.
    if (!(distance - half < 0 || distance > lastLabel + half))
        return;
    lastLabel = distance + 1;
    if (horizontal)
        g.drawText(text, position - half, 2, 2 * half, sh - 3, juce::Justification(20), false);
    else
        g.drawText(text, 2, distance - half, sw - 3, 2 * half, juce::Justification::centred, false);
}

// ---- AudioMeter -----------------------------------------------------------------------------------------

AudioMeter::AudioMeter(EngineProxy& proxy, const String& path, bool isHorizontal, unsigned bus, bool output)
    : ElementView(proxy), busIndex(bus), horizontal(isHorizontal), useOutput(output)
{
    RebuildMeters();
    Bind(path);
}

AudioMeter::~AudioMeter()
{
    // Timer and pending update go first, since either callback would use the helper and bars that
    // are released below.
    stopTimer();
    cancelPendingUpdate();
    ReleaseHelper();
    DeleteChildren();
}

float AudioMeter::LevelToFraction(float value) noexcept
{
    // The negated comparison also catches NaN, which would otherwise pass every test below.
    if (!(value > 0.0f))
        return 0.0f;
    const float decade = std::log10(value);
    const float dB = 20.0f * decade;
    if (dB < -70.0f)
        return 0.0f;
    // Neighbouring pieces meet at their ends, apart from rounding: 0.025 at -60 dB, 0.075 at -50,
    // 0.15 at -40, 0.3 at -30 and 0.5 at -20. Changing one slope or offset alone makes bars jump
    // there and moves them off the scale's label fractions.
    if (dB < -60.0f)
        return 0.175f + 0.0025f * dB;
    if (dB < -50.0f)
        return 0.325f + kAudioMeterSlope50 * decade;
    if (dB < -40.0f)
        return 0.45f + kAudioMeterSlope40 * decade;
    if (dB < -30.0f)
        return 0.75f + kAudioMeterSlope30 * decade;
    if (dB < -20.0f)
        return 0.9f + kAudioMeterSlope20 * decade;
    if (dB <= 6.0f)
        return 1.0f + 0.025f * dB;
    return 1.0f + 0.025f * 6.0f;
}

juce::Colour AudioMeter::GetMeterColour(int colourId) const
{
    // The nearest component that sets the id wins, starting with the meter itself; the
    // look-and-feel is asked only after the whole parent chain.
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (c->isColourSpecified(colourId))
            return c->findColour(colourId);
    if (getLookAndFeel().isColourSpecified(colourId))
        return getLookAndFeel().findColour(colourId);
    return juce::Colour(AudioMeterDefaultColour(colourId));
}

void AudioMeter::SetScaleVisible(bool visible)
{
    scaleVisible = visible;
    RebuildMeters();
}

void AudioMeter::SetSingleMeter(bool single)
{
    singleMeter = single;
    RebuildMeters();
}

void AudioMeter::SetStripImage(const juce::Image& image, int frameCount)
{
    stripImage = image;
    stripFrames = frameCount;
    RebuildMeters();
}

void AudioMeter::DeleteChildren()
{
    // A JUCE component leaves its parent when it is deleted, so no separate removal is needed.
    for (AudioMeterVU* bar : bars)
        delete bar;
    bars.clear();
    delete scale;
    scale = nullptr;
}

void AudioMeter::RebuildMeters()
{
    DeleteChildren();
    levels.assign(channelCount, 0.0f);
    const unsigned count = singleMeter ? 1u : channelCount;
    if (count == 0)
    {
        // Without channels there are neither bars nor a scale, but the length and zone positions
        // are still refreshed.
        resized();
        return;
    }
    for (unsigned i = 0; i < count; ++i)
    {
        auto* bar = new AudioMeterVU(*this);
        if (stripImage.isValid())
            bar->SetStripImage(stripImage, stripFrames);
        bars.push_back(bar);
        addAndMakeVisible(bar);
    }
    if (scaleVisible)
    {
        scale = new AudioMeterScale(*this);
        addAndMakeVisible(scale);
    }
    // The meter's own bounds have not changed, so JUCE would not call this, and the new children
    // would keep an empty size.
    resized();
}

void AudioMeter::resized()
{
    const int w = std::max(0, getWidth());
    const int h = std::max(0, getHeight());
    const int length = horizontal ? w : h;
    // Leaves room beyond the 0 dB point for louder levels: a 200 pixel bar keeps 10 free, which
    // gives a length of 190 and zones at 190, 175, 161 and 142.
    const int margin = std::max(2, static_cast<int>(0.05f * static_cast<float>(length)));
    meterLength = static_cast<float>(length - margin);
    for (std::size_t zone = 0; zone < zonePositions.size(); ++zone)
        zonePositions[zone] = static_cast<int>(meterLength * kAudioMeterZoneFractions[zone]);
    if (bars.empty())
        return;
    const int scaleSize = std::min(w / 2, 20);
    const int scaleRoom = scale != nullptr ? scaleSize : 0;
    const int gap = channelCount < 5 ? 1 : 0;
    const auto n = static_cast<int>(bars.size());
    if (singleMeter)
    {
        if (horizontal)
        {
            bars[0]->setBounds(0, 0, w, std::max(0, h - scaleRoom));
            if (scale != nullptr)
                scale->setBounds(0, h - scaleRoom + gap, w, scaleRoom);
        }
        else
        {
            bars[0]->setBounds(0, 0, std::max(0, w - scaleRoom), h);
            if (scale != nullptr)
                scale->setBounds(w - scaleRoom + gap, 0, scaleSize, h);
        }
        return;
    }
    const int across = horizontal ? h : w;
    // There is at least one bar here, so the division is defined. A vertical meter 60 wide with
    // two channels and a scale gets (60 - 20 - 1) / 2 = 19: bars start at 0 and 20, the scale at
    // 40.
    const int thickness = std::max(0, (across - scaleRoom - (n - 1) * gap) / n);
    for (int i = 0; i < n; ++i)
    {
        if (horizontal)
            bars[static_cast<std::size_t>(i)]->setBounds(0, i * (thickness + gap), w, thickness);
        else
            bars[static_cast<std::size_t>(i)]->setBounds(i * (thickness + gap), 0, thickness, h);
    }
    if (scale != nullptr)
    {
        if (horizontal)
            scale->setBounds(0, n * (thickness + gap), w, thickness);
        else
            scale->setBounds(n * (thickness + gap), 0, scaleSize, h);
    }
}

void AudioMeter::ReadChannelCount()
{
    channelCount = 2;
    if (element != nullptr && element->HasOutput(busIndex))
        channelCount = AudioMeterChannelsOf(element->GetOutputLayout(busIndex));
}

void AudioMeter::ReleaseHelper()
{
    // Through the helper alone: the element may already be going away.
    if (helper != nullptr)
        helper->ReleaseBus(busIndex);
    helper = nullptr;
}

void AudioMeter::AcquireHelper()
{
    // A helper is kept only together with an acquired bus; ReleaseHelper, IsMonitoring and the
    // timer rely on that. If the element lacks the bus, the pointer is dropped again and no timer
    // starts.
    helper = element != nullptr ? AudioMeterHelperOf(*element, useOutput) : nullptr;
    if (helper != nullptr && element->HasOutput(busIndex))
    {
        helper->AcquireBus(busIndex);
        startTimer(kTimerMs);
    }
    else
    {
        helper = nullptr;
    }
}

void AudioMeter::ElementChanged(const ElementChange& change)
{
    stopTimer();
    DisconnectAll();
    ReleaseHelper();
    element = AudioMeterProcessingElementOf(change.element);
    if (element == nullptr)
        return;
    ReadChannelCount();
    RebuildMeters();
    element->OutputBusChanged.Connect(this, &AudioMeter::OnOutputBusChanged);
    AcquireHelper();
}

void AudioMeter::OnOutputBusChanged(ProcessingElement*, unsigned index)
{
    if (index != busIndex)
        return;
    // Rebuilding deletes and creates components, which belongs on the message thread. A call from
    // another thread is posted instead, and several posts may merge into one update.
    if (juce::MessageManager::existsAndIsCurrentThread())
        handleAsyncUpdate();
    else
        triggerAsyncUpdate();
}

void AudioMeter::handleAsyncUpdate()
{
    if (element == nullptr)
        return;
    ReadChannelCount();
    RebuildMeters();
    stopTimer();
    // The element disabled the old reading when it replaced the bus; this one starts afresh.
    helper = nullptr;
    AcquireHelper();
}

void AudioMeter::timerCallback()
{
    if (helper == nullptr)
        return;
    helper->ReadEnergy(levels, busIndex);
    if (singleMeter)
    {
        // Lies below any RMS value. With no channels it is passed on unchanged, and
        // LevelToFraction turns it into an empty bar.
        float loudest = -400.0f;
        for (float value : levels)
            loudest = std::max(loudest, value);
        if (!bars.empty())
            bars[0]->SetLevel(loudest);
    }
    else
    {
        for (std::size_t i = 0; i < bars.size() && i < levels.size(); ++i)
            bars[i]->SetLevel(levels[i]);
    }
    for (AudioMeterVU* bar : bars)
        bar->UpdateLevel();
}
} // namespace vyr
