#pragma once

#include "Vyr/DSP/FirstOrderSections.h"
#include "Vyr/Effects/EQ/VoicePooledEffect.h"
#include "Vyr/Effects/Filters/DigitalFilter.h"
#include "Vyr/Utils/PoolAllocator.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vyr
{
/*  Sixteen bands in series, each a cascade of double-precision sections (seven types, 6 to 96 dB per octave),
    on all channels or one, on left/right or (stereo) mid/side signals; every band frequency follows a
    transposition and key tracking, a gain scale multiplies every band gain and the output gain. Setters mark
    bands dirty; Process designs the dirty enabled bands at the block's start, unsmoothed, the filter states
    kept. Per voice the key tracking follows the voice's note. Tail one second.
    Threads: as BasicProcessingElement. */
class DigitalEq : public VoicePooledEffect
{
  public:
    static constexpr std::size_t kBands = 16;
    /** Fields of a band in registration order: Enabled, Visible, Type, Slope, Channels, Freq, Q, Gain,
        Bandwidth. */
    static constexpr std::size_t kBandFields = 9;
    /** Parameters before the bands: StereoMode, Transpose, KeyTracking, OverallGain, GainScale. */
    static constexpr std::size_t kGlobalFields = 5;
    static constexpr std::int32_t kMaxChannels = 12;

    /** One channel's running filters: 16 sections and a first-order section per band. */
    struct ChannelFilters
    {
        ChannelFilters() noexcept;

        std::array<DigitalFilter::SectionStates, kBands> sections;
        std::array<FirstOrderSection, kBands> firstOrder;
    };

    struct Band
    {
        bool enabled = false;
        bool visible = false;
        std::int32_t type = DigitalFilter::LowPass;
        std::int32_t slope = 1;
        std::int32_t channels = 0;
        float freq = 1000.0f;
        float q = 0.70710677f;
        float gain = 0.0f;
        float bandwidth = 1.0f;
        bool dirty = true;
        DigitalFilter::SectionSet design;
    };

    class State : public ProcessingElementState
    {
      public:
        explicit State(Element* owner) noexcept;
        /** The values and designs of another state, no channel filters, drawing on `pool`. */
        State(const State& other, MemoryPool* pool) noexcept;

        ElementState* Clone(MemoryPool& pool) const override;
        /** Outside the prototype: one filter set per channel of the output bus, reset; every band dirty. */
        void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
        /** Clears every section's state; coefficients and designs stay. */
        void Reset() override;
        void MarkAllDirty() noexcept;

        std::int32_t stereoMode = 0;
        float transpose = 0.0f;
        float keyTracking = 0.0f;
        /** The voice's note; 60 outside voices. */
        float note = 60.0f;
        float overallGain = 0.0f;
        float gainScale = 1.0f;
        std::vector<ChannelFilters, PoolAllocator<ChannelFilters>> channelFilters;
        std::array<Band, kBands> bands;
    };

    /** Registers the global parameters, then each band's nine, once per process. Threads: start-up. */
    static void RegisterParameters();
    /** Position p in registration order (0 "StereoMode" ... 4 "GainScale", then 5 + 9 band + field). */
    static ParameterId GetParameterIdAt(std::size_t position) noexcept;
    static ParameterId GetBandParameterId(std::size_t band, std::size_t field) noexcept
    {
        return GetParameterIdAt(kGlobalFields + kBandFields * band + field);
    }
    /** The channel setting's texts: "All", then "Middle"/"Side" on a stereo bus in mid/side, else the
        channel's name. Threads: any but the audio thread. */
    static String ChannelsToText(ParameterOwner* element, const std::int32_t& value);

    explicit DigitalEq(const String& elementName = String());

    void StartVoice(RenderContext& context, const Event& event) override;
    void NoteOn(RenderContext& context, const Event& event) override;
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  protected:
    std::size_t VoiceBytes() const override;

  private:
    void StoreNote(RenderContext& context, const Event& event);
    /** The band's cascade for the state's note, transposition and gain scale, into every channel's sections.
     */
    void DesignBand(State& state, std::size_t band) noexcept;

    std::int32_t GetStereoMode(State* state) const { return state->stereoMode; }
    void SetStereoMode(State* state, std::int32_t value) { state->stereoMode = value; }
    float GetTranspose(State* state) const { return state->transpose; }
    void SetTranspose(State* state, float value);
    float GetKeyTracking(State* state) const { return state->keyTracking; }
    void SetKeyTracking(State* state, float value);
    float GetOverallGain(State* state) const { return state->overallGain; }
    void SetOverallGain(State* state, float value) { state->overallGain = value; }
    float GetGainScale(State* state) const { return state->gainScale; }
    void SetGainScale(State* state, float value);

    bool GetEnabled(State* state, std::size_t band) const { return state->bands[band].enabled; }
    void SetEnabled(State* state, std::size_t band, bool value);
    bool GetVisible(State* state, std::size_t band) const { return state->bands[band].visible; }
    void SetVisible(State* state, std::size_t band, bool value) { state->bands[band].visible = value; }
    std::int32_t GetType(State* state, std::size_t band) const { return state->bands[band].type; }
    void SetType(State* state, std::size_t band, std::int32_t value);
    std::int32_t GetSlope(State* state, std::size_t band) const { return state->bands[band].slope; }
    void SetSlope(State* state, std::size_t band, std::int32_t value);
    std::int32_t GetChannels(State* state, std::size_t band) const { return state->bands[band].channels; }
    void SetChannels(State* state, std::size_t band, std::int32_t value);
    float GetFreq(State* state, std::size_t band) const { return state->bands[band].freq; }
    void SetFreq(State* state, std::size_t band, float value);
    float GetQ(State* state, std::size_t band) const { return state->bands[band].q; }
    void SetQ(State* state, std::size_t band, float value);
    float GetGain(State* state, std::size_t band) const { return state->bands[band].gain; }
    void SetGain(State* state, std::size_t band, float value);
    float GetBandwidth(State* state, std::size_t band) const { return state->bands[band].bandwidth; }
    void SetBandwidth(State* state, std::size_t band, float value);
};
} // namespace vyr
