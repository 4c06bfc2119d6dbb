#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Samples/SamplePlaybackOptions.h"
#include "Vyr/Samples/Streaming/StreamedSamplePreload.h"

#include <cstdint>
#include <memory>

namespace vyr
{
class RenderContext;
class SampleRef;
class StreamedSample;
class StreamedSampleCursor;
class StreamedSamplePreload;

/*  One streamed sample an oscillator holds for itself (not from the shared pool): its path, its own reference
    loaded in streamed mode, the preload of its head that voices start from, and the playback options of its
    file. An oscillator with several samples holds one slot per sample.

    The owner keeps its voices off the slot while it changes: it kills them under its lock before Unload and
    only lets voices start once Attach returned. The owner also keeps the streaming engine alive while it
    may load (StreamingEngine::Acquire): without an engine a streamed load falls back to memory, which the
    slot refuses.

    Threads: Load, Unload and Attach on the message thread or a loader; voices read the preload, the sample
    and the options on the audio thread. */
class StreamedSampleSlot
{
  public:
    /** Out of line: the reference type is complete only there. */
    StreamedSampleSlot();
    ~StreamedSampleSlot();
    StreamedSampleSlot(const StreamedSampleSlot&) = delete;
    StreamedSampleSlot& operator=(const StreamedSampleSlot&) = delete;

    /** A new reference for path, loaded in streamed mode with blocks of blockFrames frames (0: the whole
        sample as one block). Attach it to make it the slot's; the result says whether it loaded. */
    static std::unique_ptr<SampleRef> Open(const Path& path, std::uint64_t blockFrames);
    /** Makes the reference the slot's: when it is loaded and has at most maxChannels channels, its file's
        playback options and a preload of frames 0 to its end (the head when streaming, every block when not)
        are built; a reference that fails these stays attached but not playable. True when playable. */
    bool Attach(std::unique_ptr<SampleRef> reference, std::uint32_t maxChannels, bool streaming);
    /** Drops the preload and the reference. */
    void Unload();

    bool IsPlayable() const noexcept { return preload != nullptr; }
    /** A voice's reader of the playable sample in the voice's arena, over `options`: the file's options for
        a playback mode (0 forward, 1 forward looped, 2 backward, 3 backward looped; a mode that loops over a
        file without a loop loops its whole range). Null, counted as a late block, when the streamed blocks
        are not there; null outside a voice. `options` must live as long as the cursor. Threads: audio. */
    StreamedSampleCursor* MakeVoiceCursor(RenderContext& context, std::int32_t mode,
                                          SamplePlaybackOptions& options) const noexcept;
    SampleRef* GetReference() const noexcept { return reference.get(); }
    const StreamedSamplePreload* GetPreload() const noexcept { return preload.get(); }
    std::shared_ptr<StreamedSample> GetSample() const;
    const SamplePlaybackOptions& GetOptions() const noexcept { return options; }
    std::uint32_t GetChannels() const noexcept { return channels; }
    std::uint32_t GetFrames() const noexcept { return frames; }
    float GetSampleRate() const noexcept { return sampleRate; }

    Path path;

  private:
    std::unique_ptr<SampleRef> reference;
    std::unique_ptr<StreamedSamplePreload> preload;
    SamplePlaybackOptions options;
    std::uint32_t channels = 0;
    std::uint32_t frames = 0;
    float sampleRate = 0.0f;
};
} // namespace vyr
