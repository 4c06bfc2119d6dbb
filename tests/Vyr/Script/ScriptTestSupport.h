#pragma once

// The road a script's events take in the engine: host events into an engine, its synth, a part, the part's
// program with a script processor (and, after it, a recorder of what the script lets through), a layer and a
// keygroup playing noise, rendered into a stereo bus.

#include "Vyr/Engine/Synth/SynthElementTestSupport.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"

#include <tinyxml2.h>

#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Runtime/EventProcessor.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Oscillators/NoiseOscillator.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Script/ScriptSettings.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace vyr::test::script
{
inline void RegisterUnits()
{
    static const bool done = []
    {
        Engine::RegisterParameters();
        RegisterModulationElementTypes();
        RegisterOscillatorElementTypes();
        RegisterSynthElementTypes();
        ScriptProcessor::RegisterParameters();
        VFSHolder::GetInstance()->MountNativeVolumes();
        return true;
    }();
    (void)done;
}

/** Keeps the log file of the tests in a folder of their own ($XDG_STATE_HOME). */
struct LogFolder
{
    LogFolder()
    {
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("vyr-script-tests-" + juce::String(juce::Random::getSystemRandom().nextInt64()));
        folder.createDirectory();
        setenv("XDG_STATE_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~LogFolder() { folder.deleteRecursively(); }

    juce::String Text() const
    {
        return folder.getChildFile(juce::String(ScriptSettings::GetProductFolderName()))
            .getChildFile("ScriptProcessor.log")
            .loadFileAsString();
    }

    juce::File folder;
};

/** The script's block budget for a test that is not about it, restored after: the budget counts wall-clock
    time, and a loaded machine can hold a block's thread back past the usual 50 ms, which stops the script. */
class ScopedBlockBudget
{
  public:
    explicit ScopedBlockBudget(double seconds) : saved(ScriptSettings::Get().blockBudgetSeconds.load())
    {
        ScriptSettings::Get().blockBudgetSeconds = seconds;
    }
    ~ScopedBlockBudget() { ScriptSettings::Get().blockBudgetSeconds = saved; }
    ScopedBlockBudget(const ScopedBlockBudget&) = delete;
    ScopedBlockBudget& operator=(const ScopedBlockBudget&) = delete;

  private:
    double saved;
};

/** What reaches the element after the script: the events of each block. */
class Recorder : public EventProcessor
{
  public:
    Recorder() : EventProcessor(String("Recorder"), String("Recorder")) { seen.reserve(4096); }

    void DoProcessEvents(RenderContext&, EventList& events, std::uint32_t) override
    {
        seen.clear();
        for (const Event& event : events)
            if (seen.size() < seen.capacity())
                seen.push_back(event);
    }

    std::vector<Event> seen;
};

inline Event Note(bool on, int key, int velocity = 100, std::int64_t time = 0)
{
    return Event(time, on ? 0x90 : 0x80, 0, 0, key, on ? velocity : 0);
}

inline Event Controller(int number, int value, std::int64_t time = 0)
{
    return Event(time, 0xB0, 0, 0, number, value);
}

/** The standard two controllers a failure or a load sends. */
inline bool IsPanic(const Event& event, int controller)
{
    return event.type == EventType::Controller && event.data1 == controller && event.data2 == 127 &&
           event.port == -1 && event.channel == -1;
}

struct ScriptRig
{
    static constexpr std::uint16_t kBlock = 512;
    static constexpr float kRate = 48000.0f;

    /** A program with a script processor (source given, loaded through a state) and a keygroup of noise
        restricted to `key` (-1: all keys); `beforePrepare` adds to the tree before the engine takes it. */
    explicit ScriptRig(int key = -1, const std::function<void(ScriptRig&)>& beforePrepare = {})
    {
        RegisterUnits();
        engine = std::make_shared<Engine>();
        synth = new Synth();
        part = new Part(0, 0, false);
        synth->AddPart(part);
        program = new Program();
        part->SetProgram(program);
        layer = new Layer(String("Layer 1"));
        program->AddLayer(layer);
        keygroup = new Keygroup(String("Keygroup 1"));
        layer->AddKeygroup(keygroup);
        if (key >= 0)
        {
            keygroup->SetParameter(Keygroup::GetLowKeyId(), static_cast<std::int32_t>(key));
            keygroup->SetParameter(Keygroup::GetHighKeyId(), static_cast<std::int32_t>(key));
        }
        keygroup->AddOscillator(std::make_shared<NoiseOscillator>(String("Noise")));
        script = new ScriptProcessor();
        program->AddEventProcessor(script);
        recorder = new Recorder();
        program->AddEventProcessor(recorder);
        if (beforePrepare)
            beforePrepare(*this);
        engine->AddProcessingChild(synth);
        context.SetSampleRate(kRate);
        engine->Prepare(kBlock, kRate);
        engine->SetOutputBus(0, main.bus.get());
    }

    ~ScriptRig() { engine->SetOutputBus(0, nullptr); }

    ScriptRig(const ScriptRig&) = delete;
    ScriptRig& operator=(const ScriptRig&) = delete;

    /** The element node of a script state holding the source. */
    static std::string StateXml(const std::string& source, const std::string& extra = "")
    {
        return "<ScriptProcessor Name=\"Script\" Bypass=\"0\" API_version=\"22\"><script><![CDATA[" + source +
               "]]></script>" + extra + "</ScriptProcessor>";
    }

    /** Loads the state node into the processor as a document loader does: LoadState, then PostLoad. */
    static bool LoadInto(ScriptProcessor& processor, const std::string& xml)
    {
        tinyxml2::XMLDocument document;
        if (document.Parse(xml.c_str()) != tinyxml2::XML_SUCCESS)
            return false;
        return processor.LoadStateAndFinish(document.FirstChildElement(), ElementLoadContext(),
                                            DocumentFormat::current);
    }

    bool Load(const std::string& xml) { return LoadInto(*script, xml); }

    bool LoadSource(const std::string& source) { return Load(StateXml(source)); }

    /** The element node a save writes. */
    std::string Save()
    {
        tinyxml2::XMLDocument document;
        ElementIOContext ioContext;
        script->SaveState(&document, ioContext);
        tinyxml2::XMLPrinter printer(nullptr, true);
        document.FirstChildElement()->Accept(&printer);
        return printer.CStr();
    }

    /** One block as the plug-in runs it; the events after the script, and the block's peak level. */
    const std::vector<Event>& Block(const std::vector<Event>& events = {}, std::uint32_t frames = kBlock)
    {
        recorder->seen.clear();
        context.BeginBlock();
        main.Begin(static_cast<int>(frames));
        engine->ReceiveEvents(context, events.data(), events.size(), frames);
        engine->RenderBlock(context, frames);
        context.EndBlock(frames);
        peak = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
            for (std::uint32_t frame = 0; frame < frames; ++frame)
                peak = std::max(peak, std::abs(main.At(channel, static_cast<int>(frame))));
        return recorder->seen;
    }

    void SetBypass(bool on) { script->SetParameterDeferred(Element::GetBypassId(), on, true); }

    RenderContext context;
    synth::TestBus main{ChannelLayout::Stereo, "Main Out", kBlock};
    std::shared_ptr<Engine> engine;
    Synth* synth = nullptr;
    Part* part = nullptr;
    Program* program = nullptr;
    Layer* layer = nullptr;
    Keygroup* keygroup = nullptr;
    ScriptProcessor* script = nullptr;
    Recorder* recorder = nullptr;
    float peak = 0.0f;
};

/** Runs a chunk in the processor's loaded script; the error text, or empty. */
inline std::string RunInScript(ScriptProcessor& processor, const std::string& chunk)
{
    try
    {
        processor.GetLuaManager()->RunChunk(String(chunk));
    }
    catch (const LuaError& error)
    {
        return error.what();
    }
    return {};
}

/** A chunk and the text its error contains (null: it runs without one). */
struct ChunkCase
{
    const char* chunk;
    const char* error;
};

/** Runs each chunk; a failure names the chunk and what it gave. */
template <typename Expect> void RunChunkCases(ScriptProcessor& processor, std::initializer_list<ChunkCase> cases,
                                              Expect&& expect)
{
    for (const ChunkCase& c : cases)
    {
        const std::string error = RunInScript(processor, c.chunk);
        expect(c.error == nullptr ? error.empty() : error.find(c.error) != std::string::npos,
               std::string(c.chunk) + " gave: " + error);
    }
}

/** Callbacks that pass every event through unchanged. */
inline const char* const kPassThrough = R"(
function _processUntil(t) end
function _processEvent(e) __LuaManager:postEvent(e, 0) end
function _onTransport(p) end
function _onAsync(c) end
)";
} // namespace vyr::test::script
