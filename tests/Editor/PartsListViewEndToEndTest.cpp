// End to end: the parts table in a window while an audio thread plays notes into all four parts through the
// plug-in: every row's meter moves and its MIDI light is lit. The picture is kept as a test artifact.
#include "Editor/EffectEditorsTestSupport.h"
#include "Editor/WidgetTestSupport.h"

#include "Tessorin/UI/Multi/PartsListView.h"
#include "Tessorin/UI/TzrLookAndFeel.h"
#include "Vyr/UI/Widgets/AudioMeter.h"
#include "Vyr/UI/Widgets/MidiLight.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tzr
{
namespace
{
constexpr int kPartsEndToEndParts = 4;

TEST(PartsListViewEndToEndTest, FourRowsShowMovingMetersAndLitLightsWhileMidiPlays)
{
    Tessorin product;
    product.prepareToPlay(test::kEditorRate, test::kEditorBlock);
    test::InstallNoiseProgramPerChannel(product, kPartsEndToEndParts);
    TzrLookAndFeel lookAndFeel;
    test::WidgetTestWindow window(720, 120);
    window.window.setLookAndFeel(&lookAndFeel);
    PartsListView table(*product.GetEngineProxy(), false);
    window.Add(table, {0, 0, 720, 120});
    table.updateContent();
    ASSERT_EQ(table.getNumRows(), kPartsEndToEndParts);

    std::atomic<bool> stop{false};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(product.getTotalNumOutputChannels(), test::kEditorBlock);
            for (int block = 0; !stop.load(); ++block)
            {
                juce::MidiBuffer midi;
                // A new note on every channel every few blocks keeps the lights lit.
                if (block % 3 == 0)
                    for (int channel = 1; channel <= kPartsEndToEndParts; ++channel)
                        midi.addEvent(juce::MidiMessage::noteOn(channel, 48 + block % 24, 0.9f), 0);
                buffer.clear();
                product.processBlock(buffer, midi);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });

    const auto rowShowsActivity = [&](int row)
    {
        auto* lightCell = table.getCellComponent(1, row);
        auto* meterCell = table.getCellComponent(2, row);
        if (lightCell == nullptr || meterCell == nullptr)
            return false;
        auto* light = dynamic_cast<vyr::MidiLight*>(lightCell->getChildComponent(0));
        auto* meter = dynamic_cast<vyr::AudioMeter*>(meterCell->getChildComponent(0));
        return light != nullptr && meter != nullptr && light->getToggleState() && !meter->GetBars().empty() &&
               meter->GetBars()[0]->GetPosition() > 0;
    };
    const bool allActive = test::PumpEditorMessagesUntil(
        [&]
        {
            for (int row = 0; row < kPartsEndToEndParts; ++row)
                if (!rowShowsActivity(row))
                    return false;
            return true;
        },
        std::chrono::seconds(5));
    const juce::Image shot = window.window.createComponentSnapshot(window.window.getLocalBounds());
    stop.store(true);
    audio.join();
    vyr::test::KeepTestScreenshot(shot, "parts-table-playing");
    EXPECT_TRUE(allActive);
    window.window.setLookAndFeel(nullptr);
}
} // namespace
} // namespace tzr
