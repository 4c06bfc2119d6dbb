#pragma once

// What the synthesis oscillators' tests share: a rig's oscillator loaded from a document written in the
// test, and stored values outside their ranges that must render finite samples.

#include "Vyr/Engine/Elements/ElementLoadContext.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace vyr::test::synthesis
{
/** For each document: a fresh Rig, its oscillator (rig.*oscillator) loaded from it, keys 0, 60 and 127 played
    for `seconds` each; every sample rendered must be finite. */
template <class Rig, class Oscillator>
void ExpectDocumentsRenderFinite(std::initializer_list<const char*> documents, Oscillator* Rig::*oscillator,
                                 double seconds)
{
    for (const char* text : documents)
    {
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(text), tinyxml2::XML_SUCCESS) << text;
        Rig rig;
        ASSERT_TRUE((rig.*oscillator)->LoadState(document.RootElement(), ElementLoadContext(), DocumentFormat::current))
            << text;
        for (const int key : {0, 60, 127})
            rig.Play(key, seconds);
        const auto& out = rig.instrument.out;
        const auto bad = std::find_if(out.begin(), out.end(), [](float x) { return !std::isfinite(x); });
        EXPECT_EQ(bad, out.end()) << text << ": " << (bad != out.end() ? *bad : 0.0f) << " at " << (bad - out.begin());
    }
}
} // namespace vyr::test::synthesis
