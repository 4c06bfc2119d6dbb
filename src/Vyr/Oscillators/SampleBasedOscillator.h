#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/Utils/Signal.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace vyr
{
class SampleRef;
struct SampleSaveOwner;

/*  The base of oscillators that play a sample from the shared sample pool: the sample path and the attached
    pooled sample, the purged state, the sample lock, the sample-changed signal, the play position the sample
    editor shows, and the sample path in documents (relative paths, legacy paths, renamed bank volumes and
    missing file extensions). Derived classes load and drop the sample (LoadSample, PurgeSample).

    Locks, always in this order: GetLock() (the layer's lock inside a layer), then the sample lock.

    Threads: loading, saving and the setters on the message thread or a loader; rendering on the audio
    thread through the voices' states, which the keygroup's voices drop before a swap. */
class SampleBasedOscillator : public Oscillator
{
  public:
    /** The error a sample oscillator reports when its file cannot be loaded: title, and text with the path. */
    static constexpr const char* kSampleNotFound = "Sample Not Found";
    static constexpr const char* kCouldNotLoad = "Couldn't load the file '%1'";

    /** The file a document's path refers to: joined to the document's folder when relative, a bank volume
        without its "RZ_" prefix, or a namesake with another audio extension when the file is missing. The
        wavetable oscillator finds its tables the same way. */
    static Path FindSampleFile(Path path, const ElementLoadContext& context, bool purgedState);

    using SampleChangedSignal = SignalN<dummy_mutex, SampleBasedOscillator*, SampleRef*>;

    /** Registers "SamplePath" and "SampleStartMillisecond", once per process, after the oscillator base's.
        Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetSamplePathId() noexcept;
    static ParameterId GetSampleStartMillisecondId() noexcept;

    SampleBasedOscillator(const String& typeName, const String& elementName);
    ~SampleBasedOscillator() override;

    /** Drops the sample (the keygroup's voices stop first); notify emits the sample-changed signal. */
    virtual void PurgeSample(bool notify) = 0;
    /** Makes path the sample path and, unless purged, attaches and loads its sample. */
    virtual void LoadSample(const Path& path) = 0;

    /** Writes the sample the sample path names at path as WAV, with the key and velocity ranges, the root key
        and the playback options when withMapping (split samples as one file per channel, loop slices under
        their loop's name; forceWav corrects the extensions). path becomes the path written whenever the
        sample loads. True once every file is complete; nothing is replaced before. */
    virtual bool SaveSample(Path& path, bool withMapping, bool forceWav);

    /** The sample path's text. */
    String GetSamplePath() const;
    /** Stores the text as the sample path; loads nothing. */
    void SetSamplePath(const String& path);
    const Path& GetSamplePathValue() const noexcept { return samplePath; }
    SampleRef* GetSample() const noexcept { return sample; }
    /** Held by the oscillator's own code while it changes its sample; readers on the audio thread only try
        it. */
    std::recursive_mutex& GetSampleLock() noexcept { return sampleLock; }
    /** A sample is attached and loaded. */
    bool IsSampleLoaded() const noexcept;

    /** Inside a keygroup of a layer: the program's streaming setting (the layer holds it); otherwise the
        own streaming flag. */
    bool IsStreaming() const;
    void SetOwnStreaming(bool on) noexcept { ownStreaming = on; }

    /** The play position, in frames, of the voice started last; written by the audio thread. */
    double GetPlayPosition() const noexcept { return playPosition.load(std::memory_order_relaxed); }

    bool IsReady() const override;
    int GetNumChannels() const override;
    float GetMemorySize() const override;
    bool SetPurged(bool purged) override;
    bool IsPurged() const override { return purged; }
    void StartVoice(RenderContext& context, const Event& event) override;
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int documentFormat) override;
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;

    SampleChangedSignal sampleChanged;

  protected:
    /** Collecting without a destination folder rewrites the sample over its own file (the loop slicer,
        whose slices exist nowhere else); the others are only collected into a folder. */
    virtual bool CollectsSampleInPlace() const { return false; }
    /** What the document save needs of this oscillator to write and reload its sample. */
    SampleSaveOwner MakeSaveOwner();

    void EmitSampleChanged(SampleRef* newSample) { sampleChanged.Emit(this, newSample); }
    /** Whether the render is on the voice started last, the one a display follows. Threads: audio. */
    bool IsWatchedVoice(const RenderContext& context) const noexcept;
    /** Publishes the play position while the render is on the voice started last. Threads: audio. */
    void PublishPlayPosition(RenderContext& context, double position) noexcept;

    Path samplePath;
    SampleRef* sample = nullptr;
    bool ownStreaming = false;
    bool purged = false;
    std::atomic<double> playPosition{0.0};
    std::atomic<std::int32_t> watchedVoice{0};
    std::recursive_mutex sampleLock;
};
} // namespace vyr
