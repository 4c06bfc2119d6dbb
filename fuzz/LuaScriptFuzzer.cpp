// A program's script, hostile or broken, loaded by a script processor inside a program under an engine as a
// document load does: compiled and run in the sandbox with the product's library, under the runtime's own
// limits (the time budgets, shortened so a loop fails quickly, and the memory ceiling); then a few blocks
// with notes, and a save whose script state loads back and plays. A bad script fails with an error, never a
// crash.
#include "support/FuzzEnvironment.h"
#include "support/FuzzTarget.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Oscillators/NoiseOscillator.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Script/ScriptSettings.h"
#include "Vyr/Utils/TextCodec.h"

#include <tinyxml2.h>

#include <memory>

namespace LuaScriptFuzzing
{
constexpr std::uint32_t kScriptFuzzBlock = 256;
constexpr float kScriptFuzzRate = 48000.0f;

struct ScriptFuzzRig
{
    ScriptFuzzRig()
    {
        (void)vyr::fuzz::ScratchFolder();
        vyr::Engine::RegisterParameters();
        vyr::RegisterModulationElementTypes();
        vyr::RegisterOscillatorElementTypes();
        vyr::RegisterSynthElementTypes();
        vyr::ScriptProcessor::RegisterParameters();
        vyr::VFSHolder::GetInstance()->MountNativeVolumes();
        // The runtime's own budgets, short enough that a script that never ends costs a fraction of a second.
        vyr::ScriptSettings::Get().loadBudgetSeconds = 0.5;
        vyr::ScriptSettings::Get().blockBudgetSeconds = 0.05;

        engine = std::make_shared<vyr::Engine>();
        auto* synth = new vyr::Synth();
        auto* part = new vyr::Part(0, 0, false);
        synth->AddPart(part);
        auto* program = new vyr::Program();
        part->SetProgram(program);
        // A small tree for the element API: one layer with one keygroup playing noise.
        auto* layer = new vyr::Layer(vyr::String("Layer 1"));
        program->AddLayer(layer);
        auto* keygroup = new vyr::Keygroup(vyr::String("Keygroup 1"));
        layer->AddKeygroup(keygroup);
        keygroup->AddOscillator(std::make_shared<vyr::NoiseOscillator>(vyr::String("Noise")));
        script = new vyr::ScriptProcessor();
        program->AddEventProcessor(script);
        engine->AddProcessingChild(synth);
        context.SetSampleRate(kScriptFuzzRate);
        engine->Prepare(kScriptFuzzBlock, kScriptFuzzRate);
    }

    /** One block through the processor as its program runs it. */
    void Block(bool notes)
    {
        vyr::EventList events;
        if (notes)
        {
            events.push_back(vyr::Event(3, 0x90, 0, 0, 60, 100));
            events.push_back(vyr::Event(9, 0xB0, 0, 0, 1, 64));
            events.push_back(vyr::Event(120, 0x80, 0, 0, 60, 0));
        }
        context.BeginBlock();
        script->ProcessEvents(context, events, kScriptFuzzBlock);
        context.EndBlock(kScriptFuzzBlock);
    }

    vyr::RenderContext context;
    std::shared_ptr<vyr::Engine> engine;
    vyr::ScriptProcessor* script = nullptr;
};

ScriptFuzzRig& Rig()
{
    // Kept for the life of the process: the script runtime's command manager is one of JUCE's shut-down
    // objects, which the replay deletes before static destructors would run.
    static ScriptFuzzRig* const rig = new ScriptFuzzRig();
    return *rig;
}

/** Text a program document carries unchanged: valid UTF-8 without control characters but tab and line feed.
 */
bool ScriptFuzzSurvivesXml(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n')
            return false;
    return vyr::IsValidUtf8(text);
}

void Run(const std::uint8_t* data, std::size_t size)
{
    ScriptFuzzRig& rig = Rig();
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    rig.script->SetScriptSource(vyr::String(source));
    rig.script->LoadScript();
    rig.script->GetLogger().Flush();
    const bool failed = rig.script->HasError();
    if (failed && rig.script->GetLogger().GetText().trim().isEmpty())
        vyr::fuzz::Fail("a script failed without saying why");
    for (int block = 0; block < 3; ++block)
        rig.Block(block == 0);
    rig.script->DeliverPendingMessages();
    if (failed)
        return;

    // The state a program saves loads the same script again, and its saved text reaches the script.
    tinyxml2::XMLDocument saved;
    vyr::ElementIOContext io;
    rig.script->SaveState(&saved, io);
    if (saved.FirstChildElement() == nullptr)
        vyr::fuzz::Fail("a script processor saved nothing");
    rig.script->LoadStateAndFinish(saved.FirstChildElement(), vyr::ElementLoadContext(),
                                   vyr::DocumentFormat::current);
    if (ScriptFuzzSurvivesXml(source))
        vyr::fuzz::ExpectSame("a saved script loads back as another text", source,
                              rig.script->GetScriptSource().View());
    rig.Block(true);
    rig.script->DeliverPendingMessages();
}

std::vector<std::string> Seeds()
{
    // Scripts as the product's own library and its users write them: callbacks, posted events, widgets,
    // saved state, and a few that fail in each way the runtime guards against.
    return {
        "function onNote(e) playNote(e.note + 12, e.velocity, 100) end\n"
        "function onRelease(e) postEvent(e) end\n",
        "local state = {1, \"two\", {three = 3.5}}\n"
        "function onSave() return state end\n"
        "function onLoad(data) state = data print(#state) end\n"
        "function onNote(e) state[#state + 1] = e.note playNote(e.note, e.velocity) end\n",
        "function onInit() spawn(function() wait(10) print(\"later\") end) end\n"
        "function onController(e) postEvent(e) end\n",
        "local t = {} for i = 1, 1e9 do t[i] = string.rep(\"x\", 1000) end\n",
        "while true do end\n",
        "function onNote(e) error(\"broken on purpose\") end\n",
        "local function f() return f() + 1 end f()\n",
        "return string.dump(function() end)\n",
        "this is not lua (",
        // The element API with odd keys, values and receivers, at load and from a handler.
        "local odd = {0, -1, 0.5, 0/0, 1e300, -1e300, 'Gain', 'gain', 'Gain\\0x', true, {}, this}\n"
        "local function poke(el)\n"
        "  if el == nil then return end\n"
        "  for _, key in ipairs(odd) do for _, value in ipairs(odd) do\n"
        "    pcall(el.setParameter, el, key, value) pcall(el.getParameter, el, key)\n"
        "    pcall(el.hasParameter, el, key) end\n"
        "    pcall(el.getParameterConnections, el, key) pcall(el.getSliceInfo, el, key) pcall(getLocation, key) end\n"
        "  for _, member in ipairs({'children', 'parts', 'modulations', 'parameterDefinitions', 'output',\n"
        "      'displayName', 'numParams', 'sampleInfo', 'lupexInfo', 'numSlices', 'purged'}) do\n"
        "    pcall(function() return el[member] end) end\n"
        "  for _, list in ipairs({'layers', 'keygroups', 'oscillators', 'eventProcessors', 'inserts', 'auxs',\n"
        "      'sends', 'mods', 'connections'}) do\n"
        "    local ok, c = pcall(function() return el[list] end)\n"
        "    if ok then local n = #c for _, key in ipairs(odd) do pcall(function() return c[key] end) end\n"
        "      for i, child in ipairs(c) do poke(child) end end end\n"
        "  local x = el.name .. el.type; pcall(function() return el == el.parent end)\n"
        "end\n"
        "poke(Program) poke(Part) poke(Synth) poke(this)\n"
        "function onNote(e) poke(Program.layers[1]) pcall(this.getParameter, nil, 1) postEvent(e) end\n",
    };
}
} // namespace LuaScriptFuzzing

VYR_FUZZ_TARGET(LuaScript, LuaScriptFuzzing::Run, LuaScriptFuzzing::Seeds)
