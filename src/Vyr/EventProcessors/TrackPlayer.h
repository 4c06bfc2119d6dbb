#pragma once

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Runtime/RenderContextEventList.h"
#include "Vyr/StepSequencer/Step.h"

#include <cstdint>
#include <vector>

namespace vyr
{
class Groove;
class SequencerBase;
}

namespace vyr::stepseq
{
class StepTrackSource;

/*  "TrackPlayer": plays one track of the step sequencer's current pattern as timed note-ons and note-offs.
    It keeps its own clock in steps, so each track loops over its own length; every step's window is moved
    by the step's time shift and the groove (never before the previous step's start nor after the next
    step's), its fills fire at equal intervals inside the window and each note ends after its Length. Writes
    to the step being played, or to the next one, wait until the player leaves that step.

    Every note-on is a step-sequencer note (kind 1) naming its track, step and fill, so the voice it starts
    reads the step's pan, pitch and modulation amounts.

    A child element of the sequencer, made by it. Its deferred-write table has one entry per step the
    sequencer allows, made at construction, so the audio thread allocates nothing.

    Threads: everything but construction, saving and loading on the audio thread, within the sequencer's
    block. */
class TrackPlayer : public Element
{
  public:
    static constexpr int kFirstNote = 36;

    /** "GroovePositionDepth" and "GrooveVelocityDepth" of the player, once per process. */
    static void RegisterParameters();
    static ParameterId GetPositionDepthId() noexcept;
    static ParameterId GetVelocityDepthId() noexcept;

    TrackPlayer(SequencerBase& owner, StepTrackSource& source, std::uint32_t trackIndex);
    ~TrackPlayer() override;

    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int version) override;

    /** Plays frames samples from sample offset of the block; answers the new position in steps. A clock
        without a usable step length holds. */
    double Advance(EventList& output, std::uint32_t frames, std::uint32_t offset);
    /** Moves the player to the position in steps (any value; taken around the track length). */
    void Locate(double positionInSteps);
    /** Brings the position into the track's length after the pattern changed. */
    void WrapPosition();
    /** Samples per step; the next boundary is worked out again when it changed. */
    void SetSamplesPerStep(double samples);
    /** After the groove or its position depths changed. */
    void UpdateSamplesToNextStep();
    /** Writes the step now, or when the player leaves it for the step being played and the next one. */
    void SetStepDeferred(std::uint32_t index, const Step& step);

    std::uint32_t GetTrackIndex() const noexcept { return trackIndex; }
    int GetNote() const noexcept { return note; }
    void SetNote(int value) noexcept { note = value; }
    double GetStepPosition() const noexcept { return stepPosition; }
    std::uint32_t GetCurrentStep() const noexcept { return currentStep; }
    std::int32_t GetFillIndex() const noexcept { return fillIndex; }
    bool IsNoteSounding() const noexcept { return noteOffPending; }

    float GetPositionDepth() const noexcept { return static_cast<float>(positionDepth); }
    void SetPositionDepth(float value);
    float GetVelocityDepth() const noexcept { return static_cast<float>(velocityDepth); }
    void SetVelocityDepth(float value) noexcept { velocityDepth = value; }

    /** TimeShift plus the groove's shift of the step at index i (not wrapped), within -1..1. */
    double EffectiveTimeShift(std::int64_t index) const noexcept;

  private:
    struct PendingStepWrite
    {
        bool pending = false;
        Step step;
    };
    struct Window
    {
        double start = 0.0;
        double end = 1.0;
    };
    /** The current step's window and what it was worked out from: asked at every span (a block of a
        recording take has dozens), it is read from the steps again only when one of these moved. */
    struct WindowCache
    {
        bool valid = false;
        std::uint32_t step = 0;
        std::uint64_t revision = 0;
        const Groove* groove = nullptr;
        double depth = 0.0;
        Window window;
    };

    std::uint32_t TrackLength() const noexcept;
    const Step* StepAt(std::int64_t index) const noexcept;
    /** As StepAt, for a track length already read. */
    const Step* StepAt(std::int64_t index, std::uint32_t length) const noexcept;
    double EffectiveTimeShift(std::int64_t index, std::uint32_t length) const noexcept;
    Window CurrentWindow() const noexcept;
    Window ComputeWindow() const noexcept;
    double Folded(double steps) const noexcept;
    std::uint32_t SamplesToNextStep() const noexcept;
    std::uint32_t SamplesToNextFill() const noexcept;
    std::uint32_t FindStepAt() const noexcept;
    std::int32_t FillIndexAt() const noexcept;
    void EmitFillEvents(EventList& output, std::uint32_t frames, std::uint32_t offset);
    void EndStep(EventList& output, std::uint32_t offset);
    int Velocity(const Step& step) const noexcept;
    void AppendNoteOn(EventList& output, std::uint32_t time, int velocity) const;
    void AppendNoteOff(EventList& output, std::uint32_t time) const;
    void ClampClock() noexcept;

    SequencerBase& sequencer;
    StepTrackSource& source;
    std::uint32_t trackIndex;
    double samplesPerStep = 0.0;
    double velocityDepth = 1.0;
    double positionDepth = 1.0;
    int note;
    double stepPosition = 0.0;
    std::uint32_t currentStep = 0;
    std::uint32_t samplesToNextStep = 0;
    bool noteOffPending = false;
    std::int32_t fillIndex = 0;
    double positionInStep = 0.0;
    std::uint32_t samplesToNextFill = 0;
    std::int32_t samplesToNoteOff = -1;
    std::vector<PendingStepWrite> pendingWrites;
    mutable WindowCache windowCache;
};
} // namespace vyr::stepseq
