#pragma once

#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSourceState.h"
#include "Vyr/Utils/CurveSegment.h"

#include <cstdint>

namespace vyr
{
class VoiceContext;

/** One voice's glide: the pitch offset ramp in semitones, the glide settings copied when the glide was set
   up, and the start event's tune before the glide began. */
class PortamentoState : public ControlSignalSourceState
{
  public:
    PortamentoState(Element* owner, float glideTime, float glideCurve) noexcept
        : ControlSignalSourceState(owner), time(glideTime), curve(glideCurve)
    {
    }

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

    // A block at rest reads the id, the mark, the tune base and where the ramp stands: they come first, on
    // one cache line with the id more often than not.

    float tuneBase = 0.0f;
    /** Names the latest glide set-up (see IsAtRest); 0 before the first. */
    std::uint32_t glideMark = 0;
    /** One computed value per 32 samples; done (holding 0) until a glide is set up. */
    CurveSegment ramp;
    /** Seconds. */
    float time;
    /** -1 .. 1: the shape of the ramp, 0 straight. */
    float curve;
};

/*  The glide of a layer: per voice, a pitch offset in semitones that ramps from where the pitch comes from to
    where the note is. Every layer owns one ("Portamento", built in, never saved) and sets up its glides from
    its play mode; keygroups connect it to their oscillators' pitch. The current offset is also written into
    the tune of the voice's start event, so that whatever reads the voice's tune follows the glide.

    Glide length: the glide time in samples (truncated), or in proportional mode the time per semitone of the
    interval. A length of 0 jumps to the end at once.

    Threads: the glide set-ups and rendering on the audio thread, inside the layer's render; the settings
    from the layer's parameters. */
class Portamento : public ControlSignalSource
{
  public:
    static constexpr std::int32_t kConstantTime = 0;
    static constexpr std::int32_t kProportionalTime = 1;

    /** Bipolar, constant-time mode, no last note; both states with the time and curve given. Threads: any
        but the audio thread. */
    Portamento(const String& elementName, float glideTime, float glideCurve);

    /** 0 constant time, anything else proportional time. */
    void SetMode(std::int32_t mode) noexcept { glideMode = mode; }
    std::int32_t GetMode() const noexcept { return glideMode; }
    /** The settings of one state (the layer passes the live or the prototype state). A null state reads 0. */
    static float GetTime(const ElementState* state) noexcept;
    static void SetTime(ElementState* state, float seconds) noexcept;
    static float GetCurve(const ElementState* state) noexcept;
    static void SetCurve(ElementState* state, float curve) noexcept;

    /** The start note of the most recent re-targeted or sliding voice, -1 when none. */
    std::int32_t GetLastNote() const noexcept { return lastNote; }
    /** The offset of the most recently rendered last voice of a unison group. */
    float GetLastOffset() const noexcept { return lastOffset; }

    // ---- Glide set-ups for the render context's current voice (audio thread) ------------------------------

    /** Every voice start: no glide unless the event's note differs from the voice's (it jumps there). */
    void StartVoice(RenderContext& context, const Event& event, int startArgument) override;
    using ControlSignalSource::StartVoice;
    /** "Poly Portamento": from the note of the event to the voice's note. */
    void StartGlideFrom(RenderContext& context, const Event& event);
    /** "Mono Portamento Slide": from the pitch the previous mono note stood at (the event's note when there
        was none) to the voice's note. */
    void StartSlide(RenderContext& context, const Event& event);
    /** A legato re-target: from the current offset on to the event's note. */
    void NoteOn(RenderContext& context, const Event& event) override;

    void RenderControl(RenderContext& context, ControlSignalSourceState& state, std::uint32_t frames,
                       bool wholeRange) override;
    /** At rest once the ramp is done (the glide reached the note, or there was none), until the next set-up.
     */
    bool IsAtRest(const ControlSignalSourceState& state, std::uint32_t& mark) const final;
    /** The voice's tune and the unison's last offset, as a render writes them. */
    void KeepAtRest(RenderContext& context, ControlSignalSourceState& state) final;
    /** IsAtRest and KeepAtRest without dispatch; a render of a done ramp writes its one constant always. */
    bool KeepsRest(RenderContext& context, ControlSignalSourceState& state, std::uint32_t mark) final;
    /** A glide that has arrived stays until the next set-up (an event of its voice), unless a slide may yet
        read the offset every block's KeepAtRest writes (a last note is known). */
    bool HoldsRest(const ControlSignalSourceState& state) const final;

  private:
    PortamentoState* VoiceState(RenderContext& context);
    /** Copies the live settings into the state and prepares its ramp from `from` to `to` over the glide
       length for an interval of `interval` semitones; the ramp starts at `from` only when that length is not
       0. */
    void SetUpGlide(PortamentoState& state, double from, double to, double interval) const noexcept;
    static bool IsLastOfUnison(const VoiceContext* voice) noexcept;
    /** A slide's start from now on reads the last offset: values held at rest are checked in full again,
        and no longer held. */
    void SetLastNote(std::int32_t note) noexcept;
    /** Where the ramp stands into the voice's tune and the last offset, when the state is the voice's. */
    void FollowVoice(RenderContext& context, PortamentoState& state) noexcept;
    /** FollowVoice's writes, for a state known to be the voice's. */
    void TuneVoice(VoiceContext& voice, const PortamentoState& state) noexcept;
    /** FollowVoice for a state outside the voice's home slot; true, for a kept rest to answer with. */
    bool FollowVoiceElsewhere(VoiceContext& voice, const PortamentoState& state) noexcept;

    std::int32_t glideMode = kConstantTime;
    std::int32_t lastNote = -1;
    float lastOffset = 0.0f;
};
} // namespace vyr
