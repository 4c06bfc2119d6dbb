#pragma once

#include "Vyr/Engine/ModulationRouting/ControlSignalSourceState.h"
#include "Vyr/Engine/ModulationRouting/SourceRamp.h"
#include "Vyr/Modulation/EnvelopePointList.h"
#include "Vyr/Utils/CurveSegment.h"

#include <cstdint>

namespace vyr
{
class MemoryPool;

/*  One run of a multi-point envelope (its live state, or a voice's clone): the points with their loop and
    release step, the position inside the current step and the ramp drawn over it, the start's velocity
    gain, and the output smoothing filter.

    The prototype and live states keep their points in heap storage; a clone keeps them in its pool (the
    voice's arena for a per-voice state), so starting a voice takes nothing from the heap.

    Threads: the audio thread renders and starts it; editors change the prototype under the element's lock.

    On a cache line's boundary (a clone in its pool on one too): a voice's envelope ramp moved on by its
    reader reads the record's first three lines every block, which a record placed across a boundary would
    spread over four. */
class alignas(64) MultiPointEnvelopeState : public ControlSignalSourceState, public SourceRampStep
{
  public:
    explicit MultiPointEnvelopeState(Element* owner);
    /** A fresh run in the pool: points, loop, release, velocity settings, speed and smooth are copied; the
        position, curve, gain and smoothing start over. */
    MultiPointEnvelopeState(const MultiPointEnvelopeState& other, MemoryPool& pool) noexcept;
    /** Invalidates the element's last reported position. */
    ~MultiPointEnvelopeState() override;

    ElementState* Clone(MemoryPool& pool) const override;

    // What a step going on through a block reads and writes (MultiPointEnvelope::RendersRunOn) comes first,
    // within the record's first 192 bytes: a voice's envelope renders its run on every block, and at many
    // voices each of its lines is a cache miss.

    // The velocity gain, the step's ramp and its counts are the SourceRampStep base, after the source's.
    /** Seconds for a jump to come within a third of its size. */
    float smooth = 0.0f;
    /** The next render starts this state over. */
    bool restartPending = false;
    bool loopOn = false;
    bool releaseOn = false;
    EnvelopePointList points;
    /** Index of the current step. */
    std::uint32_t step = 0;
    std::int32_t loopStart = 0;
    std::int32_t loopEnd = 0;
    /** The step note-off jumps to. */
    std::int32_t releaseStep = 0;
    float velocityAmount = 0.0f;
    float velocitySensitivity = 0.75f;
    float speed = 1.0f;
    float smoothingCoefficient = 0.0f;
    /** Filter value at the start of the last output step, and that step's length. */
    float smoothedValue = 0.0f;
    std::uint32_t smoothingStep = 32;
    /** Legato: voices started and not yet released. Registered with voices, which lower it when they end
        unreleased, so it is a plain int the voice can point at. */
    int heldVoiceCount = 0;
};
} // namespace vyr
