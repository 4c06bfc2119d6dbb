#pragma once

// Sines and steady-state gains the filter element tests share.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace vyr::test::filters
{
constexpr float kRate = 48000.0f;
/** Half a second at 48 kHz: a whole number of periods of every even probe frequency. */
constexpr std::size_t kWindow = 24000;

inline std::vector<float> Sine(float hertz, std::size_t length, float amplitude = 0.5f)
{
    std::vector<float> samples(length);
    for (std::size_t n = 0; n < length; ++n)
        samples[n] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hertz * n / kRate));
    return samples;
}

/** The energy ratio of out to in over one window from `from`, in dB. */
inline double GainDb(const std::vector<float>& out, const std::vector<float>& in, std::size_t from)
{
    double o = 0.0;
    double i = 0.0;
    for (std::size_t n = from; n < from + kWindow; ++n)
    {
        o += static_cast<double>(out[n]) * out[n];
        i += static_cast<double>(in[n]) * in[n];
    }
    return 10.0 * std::log10(o / i);
}

/** Steady-state gain of a sine through the effect as an insert, channel 0, after a settling window. */
inline double MeasureDb(const std::shared_ptr<Element>& effect, float hertz,
                        ChannelLayout layout = ChannelLayout::Stereo)
{
    effects::EffectHarness harness(effect, layout, kRate);
    const std::vector<float> input = Sine(hertz, 2 * kWindow);
    return GainDb(harness.Run({input}, 256)[0], input, kWindow);
}

/** Values modulation or a direct set can carry a parameter to. */
inline std::vector<float> BadValues()
{
    return {0.0f, -500.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
            -std::numeric_limits<float>::infinity(), 50.0f};
}

/** True when noise through the effect as a stereo insert comes out finite on every channel. */
inline bool RendersFinite(const std::shared_ptr<Element>& effect, ChannelLayout layout = ChannelLayout::Stereo)
{
    effects::EffectHarness harness(effect, layout, kRate);
    for (const auto& channel : harness.Run({effects::Noise(4096, 5, 0.9f)}))
        for (const float x : channel)
            if (!std::isfinite(x))
                return false;
    return true;
}

/** z^-1 at `hertz`. */
inline std::complex<double> UnitDelay(double hertz)
{
    return std::polar(1.0, -2.0 * std::numbers::pi * hertz / kRate);
}

inline double Db(std::complex<double> h)
{
    return 20.0 * std::log10(std::abs(h));
}

/** An element made by the factory from the document's first element (its tag may be an older name) and
    loaded in `format`. */
inline std::shared_ptr<Element> LoadFilter(const char* xml, int format)
{
    RegisterEffectElementTypes();
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* node = document.FirstChildElement();
    std::shared_ptr<Element> made = ElementFactory::Instance().Create(String(node->Name()));
    EXPECT_NE(made, nullptr) << node->Name();
    if (made != nullptr)
    {
        EXPECT_TRUE(made->LoadState(node, ElementLoadContext{}, format));
    }
    return made;
}

/** The tag the element saves under, in the older save form or the current one. */
inline std::string SavedTag(Element& element, bool legacy)
{
    tinyxml2::XMLDocument document;
    ElementIOContext context;
    context.legacyFormat = legacy;
    element.SaveState(&document, context);
    return document.FirstChildElement()->Name();
}
} // namespace vyr::test::filters
