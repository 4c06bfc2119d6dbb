#pragma once

#include "Vyr/DSP/IIRFilter.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"
#include "Vyr/Utils/PoolAllocator.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vyr
{
class Bus;

/*  The crossover, the band gains, each channel's band filters and the states of the band and post elements
    (the prototype state lists theirs, the live state theirs). A voice's clone owns its filters and clones of
    the element states, all in the voice's arena (reserved up front), and destroys the clones when it goes.
    The crossover setters only mark: the design runs at the start of the next Process and writes new taps
    into the existing filters, their histories kept. */
class ThreeBandFXState : public ProcessingElementState
{
  public:
    using Filter = mathOptim::IIRFilter<double>;
    using Filters = std::vector<Filter, PoolAllocator<Filter>>;
    using StateList = std::vector<ProcessingElementState*, PoolAllocator<ProcessingElementState*>>;

    static constexpr std::int32_t kMaxChannels = 16;

    explicit ThreeBandFXState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The settings, with clones of the other state's element states, everything in `pool`. */
    ThreeBandFXState(const ThreeBandFXState& other, MemoryPool& pool);
    ~ThreeBandFXState() override;

    ElementState* Clone(MemoryPool& pool) const override;
    /** New filters for each channel of the output bus (low and high: two biquads; mid A and B: one fourth-
        order filter), histories cleared, the crossover designed; a voice's clone also prepares its element
        states. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Filter histories stay. */
    void Reset() override {}

    /** Stores both frequencies and marks the crossover out of date when either changed. */
    void SetCrossover(float lowMid, float midHigh) noexcept;
    /** When marked: the three designs, written into every channel's filters with their histories kept. */
    void UpdateCrossover() noexcept;

    /** The element state at a slot (0: post elements; 1 to 3: bands 0 to 2) and position; null when there is
        none. */
    ProcessingElementState* ChildState(std::uint16_t slot, std::uint16_t position) const noexcept;

    float lowMidFreq = 250.0f;
    float midHighFreq = 2000.0f;
    std::array<float, 3> bandGain{1.0f, 1.0f, 1.0f};
    Filters lowFilters;
    Filters midFiltersA;
    Filters midFiltersB;
    Filters highFilters;
    StateList postStates;
    std::array<StateList, 3> bandStates;
    /** The designed frequencies run a mid band (they stay apart after the bound below half the rate). */
    bool midBandOn = true;
    bool dirty = true;

  private:
    void DestroyClones() noexcept;

    MemoryPool* voicePool = nullptr;
    /** A voice's clone made its element states and destroys them. */
    bool ownsStates = false;
};

/*  The base of the multiband effects: splits its bus into a low, a mid and a high band with double-precision
    crossovers (fourth-order Linkwitz-Riley low and high bands at "LowMidFreq" and "MidHighFreq", the
    fourth-order band-pass run twice between them), renders each band's elements on a bus of its own, sums
    the bands and runs the post elements on the sum. With no elements the output is the sum of the three
    bands. Subclasses add the elements (AddBandEffect, AddPostEffect) and expose their parameters as their
    own (ExposeChildParameter): the elements are built by the subclass's constructor and never saved; their
    settings reach documents through the exposed parameters. Tail -1. Threads: as BasicProcessingElement. */
class ThreeBandFX : public BasicProcessingElement
{
  public:
    /** Registers "LowMidFreq" and "MidHighFreq" (unsmoothed), once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetLowMidFreqId() noexcept;
    static ParameterId GetMidHighFreqId() noexcept;

    ~ThreeBandFX() override;

    /** Older documents (version -1): "Band1_2" and "Band2_3" as the crossover frequencies. */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    /** The elements are prepared after the live state. */
    void PrepareSecondState() override;
    /** Band buses (and a post bus when there are post elements) in the bus's layout, handed to the elements.
     */
    void SetOutputBus(unsigned index, Bus* bus) override;
    void SetParent(Element* newParent) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

    std::size_t GetBandEffectCount(int band) const noexcept;
    std::size_t GetPostEffectCount() const noexcept { return postElements.size(); }
    ProcessingElement* GetBandEffect(int band, std::size_t position) const noexcept;
    ProcessingElement* GetPostEffect(std::size_t position) const noexcept;

  protected:
    /** The subclass's type name; installs the three-band states and binds the crossover. Generic ids 0 and
        1: the crossover frequencies. */
    ThreeBandFX(const String& typeName, const String& elementName);

    void AddBandEffect(int band, std::shared_ptr<ProcessingElement> element);
    void AddPostEffect(std::shared_ptr<ProcessingElement> element);
    /** Appends to `infos` a binding of `ownId` that reads and writes the float parameter `childId` of the
        element at a slot (0: post; 1 to 3: bands 0 to 2) and position, in the state that the rendering
        three-band state lists. */
    void ExposeChildParameter(std::vector<std::unique_ptr<ParameterInfoBase>>& infos, std::uint16_t slot,
                              std::uint16_t position, ParameterId childId, ParameterId ownId);
    /** The child binding an exposed parameter reads (for a subclass's own getters and setters). */
    ParameterInfo<float>* FindChildBinding(std::uint16_t slot, std::uint16_t position,
                                           ParameterId childId) const;

  private:
    void ReserveVoiceMemory();
    ProcessingElement* ElementAt(std::uint16_t slot, std::uint16_t position) const noexcept;
    void RenderList(RenderContext& context, const std::vector<std::shared_ptr<ProcessingElement>>& elements,
                    const ThreeBandFXState::StateList& states, std::uint32_t frames);

    float GetLowMidFreq(ThreeBandFXState* s) const { return s->lowMidFreq; }
    void SetLowMidFreq(ThreeBandFXState* s, float v) { s->SetCrossover(v, s->midHighFreq); }
    float GetMidHighFreq(ThreeBandFXState* s) const { return s->midHighFreq; }
    void SetMidHighFreq(ThreeBandFXState* s, float v) { s->SetCrossover(s->lowMidFreq, v); }
    float GetExposed(ThreeBandFXState* s, std::uint16_t slot, std::uint16_t position,
                     std::uint16_t index) const;
    void SetExposed(ThreeBandFXState* s, std::uint16_t slot, std::uint16_t position, std::uint16_t index,
                    float value);

    std::array<std::vector<std::shared_ptr<ProcessingElement>>, 3> bandElements;
    std::vector<std::shared_ptr<ProcessingElement>> postElements;
    std::array<std::unique_ptr<Bus>, 3> bandBuses;
    std::unique_ptr<Bus> postBus;
    /** The child bindings exposed parameters go through, by the index they carry. */
    std::vector<ParameterInfo<float>*> childBindings;
    VoiceArenaRequest voiceMemory;
};
} // namespace vyr
