#pragma once

#include "Vyr/Engine/Runtime/ProcessingElementState.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <cstdint>

namespace vyr
{
struct Event;

/*  One rendering of a modulation source (its live state, or its state in a voice): the voice stage and the
    control values of the current block.

    Control values: value k belongs to the 32-sample slot k of the block and is the source's value at the
    start of that slot; after the last slot of a render comes the value at the end of the rendered range.
    While the constant mark is set only value 0 counts. The buffer lives in render-context pool memory and is
    replaced by every render.

    Every constructed or cloned state takes a new id from one process-wide counter, so a voice's clone is
    told apart from the state it was cloned from (and from a dead state whose memory was reused). */
class ControlSignalSourceState : public ProcessingElementState
{
  public:
    enum Stage : std::uint32_t
    {
        kStageStart = 0,
        kStageNoteOn = 1,
        kStageRelease = 2,
        kStageEnd = 3,
    };

    explicit ControlSignalSourceState(Element* owner) noexcept;
    /** A copy of the record under a new id (for Clone). */
    ControlSignalSourceState(const ControlSignalSourceState& other) noexcept;
    /** A clone shows the source's live state again when it was the displayed one. */
    ~ControlSignalSourceState() override;

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

    /** Voice stages; the base ignores the event and the start argument. */
    virtual void Start(const Event& event, int startArgument);
    virtual void NoteOn(const Event& event);
    virtual void Release(const Event& event);
    /** The output has finished for good: stage 3, and the source shows its live state again when this one
        was shown (a voice's clone may outlive its voice in a pooled context, so waiting for the destructor
        is not enough). */
    virtual void End();

    std::uint32_t GetStage() const noexcept { return stage; }
    std::uint32_t GetId() const noexcept { return id; }

    /** The current sub-block's value: index (context sub-block offset + state sub-block offset) / 32. Null
        before the first render. */
    float* GetOutputBlock(const RenderContext& context) const noexcept
    {
        if (controlValues == nullptr)
            return nullptr;
        return controlValues + (context.GetSubBlockOffset() + subBlockOffset) / 32;
    }
    /** Value 0. */
    void SetOutput(float value) noexcept;
    float GetOutput() const noexcept { return controlValues != nullptr ? controlValues[0] : 0.0f; }
    bool IsOutputConstant() const noexcept { return constantOutput; }
    bool WasOutputConstant() const noexcept { return previousConstantOutput; }
    /** Called by a render before it writes: the constant mark moves to the previous-constant mark and is set
        for this render (a render that writes more than one value clears it). */
    void BeginOutput() noexcept
    {
        previousConstantOutput = constantOutput;
        constantOutput = true;
    }
    void SetOutputConstant(bool constant) noexcept { constantOutput = constant; }

    /** The render context's block counter at the last render; -1 before it. */
    std::int64_t GetLastRenderedBlock() const noexcept { return lastRenderedBlock; }
    /** The buffer of the last render; null before it. */
    float* GetControlValues() const noexcept { return controlValues; }

    /** Moves the end of this block's rendered range back to `samples` from the block start, so that a
        restart in the middle of the block renders again from there while the values before it stay. Never
        moves it forward: a continuation copies the values up to it from the last render, which has no more.
        Threads: audio thread. */
    void SetRenderedUpTo(std::uint64_t samples) noexcept
    {
        if (samples < renderedUpTo)
            renderedUpTo = samples;
    }

    /** For a source that holds the state's step as a ramp (SourceRampStep): the step or its ramp was set
        anew outside a render, so the count the ramp's own last block left (ControlSignalSource::
        RendersRampOn) no longer tells how far it runs on. Threads: the audio thread. */
    void ForgetRampRunOn() noexcept { rampRunOnFrames = 0; }

    /** rampNotes' bits: noted at all; the source bipolar; the state shown (displayed) as noted. */
    static constexpr std::uint8_t kRampNoted = 1;
    static constexpr std::uint8_t kRampBipolar = 2;
    static constexpr std::uint8_t kRampShown = 4;

  private:
    friend class ControlSignalSource;

    std::uint32_t stage = kStageStart;
    bool constantOutput = true;
    bool previousConstantOutput = true;
    /** What a ramp's block (ControlSignalSource::RendersRampOn) needs of its source, noted on this line,
        which the block reads anyway, by the close of the run-on render that described the ramp
        (CloseRunOn): the step's place in the state, and kRamp* bits. A ramp's blocks run only under the
        hold stamp of that render, which every change of the source's polarity moves; a state noted not
        shown then stays so (only its own start, which moves the stamp, shows a voice's state). 0 (nothing
        noted: the block refuses) in a new state or a clone. */
    std::uint8_t rampPlace = 0;
    std::uint8_t rampNotes = 0;
    float* controlValues = nullptr;
    std::int64_t lastRenderedBlock = -1;
    std::uint64_t renderedUpTo = 0;
    std::uint32_t id;
    /** Set only by a ramp's own block (ControlSignalSource::RendersRampOn), to the samples its step runs on
        for after it: a later block of whole slots shorter than this passes the step's own checks (its ramp
        exponential and not done, in 32-sample steps, the ramp's and the step's counts past the block, the
        stage not ended) on this one compare. 0 otherwise: every other render sets it so as it takes its
        buffer, every change of stage, a clone, and a source setting the step anew (ForgetRampRunOn). */
    std::uint32_t rampRunOnFrames = 0;
};
} // namespace vyr
