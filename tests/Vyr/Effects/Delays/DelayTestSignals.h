#pragma once

// Signals and probes the delay tests share.

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vyr::test::delays
{
inline std::vector<float> Impulse(std::size_t length, float value = 1.0f, std::size_t at = 0)
{
    std::vector<float> x(length, 0.0f);
    x[at] = value;
    return x;
}

/** The first sample whose magnitude passes `threshold` (the length when none does). */
inline std::size_t FirstAbove(const std::vector<float>& x, float threshold = 1e-3f, std::size_t from = 0)
{
    for (std::size_t n = from; n < x.size(); ++n)
        if (std::abs(x[n]) > threshold)
            return n;
    return x.size();
}

/** A stereo delay kernel (the dual and diffuse delays' and Bidelq's) prepared over its own memory, wet only. */
template <class Dsp> struct StereoKernel
{
    explicit StereoKernel(float rate) : memory(Dsp::FloatsFor(rate))
    {
        dsp.Prepare(rate, memory.data());
        dsp.mix = 1.0f;
    }
    /** Both channels in blocks of `block`. */
    void Run(std::vector<float>& left, std::vector<float>& right, std::uint32_t block = 64)
    {
        for (std::size_t at = 0; at < left.size(); at += block)
        {
            const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block, left.size() - at));
            dsp.Process(left.data() + at, right.data() + at, n);
        }
    }
    std::vector<float> memory;
    Dsp dsp;
};

/** A factory-made effect of `type` loaded from `<type attributes/>` in a document of `format`. */
inline std::shared_ptr<Element> LoadFromDocument(const char* type, const std::string& attributes, int format)
{
    RegisterEffectElementTypes();
    tinyxml2::XMLDocument document;
    document.Parse((std::string("<") + type + " " + attributes + "/>").c_str());
    std::shared_ptr<Element> made = ElementFactory::Instance().Create(String(type));
    if (made != nullptr)
        made->LoadState(document.FirstChildElement(), ElementLoadContext{}, format);
    return made;
}
} // namespace vyr::test::delays
