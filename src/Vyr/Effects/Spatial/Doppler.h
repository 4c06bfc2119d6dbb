#pragma once

#include "Vyr/DSP/LinearRamp.h"
#include "Vyr/DSP/PhantomDelay.h"
#include "Vyr/Effects/EQ/VoicePooledEffect.h"
#include "Vyr/Effects/EffectHelpers.h"

#include <array>
#include <atomic>

namespace vyr
{
class ElementTypeInfo;

/** The paths into one ear: a line per input channel, and the delay and gain of the path from each emitter. */
struct DopplerEar
{
    dsp::PhantomDelay leftLine;
    dsp::PhantomDelay rightLine;
    LinearRamp leftGain;
    LinearRamp rightGain;
    LinearRamp leftDelay;
    LinearRamp rightDelay;
};

/*  The values, the moving source and the four paths. The lines are carved at Prepare from the voice's arena
    for a voice's clone, else from the heap; a clone copies the values, motion and ramps (its lines start
    silent). */
class DopplerState : public ProcessingElementState
{
  public:
    /** Frames stepped at once (the render loop's sub-block). */
    static constexpr std::uint32_t kPiece = 32;

    explicit DopplerState(Element* owner) noexcept : ProcessingElementState(owner) {}
    DopplerState(const DopplerState& other) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Lines silent, the source back at Position moving right, the paths retargeted over 64 samples. */
    void Reset() override;

    /** Delay in samples of the longest path the ranges allow, plus room. */
    static std::uint64_t LineDelay(float sampleRate) noexcept;
    void UpdateGeometry(std::uint32_t n) noexcept;
    void UpdateMotion(std::uint32_t n) noexcept;
    void ProcessBlock(RenderContext& context, float* const* channels, std::uint32_t n,
                      std::uint32_t channelCount);

    DopplerEar leftEar;
    DopplerEar rightEar;
    bool geometryDirty = true;
    float listeningDistance = 1.0f;
    float trackLength = 50.0f;
    float sourceWidth = 0.3f;
    float headWidth = 0.2f;
    float position = 0.0f;
    float mix = 1.0f;
    float micAngle = 90.0f;
    float directivity = 0.5f;
    float attenuation = 1.0f;
    bool minLatency = true;
    std::int32_t controlMode = 0;
    float direction = 0.0f;
    float maxPitchShift = 100.0f;
    float currentPosition = 0.0f;
    bool positionChanged = false;
    bool bounce = true;
    float directionSign = 1.0f;
    bool ready = false;
    StateBufferMemory memory;
};

/*  A stereo source moving along a straight track past two ears: four emitter-to-ear paths, each with its
    distance's delay and a gain from the ear's polar pattern and the distance, so the motion gives the Doppler
    shift; placed by "Position" or, in "speed" mode, travelling by itself, bouncing at the ends or stopping.
    An equal-power mix with the dry input. Stereo buses only. Not made by type name: its record's creator
    makes it. Threads: as BasicProcessingElement. */
class Doppler : public VoicePooledEffect
{
  public:
    /** The fourteen parameters, once per process, and the type record. Threads: start-up. */
    static void RegisterParameters();
    static const ElementTypeInfo& GetTypeRecord();
    static ParameterId GetParameterIdByIndex(std::size_t index) noexcept;
    static std::size_t GetParameterCount() noexcept;
    static ParameterId GetIdByName(const char* name) noexcept;

    explicit Doppler(const String& elementName = String());

    /** The longest path's delay: nothing rings longer. */
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

    /** The moving position last reported (while the report counter is above 0). Threads: any. */
    float GetReportedPosition() const noexcept { return reportedPosition.load(); }
    std::atomic<std::int32_t> reportCounter{0};

  protected:
    std::size_t VoiceBytes() const override;

  private:
    float GetFloat(DopplerState* s, int k) const;
    void SetFloat(DopplerState* s, int k, float v);
    std::int32_t GetMode(DopplerState* s) const { return s->controlMode; }
    void SetMode(DopplerState* s, std::int32_t v);
    bool GetBool(DopplerState* s, int k) const;
    void SetBool(DopplerState* s, int k, bool v);

    std::atomic<float> reportedPosition{0.0f};
};
} // namespace vyr
