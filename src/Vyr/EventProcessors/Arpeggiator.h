#pragma once

#include "Vyr/Engine/Runtime/EventProcessor.h"
#include "Vyr/Engine/Runtime/EventProcessorState.h"
#include "Vyr/StepSequencer/GrooveTemplate.h"
#include "Vyr/Utils/MidiState.h"
#include "Vyr/Utils/RandomSource.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace vyr
{
/** The arpeggiator's render state: "StepLength" (the one modulatable parameter) and the flush that releases
    the held keys once the bypass goes off. */
class ArpeggiatorState : public EventProcessorState
{
  public:
    explicit ArpeggiatorState(Element* owner) noexcept : EventProcessorState(owner) {}
    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

    float stepLength = 1.0f;
    bool flush = true;
};

/*  "Arpeggiator": an event processor that plays the held keys as a tempo-locked arpeggio. The keys it takes
    in are latched into a pattern (28 modes, octave copies, strikes, chords) and played on a clock of up to
    128 steps, each with its own state (off, on, linked, tied), gate size, level, pitch offset and controller
    value, swung by a fixed groove at "GrooveAmount". "Hold" latches the keys; "Record" fills the steps from
    played notes.

    Every list the audio thread fills has room for the largest size the parameter ranges allow, reserved at
    construction; the output list of a block comes from the render context's scratch pool. The randomness
    of the random and Markov modes comes from one generator the element owns.

    Threads: DoProcessEvents and everything it calls on the audio thread, without locks or heap memory;
    setters where the parameter system applies values (the audio thread's apply step, or a holder of the
    engine lock); saving and loading on the message or a loading thread. */
class Arpeggiator : public EventProcessor
{
  public:
    struct PatternEntry
    {
        std::uint32_t sourceKey = 0;
        std::int32_t pitch = 0;
    };

    struct SoundingNote
    {
        std::uint32_t sourceKey = 0;
        std::int32_t pitch = 0;
        std::uint32_t samplesLeft = 0;
        bool tied = false;
    };

    struct Step
    {
        /** 0 off, 1 on, 2 linked to the step before, 3 on and tied to the next. */
        std::int32_t state = 1;
        float size = 1.0f;
        float level = 1.0f;
        std::int32_t offset = 0;
        std::int32_t cc = 0;
    };

    enum Mode : std::int32_t
    {
        kUp = 0,
        kRandom = 20,
        kRandomOctave = 21,
        kRandomCycle = 22,
        kRandomCycleOctave = 23,
        kAsPlayed = 24,
        kChord = 25,
        kMonoBassline = 26,
        kMarkovian = 27,
    };
    enum OctaveMode : std::int32_t
    {
        kRepeatPattern = 0,
        kRepeatKeys = 1,
    };
    enum TriggerMode : std::int32_t
    {
        kTriggerNote = 0,
        kTriggerLegato = 1,
        kTriggerSongPosition = 2,
    };

    static constexpr std::int32_t kMaxSteps = 128;
    static constexpr std::int32_t kModeCount = 28;
    static constexpr std::int32_t kMaxOctave = 6;
    static constexpr std::int32_t kMaxStrikes = 4;
    /** The longest run a mode makes of n keys is 4n + 2 entries (the pinky and thumb runs up and down). */
    static constexpr std::size_t kMaxModeEntries = 4 * MidiState::kKeyCount + 2;
    /** Every entry again per octave copy and per strike. */
    static constexpr std::size_t kMaxPatternEntries = kMaxModeEntries * (kMaxOctave + 1) * kMaxStrikes;
    /** Each held key with its octave copies, for the Markov choice. */
    static constexpr std::size_t kMaxMarkovEntries = MidiState::kKeyCount * (kMaxOctave + 1);
    /** Two full chords of every key, as a step length above 100% overlaps them. More can sound only when the
        tempo jumps while long notes sound; then the oldest note ends early rather than the list growing. */
    static constexpr std::size_t kMaxSoundingNotes = 2 * MidiState::kKeyCount;

    struct ParameterIds
    {
        ParameterId mode = 0;
        ParameterId triggerMode = 0;
        ParameterId octaveMode = 0;
        ParameterId octave = 0;
        ParameterId numStrike = 0;
        ParameterId repeatBottomNote = 0;
        ParameterId repeatTopNote = 0;
        ParameterId resolution = 0;
        ParameterId stepLength = 0;
        ParameterId velocityBlend = 0;
        ParameterId grooveAmount = 0;
        ParameterId hold = 0;
        ParameterId record = 0;
        ParameterId recordIndex = 0;
        ParameterId numSteps = 0;
        std::array<ParameterId, kMaxSteps> stepState{};
        std::array<ParameterId, kMaxSteps> stepSize{};
        std::array<ParameterId, kMaxSteps> stepLevel{};
        std::array<ParameterId, kMaxSteps> stepOffset{};
        std::array<ParameterId, kMaxSteps> stepCC{};
        ParameterId stepCCId = 0;
    };

    /** The descriptions, once per process, in their fixed order. Threads: start-up. */
    static void RegisterParameters();
    static const ParameterIds& GetParameterIds() noexcept;

    /** Every step on; "Up", "Legato", "Repeat Keys", "1/16", 16 steps. Threads: not the audio thread. */
    explicit Arpeggiator(const String& name = String());
    ~Arpeggiator() override;

    // ---- Element and event-processor overrides ----------------------------------------------------------

    /** Version 2. */
    void SaveAttributes(tinyxml2::XMLElement* node, int& version) override;
    /** The base reader, then the conversions of versions 0 and 1. */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    bool ProcessesWhenBypassed() const override { return true; }
    void DoProcessEvents(RenderContext& context, EventList& events, std::uint32_t frames) override;
    void OnBypassChanged(EventProcessorState& state) override;

    // ---- Settings (element-held values) ------------------------------------------------------------------

    std::int32_t GetMode() const noexcept { return mode; }
    void SetMode(std::int32_t value);
    std::int32_t GetTriggerMode() const noexcept { return triggerMode; }
    void SetTriggerMode(std::int32_t value) { triggerMode = value; }
    std::int32_t GetOctaveMode() const noexcept { return octaveMode; }
    void SetOctaveMode(std::int32_t value);
    std::int32_t GetOctave() const noexcept { return octave; }
    void SetOctave(std::int32_t value);
    std::int32_t GetNumStrike() const noexcept { return numStrike; }
    void SetNumStrike(std::int32_t value);
    bool GetRepeatBottomNote() const noexcept { return repeatBottomNote; }
    void SetRepeatBottomNote(bool value);
    bool GetRepeatTopNote() const noexcept { return repeatTopNote; }
    void SetRepeatTopNote(bool value);
    std::int32_t GetResolution() const noexcept { return resolution; }
    void SetResolution(std::int32_t value) { resolution = value; }
    float GetVelocityBlend() const noexcept { return velocityBlend; }
    void SetVelocityBlend(float value) { velocityBlend = value; }
    float GetGrooveAmount() const noexcept { return grooveAmount; }
    void SetGrooveAmount(float value) { grooveAmount = value; }
    bool GetHold() const noexcept { return hold; }
    void SetHold(bool value);
    bool GetRecord() const noexcept { return record; }
    void SetRecord(bool value);
    std::int32_t GetRecordIndex() const noexcept { return recordIndex; }
    void SetRecordIndex(std::int32_t value) { recordIndex = value; }
    std::int32_t GetNumSteps() const noexcept { return numSteps; }
    void SetNumSteps(std::int32_t value) { numSteps = value; }
    std::int32_t GetStepCCId() const noexcept { return stepCCId; }
    void SetStepCCId(std::int32_t value) { stepCCId = value; }
    const Step& GetStep(std::uint32_t index) const noexcept { return steps[index % kMaxSteps]; }

    /** The step the clock last started (linked steps continue the one before them); 0 after a reset.
        Written by the audio thread and polled by the step editor's highlight, hence atomic.
        Threads: any. */
    std::int32_t GetCurrentStep() const noexcept { return currentStep.load(std::memory_order_relaxed); }

    // ---- Inspection and tests
    // ------------------------------------------------------------------------------

    /** The pattern of the last rebuild. Threads: the audio thread, or while it does not render. */
    const std::vector<PatternEntry>& GetPattern() const noexcept { return pattern; }
    std::size_t GetSoundingNoteCount() const noexcept { return soundingNotes.size(); }
    /** Restarts the generator of the random and Markov modes. */
    void SetRandomSeed(std::uint64_t seed) noexcept { random.SetSeed(seed); }
    /** The room reserved for the lists the audio thread fills (pattern, old pattern, sounding notes). */
    std::size_t GetPatternCapacity() const noexcept { return pattern.capacity(); }
    std::size_t GetSoundingCapacity() const noexcept { return soundingNotes.capacity(); }

  private:
    // Step parameters, bound with the step number as index.
    std::int32_t GetStepState(std::uint32_t index) const noexcept { return steps[index].state; }
    void SetStepState(std::uint32_t index, std::int32_t value) noexcept { steps[index].state = value; }
    float GetStepSize(std::uint32_t index) const noexcept { return steps[index].size; }
    void SetStepSize(std::uint32_t index, float value) noexcept { steps[index].size = value; }
    float GetStepLevel(std::uint32_t index) const noexcept { return steps[index].level; }
    void SetStepLevel(std::uint32_t index, float value) noexcept { steps[index].level = value; }
    std::int32_t GetStepOffset(std::uint32_t index) const noexcept { return steps[index].offset; }
    void SetStepOffset(std::uint32_t index, std::int32_t value) noexcept { steps[index].offset = value; }
    std::int32_t GetStepCC(std::uint32_t index) const noexcept { return steps[index].cc; }
    void SetStepCC(std::uint32_t index, std::int32_t value) noexcept { steps[index].cc = value; }
    float GetStepLength(ArpeggiatorState* state) const noexcept { return state->stepLength; }
    void SetStepLength(ArpeggiatorState* state, float value) noexcept { state->stepLength = value; }
    void ScheduleRebuild(bool refresh) noexcept
    {
        rebuildPending = true;
        refreshKeys = refresh;
    }

    // Values clamped where they index tables or size loops, so out-of-range stored values survive a save.
    std::int32_t ModeInUse() const noexcept;
    std::int32_t OctaveInUse() const noexcept;
    std::int32_t StrikesInUse() const noexcept;
    std::uint32_t StepCountInUse() const noexcept;
    double StepBeats() const noexcept;
    double SamplesPerBeat() const noexcept;
    bool ClockHeld() const noexcept;

    // Event intake (ArpeggiatorEvents.cpp).
    void TakeIn(RenderContext& context, const Event& event, EventList& output, bool bypassed);
    void RecordStep(const Event& event);
    void ReleaseHeldKeys(EventList& output);
    void RetriggerChord(RenderContext& context, EventList& output, std::uint32_t time);
    void ResetClock() noexcept;

    // Patterns (ArpeggiatorPatterns.cpp).
    void BuildPattern(RenderContext& context, bool refresh, std::uint32_t time);
    void AlignToSongPosition(RenderContext& context, std::uint32_t time);
    void MakeModeRun(std::int32_t modeValue);
    void ShufflePattern() noexcept;
    bool NextMarkovNote(PatternEntry& entry);
    std::uint32_t RandomIndex(std::uint32_t count) noexcept;

    // Playback (ArpeggiatorPlayback.cpp).
    void AdvanceSteps(RenderContext& context, EventList& output, std::uint32_t start, std::uint32_t length,
                      const ArpeggiatorState& state);
    void PlayStep(RenderContext& context, EventList& output, std::uint32_t time,
                  const ArpeggiatorState& state);
    void ReleaseDueNotes(EventList& output, std::uint32_t position, std::uint32_t start, std::uint32_t span,
                         bool tied);
    void AddSoundingNote(EventList& output, const SoundingNote& note, std::uint32_t time);
    Event MakeNoteOff(const SoundingNote& note, std::int64_t time) const noexcept;
    double ShiftedBeat(double beat) const noexcept;
    /** Stable insertion sort by time stamp (unsigned): events with equal times keep their order. */
    static void SortByTime(EventList& events) noexcept;
    std::uint32_t ChordSize() const noexcept;

    // Parameters.
    std::int32_t mode = kUp;
    std::int32_t triggerMode = kTriggerLegato;
    std::int32_t octaveMode = kRepeatKeys;
    std::int32_t octave = 0;
    std::int32_t numStrike = 1;
    bool repeatBottomNote = false;
    bool repeatTopNote = false;
    std::int32_t resolution = 22;
    float velocityBlend = 0.5f;
    float grooveAmount = 0.0f;
    bool hold = false;
    bool record = false;
    std::int32_t recordIndex = 0;
    std::int32_t numSteps = 16;
    std::int32_t stepCCId = -1;
    std::array<Step, kMaxSteps> steps{};

    // Keys.
    MidiState liveKeys{true};
    MidiState latchedKeys{true};
    std::array<Event, MidiState::kKeyCount> lastNoteOn{};

    // Lists, reserved at construction.
    std::vector<PatternEntry> pattern;
    std::vector<PatternEntry> oldPattern;
    std::vector<PatternEntry> patternScratch;
    std::vector<PatternEntry> heldList;
    std::vector<PatternEntry> markovCandidates;
    std::vector<PatternEntry> markovExtended;
    std::vector<std::uint32_t> markovIndices;
    std::vector<double> markovWeights;
    std::vector<SoundingNote> soundingNotes;

    GrooveTemplate swing{16, 16.0};
    RandomSource random;

    // Clock.
    double tempo = 120.0;
    double sampleRate = 44100.0;
    std::int32_t markovLastPitchClass = -1;
    std::int32_t markovRepeatCount = 0;
    std::uint32_t patternPosition = 0;
    std::uint32_t stepIndex = 0;
    std::uint32_t lastPlayedStep = 0;
    std::atomic<std::int32_t> currentStep{0};
    double clockBeat = 0.0;
    double samplesToNextStep = 0.0;
    bool clockRunning = false;
    std::int32_t lastPlayedPitch = 0;
    bool lastPitchValid = false;
    std::uint32_t previousPatternLength = 0;
    bool patternRebuilt = false;
    bool rebuildPending = false;
    bool refreshKeys = true;
    std::int32_t recordBaseNote = 0;
};
} // namespace vyr
