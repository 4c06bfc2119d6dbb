// What a script's blocks parked on the audio thread goes when the plug-in closes, while its engine is whole:
// nothing of the engine outlives the plug-in in the park; and while it plays, the plug-in's own timer releases
// the park, whatever thread built the script processors.
#include "TessorinTestSupport.h"

#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/ScriptProcessor.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <juce_events/juce_events.h>

#include <chrono>
#include <memory>
#include <thread>

namespace juce
{
// The Linux message loop's single step (JUCE's own; modal loops are off, so runDispatchLoopUntil is absent).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace tzr
{
namespace
{
/** Adds `script` to the plug-in's first part, running a script whose every note reads the part's name
    through the processor's own handle: both are held for the call and parked as the call lets them go. */
void AddPartNameReadingScript(Tessorin& product, vyr::ScriptProcessor* script)
{
    {
        vyr::ScopedRecursiveLock tree(product.GetEngine()->GetLock());
        test::FirstPart(product).AddEventProcessor(script);
    }
    script->SetScriptSource(
        vyr::String("function _processEvent(e) local n = #this.parent.name; __LuaManager:postEvent(e, 0) end"));
    script->LoadScript();
    ASSERT_FALSE(script->HasError());
}

/** One block holding a note on or off of key 60. */
void PlayParkingNote(Tessorin& product, bool on)
{
    juce::AudioBuffer<float> buffer(2 * product.getBusCount(false), test::kBlock);
    juce::MidiBuffer midi;
    midi.addEvent(on ? juce::MidiMessage::noteOn(1, 60, 0.8f) : juce::MidiMessage::noteOff(1, 60), 0);
    product.processBlock(buffer, midi);
}

TEST(TessorinParkedReferencesTest, TheElementsAScriptUsedInABlockGoWithThePlugIn)
{
    std::weak_ptr<vyr::Element> part;
    std::weak_ptr<vyr::Element> processor;
    {
        Tessorin product;
        product.prepareToPlay(test::kRate, test::kBlock);
        auto* script = new vyr::ScriptProcessor();
        AddPartNameReadingScript(product, script);
        part = test::FirstPart(product).weak_from_this();
        processor = script->weak_from_this();
        PlayParkingNote(product, true);
        EXPECT_GT(vyr::lua::ParkedReferenceCount(), 0u) << "the block parked what its script let go";
        PlayParkingNote(product, false);
    }
    EXPECT_TRUE(part.expired()) << "the park kept the part alive past the plug-in";
    EXPECT_TRUE(processor.expired());
}
TEST(TessorinParkedReferencesTest, ThePlugInReleasesWhatScriptsBuiltOffTheMessageThreadParked)
{
    // A program the browser loads is built on the loader's thread, and its script processors have no timer of
    // their own: what their blocks park must still go while the plug-in plays, from the message thread.
    juce::MessageManager::getInstance();
    Tessorin product;
    product.prepareToPlay(test::kRate, test::kBlock);
    vyr::ScriptProcessor* script = nullptr;
    std::thread loader([&script] { script = new vyr::ScriptProcessor(); });
    loader.join();
    AddPartNameReadingScript(product, script);
    PlayParkingNote(product, true);
    ASSERT_GT(vyr::lua::ParkedReferenceCount(), 0u) << "the block parked what its script let go";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (vyr::lua::ParkedReferenceCount() > 0 && std::chrono::steady_clock::now() < deadline)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(vyr::lua::ParkedReferenceCount(), 0u) << "nothing released the park while the plug-in played";
    PlayParkingNote(product, false);
}
} // namespace
} // namespace tzr
