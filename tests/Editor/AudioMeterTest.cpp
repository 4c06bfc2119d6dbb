// The level meter against the product's engine: the dB law, the layout of bars and scale, a part's level
// read while blocks are rendered, and the audio thread rendering on while a meter reads and rebinds.
#include "Editor/EditorTestSupport.h"
#include "Editor/EffectEditorsTestSupport.h"

#include "Vyr/DSP/MonitoringHelper.h"
#include "Vyr/UI/Widgets/AudioMeter.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace tzr
{
namespace
{
constexpr const char* kAudioMeterPartPath = "/vyr/Part 0";

// Turns decibels into the linear level the meter takes: 0 dB is 1.0 and -20 dB is 0.1.
float AudioMeterDb(float dB)
{
    return std::pow(10.0f, dB / 20.0f);
}

/** Note-on for the first part (channel 1), as the host sends it. */
juce::MidiBuffer AudioMeterNoteOn()
{
    return test::EditorMidi(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)));
}

TEST(AudioMeterTest, TheLawPutsTheMarkedLevelsAtTheirFractions)
{
    // The scale is finer near the top: 10 dB cover 0.25 of the length from -20 to -10, but 0.05
    // from -60 to -50. 0 dB is at 1.0, and louder levels go on to 1.15, where 12 dB stops as well.
    const std::pair<float, float> cases[] = {{-60.0f, 0.025f}, {-50.0f, 0.075f}, {-40.0f, 0.15f},
                                             {-30.0f, 0.3f},   {-20.0f, 0.5f},   {-10.0f, 0.75f},
                                             {-6.0f, 0.85f},   {-3.0f, 0.925f},  {0.0f, 1.0f},
                                             {6.0f, 1.15f},    {12.0f, 1.15f}};
    for (const auto& [dB, fraction] : cases)
        EXPECT_NEAR(vyr::AudioMeter::LevelToFraction(AudioMeterDb(dB)), fraction, 1e-4f) << dB;
    // Zero and negative levels have no logarithm, so they must be caught and give 0. So does a
    // level below the scale, here -71 dB.
    EXPECT_EQ(vyr::AudioMeter::LevelToFraction(0.0f), 0.0f);
    EXPECT_EQ(vyr::AudioMeter::LevelToFraction(-1.0f), 0.0f);
    EXPECT_EQ(vyr::AudioMeter::LevelToFraction(AudioMeterDb(-71.0f)), 0.0f);
}

TEST(AudioMeterTest, AVerticalMeterLaysOutItsBarsScaleAndZones)
{
    Tessorin product;
    vyr::AudioMeter meter(*product.GetEngineProxy(), vyr::String("/nowhere"), false, 0, true);
    meter.setSize(50, 100);
    EXPECT_EQ(meter.GetMeterLength(), 95.0f) << "margin 5";
    // The positions are the fractions of the law times the length of 95, cut to whole pixels: 1.0
    // gives 95, 0.925 gives 87.875 and so 87, 0.85 gives 80, and 0.75 gives 71.
    EXPECT_EQ(meter.GetZonePosition(0), 95);
    EXPECT_EQ(meter.GetZonePosition(1), 87);
    EXPECT_EQ(meter.GetZonePosition(2), 80);
    EXPECT_EQ(meter.GetZonePosition(3), 71);
    ASSERT_EQ(meter.GetBars().size(), 2u);
    ASSERT_NE(meter.GetScale(), nullptr);
    // Scale 20 wide, gap 1: bars of (50 - 20 - 1) / 2 = 14.
    EXPECT_EQ(meter.GetBars()[0]->getBounds(), juce::Rectangle<int>(0, 0, 14, 100));
    // The second bar starts after the first and the gap, at 14 + 1 = 15, and the scale takes the
    // last 20 pixels, from 30 to 50.
    EXPECT_EQ(meter.GetBars()[1]->getBounds(), juce::Rectangle<int>(15, 0, 14, 100));
    EXPECT_EQ(meter.GetScale()->getBounds(), juce::Rectangle<int>(30, 0, 20, 100));
    EXPECT_FALSE(meter.IsMonitoring()) << "nothing at the path";

    meter.SetSingleMeter(true);
    meter.SetScaleVisible(false);
    ASSERT_EQ(meter.GetBars().size(), 1u);
    EXPECT_EQ(meter.GetScale(), nullptr);
    EXPECT_EQ(meter.GetBars()[0]->getBounds(), juce::Rectangle<int>(0, 0, 50, 100));

    // The scale and the gap need more than the single pixel there is, so the width for the bars
    // works out as 1 - 20 - 1 = -20 and has to be limited to 0.
    meter.setSize(1, 1);
    meter.SetSingleMeter(false);
    meter.SetScaleVisible(true);
    for (const vyr::AudioMeterVU* bar : meter.GetBars())
        EXPECT_GE(bar->getWidth(), 0) << "too little room gives empty bars, never negative ones";
}

TEST(AudioMeterTest, APartPlayingNoiseMovesItsBarAndThePeakHoldsThenFalls)
{
    Tessorin product;
    product.prepareToPlay(test::kEditorRate, test::kEditorBlock);
    test::InstallFxProgram(product);
    vyr::AudioMeter meter(*product.GetEngineProxy(), vyr::String(kAudioMeterPartPath), true, 0, true);
    meter.SetSingleMeter(true);
    meter.SetScaleVisible(false);
    meter.setSize(100, 10);
    ASSERT_TRUE(meter.IsMonitoring());
    ASSERT_NE(meter.GetElement(), nullptr);

    // The note starts the part's sound, and twenty more blocks give the meter a level to read. No
    // messages are pumped, so timerCallback is called by hand and the ticks can be counted.
    test::RenderEditorBlock(product, AudioMeterNoteOn());
    for (int block = 0; block < 20; ++block)
        test::RenderEditorBlock(product);
    meter.timerCallback();
    const vyr::AudioMeterVU& bar = *meter.GetBars()[0];
    EXPECT_GT(bar.GetLevel(), 0.0f);
    EXPECT_GT(bar.GetPosition(), 0);
    // The first reading lifts the peak together with the bar, so the two agree until the bar
    // falls.
    EXPECT_EQ(bar.GetPeak(), bar.GetPosition());

    test::RenderEditorBlock(product, test::EditorMidi(juce::MidiMessage::allNotesOff(1)));
    // Silence for longer than the 50-ms window (and the release) takes the bar down.
    for (int block = 0; block < 200; ++block)
        test::RenderEditorBlock(product);
    const int heldPeak = bar.GetPeak();
    // One tick short of the hold time: the peak must still stand where it was while the bar has
    // already dropped. The 40 ticks afterwards run past the hold and let the peak fall too.
    for (int tick = 0; tick < vyr::AudioMeter::kPeakHold - 1; ++tick)
        meter.timerCallback();
    EXPECT_EQ(bar.GetPeak(), heldPeak) << "the peak holds 16 ticks";
    EXPECT_LT(bar.GetPosition(), heldPeak) << "the bar falls within a few ticks";
    for (int tick = 0; tick < 40; ++tick)
        meter.timerCallback();
    EXPECT_LT(bar.GetPeak(), heldPeak) << "then the peak falls";
}

TEST(AudioMeterTest, TheAudioThreadRendersOnWithoutAllocatingWhileMetersReadAndRebind)
{
    Tessorin product;
    product.prepareToPlay(test::kEditorRate, test::kEditorBlock);
    test::InstallFxProgram(product);
    auto meter = std::make_unique<vyr::AudioMeter>(*product.GetEngineProxy(), vyr::String(kAudioMeterPartPath),
                                                   false, 0, true);
    meter->setSize(20, 100);
    test::RenderEditorBlock(product, AudioMeterNoteOn());
    // Rendered before counting starts, so that allocations made for the first blocks of a note are
    // not charged to the audio thread below.
    for (int block = 0; block < 8; ++block)
        test::RenderEditorBlock(product);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::size_t audioAllocations = 0;
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(product.getTotalNumOutputChannels(), test::kEditorBlock);
            juce::MidiBuffer midi;
            midi.ensureSize(256);
            // Counting starts after the thread has made its own audio and MIDI buffers, which
            // leaves the render loop as the part being measured.
            vyr::test::AllocationCounter::Arm();
            while (!stop.load())
            {
                buffer.clear();
                product.processBlock(buffer, midi);
                blocks.fetch_add(1);
            }
            // Read before Disarm, on the thread that rendered. The main thread looks at this plain
            // variable after join, so it needs no atomic.
            audioAllocations = vyr::test::AllocationCounter::Count();
            vyr::test::AllocationCounter::Disarm();
        });
    // The message thread reads, and acquires and releases the bus (which takes the helper's lock), while
    // the audio thread feeds: Feed only tries the lock, so the renders never wait for it.
    float loudest = 0.0f;
    for (int round = 0; round < 300; ++round)
    {
        meter->timerCallback();
        for (const vyr::AudioMeterVU* bar : meter->GetBars())
            loudest = std::max(loudest, bar->GetLevel());
        // Twelve of the 300 rounds replace the meter. The new one is built before the assignment
        // deletes the old one, so for a moment two meters watch the same part while it renders.
        if (round % 25 == 0)
            meter = std::make_unique<vyr::AudioMeter>(*product.GetEngineProxy(),
                                                      vyr::String(kAudioMeterPartPath), false, 0, true);
        // 300 pauses of 200 microseconds add up to at least 60 ms, which gives the audio thread
        // time for the more than 100 blocks expected below.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop.store(true);
    audio.join();
    EXPECT_GT(blocks.load(), 100);
    EXPECT_EQ(audioAllocations, 0u);
    EXPECT_GT(loudest, 0.0f) << "the meter saw the noise the audio thread fed";
}
} // namespace
} // namespace tzr
