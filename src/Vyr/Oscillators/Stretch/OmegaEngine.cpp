/*
 * Implements the engine behind the handle interface: it checks what callers pass in, builds
 * analyses and players, and drives rendering. CreateEngine refuses unusable rates, and the
 * constructor then prepares the window and resampler tables that CreatePlayer hands to each
 * player. A player, its ring channels and its grain slots share one block of memory, taken from a
 * pool or the heap, which FreePlayer deals with accordingly. Both process calls run the same steps
 * for each sub-block: Schedule, AdvanceTo on the mixer, then Render. The player getters and
 * setters only test the handle and forward.
 */
#include "Vyr/Oscillators/Stretch/OmegaEngineImpl.h"

#include "Vyr/DSP/Vector/VectorInterleave.h"
#include "Vyr/Oscillators/Stretch/StretchAnalysis.h"
#include "Vyr/Oscillators/Stretch/StretchAnalysisBlock.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace vyr::dIZadez
{
namespace
{
/** Grain windows shorter than this many samples are too short to cross-fade; the rate is refused. */
constexpr std::uint32_t kShortestWindowShare = 100;
constexpr float kMinWindow = 10.0f;
constexpr float kMaxWindow = 100.0f;
constexpr float kMinSensitivity = 0.1f;
constexpr float kMaxSensitivity = 10.0f;

// Exactly one data pointer must be set: readers such as GrainMixer::ReadSample take the first
// non-null one in a fixed order, so a second would be ignored.
bool UsableDescription(const SampleDescription& description) noexcept
{
    const int pointers = (description.interleaved16 != nullptr ? 1 : 0) +
                         (description.interleavedFloat != nullptr ? 1 : 0) +
                         (description.planarFloat != nullptr ? 1 : 0);
    return pointers == 1 && description.channels != 0 && description.frames != 0;
}

// The largest window must still hold 100 samples after rounding down to a multiple of 8. A rate of
// 44100 gives 4408 / 100 = 44 and passes, while 1000 gives 96 / 100 = 0 and fails.
bool UsableRate(float sampleRate) noexcept
{
    return std::isfinite(sampleRate) && sampleRate > 0.0f && sampleRate < 1.0e7f &&
           OmegaEngineImpl::LargestWindow(sampleRate) / kShortestWindowShare != 0;
}

// Hands out room for count elements at the cursor and moves it on by their size rounded up to
// kAlignment, so the next piece is aligned too, provided the block started aligned. With an
// alignment of 16, for instance, 20 bytes move the cursor by 32. Nothing is constructed here.
template <typename T> T* Aligned(std::byte*& cursor, std::size_t count) noexcept
{
    T* result = reinterpret_cast<T*>(cursor);
    const std::size_t bytes = sizeof(T) * count;
    cursor += (bytes + MemoryPool::kAlignment - 1) / MemoryPool::kAlignment * MemoryPool::kAlignment;
    return result;
}
} // namespace

void CreateEngine(OmegaEngine** out, std::uint32_t blockSize, float sampleRate, float quality)
{
    if (out == nullptr)
        return;
    *out = UsableRate(sampleRate) ? new OmegaEngineImpl(blockSize, sampleRate, quality) : nullptr;
}

void DeleteEngine(OmegaEngine* engine)
{
    delete engine;
}

std::uint32_t OmegaEngineImpl::LargestWindow(float sampleRate) noexcept
{
    const double rounded = std::round(0.1 * static_cast<double>(sampleRate));
    // Written as a negation so that NaN also returns 0; the upper limit keeps the cast within 32
    // bits.
    if (!(rounded > 0.0) || rounded > 4.0e9)
        return 0;
    return static_cast<std::uint32_t>(rounded) & ~7u;
}

// Since windows and grainCapacity are computed from wmax, it has to be initialised before them. At
// 44100 Hz with a clamped block size of 512, the capacity is 4 * (512 / 44) + 24 = 68 grains. The
// max with 1 prevents a division by zero for a window below 100 samples.
OmegaEngineImpl::OmegaEngineImpl(std::uint32_t requested, float sampleRate, float quality)
    : sr(sampleRate), requestedBlockSize(requested),
      blockSize(std::clamp(requested, StretchLimits::kMinBlockSize, StretchLimits::kMaxBlockSize)),
      wmax(LargestWindow(sampleRate)), windows(wmax), resampler(StretchLimits::kResamplerPhases),
      grainCapacity(4 * (blockSize / std::max(1u, wmax / kShortestWindowShare)) + 24)
{
    // Quality 0 to 1 maps to a design value of 4 to 22, so 0.5 gives 13; NaN or infinity counts as
    // 0. The design has to precede the first player, because the tap count enters the ring length.
    const float q = std::isfinite(quality) ? std::clamp(quality, 0.0f, 1.0f) : 0.0f;
    resampler.Design(4.0f + 18.0f * q);
}

void OmegaEngineImpl::Analyse(SampleInfo** out, const SampleDescription& description,
                              const EngineParameters& parameters)
{
    if (out == nullptr)
        return;
    *out = nullptr;
    if (!UsableDescription(description))
        return;
    EngineParameters used = parameters;
    // NaN fails these comparisons as well, so it also leads to the defaults.
    const bool windowValid = parameters.window >= kMinWindow && parameters.window <= kMaxWindow;
    const bool sensitivityValid =
        parameters.sensitivity >= kMinSensitivity && parameters.sensitivity <= kMaxSensitivity;
    if (!windowValid || !sensitivityValid)
        used = EngineParameters{};
    // The unique pointer keeps ownership until the analysis succeeds, so a refused rate frees the
    // object and out stays null.
    auto analysis = std::make_unique<SampleInfo>(blockSize, description, used);
    if (analysis->Analyse(sr))
        *out = analysis.release();
}

void OmegaEngineImpl::FreeAnalysis(SampleInfo* analysis)
{
    delete analysis;
}

SampleDescription OmegaEngineImpl::GetDescription(const SampleInfo* analysis) const
{
    return analysis != nullptr ? analysis->description : SampleDescription{};
}

std::uint32_t OmegaEngineImpl::GetSerializedSize(const SampleInfo* analysis) const
{
    return dIZadez::GetSerializedSize(analysis);
}

void OmegaEngineImpl::Serialize(const SampleInfo* analysis, std::uint8_t* destination) const
{
    if (analysis != nullptr && destination != nullptr)
        dIZadez::Serialize(*analysis, destination, sr);
}

bool OmegaEngineImpl::ReadParameters(std::uint64_t size, const std::uint8_t* block,
                                     EngineParameters& out) const
{
    if (size == 0 || block == nullptr)
        return false;
    return ReadEngineParameters(size, block, out);
}

bool OmegaEngineImpl::Deserialize(SampleInfo** out, std::uint64_t size, const std::uint8_t* block,
                                  const SampleDescription& description)
{
    // These early exits leave out as it was, whereas a read that fails further down stores null in
    // it.
    if (out == nullptr || size == 0 || block == nullptr)
        return false;
    *out = dIZadez::Deserialize(size, blockSize, block, description).release();
    return *out != nullptr;
}

float OmegaEngineImpl::GetStretch(const Player* player) const
{
    return player != nullptr ? player->GetStretch() : 0.0f;
}

void OmegaEngineImpl::SetStretch(Player* player, float stretch)
{
    if (player != nullptr)
        player->SetStretch(stretch);
}

float OmegaEngineImpl::GetPitch(const Player* player) const
{
    return player != nullptr ? player->GetPitch() : 0.0f;
}

void OmegaEngineImpl::SetPitch(Player* player, float semitones)
{
    if (player != nullptr)
        player->SetPitch(semitones);
}

void OmegaEngineImpl::GetRegion(const Player* player, Region& out) const
{
    // With a null player, out keeps its previous contents.
    if (player != nullptr)
        out = player->GetRegion();
}

void OmegaEngineImpl::SetRegion(Player* player, const Region& region)
{
    if (player != nullptr)
        player->SetRegion(region);
}

std::uint32_t OmegaEngineImpl::GetPosition(const Player* player) const
{
    return player != nullptr ? player->GetPosition() : 0;
}

void OmegaEngineImpl::Reset(Player* player, std::uint32_t position, bool hard)
{
    if (player == nullptr)
        return;
    const Region& region = player->GetRegion();
    if (position > region.end)
        return;
    // The end of the region stands for the loop start. With end 1000 and loopStart 200, position
    // 1000 becomes 200, 999 is kept and 1001 was already ignored above.
    if (position == region.end)
        position = region.loopStart;
    player->Reset(hard, position);
}

std::uint32_t OmegaEngineImpl::GetRemaining(const Player* player) const
{
    return player != nullptr ? player->GetRemaining() : 0;
}

bool OmegaEngineImpl::IsFinished(const Player* player) const
{
    return player != nullptr && player->IsFinished();
}

std::size_t OmegaEngineImpl::GetPlayerBytes(std::uint32_t channels, float outputRate) const
{
    // Uses the same ring length and grain capacity as CreatePlayer. The two must change together,
    // or a pool sized from this figure no longer matches the request.
    const std::uint32_t ring = Player::RingLength(blockSize, resampler.GetMainTapCount(), sr / outputRate);
    return Player::RequiredBytes(channels, ring, grainCapacity);
}

void OmegaEngineImpl::CreatePlayer(Player** out, const SampleInfo* analysis, float outputRate,
                                   MemoryPool* pool)
{
    if (out == nullptr)
        return;
    *out = nullptr;
    // The negated comparison also refuses a NaN rate.
    if (analysis == nullptr || !(outputRate > 0.0f) || !std::isfinite(outputRate))
        return;
    const std::uint32_t channels = analysis->description.channels;
    const float rho = sr / outputRate;
    // Rate ratios beyond this would size rings from nonsense rates (a broken host or file header).
    if (!(rho >= 1.0f / 64.0f && rho <= 64.0f))
        return;
    const std::uint32_t ringLength = Player::RingLength(blockSize, resampler.GetMainTapCount(), rho);
    const std::size_t bytes = Player::RequiredBytes(channels, ringLength, grainCapacity);
    std::unique_ptr<std::byte[]> heap;
    std::byte* memory = nullptr;
    if (pool != nullptr)
        memory = static_cast<std::byte*>(pool->Allocate(bytes));
    else
    {
        // The extra kAlignment bytes leave room to move the start up to the next aligned address;
        // the mask below relies on a power of two. A failed allocation yields null instead of
        // throwing, and out stays null.
        heap.reset(new (std::nothrow) std::byte[bytes + MemoryPool::kAlignment]);
        if (heap != nullptr)
        {
            const auto address = reinterpret_cast<std::uintptr_t>(heap.get());
            const std::uintptr_t aligned =
                (address + MemoryPool::kAlignment - 1) & ~(MemoryPool::kAlignment - 1);
            memory = heap.get() + (aligned - address);
        }
    }
    if (memory == nullptr)
        return;
    std::byte* cursor = memory;
    // The block is divided in this order: player, table of channel pointers, one ring per channel,
    // grain slots. A piece added here must also be counted in RequiredBytes, or the cursor would
    // run past the block.
    void* playerMemory = Aligned<Player>(cursor, 1);
    float** ring = Aligned<float*>(cursor, channels);
    for (std::uint32_t c = 0; c < channels; ++c)
        ring[c] = Aligned<float>(cursor, ringLength);
    auto* slots = Aligned<GrainMixer::Grain>(cursor, grainCapacity);
    PlayerTables tables{sr, blockSize, grainCapacity, &windows, &resampler};
    auto* player = ::new (playerMemory) Player(tables, *analysis, outputRate, ring, ringLength, slots);
    player->pooled = pool != nullptr;
    // The player now owns the memory it lives in. Moving the unique pointer leaves the bytes where
    // they are, so ring and slots remain valid.
    player->heapStorage = std::move(heap);
    player->Reset(true, 0);
    *out = player;
}

void OmegaEngineImpl::FreePlayer(Player* player)
{
    if (player == nullptr)
        return;
    // The heap storage holds the player itself: it is moved out before the destructor runs.
    std::unique_ptr<std::byte[]> storage = std::move(player->heapStorage);
    // For a pooled player storage is empty and only the destructor runs. A heap block is released
    // when storage goes out of scope, after this call.
    player->~Player();
}

void OmegaEngineImpl::Process(Player* player, const SampleInfo* analysis, std::uint32_t frames,
                              float* const* out, std::uint32_t outChannels, std::uint32_t offset)
{
    // The analysis must be the very object the player was made with; another one, or null, makes
    // the call return without writing to out.
    if (player == nullptr || frames == 0 || out == nullptr || &player->GetAnalysis() != analysis)
        return;
    for (std::uint32_t done = 0; done < frames;)
    {
        const std::uint32_t m = std::min(blockSize, frames - done);
        // Schedule has to come first, as it returns the output position up to which the mixer must
        // fill the ring before Render produces the m frames. With a block size of 512, 1200 frames
        // run as 512, 512 and 176.
        const std::uint64_t target = player->Schedule(m);
        player->GetMixer().AdvanceTo(target);
        player->Render(m, out, outChannels, offset + done);
        done += m;
    }
}

void OmegaEngineImpl::ProcessInterleaved(Player* player, SampleInfo* analysis, std::uint32_t frames,
                                         float* out, std::uint32_t offset)
{
    if (player == nullptr || frames == 0 || out == nullptr || &player->GetAnalysis() != analysis)
        return;
    const std::uint32_t channels = analysis->description.channels;
    for (std::uint32_t done = 0; done < frames;)
    {
        const std::uint32_t m = std::min(blockSize, frames - done);
        const std::uint64_t target = player->Schedule(m);
        player->GetMixer().AdvanceTo(target);
        // Renders at offset 0 because the scratch holds a single block per channel. It belongs to
        // the analysis, so two players of one analysis must not run this at the same time.
        player->Render(m, analysis->scratchChannels.data(), channels, 0);
        // offset counts frames, not floats: frame 10 of a stereo output begins at float 20.
        VecInterleave(channels, m, analysis->scratchChannels.data(),
                      out + static_cast<std::size_t>(offset + done) * channels);
        done += m;
    }
}
} // namespace vyr::dIZadez
