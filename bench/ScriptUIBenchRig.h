#pragma once

// A loaded script processor in a program of an engine, whose widget manager the benchmark fills, and the
// content component that shows the script's interface (Show, after the widgets are made).

#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"
#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Script/ScriptUI/Panel.h"
#include "Vyr/Script/ScriptUI/ScriptUIContent.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/UI/Binding/EngineProxy.h"

#include <tinyxml2.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>

namespace vyr::bench
{
inline const char* const kScriptUIBenchState = R"(<ScriptProcessor Name="Script" API_version="22"><script><![CDATA[
function _processUntil(t) end
function _processEvent(e) __LuaManager:postEvent(e, 0) end
function _onTransport(p) end
function _onAsync(c) end
]]></script></ScriptProcessor>)";

struct ScriptUIBenchRig
{
    ScriptUIBenchRig()
    {
        Engine::RegisterParameters();
        RegisterSynthElementTypes();
        engine = std::make_shared<Engine>();
        auto* synth = new Synth();
        auto* part = new Part(0, 0, false);
        synth->AddPart(part);
        auto* program = new Program();
        part->SetProgram(program);
        script = new ScriptProcessor();
        program->AddEventProcessor(script);
        engine->AddProcessingChild(synth);
        tinyxml2::XMLDocument document;
        document.Parse(kScriptUIBenchState);
        script->LoadStateAndFinish(document.FirstChildElement(), ElementLoadContext(), DocumentFormat::current);
    }
    ~ScriptUIBenchRig()
    {
        content.reset();
        proxy.reset();
    }

    ScriptUI::WidgetManager* Widgets() const { return script->GetWidgetManager(); }
    /** Made by the widget manager and added to the main panel; null without a manager. */
    template <typename W, typename... Args> W* Add(Args&&... args)
    {
        if (Widgets() == nullptr)
            return nullptr;
        W* widget = Widgets()->CreateWidget<W>(std::forward<Args>(args)...);
        Widgets()->GetMainPanel()->AddChild(widget);
        return widget;
    }
    void Show()
    {
        if (Widgets() == nullptr)
            return;
        proxy = std::make_unique<EngineProxy>(nullptr, engine.get(), false);
        content = std::make_unique<ScriptUI::ScriptUIContent>(*proxy, script->GetPath(), false);
    }
    bool Ready() const { return content != nullptr && content->GetComponentCount() > 0; }

    juce::ScopedJuceInitialiser_GUI gui;
    std::shared_ptr<Engine> engine;
    ScriptProcessor* script = nullptr;
    std::unique_ptr<EngineProxy> proxy;
    std::unique_ptr<ScriptUI::ScriptUIContent> content;
};
} // namespace vyr::bench
