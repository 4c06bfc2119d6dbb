#pragma once

#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSourceState.h"

#include <cstdint>

namespace vyr
{
/** A voice's release velocity (0 until its note-off). */
class VoiceParameterEnvelopeState : public ControlSignalSourceState
{
  public:
    explicit VoiceParameterEnvelopeState(Element* owner) noexcept : ControlSignalSourceState(owner) {}
    VoiceParameterEnvelopeState(const VoiceParameterEnvelopeState& other) noexcept = default;
    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

    std::int32_t releaseVelocity = 0;
};

/*  A property of the voice's note as a modulation source: velocity, the velocity of the note the voice plays
    now, release velocity, key, and two key-follow curves. Made by programs on first use of an
    "@VoiceParam ..." name, built in (never saved). One constant value per render.
    Threads: voice starts, note-offs and rendering on the audio thread. */
class VoiceParameterEnvelope : public ControlSignalSource
{
  public:
    enum Kind : std::int32_t
    {
        kVelocity = 0,
        kMonoVelocity = 1,
        kReleaseVelocity = 2,
        kKey = 3,
        kKeyFollow = 4,
        kLinearKeyFollow = 5,
    };
    static constexpr std::int32_t kKindCount = 6;

    /** A new source whose name is exactly the given one ("@VoiceParam Velocity", ...); null for any other
        name, letter case included. Threads: not the audio thread. */
    static VoiceParameterEnvelope* CreateFromName(const String& name);
    /** The source name of a kind (0 to 5). */
    static const char* NameOf(std::int32_t kind) noexcept;

    explicit VoiceParameterEnvelope(std::int32_t kind);

    std::int32_t GetKind() const noexcept { return kind; }

    /** The value of the kind for a voice's start event, current event and release velocity. */
    float ValueFor(const Event& start, const Event& current, std::int32_t releaseVelocity) const noexcept;

    using ControlSignalSource::StartVoice;
    void StartVoice(RenderContext& context, const Event& event, int startArgument) override;
    void NoteOff(RenderContext& context, const Event& event) override;
    void RenderControl(RenderContext& context, ControlSignalSourceState& state, std::uint32_t frames,
                       bool wholeRange) override;

  private:
    std::int32_t kind;
};
} // namespace vyr
