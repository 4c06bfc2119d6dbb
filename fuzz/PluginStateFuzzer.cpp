// The plug-in state a host hands back from its project: decoded, loaded into a fresh engine with the
// product's types, played for a few blocks with notes, saved; the saved state loads, plays and saves to
// the same text again. Among the seeds, a script element's state (widget values, saved text), as a script's
// own state file holds it.
#include "support/FuzzEnvironment.h"
#include "support/FuzzTarget.h"

#include "Tessorin/Tessorin.h"
#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/Plugin/PluginStateCodec.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace PluginStateFuzzing
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 256;
constexpr int kBlocks = 4;

tzr::Tessorin& Product()
{
    // Made once (start-up mounts the file system) and gone before JUCE's shut-down objects at exit.
    static const std::unique_ptr<tzr::Tessorin> product = []
    {
        (void)vyr::fuzz::ScratchFolder();
        auto made = std::make_unique<tzr::Tessorin>();
        made->prepareToPlay(kSampleRate, kBlockSize);
        return made;
    }();
    return *product;
}

/** A few blocks with notes on the first channels, so voices start, sound and end. */
void Play(tzr::Tessorin& product)
{
    juce::AudioBuffer<float> buffer(product.getTotalNumOutputChannels(), kBlockSize);
    for (int block = 0; block < kBlocks; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            for (int channel = 1; channel <= 4; ++channel)
                midi.addEvent(juce::MidiMessage::noteOn(channel, 48 + 7 * channel, 0.8f), 3 * channel);
        if (block == 2)
            for (int channel = 1; channel <= 4; ++channel)
                midi.addEvent(juce::MidiMessage::noteOff(channel, 48 + 7 * channel), 10);
        buffer.clear();
        product.processBlock(buffer, midi);
    }
}

std::string SavedXml(tzr::Tessorin& product)
{
    juce::MemoryBlock state;
    product.getStateInformation(state);
    std::string xml;
    vyr::String error;
    if (!vyr::PluginStateCodec::Decode(state.getData(), state.getSize(), xml, error))
        vyr::fuzz::Fail("the plug-in's own state does not decode", error.View());
    return xml;
}

void Run(const std::uint8_t* data, std::size_t size)
{
    tzr::Tessorin& product = Product();
    product.setStateInformation(data, static_cast<int>(std::min<std::size_t>(size, INT32_MAX)));
    if (product.GetLastStateError().IsNotEmpty())
        return;
    Play(product);
    const std::string first = SavedXml(product);

    product.setStateInformation(first.data(), static_cast<int>(first.size()));
    if (product.GetLastStateError().IsNotEmpty())
        vyr::fuzz::Fail("a saved state is refused", product.GetLastStateError().View());
    Play(product);
    vyr::fuzz::ExpectSame("a saved state loads back to another state", first, SavedXml(product));
}

std::string Encoded(const std::vector<char>& xml)
{
    const std::vector<std::uint8_t> state =
        vyr::PluginStateCodec::Encode(std::string(xml.begin(), xml.end()));
    return std::string(state.begin(), state.end());
}

std::vector<std::string> Seeds()
{
    tzr::Tessorin& product = Product();
    std::vector<std::string> seeds;
    // The default multi, framed and compressed as a host stores it, and as plain text.
    juce::MemoryBlock state;
    product.getStateInformation(state);
    seeds.emplace_back(static_cast<const char*>(state.getData()), state.getSize());
    seeds.push_back(SavedXml(product));

    // The demo's multi, whose program plays noise shaped by an envelope, as the product saves it.
    std::ifstream demo(VYR_SOURCE_DIR "/tools/HeadlessHost/demo-state.xml", std::ios::binary);
    const std::string demoXml((std::istreambuf_iterator<char>(demo)), std::istreambuf_iterator<char>());
    product.setStateInformation(demoXml.data(), static_cast<int>(demoXml.size()));
    if (product.GetLastStateError().IsEmpty())
    {
        juce::MemoryBlock demoState;
        product.getStateInformation(demoState);
        seeds.emplace_back(static_cast<const char*>(demoState.getData()), demoState.getSize());
    }

    // The same multi in the older sampler's format, which takes the legacy conversions, with a volume it
    // needs.
    const std::shared_ptr<vyr::Engine> engine = product.GetEngine();
    vyr::ElementIOContext legacy;
    legacy.legacyFormat = true;
    vyr::NativeFS bank("Bank.vyf", vyr::Path("/missing/Bank.vyf"), vyr::Volume::MediaFixedDisk);
    legacy.AddNeededVolume(&bank, vyr::String("Bank.vyf"));
    std::vector<char> legacyXml;
    vyr::SaveElementDocument(*engine, legacyXml, legacy);
    seeds.push_back(Encoded(legacyXml));
    seeds.emplace_back(legacyXml.begin(), legacyXml.end());

    // The demo's program with an arpeggiator in its event chain (a few steps written, the rest by default).
    std::string arpeggiatedXml = demoXml;
    const std::size_t layers = arpeggiatedXml.find("<Layers>", arpeggiatedXml.find("<Program "));
    if (layers != std::string::npos)
    {
        arpeggiatedXml.insert(layers, "<EventProcessors><Arpeggiator Name=\"Arpeggiator\" Mode=\"2\" Octave=\"1\" "
                                      "NumStrike=\"2\" GrooveAmount=\"0.5\" Step0State=\"1\" Step1State=\"3\" "
                                      "Step2State=\"2\" Step3Offset=\"7\" ArpeggiatorVersion=\"2\"/></EventProcessors>");
        product.setStateInformation(arpeggiatedXml.data(), static_cast<int>(arpeggiatedXml.size()));
        if (product.GetLastStateError().IsEmpty())
            seeds.push_back(SavedXml(product));
    }

    // The demo's program with a script whose element carries a script state (widget values and the text its
    // save callback returned), the nodes a script's own state file holds too; as saved and as given by hand.
    const std::size_t programLayers = demoXml.find("<Layers>", demoXml.find("<Program "));
    if (programLayers != std::string::npos)
    {
        const std::string script =
            "<EventProcessors><ScriptProcessor Name=\"Script\" Bypass=\"0\" API_version=\"22\"><script><![CDATA["
            "cutoff = Knob(\"Cutoff\", 0.5, 0, 1)\nsteps = Knob(\"Steps\", 2, 1, 8, true)\nlast = 0\n"
            "function onNote(e) last = e.note; cutoff.value = e.note / 128; postEvent(e) end\n"
            "function onRelease(e) postEvent(e) end\n"
            "function onSave() return {last = last, names = {'a', 'b'}} end\n"
            "function onLoad(value) last = value.last or 0 end\n]]></script>";
        std::string scriptedXml = demoXml;
        scriptedXml.insert(programLayers, script + "</ScriptProcessor></EventProcessors>");
        product.setStateInformation(scriptedXml.data(), static_cast<int>(scriptedXml.size()));
        if (product.GetLastStateError().IsEmpty())
        {
            Play(product);
            seeds.push_back(SavedXml(product));
        }
        std::string givenXml = demoXml;
        givenXml.insert(programLayers, script + "<ScriptData/><state><![CDATA[{\"last\":3}]]></state>"
                                                "</ScriptProcessor></EventProcessors>");
        seeds.push_back(givenXml);
    }
    return seeds;
}
} // namespace PluginStateFuzzing

VYR_FUZZ_TARGET(PluginState, PluginStateFuzzing::Run, PluginStateFuzzing::Seeds)
