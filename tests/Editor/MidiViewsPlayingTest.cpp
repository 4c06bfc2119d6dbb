// The views that follow what a part's MIDI state holds (the on-screen keyboard, the wheels, the activity
// light) while an audio thread plays that part alone: made, re-pointed to another part and back, and dropped
// over and over, they never make the part sit out a block, and they still show its keys and wheels.
#include "Editor/EditorTestSupport.h"
#include "Editor/StrikingAudioThread.h"
#include "Tessorin/TessorinTestSupport.h"

#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/Widgets/MidiKeyboardView.h"
#include "Vyr/UI/Widgets/MidiLight.h"
#include "Vyr/UI/Widgets/MidiWheel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace tzr
{
namespace
{
using test::PumpEditorMessagesUntil;

constexpr const char* kViewsPartPath = "/vyr/Selected Part";
/** Short blocks, one after the other: a view that takes the part's lock finds the audio thread trying it. */
constexpr int kViewsBlock = 64;
constexpr int kViewsRounds = 60;
/** Blocks rendered while one kind of view is churned, so that no silent block is no accident. */
constexpr int kViewsBlocksBeside = 10;

struct MidiViewKind
{
    const char* name;
    std::function<std::unique_ptr<juce::Component>(vyr::EngineProxy&)> make;
};

TEST(MidiViewsPlayingTest, ViewsMadeRepointedAndDroppedNeverMakeAPlayingPartSitOutABlock)
{
    Tessorin product;
    product.prepareToPlay(test::kEditorRate, kViewsBlock);
    vyr::EngineProxy& proxy = *product.GetEngineProxy();
    auto& synth = *dynamic_cast<vyr::Synth*>(product.GetEngine()->FindElement(vyr::String("/vyr")));
    vyr::Part& first = test::EditorFirstPart(product);
    const vyr::BasicSynthElement& second = *synth.GetParts().at(1);
    {
        // The only part that sounds: a block it sits out is silent.
        vyr::ScopedRecursiveLock guard(first.GetLock());
        auto* program = new vyr::Program();
        program->AddLayer(test::NoiseLayer("Layer 1"));
        first.SetProgram(program);
    }
    std::atomic<bool> moveWheels{false};
    test::StrikingAudioThread audio(
        product, kViewsBlock, std::chrono::microseconds(0),
        [&moveWheels](juce::MidiBuffer& midi)
        {
            if (!moveWheels.exchange(false))
                return;
            midi.addEvent(juce::MidiMessage::pitchWheel(1, 16383), 0);
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, 127), 0);
            midi.addEvent(juce::MidiMessage::noteOn(1, 64, static_cast<juce::uint8>(90)), 0);
        });
    ASSERT_TRUE(
        PumpEditorMessagesUntil([&] { return audio.rendered.load() >= 20; }, std::chrono::seconds(20)));

    const MidiViewKind kinds[] = {
        {"keyboard",
         [](vyr::EngineProxy& engine)
         {
             return std::make_unique<vyr::MidiKeyboardView>(engine, vyr::String(kViewsPartPath),
                                                            juce::KeyboardComponentBase::horizontalKeyboard);
         }},
        {"pitch wheel",
         [](vyr::EngineProxy& engine)
         {
             return std::make_unique<vyr::MidiWheel>(engine, vyr::String(kViewsPartPath),
                                                     vyr::MidiWheel::kPitchBendStatus, 0);
         }},
        {"modulation wheel",
         [](vyr::EngineProxy& engine)
         {
             return std::make_unique<vyr::MidiWheel>(engine, vyr::String(kViewsPartPath),
                                                     vyr::MidiWheel::kControllerStatus, 1);
         }},
        {"light", [](vyr::EngineProxy& engine)
         { return std::make_unique<vyr::MidiLight>(engine, vyr::String(kViewsPartPath)); }},
    };
    for (const MidiViewKind& kind : kinds)
    {
        const int silentBefore = audio.silent.load();
        const int renderedBefore = audio.rendered.load();
        // A loaded machine may leave the audio thread unscheduled through the rounds: go on until blocks ran
        // beside them. A part that stopped playing still fails, at the deadline.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int round = 0;
             round < kViewsRounds || (audio.rendered.load() < renderedBefore + kViewsBlocksBeside &&
                                      std::chrono::steady_clock::now() < deadline);
             ++round)
        {
            std::unique_ptr<juce::Component> view = kind.make(proxy);
            synth.SelectPart(second);
            synth.SelectPart(first);
            // Whatever the views' timers posted runs too.
            PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(0));
        }
        EXPECT_EQ(audio.silent.load(), silentBefore) << kind.name << ": blocks the part sat out";
        EXPECT_GE(audio.rendered.load(), renderedBefore + kViewsBlocksBeside)
            << kind.name << ": the part played meanwhile";
    }

    // Made and re-pointed while the part plays, the views show what it plays, also what it held before.
    vyr::MidiKeyboardView keyboard(proxy, vyr::String(kViewsPartPath),
                                   juce::KeyboardComponentBase::horizontalKeyboard);
    vyr::MidiWheel pitch(proxy, vyr::String(kViewsPartPath), vyr::MidiWheel::kPitchBendStatus, 0);
    vyr::MidiWheel modulation(proxy, vyr::String(kViewsPartPath), vyr::MidiWheel::kControllerStatus, 1);
    synth.SelectPart(second);
    synth.SelectPart(first);
    ASSERT_EQ(keyboard.GetPart(), &first);
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return keyboard.GetKeyboardState().isNoteOn(1, 60); }))
        << "the key the audio thread keeps striking";
    moveWheels = true;
    EXPECT_TRUE(PumpEditorMessagesUntil(
        [&]
        {
            return keyboard.GetKeyboardState().isNoteOn(1, 64) && pitch.GetSlider().getValue() == 1.0 &&
                   modulation.GetSlider().getValue() == 1.0;
        }))
        << "key 64 " << keyboard.GetKeyboardState().isNoteOn(1, 64) << ", pitch "
        << pitch.GetSlider().getValue() << ", modulation " << modulation.GetSlider().getValue();
    audio.Stop();
    EXPECT_EQ(audio.silent.load(), 0);
}
} // namespace
} // namespace tzr
