#pragma once

#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/Utils/CurveSegment.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vyr
{
/** A voice of the organ: the nine drawbar sines (phases, steps, levels, pans) and the percussion sine. */
class OrganState : public OscillatorState
{
  public:
    static constexpr std::size_t kDrawbars = 9;

    explicit OrganState(Element* owner) noexcept;
    /** A voice stopped or killed without a note-off no longer counts as held. */
    ~OrganState() override;

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    /** Phases from 0; the voice is held. */
    void OnFirstRender(RenderContext& context) override;
    /** Counts the voice out of the organ's held voices, once. */
    void OnStop(RenderContext& context, const Event& event) override;

    std::array<double, kDrawbars> phase{};
    std::array<double, kDrawbars> increment{};
    /** Drawbar level / 8. */
    std::array<float, kDrawbars> gain{};
    std::array<float, kDrawbars> pan{};
    bool percussion = false;
    bool fastPercussion = false;
    std::int32_t percussionHarmonic = 3;
    double percussionPhase = 0.0;
    double percussionIncrement = 0.0;
    bool released = true;
};

/*  A drawbar organ: nine sine partials at the drawbar footages (16' to 1', equal-tempered), each with its level
    (0 to 8) and pan, summed into stereo, plus a single-triggered percussion: a decaying sine at one footage,
    started only by a note that begins while no other note of the organ is held, its envelope shared by every
    voice. Older documents keep their drawbars ("OrgDrawbarVolume%1", "OrgPan%1", "OrgPerc...").

    Threads: as Oscillator. The held-voice count and the percussion envelope are element fields touched only on
    the audio thread, where the voices of one element render one after the other. */
class Organ : public Oscillator
{
  public:
    /** Registers DrawbarGain0, DrawbarPan0 ... DrawbarGain8, DrawbarPan8, then "Percussion",
        "FastPercussion" and "PercussionHarmonic", once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetDrawbarGainId(std::size_t drawbar) noexcept;
    static ParameterId GetDrawbarPanId(std::size_t drawbar) noexcept;
    static ParameterId GetPercussionId() noexcept;
    static ParameterId GetFastPercussionId() noexcept;
    static ParameterId GetPercussionHarmonicId() noexcept;
    /** Semitones of each drawbar above the note. */
    static constexpr std::array<std::int32_t, OrganState::kDrawbars> kOffsets{-12, 7, 0, 12, 19, 24, 28, 31, 36};
    /** Percussion decay lengths, seconds. */
    static constexpr double kFastSeconds = 0.3;
    static constexpr double kSlowSeconds = 0.63;
    /** Samples of the fast or slow percussion decay at the rate. */
    static std::uint32_t DecayFrames(float sampleRate, bool fast) noexcept;

    /** Shown as "Organ": a sine at the note (8' at full level). Threads: any but the audio thread. */
    explicit Organ(const String& elementName = String());

    /** Voices that have rendered and have not been stopped. Threads: audio (tests: while none renders). */
    std::int32_t GetHeldVoices() const noexcept { return heldVoices; }
    void CountVoiceHeld() noexcept { ++heldVoices; }
    void CountVoiceReleased() noexcept { heldVoices = heldVoices > 0 ? heldVoices - 1 : 0; }

    int GetNumChannels() const override { return 2; }
    /** "Param0" to "Param20": the gains and pans by drawbar, then the three percussion parameters. */
    ParameterId ResolveParameterId(ParameterId id) const override;
    /** The base's attributes, then, in legacy documents, the older drawbar and percussion names. */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    /** The base's, then the shared envelope gets room for the largest block. */
    void PrepareSecondState() override;
    /** Phases from 0; a note that finds no other held restarts the percussion; the voice counts as held. */
    void InitVoiceState(OscillatorState& state, RenderContext& context) override;
    void UpdatePitch(OscillatorState& state, RenderContext& context, float notePitch, float pitchOffset) override;
    std::uint32_t Render(RenderContext& context, OscillatorState& state, std::uint32_t frames,
                         float* const* channels) override;

  private:
    float GetDrawbarGain(OrganState* state, std::uint8_t drawbar) const { return state->gain[drawbar] * 8.0f; }
    void SetDrawbarGain(OrganState* state, std::uint8_t drawbar, float value) { state->gain[drawbar] = value / 8.0f; }
    float GetDrawbarPan(OrganState* state, std::uint8_t drawbar) const { return state->pan[drawbar]; }
    void SetDrawbarPan(OrganState* state, std::uint8_t drawbar, float value) { state->pan[drawbar] = value; }
    bool GetPercussion(OrganState* state) const { return state->percussion; }
    void SetPercussion(OrganState* state, bool on) { state->percussion = on; }
    bool GetFastPercussion(OrganState* state) const { return state->fastPercussion; }
    void SetFastPercussion(OrganState* state, bool on) { state->fastPercussion = on; }
    std::int32_t GetPercussionHarmonic(OrganState* state) const { return state->percussionHarmonic; }
    void SetPercussionHarmonic(OrganState* state, std::int32_t index) { state->percussionHarmonic = index; }

    void RestartPercussion() noexcept;
    /** The shared envelope over this voice's frames offset .. offset + frames of the block: the first voice
        to reach them computes them for all. Null once the percussion has ended. */
    const float* PercussionEnvelope(RenderContext& context, std::uint32_t offset, std::uint32_t frames,
                                    bool fast) noexcept;

    std::int32_t heldVoices = 0;
    bool percussionDone = true;
    /** Block counter of the block whose envelope `envelope` holds, and the frames of it computed so far. */
    std::uint64_t envelopeBlock = 0;
    std::uint64_t envelopeEnd = 0;
    bool envelopeValid = false;
    /** The block in which the envelope ended: its voices still play what was computed. */
    std::uint64_t finishedBlock = 0;
    CurveSegment slowDecay;
    CurveSegment fastDecay;
    std::vector<float> envelope;
};
} // namespace vyr
