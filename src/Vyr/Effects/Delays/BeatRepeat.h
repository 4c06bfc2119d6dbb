#pragma once

#include "Vyr/Effects/Delays/DelayElement.h"
#include "Vyr/Effects/EffectHelpers.h"

#include <array>

namespace vyr
{
/*  The values, the recording (four seconds per channel of the bus at Prepare) and the repeat's counters and
    on/off crossfade. "Active" is a request the audio thread takes up at its next sub-block. The element's own
    states record into heap memory, a voice's clone into the voice's arena. A clone copies the values and
    starts inactive. */
class BeatRepeatState : public ProcessingElementState
{
  public:
    static constexpr std::int32_t kMaxChannels = 12;

    explicit BeatRepeatState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The values; inactive, no recording. */
    BeatRepeatState(const BeatRepeatState& other) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** Recordings for the output bus's channels; counters and crossfade to 0. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;

    float time = 0.125f;
    float mix = 0.5f;
    /** The "Active" value asked for. */
    bool active = false;
    float fadeTime = 0.0f;
    /** The on/off state the audio thread last took up. */
    bool running = false;
    double fadeTarget = 0.0;
    double fadeGain = 0.0;
    double fadeStep = 0.0;
    std::int32_t channelCount = 0;
    std::uint32_t capacity = 0;
    std::array<float*, kMaxChannels> buffers{};
    std::uint32_t recorded = 0;
    std::uint32_t position = 0;

    /** Where the memory comes from. */
    StateBufferMemory memory;
};

/*  A stutter: while "Active" is on it records the input from the moment it was switched on and plays the
    first "Time" seconds (beats while synced) of that recording over and over, mixed with the dry signal, with
    optional fades at the loop's ends; switching on or off crossfades over 10 ms. The first pass plays the
    input itself. Endless tail. Threads: as BasicProcessingElement. */
class BeatRepeat : public DelayElement
{
  public:
    static constexpr float kMaxTime = 4.0f;

    /** Registers "Time", "FadeTime", "Mix", "Active", once per process. */
    static void RegisterParameters();
    static ParameterId GetTimeId() noexcept;
    static ParameterId GetFadeTimeId() noexcept;
    static ParameterId GetMixId() noexcept;
    static ParameterId GetActiveId() noexcept;

    /** Generic ids "Param0" to "Param3" are "Active", "Time", "Mix", "FadeTime". */
    explicit BeatRepeat(const String& elementName = String());

    /** Switches the mode and converts Time in both states. */
    void SetSyncToHost(bool on);
    /** Samples of recording per channel: 4 s, rounded. */
    static std::uint32_t RecordingLength(float sampleRate) noexcept;
    /** The loop length in samples of a stored time: at least 1, at most the recording; a time that is not
        a finite number counts as the longest. */
    std::uint32_t LoopLength(float storedTime, std::uint32_t capacity) const noexcept;

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    /** Legacy documents: "BeatRepeat::Time" is "Time", "WetMix" is "Mix". */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

  protected:
    std::size_t VoiceBytes() const override;

  private:
    /** Takes up the asked on/off state: recording restarts and the crossfade heads for 1 or 0. */
    void TakeUpActive(BeatRepeatState& state) const noexcept;
    float GetTime(BeatRepeatState* s) const { return s->time; }
    void SetTime(BeatRepeatState* s, float v) { s->time = v; }
    float GetFadeTime(BeatRepeatState* s) const { return s->fadeTime; }
    void SetFadeTime(BeatRepeatState* s, float v) { s->fadeTime = v; }
    float GetMix(BeatRepeatState* s) const { return s->mix; }
    void SetMix(BeatRepeatState* s, float v) { s->mix = v; }
    bool GetActive(BeatRepeatState* s) const { return s->active; }
    void SetActive(BeatRepeatState* s, bool v) { s->active = v; }
};
} // namespace vyr
