#pragma once

// A small concrete synth element for the synth element tests (in a namespace of their own: other test
// helpers of this suite use the same short names), a source that writes a constant into its output
// bus, an insert effect that scales its bus, and a rig that owns buses and renders blocks.

#include "Vyr/Engine/Synth/AuxEffect.h"
#include "Vyr/Engine/Synth/BasicSynthElement.h"
#include "Vyr/Engine/Synth/BusRouter.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/Bus.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vyr::test::synth
{
/** Every common parameter bound, as a part binds them. */
class TestSynthElement : public BasicSynthElement
{
  public:
    explicit TestSynthElement(const String& elementName = String(),
                              const String& typeName = "TestSynthElement")
        : BasicSynthElement(typeName, elementName)
    {
        BindCommonParameters(SynthElementParameter::all);
    }

    /** Replaces output bus 0 without rebuilding: the inner bus keeps the layout it was built for (a keygroup
        mixes its mono bus into a stereo layer this way). */
    void SwapOutputKeepingInnerBus(Bus* bus) { ProcessingElement::SetOutputBus(0, bus); }

    using BasicSynthElement::BindCommonParameters;
};

/** Only gain and the insert bypass bound: a level without pan, such as an element of a bare type. */
class GainOnlyElement : public BasicSynthElement
{
  public:
    explicit GainOnlyElement(const String& elementName) : BasicSynthElement("GainOnlyElement", elementName)
    {
        BindCommonParameters(SynthElementParameter::gain);
    }
};

/** Adds a constant to every channel of its output bus (a part's parent's inner bus), as a voice would. */
class DcSource : public BasicSynthElement
{
  public:
    explicit DcSource(float dcValue, const String& elementName = "Source")
        : BasicSynthElement("DcSource", elementName), value(dcValue)
    {
        BindCommonParameters(SynthElementParameter::outputName);
    }

    void Render(RenderContext&, std::uint32_t frames, ProcessingElementState&) override
    {
        Bus* bus = GetOutputBus(0);
        if (bus == nullptr || value == 0.0f)
            return;
        const bool wasSilent = bus->IsSilent();
        float* const* channels = bus->GetWritePointers();
        if (channels == nullptr)
            return;
        for (int k = 0; k < bus->GetNumChannels(); ++k)
            for (std::uint32_t i = 0; i < frames && static_cast<int>(i) < bus->GetNumFrames(); ++i)
                channels[k][i] = (wasSilent ? 0.0f : channels[k][i]) + value;
    }

    float value;
};

/** Multiplies its bus by a factor, and notes its turn in a shared log when given one. */
class ScaleInsert : public ProcessingElement
{
  public:
    explicit ScaleInsert(float scale = 1.0f, const String& elementName = String(),
                         std::vector<int>* turnLog = nullptr, int turnMark = 0)
        : ProcessingElement("ScaleInsert", elementName), factor(scale), log(turnLog), mark(turnMark)
    {
        if (log != nullptr)
            log->reserve(1024);
    }

    void Render(RenderContext&, std::uint32_t frames, ProcessingElementState&) override
    {
        ++calls;
        if (log != nullptr)
            log->push_back(mark);
        Bus* bus = GetOutputBus(0);
        if (bus == nullptr || bus->IsSilent() || factor == 1.0f)
            return;
        float* const* channels = bus->GetWritePointers();
        for (int k = 0; k < bus->GetNumChannels(); ++k)
            for (std::uint32_t i = 0; i < frames; ++i)
                channels[k][i] *= factor;
    }

    float factor;
    std::vector<int>* log;
    int mark;
    int calls = 0;
};

/** An external stereo (or mono) bus with its own buffers, named like a host output. */
struct TestBus
{
    explicit TestBus(ChannelLayout layout = ChannelLayout::Stereo, const char* name = "Main Out",
                     int frames = 512)
        : storage(static_cast<std::size_t>(Bus::GetNumChannels(layout)), std::vector<float>(frames, 0.0f))
    {
        for (auto& channel : storage)
            pointers.push_back(channel.data());
        bus = std::make_unique<Bus>(layout, frames, pointers.data());
        bus->SetName(String(name));
    }

    /** Marks the bus silent for a new block of n frames (mixers then write over it). */
    void Begin(int n)
    {
        for (auto& channel : storage)
            std::fill(channel.begin(), channel.end(), 0.0f);
        bus->Allocate(nullptr, n);
    }

    float At(int channel, int frame) const { return bus->IsSilent() ? 0.0f : storage[channel][frame]; }

    std::vector<std::vector<float>> storage;
    std::vector<float*> pointers;
    std::unique_ptr<Bus> bus;
};

/** A root with a main stereo output, renders blocks of the element given to it. */
struct SynthRig
{
    static constexpr std::uint16_t kBlockSize = 512;
    static constexpr float kSampleRate = 44100.0f;

    explicit SynthRig(std::shared_ptr<BasicSynthElement> top) : root(std::move(top))
    {
        context.SetSampleRate(kSampleRate);
        root->Prepare(kBlockSize, kSampleRate);
        root->SetOutputBus(0, main.bus.get());
    }

    /** The tree may outlive the rig: it must not keep the rig's bus. */
    ~SynthRig() { root->SetOutputBus(0, nullptr); }

    SynthRig(const SynthRig&) = delete;
    SynthRig& operator=(const SynthRig&) = delete;

    void Render(std::uint32_t frames = 64)
    {
        context.BeginBlock();
        main.Begin(static_cast<int>(frames));
        root->Process(context, frames);
        context.EndBlock(frames);
    }

    RenderContext context;
    TestBus main;
    std::shared_ptr<BasicSynthElement> root;
};

/** Registers the synth element units once per test process. */
inline void RegisterSynthElementUnits()
{
    Engine::RegisterParameters();
    BasicSynthElement::RegisterParameters();
    AuxEffect::RegisterParameters();
    BusRouter::RegisterParameters();
}

template <class T, class... Args> std::shared_ptr<T> Make(Args&&... args)
{
    RegisterSynthElementUnits();
    return std::make_shared<T>(std::forward<Args>(args)...);
}
} // namespace vyr::test::synth
