#include "Vyr/DSP/Convolution/ConvolutionEngine.h"

#include "Vyr/DSP/Vector/Vector.h"

#include <algorithm>

namespace vyr
{
namespace
{
/** Blocks above 2^16 would make rings and transforms beyond what any response here needs. */
constexpr std::uint32_t kMaxConvolutionOrder = 16;
} // namespace

std::vector<ConvolutionSegment> MakeGrowingConvolutionPlan(std::uint32_t N, std::uint32_t minOrder,
                                                           std::uint32_t maxOrder, std::uint32_t threadOrder,
                                                           std::uint32_t L, bool limitInline)
{
    maxOrder = std::min(maxOrder, kMaxConvolutionOrder);
    minOrder = std::min(minOrder, maxOrder);
    threadOrder = std::clamp(threadOrder, minOrder, maxOrder);
    const std::uint32_t m = 1u << minOrder;
    const std::uint32_t M = 1u << maxOrder;
    const std::uint32_t T = 1u << threadOrder;
    const std::uint32_t limit = limitInline ? std::min<std::uint32_t>(2 * M, N) : N;
    std::vector<ConvolutionSegment> plan;
    if (m > L)
        plan.push_back({0, 0, std::min(m, N), std::min(m, N), false});
    std::uint32_t u = 0;
    if (T <= L)
    {
        if (T < limit)
            plan.push_back({1, T, limit - T, T, false});
        u = std::max(limit, T);
    }
    else
    {
        u = m;
        std::uint32_t G = m;
        while (u < limit)
        {
            const std::uint32_t r = limit - u;
            if (u + G < L)
                u += std::min(G, r);
            else if (G < T)
            {
                plan.push_back({1, u, std::min(G, r), G, false});
                u += std::min(G, r);
            }
            else
            {
                plan.push_back({1, u, limit - u, G, false});
                u = limit;
            }
            G = std::min(2 * G, T);
        }
    }
    // The tail exists only with limitInline, and then u = 2M: a threaded segment must start at twice its block.
    if (u < N)
        plan.push_back({1, u, N - u, M, true});
    return plan;
}

std::vector<ConvolutionSegment> MakeThreeSegmentConvolutionPlan(std::uint32_t N, std::uint32_t headOrder,
                                                                std::uint32_t maxOrder)
{
    maxOrder = std::min(maxOrder, kMaxConvolutionOrder);
    headOrder = std::min(headOrder, maxOrder);
    const std::uint32_t g = 1u << headOrder;
    const std::uint32_t M = 1u << maxOrder;
    std::vector<ConvolutionSegment> plan;
    plan.push_back({0, 0, std::min(N, g), std::min(N, g), false});
    if (g < N)
        plan.push_back({1, g, std::min(N, M) - g, g, false});
    if (M < N)
        plan.push_back({1, M, N - M, M, false});
    return plan;
}

ConvolutionEngine::ConvolutionEngine(std::uint32_t channels, std::uint32_t length, const float* const* irs,
                                     const std::vector<ConvolutionSegment>& segments, std::uint32_t lead,
                                     bool matrix)
    : numChannels(channels), irLength(length), zeroLead(lead), matrixMode(matrix), plan(segments)
{
    minBlock = 0;
    ringLength = 1;
    for (const ConvolutionSegment& segment : plan)
    {
        minBlock = minBlock == 0 ? segment.block : std::min(minBlock, segment.block);
        ringLength = std::max(ringLength, segment.block);
        if (segment.kind == 1)
            wrappers.push_back(std::make_unique<UniformPartConvWrapper>(
                std::make_unique<UniformPartConv>(numChannels, segment.start, segment.length, irLength, irs,
                                                  segment.block, matrixMode),
                segment.useThread));
        else
        {
            headFilters.resize(matrixMode ? numChannels * numChannels : numChannels);
            for (std::size_t i = 0; i < headFilters.size(); ++i)
                headFilters[i].Init(irs[i], segment.length);
        }
    }
    if (minBlock == 0)
        minBlock = 1;
    inputRings.assign(numChannels, std::vector<float>(ringLength, 0.0f));
    outputRings.assign(numChannels, std::vector<float>(ringLength, 0.0f));
    handOverInputs.resize(numChannels);
    handOverOutputs.resize(numChannels);
}

ConvolutionEngine::~ConvolutionEngine()
{
    // The wrappers stop their workers before their kernels go.
    wrappers.clear();
}

std::size_t ConvolutionEngine::CountThreads() const noexcept
{
    return static_cast<std::size_t>(
        std::count_if(wrappers.begin(), wrappers.end(), [](const auto& w) { return w->UsesThread(); }));
}

void ConvolutionEngine::Process(float* const* outputs, const float* const* inputs, std::uint32_t n) noexcept
{
    const std::uint32_t R = ringLength;
    std::uint32_t off = 0;
    std::uint32_t left = n;
    while (left > 0)
    {
        for (auto& wrapper : wrappers)
        {
            const std::uint32_t B = wrapper->GetBlockSize();
            if (position % B != 0)
                continue;
            const std::uint32_t from = (position + R - B) % R;
            for (std::uint32_t c = 0; c < numChannels; ++c)
            {
                handOverInputs[c] = inputRings[c].data() + from;
                handOverOutputs[c] = outputRings[c].data() + position;
            }
            wrapper->HandOver(handOverInputs.data(), handOverOutputs.data());
        }

        const std::uint32_t chunk = std::min(left, minBlock - position % minBlock);
        // Every input is in its ring before any output is written: in-place processing is safe, and the head
        // filters read the rings.
        for (std::uint32_t c = 0; c < numChannels; ++c)
            VecCopy(chunk, inputs[c] + off, inputRings[c].data() + position);
        for (std::uint32_t c = 0; c < numChannels; ++c)
        {
            float* out = outputs[c] + off;
            VecZero(chunk, out);
            if (!headFilters.empty())
            {
                if (matrixMode)
                    for (std::uint32_t k = 0; k < numChannels; ++k)
                        headFilters[c + numChannels * k].ProcessAdd(inputRings[k].data() + position, out, chunk);
                else
                    headFilters[c].ProcessAdd(inputRings[c].data() + position, out, chunk);
            }
            float* pending = outputRings[c].data() + position;
            VecAddInPlace(chunk, pending, out);
            VecZero(chunk, pending);
        }
        position += chunk;
        if (position >= R)
            position -= R;
        left -= chunk;
        off += chunk;
    }
}

void ConvolutionEngine::Reset() noexcept
{
    for (auto& wrapper : wrappers)
        wrapper->Reset();
    for (auto& filter : headFilters)
        filter.Reset();
    for (std::uint32_t c = 0; c < numChannels; ++c)
    {
        VecZero(ringLength, inputRings[c].data());
        VecZero(ringLength, outputRings[c].data());
    }
}

std::unique_ptr<ConvolutionEngine> CreateGrowingFirFromBuffers(std::uint32_t numChannels, std::uint32_t irLength,
                                                               const float* const* irs, std::uint32_t minOrder,
                                                               std::uint32_t maxOrder, std::uint32_t threadOrder,
                                                               std::uint32_t zeroLead, bool limitInline,
                                                               bool matrixMode)
{
    irLength = std::max<std::uint32_t>(irLength, 1);
    zeroLead = std::min(zeroLead, irLength - 1);
    return std::make_unique<ConvolutionEngine>(
        numChannels, irLength, irs,
        MakeGrowingConvolutionPlan(irLength, minOrder, maxOrder, threadOrder, zeroLead, limitInline), zeroLead,
        matrixMode);
}

std::unique_ptr<ConvolutionEngine> CreateFirFromBuffers(std::uint32_t numChannels, std::uint32_t irLength,
                                                        const float* const* irs, std::uint32_t headOrder,
                                                        std::uint32_t maxOrder, bool matrixMode)
{
    irLength = std::max<std::uint32_t>(irLength, 1);
    return std::make_unique<ConvolutionEngine>(numChannels, irLength, irs,
                                               MakeThreeSegmentConvolutionPlan(irLength, headOrder, maxOrder), 0,
                                               matrixMode);
}
} // namespace vyr
