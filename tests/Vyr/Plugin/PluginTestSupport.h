#pragma once

// A plug-in over a small engine for the processing tests: one element that writes a constant level into the
// engine's first output bus, records its sub-blocks and events, and sends what it is told to the host.

#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Runtime/ProcessingElementState.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Plugin/Plugin.h"
#include "Vyr/Plugin/PluginDefinition.h"
#include "Vyr/Utils/Bus.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace vyr::test
{
/** Preferences go to a fresh folder for the test process. */
class PluginUserFolders : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / ("vyr-plugin-tests-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    void TearDown() override
    {
        // Process-wide registries (the volume registry among them) go with JUCE's shut-down objects.
        juce::DeletedAtShutdown::deleteAll();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

  private:
    std::filesystem::path folder;
};

class TestDefinition final : public PluginDefinition
{
  public:
    const char* GetBundleIdentifier() const override { return "com.example.PluginTest"; }
    const char* GetVersion() const override { return "1.0.0"; }
    const char* GetMakerPrefix() const override { return "com.example"; }
    const char* GetProductName() const override { return "PluginTest"; }
};

inline ParameterId RegisterWriterLevel()
{
    static const ParameterId id = []
    {
        Engine::RegisterParameters();
        ParameterDescription<float> level("WriterLevel", ParameterRange{0.0f, 1.0f}, ParameterUnit::Generic,
                                          nullptr, 0.25f);
        level.displayName = "Writer Level";
        return ParameterRegistry::Instance().Register(level);
    }();
    return id;
}

struct WriterState : ProcessingElementState
{
    using ProcessingElementState::ProcessingElementState;
    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    float level = 0.25f;
};

/** Writes its level into output bus 0 over every sub-block; records piece lengths and events. */
class LevelWriter : public ProcessingElement
{
  public:
    explicit LevelWriter(const String& elementName = "Writer") : ProcessingElement("Writer", elementName)
    {
        SetStates(new WriterState(this), new WriterState(this));
        std::vector<std::unique_ptr<ParameterInfoBase>> infos;
        infos.push_back(std::make_unique<ParameterInfo<float>>(
            RegisterWriterLevel(), this, &LevelWriter::GetLevel, &LevelWriter::SetLevel));
        AddParameterInfos(std::move(infos));
        blocks.reserve(4096);
        events.reserve(4096);
        toHost.reserve(64);
    }

    void Render(RenderContext& context, std::uint32_t frames, ProcessingElementState& state) override
    {
        if (recordBlocks)
            blocks.push_back(frames);
        for (const Event& event : toHost)
            context.SendToHost(event);
        ProcessingElement::Render(context, frames, state);
    }

    void ProcessSubBlock(RenderContext&, ProcessingElementState& state, std::uint32_t frames) override
    {
        Bus* bus = GetOutputBus(0);
        if (bus == nullptr)
            return;
        float* const* channels = bus->GetWritePointers();
        const float level = static_cast<WriterState&>(state).level;
        for (int c = 0; c < bus->GetNumChannels(); ++c)
            for (std::uint32_t i = 0; i < frames; ++i)
                channels[c][state.subBlockOffset + i] = level;
    }

    void HandleEvent(RenderContext& context, const Event& event) override
    {
        ProcessingElement::HandleEvent(context, event);
        events.push_back(event);
    }

    float GetLevel(ElementState* state) const { return static_cast<WriterState*>(state)->level; }
    void SetLevel(ElementState* state, float value) { static_cast<WriterState*>(state)->level = value; }
    float GetPrototypeLevel() const { return GetLevel(GetPrototypeState()); }

    std::vector<std::uint32_t> blocks;
    /** Off for writers that render without bound (the list would grow on the audio thread). */
    bool recordBlocks = true;
    std::vector<Event> events;
    std::vector<Event> toHost;
};

/** vyr::Plugin over an engine holding one LevelWriter on the engine's bus `writerBus`. */
class TestPlugin : public Plugin
{
  public:
    explicit TestPlugin(unsigned writerBus = 0) : Plugin(Definition(), MakeOutputBuses()), bus(writerBus)
    {
        SetEngine(MakeEngine());
        ConnectWriters();
    }

    static const TestDefinition& Definition()
    {
        static const TestDefinition definition;
        return definition;
    }
    ~TestPlugin() override { SetEngine(nullptr); }

    std::shared_ptr<Engine> MakeEngine()
    {
        RegisterWriterLevel();
        auto engine = std::make_shared<Engine>();
        AddWriter(*engine);
        return engine;
    }

    /** A new writer under the engine (on the plug-in's bus once the engine is the plug-in's). */
    LevelWriter* AddWriter(Engine& engine)
    {
        auto* writer = new LevelWriter();
        engine.AddProcessingChild(writer);
        return writer;
    }

    LevelWriter* GetWriter() const
    {
        std::shared_ptr<Engine> engine = GetEngine();
        return engine != nullptr && !engine->GetProcessingChildren().empty()
                   ? dynamic_cast<LevelWriter*>(engine->GetProcessingChildren().front())
                   : nullptr;
    }

    /** Puts each writer on the engine's bus (the plug-in attaches its buses to the engine on SetEngine). */
    void ConnectWriters()
    {
        std::shared_ptr<Engine> engine = GetEngine();
        for (ProcessingElement* child : engine->GetProcessingChildren())
            child->SetOutputBus(0, engine->GetOutputBus(bus));
    }

  protected:
    std::shared_ptr<Engine> CreateEngineForState() override { return std::make_shared<Engine>(); }

  private:
    unsigned bus;
};
} // namespace vyr::test
