#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace vyr
{
/*  The plug-in's record of one host bus for one block: the host's channel pointers, the frame count and a
    silent flag that the render step sets when it skipped the block or the main output stayed silent. The
    record of the main output also holds one record per further host input bus and one per further output
    bus.

    SetBuffer and the reads run on the audio thread and never allocate: pointers are kept in a fixed array.
    Resizing the further-bus lists allocates and runs while the audio thread does not. */
class HostBufferAdapter
{
  public:
    /** More channels than any host bus of the product carries; SetBuffer keeps at most this many. */
    static constexpr std::size_t kMaxChannels = 32;

    /** Frame count 0, no pointers, empty lists, not silent. Threads: not the audio thread. */
    void Reset();

    /** Keeps the frame count and copies the first `numChannels` host pointers (at most kMaxChannels; a null
        array or a negative count keeps none). False when channels had to be left out. Threads: audio. */
    bool SetBuffer(int numChannels, int frames, float* const* hostChannels) noexcept;

    float* const* GetChannels() noexcept { return channels.data(); }
    const float* const* GetChannels() const noexcept { return channels.data(); }
    int GetNumChannels() const noexcept { return numChannels; }
    int GetNumFrames() const noexcept { return numFrames; }

    bool IsSilent() const noexcept { return silent; }
    void SetSilent(bool isSilent) noexcept { silent = isSilent; }

    /** Sizes the lists to the host's further buses: its bus counts minus the main one (never below 0).
        Threads: not the audio thread. */
    void SetNumHostBuses(int inputBuses, int outputBuses);
    std::size_t GetNumFurtherInputs() const noexcept { return furtherInputs.size(); }
    std::size_t GetNumFurtherOutputs() const noexcept { return furtherOutputs.size(); }
    /** Further bus i (0 = the host's second bus); null beyond the list. */
    HostBufferAdapter* GetFurtherInput(std::size_t index) noexcept;
    HostBufferAdapter* GetFurtherOutput(std::size_t index) noexcept;

  private:
    int numFrames = 0;
    int numChannels = 0;
    std::array<float*, kMaxChannels> channels{};
    bool silent = false;
    std::vector<HostBufferAdapter> furtherInputs;
    std::vector<HostBufferAdapter> furtherOutputs;
};
} // namespace vyr
