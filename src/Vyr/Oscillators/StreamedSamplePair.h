#pragma once

#include "Vyr/Engine/Parameters/ParameterTypes.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/Oscillators/StreamedSampleSlot.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

namespace tinyxml2
{
class XMLNode;
} // namespace tinyxml2

namespace vyr
{
class ElementIOContext;
class ElementLoadContext;
class Oscillator;

/*  The two streamed samples of an oscillator that plays a pair of files (Texture, Harmonic Resonators): each
    slot's path parameter, its load with the "Sample Not Found" error, its unload under the oscillator's lock,
    the document's paths, and the copies a save makes through the sample writer (complete before anything
    is replaced, never over a file the element did not write).

    Locks, in this order: the oscillator's GetLock() (the layer's), the pair's sample lock. Voices read the
    slots without a lock: an unload kills them first, and voices start only while a slot is playable.

    Threads: loading and saving on the message thread or a loader; voices read the slots on the audio thread. */
class StreamedSamplePair
{
  public:
    /** Streaming blocks of each sample. */
    static constexpr std::uint64_t kBlockFrames = 65536;
    /** The bytes attached to the load error of slot `index`: which slot failed. */
    using ErrorAttachment = std::string (*)(int index);

    StreamedSamplePair(Oscillator& owner, std::uint32_t maxChannels, ErrorAttachment attachment) noexcept
        : owner(owner), maxChannels(maxChannels), attachment(attachment)
    {
    }
    /** Releases both samples; the owner has killed its voices first. */
    ~StreamedSamplePair();
    StreamedSamplePair(const StreamedSamplePair&) = delete;
    StreamedSamplePair& operator=(const StreamedSamplePair&) = delete;

    /** The parameters announced when a slot's path changes. */
    void SetPathParameters(ParameterId first, ParameterId second) noexcept { pathIds = {first, second}; }

    /** Replaces the sample of slot index (0 or 1) with the one at path; an empty path leaves the slot empty. */
    void Load(const Path& path, int index);
    /** Empties slot index: the keygroup's voices stop first. */
    void Unload(int index);
    /** Empties both slots (destruction). */
    void UnloadAll();

    const StreamedSampleSlot& operator[](int index) const noexcept { return slots[Clamp(index)]; }
    const Path& GetPath(int index) const noexcept { return slots[Clamp(index)].path; }
    /** Only the stored path: the sample changes at the next Load. */
    void SetPath(int index, const Path& path) { slots[Clamp(index)].path = path; }

    bool IsReady() const noexcept { return slots[0].IsPlayable() || slots[1].IsPlayable(); }
    /** 2, or the widest playable sample. */
    int GetNumChannels() const;

    /** After the element read its attributes: each stored path, relative ones from the document's folder,
        loaded into its slot. */
    void LoadPaths(const ElementLoadContext& context);
    /** After the element wrote its node: each slot's copy where the document collects samples, and its path
        attribute ("SamplePath", "SamplePath2"). */
    void SavePaths(tinyxml2::XMLNode* parentNode, ElementIOContext& context);

  private:
    static int Clamp(int index) noexcept { return index != 0 ? 1 : 0; }
    void Attach(std::unique_ptr<SampleRef> reference, int index);

    Oscillator& owner;
    const std::uint32_t maxChannels;
    const ErrorAttachment attachment;
    std::array<ParameterId, 2> pathIds{0, 0};
    std::array<StreamedSampleSlot, 2> slots;
    bool holdsStreamingEngine = false;
    mutable std::recursive_mutex sampleLock;
};
} // namespace vyr
