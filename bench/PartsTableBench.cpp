// Cost of the multi page's parts table with 16 parts, as the product builds it: BM_PartsTableRefresh times
// one full refresh (every cell of every row deleted, recreated and bound to its part, as the table does on
// each content update) and reports "per_refresh"; BM_PartsTableMeterTick times one 40-ms meter tick of all
// 16 rows (each meter reads its part's last 50 ms) while the parts hold a noise program that has just
// played, and reports "per_tick". Run: ./vyr_bench --benchmark_filter=PartsTable

#include "Tessorin/Tessorin.h"
#include "Tessorin/UI/Multi/PartsListView.h"

#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Oscillators/NoiseOscillator.h"
#include "Vyr/UI/Widgets/AudioMeter.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace
{
constexpr int kPartsTableBenchParts = 16;
constexpr int kPartsTableBenchColumns = 16;
constexpr int kPartsTableBenchBlock = 256;

struct PartsTableBenchRig
{
    PartsTableBenchRig()
    {
        product.prepareToPlay(48000.0, kPartsTableBenchBlock);
        auto* synth = dynamic_cast<vyr::Synth*>(product.GetEngine()->FindElement(vyr::String("/vyr")));
        while (synth->GetParts().size() < static_cast<std::size_t>(kPartsTableBenchParts))
        {
            const vyr::ElementPtr made = tzr::Tessorin::CreatePart();
            auto* part = static_cast<vyr::Part*>(made.get());
            part->SetMidiChannel(static_cast<int>(synth->GetParts().size()) % 16);
            synth->AddPart(part);
        }
        for (vyr::BasicSynthElement* element : synth->GetParts())
        {
            auto* program = new vyr::Program();
            auto* layer = new vyr::Layer(vyr::String("Layer"));
            program->AddLayer(layer);
            auto* keygroup = new vyr::Keygroup(vyr::String("Keygroup"));
            layer->AddKeygroup(keygroup);
            keygroup->AddOscillator(std::make_shared<vyr::NoiseOscillator>(vyr::String("Noise")));
            keygroup->AddControlSignalSource(vyr::DAHDSR::CreateDefault(vyr::String("Amp. Env")).release());
            static_cast<vyr::Part*>(element)->SetProgram(program);
        }
        table = std::make_unique<tzr::PartsListView>(*product.GetEngineProxy(), false);
        table->setBounds(0, 0, 720, 20 * (kPartsTableBenchParts + 1));
        table->updateContent();
        // The notes fill every part's 50-ms window so the meters have levels to read.
        juce::MidiBuffer midi;
        for (int channel = 1; channel <= 16; ++channel)
            midi.addEvent(juce::MidiMessage::noteOn(channel, 60, 0.9f), 0);
        juce::AudioBuffer<float> buffer(product.getTotalNumOutputChannels(), kPartsTableBenchBlock);
        for (int block = 0; block < 20; ++block)
        {
            buffer.clear();
            product.processBlock(buffer, midi);
            midi.clear();
        }
    }

    juce::ScopedJuceInitialiser_GUI gui;
    tzr::Tessorin product;
    std::unique_ptr<tzr::PartsListView> table;
};

void BM_PartsTableRefresh(benchmark::State& state)
{
    PartsTableBenchRig rig;
    tzr::PartsListView& table = *rig.table;
    for (auto _ : state)
    {
        // What the list box does for every visible row on a content update.
        for (int row = 0; row < kPartsTableBenchParts; ++row)
            for (int column = 1; column <= kPartsTableBenchColumns; ++column)
            {
                juce::Component* cell = table.refreshComponentForCell(row, column, false, nullptr);
                benchmark::DoNotOptimize(cell);
                delete cell;
            }
    }
    state.counters["per_refresh"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PartsTableRefresh)->Unit(benchmark::kMillisecond);

void BM_PartsTableMeterTick(benchmark::State& state)
{
    PartsTableBenchRig rig;
    tzr::PartsListView& table = *rig.table;
    std::vector<vyr::AudioMeter*> meters;
    for (int row = 0; row < kPartsTableBenchParts; ++row)
        if (juce::Component* border = table.getCellComponent(2, row))
            meters.push_back(dynamic_cast<vyr::AudioMeter*>(border->getChildComponent(0)));
    if (meters.size() != static_cast<std::size_t>(kPartsTableBenchParts))
    {
        state.SkipWithError("the table shows fewer meters than parts");
        return;
    }
    for (auto _ : state)
        for (vyr::AudioMeter* meter : meters)
            meter->timerCallback();
    state.counters["per_tick"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PartsTableMeterTick)->Unit(benchmark::kMicrosecond);
} // namespace
