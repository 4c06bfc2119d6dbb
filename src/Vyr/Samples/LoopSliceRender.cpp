#include "Vyr/Samples/LoopSliceRender.h"

#include "Vyr/DSP/Vector/VectorInterleave.h"
#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/Scoopex/LoopRenderer.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

namespace vyr
{
namespace
{
/** Frames a slice player renders per chunk; longer slices are worked through in chunks. */
constexpr uint32_t kSliceChunkFrames = 4096;
/** The gate's release may outlast the slice by up to 1.5 ms when it is transposed down. */
constexpr double kGateOverhangSeconds = 0.002;

/** The most frames a slice of the source can sound at its render rate: the gate never outlasts its slice by
    more than the release, and no slice outlasts the source. */
uint64_t MaxSliceFrames(const Scoopex::SliceTable& table, uint32_t sourceFrames) noexcept
{
    const double scale = static_cast<double>(table.renderRate) / static_cast<double>(table.sampleRate);
    return static_cast<uint64_t>(std::ceil(static_cast<double>(sourceFrames) * scale)) +
           static_cast<uint64_t>(std::ceil(static_cast<double>(table.renderRate) * kGateOverhangSeconds));
}
} // namespace

int16_t SliceValueToInt16(float value) noexcept
{
    if (value >= 1.0f)
        return 32767;
    if (value <= -1.0f)
        return -32768;
    if (!(value == value))
        return 0;
    return static_cast<int16_t>(value * 32767.0f);
}

MemorySampleImpl<short>* RenderSliceSample(const Scoopex::Loop& loop, uint32_t sliceIndex)
{
    const Scoopex::LoopSource* source = loop.GetSource();
    const uint32_t channels = Scoopex::NumChannelsOf(source);
    if (channels == 0)
        return nullptr;
    MemoryPool pool(std::size_t{kSliceChunkFrames} * (channels + 2) * sizeof(float) * 2 + 4096);
    Scoopex::LoopRenderer renderer(loop, pool, kSliceChunkFrames, channels);
    if (!renderer.IsUsable())
        throw std::bad_alloc();
    // The natural tempo is the stretch ratio 1: the slice sounds as recorded, whatever tempo the loop is set
    // to.
    renderer.SetSample(source);
    const Scoopex::SliceTable* table = renderer.GetTable();
    if (table == nullptr || sliceIndex >= table->slices.size() || !(table->sampleRate > 0.0f) ||
        !(table->renderRate > 0.0f))
        return nullptr;
    const Scoopex::Slice& slice = table->slices[sliceIndex];
    const Scoopex::SliceGate gate = Scoopex::GateOf(*table, slice.length, 1.0);
    const uint64_t stages = uint64_t{static_cast<uint32_t>(gate.fadeInFrames)} +
                            static_cast<uint32_t>(gate.sustainFrames) +
                            static_cast<uint32_t>(gate.fadeOutFrames);
    // The sample counts its frames, and its guard frames beside them, in 32 bits.
    const auto frames =
        static_cast<uint32_t>(std::min({stages, MaxSliceFrames(*table, Scoopex::NumFramesOf(source)),
                                        uint64_t{std::numeric_limits<uint32_t>::max() - 3}}));
    if (frames == 0)
        return nullptr;

    std::vector<float> planar(std::size_t{channels} * frames, 0.0f);
    std::vector<float*> pointers(channels);
    for (uint32_t c = 0; c < channels; ++c)
        pointers[c] = planar.data() + std::size_t{c} * frames;
    Scoopex::SliceRenderer& player = renderer.GetPlayer(0);
    player.Start(slice, gate, *table);
    player.SetPitch(0.0f);
    player.Render(frames, pointers.data(), channels, 0, nullptr);

    std::vector<float> interleaved(planar.size());
    VecInterleave(channels, frames, pointers.data(), interleaved.data());
    const std::size_t values = std::size_t{channels} * (std::size_t{frames} + 3);
    auto* data = static_cast<short*>(std::malloc(values * sizeof(short)));
    if (data == nullptr)
        throw std::bad_alloc();
    short* out = data + channels;
    for (std::size_t i = 0; i < interleaved.size(); ++i)
        out[i] = SliceValueToInt16(interleaved[i]);
    const float rate = loop.GetSampleRate();
    const SampleInfo description(SampleInfo::FormatWav, channels, frames, 16,
                                 static_cast<float>(static_cast<uint32_t>(rate)));
    try
    {
        return new MemorySampleImpl<short>(description, data);
    }
    catch (...)
    {
        std::free(data);
        throw;
    }
}
} // namespace vyr
