#pragma once

// Shared by the editor's tests, which draw real components: the suite runs under a virtual X display
// (xvfb-run) from CTest. The test thread is the message thread; blocks are rendered on it too, as a host
// without an audio thread would, so the tests read the engine between blocks without racing it.

#include "Tessorin/Tessorin.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Runtime/Engine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace juce
{
// The Linux message loop's single step (JUCE's own; modal loops are off, so runDispatchLoopUntil is absent).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace tzr::test
{
inline constexpr double kEditorRate = 48000.0;
inline constexpr int kEditorBlock = 256;

/** Runs the message loop until done() holds or the time is up; answers done(). When the time is up, what was
    already posted is still delivered, so that a loaded machine that fell behind does not fail a wait. */
inline bool PumpEditorMessagesUntil(const std::function<bool()>& done,
                                    std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int pending = 0; pending < 1000 && !done() && juce::dispatchNextMessageOnSystemQueue(true);
         ++pending)
    {
    }
    return done();
}

/** The headless host's demo state with its keygroup playing the file from memory in place of its noise. */
inline std::string DemoStateWithSample(const std::string& samplePath)
{
    const juce::File demo = juce::File(VYR_TEST_DATA_DIR).getParentDirectory().getParentDirectory().getChildFile(
        "tools/HeadlessHost/demo-state.xml");
    std::string xml = demo.loadFileAsString().toStdString();
    const std::size_t noise = xml.find("<NoiseOscillator");
    if (noise == std::string::npos)
        return {};
    xml.replace(noise, xml.find("/>", noise) + 2 - noise,
                "<SamplePlayer Name=\"Sample\" SamplePath=\"" + samplePath + "\"/>");
    for (std::size_t at = xml.find("Streaming=\"1\""); at != std::string::npos; at = xml.find("Streaming=\"1\"", at))
        xml.replace(at, 13, "Streaming=\"0\"");
    return xml;
}

inline vyr::Part& EditorFirstPart(Tessorin& product)
{
    auto* synth = dynamic_cast<vyr::Synth*>(product.GetEngine()->FindElement(vyr::String("/vyr")));
    return *dynamic_cast<vyr::Part*>(synth->GetParts().front());
}

/** One block through the plug-in with the given host MIDI (channel 1 reaches the first part). */
inline void RenderEditorBlock(Tessorin& product, const juce::MidiBuffer& hostMidi = {})
{
    juce::AudioBuffer<float> buffer(product.getTotalNumOutputChannels(), kEditorBlock);
    buffer.clear();
    juce::MidiBuffer midi(hostMidi);
    product.processBlock(buffer, midi);
}

/** The loudest sample of the first output channel over `blocks` blocks without host MIDI. */
inline float RenderEditorPeak(Tessorin& product, int blocks)
{
    float peak = 0.0f;
    for (int i = 0; i < blocks; ++i)
    {
        juce::AudioBuffer<float> buffer(product.getTotalNumOutputChannels(), kEditorBlock);
        buffer.clear();
        juce::MidiBuffer midi;
        product.processBlock(buffer, midi);
        peak = std::max(peak, buffer.getMagnitude(0, 0, kEditorBlock));
    }
    return peak;
}

inline juce::MidiBuffer EditorMidi(const juce::MidiMessage& message)
{
    juce::MidiBuffer midi;
    midi.addEvent(message, 0);
    return midi;
}

/** An effect type the factory knows but cannot make in this build (empty when every one is made). */
inline vyr::String UnbuiltEffectType()
{
    std::vector<vyr::ElementTypeInfo> types;
    vyr::ElementFactory::Instance().GetTypes(types, vyr::ElementKind::Effect);
    for (const vyr::ElementTypeInfo& type : types)
        if (!type.HasCreator())
            return type.GetTypeName();
    return vyr::String();
}
} // namespace tzr::test
