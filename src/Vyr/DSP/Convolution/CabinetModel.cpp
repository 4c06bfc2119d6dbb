#include "Vyr/DSP/Convolution/CabinetModel.h"

#include "Vyr/DSP/Convolution/CabinetImpulses.h"
#include "Vyr/DSP/Convolution/ImpulsePreparation.h"
#include "Vyr/DSP/Vector/Vector.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vyr::dsp
{
namespace
{
constexpr float kCabinetSampleScale = 0.000030517578f; // 2^-15
} // namespace

std::size_t FindCabinetImpulse(std::int32_t model, std::int32_t micType)
{
    char name[32];
    std::snprintf(name, sizeof(name), "Model%d.dat%d", model, micType);
    for (std::size_t i = 0; kCabinetImpulses[i].name != nullptr; ++i)
        if (std::strcmp(kCabinetImpulses[i].name, name) == 0)
            return i;
    return 0;
}

std::vector<float> PrepareCabinetImpulse(std::size_t entry, float sampleRate)
{
    const ImpulseRecord& record = kCabinetImpulses[entry];
    const std::size_t n = record.byteSize / 2;
    std::vector<float> stored(n);
    for (std::size_t i = 0; i < n; ++i)
        stored[i] = static_cast<float>(record.samples[i]) * kCabinetSampleScale;
    ImpulseOptions options;
    options.targetRate = sampleRate;
    options.rateRatio = kCabinetImpulseRate / sampleRate;
    const float* source = stored.data();
    std::vector<std::vector<float>> prepared;
    PrepareImpulse(&source, 1, n, options, prepared, sampleRate);
    if (prepared.empty() || prepared[0].empty())
        return {};
    std::vector<float> response = std::move(prepared[0]);
    if (sampleRate != kCabinetImpulseRate)
        VecScaleInPlace(response.size(), response.data(), kCabinetImpulseRate / sampleRate);
    return response;
}

CabinetResponses::CabinetResponses(float rate) : sampleRate(rate)
{
    for (std::size_t i = 0; i < responses.size(); ++i)
        responses[i] = PrepareCabinetImpulse(i, rate);
    for (std::int32_t m = 0; m < kCabinetModels; ++m)
        for (std::int32_t t = 0; t < kCabinetMics; ++t)
            entries[static_cast<std::size_t>(m * kCabinetMics + t)] =
                static_cast<std::uint8_t>(FindCabinetImpulse(m, t));
}

std::size_t CabinetResponses::EntryOf(std::int32_t model, std::int32_t micType) const noexcept
{
    if (model < 0 || model >= kCabinetModels || micType < 0 || micType >= kCabinetMics)
        return 0;
    return entries[static_cast<std::size_t>(model * kCabinetMics + micType)];
}

std::uint32_t CabinetResponses::GetLongestLength() const noexcept
{
    std::size_t longest = 0;
    for (const auto& response : responses)
        longest = std::max(longest, response.size());
    return static_cast<std::uint32_t>(longest);
}

void CabinetSettings::SetMix(float x) noexcept
{
    mix = std::clamp(std::isnan(x) ? 0.0f : x, 0.0f, 1.0f);
}

void CabinetSettings::SetSpread(float x) noexcept
{
    spread = std::clamp(std::isnan(x) ? 0.0f : x, 0.0f, 1.0f);
}

void CabinetSettings::SetSeparation(float x) noexcept
{
    separation = std::clamp(std::isnan(x) ? 0.0f : x, -kCabinetMaxSeparation, kCabinetMaxSeparation);
}

bool CabinetSettings::SetModel(std::int32_t m) noexcept
{
    if (model.Load() == m)
        return false;
    model = m;
    return true;
}

bool CabinetSettings::SetMicType(std::int32_t t) noexcept
{
    if (micType.Load() == t)
        return false;
    micType = t;
    return true;
}

namespace
{
std::uint64_t CabinetLongestDelay(float sampleRate) noexcept
{
    return static_cast<std::uint64_t>(std::ceil(sampleRate * 0.030000001f));
}
} // namespace

std::uint64_t CabinetSeparationFloats(float sampleRate, std::uint32_t blockSize) noexcept
{
    return 2 * PhantomDelay::FloatsFor(blockSize, CabinetLongestDelay(sampleRate));
}

void AttachCabinetSeparation(std::array<PhantomDelay, 2>& lines, float* memory, float sampleRate,
                             std::uint32_t blockSize) noexcept
{
    const std::uint64_t each = CabinetSeparationFloats(sampleRate, blockSize) / 2;
    for (std::size_t c = 0; c < 2; ++c)
    {
        lines[c].interpolation = 1;
        lines[c].Attach(memory + c * each, blockSize, CabinetLongestDelay(sampleRate));
    }
}

void ProcessCabinetStereo(float* const* io, std::uint32_t channels, std::uint32_t n, std::array<PhantomDelay, 2>& lines,
                          bool linesReady, const CabinetSettings& settings, float sampleRate,
                          std::uint32_t blockSize) noexcept
{
    if (channels != 2 || n == 0)
        return;
    const float separation = settings.separation;
    if (linesReady && separation != 0.0f && blockSize > 0)
    {
        const double longest = static_cast<double>(lines[0].GetMaxDelay());
        const double delays[2] = {
            std::min(static_cast<double>(std::max(separation, 0.0f)) * sampleRate / 1000.0, longest),
            std::min(static_cast<double>(std::max(-separation, 0.0f)) * sampleRate / 1000.0, longest)};
        for (std::uint32_t off = 0; off < n; off += blockSize)
        {
            const std::uint32_t count = std::min(blockSize, n - off);
            for (std::size_t c = 0; c < 2; ++c)
            {
                lines[c].Write(io[c] + off, count);
                lines[c].Read(io[c] + off, count, delays[c], delays[c]);
                lines[c].Advance(count);
            }
        }
    }
    const float spread = settings.spread;
    if (spread < 1.0f)
    {
        float* left = io[0];
        float* right = io[1];
        for (std::uint32_t i = 0; i < n; ++i)
        {
            const float l = left[i];
            const float r = right[i];
            const float d = (l - r) * spread;
            left[i] = (l + r + d) * 0.5f;
            right[i] = (l + r - d) * 0.5f;
        }
    }
}

CabinetModel::CabinetModel(std::uint32_t channelCount)
    : channels(channelCount), processor(std::make_unique<ConvolutionProcessor>(std::max<std::uint32_t>(channelCount, 1)))
{
}

void CabinetModel::Prepare(std::uint32_t maxBlockSize, std::uint32_t channelCount, float rate)
{
    channels = std::max<std::uint32_t>(channelCount, 1);
    sampleRate = rate;
    blockSize = std::max<std::uint32_t>(maxBlockSize, 1);
    processor = std::make_unique<ConvolutionProcessor>(channels);
    processor->SetSampleRate(rate, blockSize);
    separationMemory.clear();
    if (channels == 2 && rate > 0.0f)
    {
        separationMemory.assign(CabinetSeparationFloats(rate, blockSize), 0.0f);
        AttachCabinetSeparation(separationLines, separationMemory.data(), rate, blockSize);
    }
}

bool CabinetModel::BuildEngine(const CabinetResponses& responses, const CabinetSettings& settings)
{
    if (responses.GetSampleRate() != sampleRate)
        return false;
    const std::vector<float>& response = responses.GetResponse(responses.EntryOf(settings.model, settings.micType));
    if (response.empty())
        return false;
    const float* mono = response.data();
    const ImpulseSet set{&mono, 1, static_cast<std::uint32_t>(response.size())};
    processor->Offer(CreateConvolutionEngine(set, channels, blockSize));
    return true;
}

void CabinetModel::Reset() noexcept
{
    processor->RequestReset();
    if (!separationMemory.empty())
        for (PhantomDelay& line : separationLines)
            line.Clear();
}

void CabinetModel::Process(float* const* io, std::uint32_t n, const CabinetSettings& settings) noexcept
{
    const float mix = settings.mix;
    processor->SetGains(1.0f - mix, mix);
    processor->Process(io, n);
    ProcessCabinetStereo(io, channels, n, separationLines, !separationMemory.empty(), settings, sampleRate, blockSize);
}
} // namespace vyr::dsp
