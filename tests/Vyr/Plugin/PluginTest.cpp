/*
 * Drives a whole plug-in through JUCE's host calls and reads the outcome from the audio buffer and
 * from the LevelWriter in its engine, which fills its bus with a constant level and records piece
 * lengths and events. The usual course is prepareToPlay, then Process, then checks on the buffer
 * and on Writer(). Further tests cover bus and parameter binding, saved state, allocation while
 * processing and the indexing worker that plug-in instances share. The writer's level starts at
 * 0.25, so 0.25 in a buffer means its output arrived, 0 means silence, and 7 means the plug-in
 * left the sample alone.
 */
#include "PluginTestSupport.h"

#include <malloc.h>

#include "Vyr/Engine/Runtime/EngineTestSupport.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Plugin/PluginStateCodec.h"
#include "Vyr/UI/Library/VolumeIndexingThread.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vyr::test
{
namespace
{
// Registered during static initialisation, so the preferences folder is set before any test builds
// a plug-in. GoogleTest owns and deletes the environment.
[[maybe_unused]] ::testing::Environment* const kFolders =
    ::testing::AddGlobalTestEnvironment(new PluginUserFolders);

constexpr double kRate = 48000.0;

// Each test gets a plug-in of its own, not yet prepared: a test picks the rate and block size
// itself by calling prepareToPlay before it processes.
class PluginTest : public ::testing::Test
{
  protected:
    void SetUp() override { plugin = std::make_unique<TestPlugin>(); }

    /** One host block over every enabled output channel, filled with a value the plug-in must overwrite. */
    juce::AudioBuffer<float> Process(int frames, juce::MidiBuffer& midi)
    {
        juce::AudioBuffer<float> buffer(plugin->getTotalNumOutputChannels(), frames);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 7.0f, frames);
        // The MIDI buffer works both ways: it carries the host's notes in, and afterwards holds
        // what the plug-in sends out.
        plugin->processBlock(buffer, midi);
        return buffer;
    }
    juce::AudioBuffer<float> Process(int frames)
    {
        juce::MidiBuffer midi;
        return Process(frames, midi);
    }

    static bool AllEqual(const juce::AudioBuffer<float>& buffer, int firstChannel, int numChannels,
                         float value)
    {
        // Exact comparison holds because the writer stores its level unscaled in every sample; any
        // gain or rounding on the way to the host would show up here.
        for (int c = firstChannel; c < firstChannel + numChannels; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (buffer.getSample(c, i) != value)
                    return false;
        return true;
    }

    // Looked up afresh on each call, so it follows a replaced engine or writer. The engine's first
    // child must be a LevelWriter, as GetWriter gives null otherwise.
    LevelWriter& Writer() { return *plugin->GetWriter(); }

    std::unique_ptr<TestPlugin> plugin;
};

// Takes pairs of key and sample position. The buffer keeps its events sorted by position, so the
// pairs may come in any order: {60, 150}, {62, 3} is read back with key 62 first.
juce::MidiBuffer Notes(std::initializer_list<std::pair<int, int>> keysAt)
{
    juce::MidiBuffer midi;
    for (const auto& [key, position] : keysAt)
        midi.addEvent(juce::MidiMessage::noteOn(1, key, static_cast<juce::uint8>(100)), position);
    return midi;
}
} // namespace

TEST_F(PluginTest, RendersLongHostBlocksInPreparedPieces)
{
    // With 64 frames prepared, a host block of 200 has to be cut into three full pieces and a rest
    // of 8.
    plugin->prepareToPlay(kRate, 64);
    juce::MidiBuffer midi = Notes({{60, 150}, {62, 3}});
    const juce::AudioBuffer<float> buffer = Process(200, midi);

    EXPECT_EQ(Writer().blocks, (std::vector<std::uint32_t>{64, 64, 64, 8}));
    EXPECT_TRUE(AllEqual(buffer, 0, 2, 0.25f));
    ASSERT_EQ(Writer().events.size(), 2u);
    EXPECT_EQ(Writer().events[0].data1, 62);
    EXPECT_EQ(Writer().events[0].time, 3);
    // The note at 150 lands in the third piece, at 150 - 128.
    EXPECT_EQ(Writer().events[1].data1, 60);
    EXPECT_EQ(Writer().events[1].time, 22);
}

TEST_F(PluginTest, CapsTheEngineBlockAndSplitsHostBlocksBeyondIt)
{
    plugin->prepareToPlay(kRate, 100000);
    // A host may announce any size, but the engine is prepared for at most kMaxEngineBlockSize;
    // longer blocks are split at that size, here 10000 = 4096 + 4096 + 1808.
    EXPECT_EQ(plugin->GetPreparedBlockSize(), kMaxEngineBlockSize);
    const juce::AudioBuffer<float> buffer = Process(10000);
    EXPECT_EQ(Writer().blocks, (std::vector<std::uint32_t>{4096, 4096, 1808}));
    EXPECT_TRUE(AllEqual(buffer, 0, 2, 0.25f));
}

TEST_F(PluginTest, ABusyLockGivesASilentBlockAndTheNotesSoundNext)
{
    plugin->prepareToPlay(kRate, 128);
    // Processing needs both the plug-in's lock and the engine's, and must behave alike when either
    // one is taken.
    for (const bool engineLock : {false, true})
    {
        SCOPED_TRACE(engineLock ? "engine lock" : "plug-in lock");
        // The plug-in is shared by both passes, so the first pass's events would spoil the count
        // of three in the second.
        Writer().events.clear();
        {
            // The holder lives just for this scope, so the next block finds the lock free again.
            LockHolder holder(engineLock ? plugin->GetEngine()->GetLock() : plugin->GetLock());
            juce::MidiBuffer midi = Notes({{64, 50}, {65, 90}});
            const juce::AudioBuffer<float> silent = Process(128, midi);
            EXPECT_TRUE(AllEqual(silent, 0, 2, 0.0f));
            EXPECT_TRUE(Writer().events.empty());
        }
        juce::MidiBuffer next = Notes({{66, 10}});
        const juce::AudioBuffer<float> buffer = Process(128, next);
        EXPECT_TRUE(AllEqual(buffer, 0, 2, 0.25f));
        ASSERT_EQ(Writer().events.size(), 3u);
        EXPECT_EQ(Writer().events[0].data1, 64);
        // The delayed notes lose their old offsets of 50 and 90 and start at 0, ahead of the new
        // note, which keeps its 10.
        EXPECT_EQ(Writer().events[0].time, 0);
        EXPECT_EQ(Writer().events[1].data1, 65);
        EXPECT_EQ(Writer().events[1].time, 0);
        EXPECT_EQ(Writer().events[2].data1, 66);
        EXPECT_EQ(Writer().events[2].time, 10);
    }
}

TEST_F(PluginTest, SendsOnlyMidiMessagesToTheHost)
{
    plugin->prepareToPlay(kRate, 128);
    // Two of the six events are MIDI messages, the first and the last; the four between them must
    // not reach the host.
    Writer().toHost = {Event(5, 144, 0, 0, 60, 100),
                       Event::Make(EventType::VoiceFade, 6),
                       Event::Make(EventType::SetFloatParameter, 7),
                       Event::Make(EventType::SetIntParameter, 8),
                       Event::Make(EventType::SetBoolParameter, 9),
                       Event(10, 176, 0, 3, 7, 100)};
    juce::MidiBuffer midi;
    Process(128, midi);
    std::vector<int> statuses;
    for (const juce::MidiMessageMetadata message : midi)
        statuses.push_back(message.data[0]);
    // The status byte joins message type and channel: 144 on channel 0 gives 0x90, and 176 on
    // channel 3 gives 0xB3.
    EXPECT_EQ(statuses, (std::vector<int>{0x90, 0xB3}));
}

TEST_F(PluginTest, BindsHostBusesToEngineBusesByName)
{
    // A writer on the engine's "Out 2": while the host keeps that bus off it renders into nothing.
    plugin = std::make_unique<TestPlugin>(1);
    plugin->prepareToPlay(kRate, 128);
    EXPECT_EQ(plugin->GetEngine()->GetOutputBus(1)->GetName(), String("Out 2"));
    juce::AudioBuffer<float> buffer = Process(128);
    EXPECT_TRUE(AllEqual(buffer, 0, 2, 0.0f));

    // The bus layout changes between release and a new prepare, so the second prepareToPlay has to
    // bind the newly enabled buses.
    plugin->releaseResources();
    ASSERT_TRUE(plugin->enableAllBuses());
    plugin->prepareToPlay(kRate, 128);
    buffer = Process(128);
    // Two channels per bus, in bus order, so "Out 2" occupies channels 2 and 3 and the buses
    // around it must stay silent.
    ASSERT_EQ(buffer.getNumChannels(), 2 * kNumOutputBuses);
    EXPECT_TRUE(AllEqual(buffer, 0, 2, 0.0f));
    EXPECT_TRUE(AllEqual(buffer, 2, 2, 0.25f));
    EXPECT_TRUE(AllEqual(buffer, 4, 2 * kNumOutputBuses - 4, 0.0f));
}

TEST_F(PluginTest, ProcessingAllocatesNothingAfterWarmUp)
{
    plugin->prepareToPlay(kRate, 256);
    // At 1000 frames over a prepared 256 each call runs several pieces, so splitting is covered by
    // the allocation check too. The note at 700 falls in the third piece.
    juce::AudioBuffer<float> buffer(2, 1000);
    juce::MidiBuffer midi;
    // Room is reserved up front so that adding notes does not grow the buffer.
    midi.ensureSize(4096);
    for (int warmUp = 0; warmUp < 3; ++warmUp)
    {
        midi.clear();
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 10);
        plugin->processBlock(buffer, midi);
    }
    // Clearing a vector keeps its capacity, so the writer's own recording does not allocate during
    // the check.
    Writer().blocks.clear();
    Writer().events.clear();
    midi.clear();
    midi.addEvent(juce::MidiMessage::noteOn(1, 61, static_cast<juce::uint8>(100)), 700);
    {
        // The check spans the processBlock call alone; the assertions stay outside because they
        // may allocate.
        ScopedAllocationCheck check;
        plugin->processBlock(buffer, midi);
    }
    // Shows that the measured call really handled the note and did not just return early.
    EXPECT_EQ(Writer().events.size(), 1u);
}

TEST_F(PluginTest, MidiForTheHostFillsReservedRoomWithoutAllocating)
{
    // The host hands the same small buffer every block, as a wrapper does. A full host list still goes out
    // whole, and the buffer's growth (JUCE's, through malloc, which the operator-new check cannot see) never
    // happens on the audio thread: the heap in use stays where it was. Sanitizer runtimes report no heap
    // figures, so there only the events are checked.
    plugin->prepareToPlay(kRate, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    // The writer has nothing to send yet, so these blocks cannot grow the buffer by carrying
    // events; the room must come from the plug-in's own preparation.
    for (int warmUp = 0; warmUp < 3; ++warmUp)
        plugin->processBlock(buffer, midi);
    Writer().toHost.clear();
    // The remainders keep each time inside the 256-frame block and each key within MIDI's 0 to
    // 127. This list may outgrow the writer's reserve, which is harmless here, before the measured
    // blocks.
    for (std::size_t i = 0; i < RenderContext::kHostEventCapacity; ++i)
        Writer().toHost.push_back(Event(static_cast<std::int64_t>(i % 256), 144, 0, 0, static_cast<int>(i % 128), 100));
    for (int block = 0; block < 4; ++block)
    {
        midi.clear();
        // Read after the clear and just before the call, so the difference covers the plug-in's
        // work and little else.
        const std::size_t heapBefore = mallinfo2().uordblks;
        {
            ScopedAllocationCheck check;
            plugin->processBlock(buffer, midi);
        }
        EXPECT_LE(mallinfo2().uordblks, heapBefore) << block;
        EXPECT_EQ(midi.getNumEvents(), static_cast<int>(RenderContext::kHostEventCapacity)) << block;
    }
}

TEST_F(PluginTest, HostParametersBindByPathAndNameAndApplyDeferred)
{
    plugin->prepareToPlay(kRate, 64);
    // Slots count from 0 but their default names from 1, so slot 2 is "Host Automation 3".
    ExportedPluginParameter& parameter = *plugin->GetHostParameter(2);
    EXPECT_EQ(parameter.getName(100), "Host Automation 3");
    // The index one past the last slot gives null.
    EXPECT_EQ(plugin->GetHostParameter(kNumHostParameters), nullptr);

    // A failed connection must leave the slot unbound, whether the path or the parameter is the
    // one that cannot be used.
    EXPECT_FALSE(plugin->ConnectHostParameter(2, {"/Nobody", "WriterLevel"}));
    EXPECT_FALSE(plugin->ConnectHostParameter(2, {"/Writer", "NoSuchParameter"}));
    EXPECT_FALSE(plugin->ConnectHostParameter(2, {"/Writer", "DisplayType"}));
    EXPECT_FALSE(parameter.IsBound());

    ASSERT_TRUE(plugin->ConnectHostParameter(2, {"/Writer", "WriterLevel"}));
    EXPECT_EQ(parameter.getName(100), "Writer Level");
    EXPECT_EQ(plugin->FindHostParameter("/Writer", RegisterWriterLevel()), 2);
    // The target already has a slot, so that slot's index comes back and no second one is taken.
    EXPECT_EQ(plugin->ConnectAutomation({"/Writer", "WriterLevel"}, "Other"), 2);

    // From the host: stored, applied at the next block as a deferred set.
    parameter.setValue(0.75f);
    // setValue alone does not touch the engine: the level stays at its default until a block is
    // processed.
    EXPECT_FLOAT_EQ(Writer().GetPrototypeLevel(), 0.25f);
    // The first block takes in the change; the samples are checked on the second, which runs
    // wholly at the new level.
    Process(64);
    const juce::AudioBuffer<float> buffer = Process(64);
    EXPECT_FLOAT_EQ(Writer().GetPrototypeLevel(), 0.75f);
    EXPECT_TRUE(AllEqual(buffer, 0, 2, 0.75f));

    // From the engine: reported to the host.
    Writer().SetParameter(RegisterWriterLevel(), 0.5f);
    parameter.ReportEngineValue();
    EXPECT_FLOAT_EQ(parameter.getValue(), 0.5f);

    // Disconnecting frees the slot: its default name returns and the lookup finds nothing, which
    // is -1.
    plugin->DisconnectAutomation({"/Writer", "WriterLevel"});
    EXPECT_EQ(parameter.getName(100), "Host Automation 3");
    EXPECT_EQ(plugin->FindHostParameter("/Writer", RegisterWriterLevel()), -1);
}

TEST_F(PluginTest, ABindingFindsTheElementThatReplacedItsTarget)
{
    plugin->prepareToPlay(kRate, 64);
    ASSERT_TRUE(plugin->ConnectHostParameter(0, {"/Writer", "WriterLevel"}, "Level"));
    ExportedPluginParameter& parameter = *plugin->GetHostParameter(0);
    // A weak pointer shows when the old writer is destroyed without keeping it alive itself.
    std::weak_ptr<Element> old = Writer().GetSharedPointer();

    std::shared_ptr<Engine> engine = plugin->GetEngine();
    {
        // The child is swapped under the engine lock, so no block can run on a half-changed tree.
        ScopedRecursiveLock tree(engine->GetLock());
        engine->RemoveProcessingChild(&Writer());
        plugin->AddWriter(*engine);
        // A new writer has no output bus and renders nothing until it is connected.
        plugin->ConnectWriters();
    }
    // Only the binding holds the old element now: it is seen as orphaned and looked up again by its path.
    EXPECT_TRUE(parameter.IsTargetOrphaned());
    // Looking the path up again moves the binding to the new writer and drops the last hold on the
    // old one, which is why it has expired just below.
    plugin->RefreshHostParameterBindings();
    EXPECT_TRUE(old.expired());
    EXPECT_EQ(parameter.GetTargetElement(), &Writer());

    parameter.setValue(0.9f);
    Process(64);
    EXPECT_FLOAT_EQ(Writer().GetPrototypeLevel(), 0.9f);
    EXPECT_EQ(parameter.getName(100), "Level");
}

TEST_F(PluginTest, StateCarriesTheBindingsAndRefusedStatesKeepTheEngine)
{
    plugin->prepareToPlay(kRate, 64);
    ASSERT_TRUE(plugin->ConnectHostParameter(5, {"/Writer", "WriterLevel"}, "Macro"));
    juce::MemoryBlock state;
    plugin->getStateInformation(state);
    // Twelve bytes is the codec's header alone, so a larger state carries a payload.
    ASSERT_GT(state.getSize(), 12u);

    TestPlugin restored;
    restored.prepareToPlay(kRate, 64);
    // Holding the old engine keeps its address in use, so the comparison after the load cannot be
    // misled by a new engine placed at the same address.
    const std::shared_ptr<Engine> before = restored.GetEngine();
    restored.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_TRUE(restored.GetLastStateError().IsEmpty()) << restored.GetLastStateError().CStr();
    EXPECT_NE(restored.GetEngine(), before);
    const ExportedPluginParameter& parameter = *restored.GetHostParameter(5);
    EXPECT_TRUE(parameter.IsBound());
    EXPECT_TRUE(parameter.GetKey() == (HostParameterKey{"/Writer", "WriterLevel"}));
    EXPECT_EQ(parameter.GetDisplayName(), String("Macro"));

    const std::shared_ptr<Engine> kept = plugin->GetEngine();
    // Laid out as magic, version 2, length 4 and four bytes of payload: the length is true, but
    // the version is refused. The size passed below leaves out the literal's closing null byte.
    const char damaged[] = "VYR4\x02\x00\x00\x00\x04\x00\x00\x00junk";
    plugin->setStateInformation(damaged, sizeof(damaged) - 1);
    EXPECT_EQ(plugin->GetEngine(), kept);
    EXPECT_FALSE(plugin->GetLastStateError().IsEmpty());
    // The refused load must also leave the kept engine prepared and connected, so it still renders
    // its level.
    EXPECT_TRUE(AllEqual(Process(64), 0, 2, 0.25f));
}
TEST_F(PluginTest, StateCarriesTheMultiWhichTheLoadBuildsAndPrepares)
{
    plugin->prepareToPlay(kRate, 64);
    {
        const std::shared_ptr<Engine> engine = plugin->GetEngine();
        // The parts are built and attached under the engine lock, which is released before the
        // state is saved.
        ScopedRecursiveLock guard(engine->GetLock());
        auto synth = std::make_shared<Synth>();
        synth->SetDisplayName("Multi");
        synth->AddPart(new Part(0, 0, true));
        synth->AddPart(new Part(0, 0, true));
        engine->AddProcessingChild(synth.get());
    }
    juce::MemoryBlock state;
    plugin->getStateInformation(state);

    TestPlugin restored;
    // Prepared before the load and not again after it, so the load itself must prepare the new
    // engine for IsPrepared to hold below.
    restored.prepareToPlay(kRate, 64);
    restored.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    ASSERT_TRUE(restored.GetLastStateError().IsEmpty()) << restored.GetLastStateError().CStr();
    const std::shared_ptr<Engine> engine = restored.GetEngine();
    // The path does not follow the display name: the synth is called "Multi" yet is found at
    // "/vyr".
    auto* synth = dynamic_cast<Synth*>(engine->FindElement(String("/vyr")));
    ASSERT_NE(synth, nullptr);
    EXPECT_EQ(synth->GetDisplayName(), "Multi");
    ASSERT_EQ(synth->GetParts().size(), 2u);
    // The "Selected Part" path leads to the first part after a load.
    EXPECT_EQ(engine->FindElement(String("/vyr/Selected Part")), synth->GetParts()[0]);
    EXPECT_TRUE(synth->IsPrepared());
    EXPECT_EQ(synth->GetOutputBus(0), engine->GetOutputBus(0));

    // Saved again, the restored instance gives the multi's XML it was given.
    juce::MemoryBlock again;
    restored.getStateInformation(again);
    std::string first;
    std::string second;
    String error;
    // Both states are decoded first, so XML text is compared and not compressed bytes.
    ASSERT_TRUE(PluginStateCodec::Decode(state.getData(), state.getSize(), first, error));
    ASSERT_TRUE(PluginStateCodec::Decode(again.getData(), again.getSize(), second, error));
    // Cuts from the first opening Synth tag up to the first closing one, so differences elsewhere
    // in the document do not count. A missing tag gives an empty string.
    const auto synthNode = [](const std::string& xml)
    {
        const std::size_t begin = xml.find("<Synth");
        const std::size_t end = xml.find("</Synth>");
        return begin == std::string::npos || end == std::string::npos ? std::string()
                                                                       : xml.substr(begin, end - begin);
    };
    // Without this check, two documents that both lack the synth would compare as equal.
    EXPECT_FALSE(synthNode(first).empty());
    EXPECT_EQ(synthNode(second), synthNode(first));
}

TEST_F(PluginTest, TheLastInstanceStopsTheLibraryIndexingWorker)
{
    // Creates the message manager on this thread before the worker is started.
    juce::MessageManager::getInstance();
    VolumeIndexingThread::GetOrCreate();
    auto second = std::make_unique<TestPlugin>();
    // The fixture's plug-in is still alive, so closing this second instance must leave the worker
    // running.
    second.reset();
    EXPECT_NE(VolumeIndexingThread::GetInstance(), nullptr) << "another instance is still open";
    // Closes the last instance, whose destruction has to take the worker with it.
    plugin.reset();
    EXPECT_EQ(VolumeIndexingThread::GetInstance(), nullptr);
}
} // namespace vyr::test
