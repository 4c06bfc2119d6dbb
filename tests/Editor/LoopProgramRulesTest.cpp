// A program installed in a part carries the part's playing loop over: the new loop plays, synced to the host
// unless told otherwise, and a part whose slices were mapped onto the keyboard gets the new loop's slices
// mapped too. Driven through the loader's install on a real plug-in's part.
#include "Editor/EditorTestSupport.h"
#include "Vyr/Oscillators/LupexTestSupport.h"

#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Oscillators/LupexOscillator.h"
#include "Vyr/Oscillators/OmegaOscillator.h"
#include "Vyr/Oscillators/SamplePlayer.h"
#include "Vyr/UI/Loading/AsyncProgramLoader.h"
#include "Vyr/UI/Loading/LoopProgramRules.h"
#include "Vyr/Utils/HugePageHeap.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tzr
{
namespace
{
using test::EditorFirstPart;
using vyr::LoopProgramRules::FirstMappedKey;
using vyr::LupexOscillator;

// Each test gets its own product and a temporary folder with one sliced WAV in it. Programs are
// built by hand and then installed through the loader, so the rules see a previous program in the
// part and a new one coming in.
class LoopProgramRulesTest : public ::testing::Test
{
  protected:
    LoopProgramRulesTest()
    {
        // createTempFile only picks an unused name, so the directory has to be made before the WAV
        // can be written into it.
        EXPECT_TRUE(folder.createDirectory());
        Tessorin::RegisterTypesOnce();
        vyr::test::lupex::WriteLupexBeatWav(BeatFile().getFullPathName().toStdString(),
                                            vyr::test::lupex::LupexBeatLoopData());
    }
    ~LoopProgramRulesTest() override { folder.deleteRecursively(); }

    juce::File BeatFile() const { return folder.getChildFile("beat.wav"); }

    /** A loop program as the product makes them: "Layer/Lupex/Oscillator" plays the beat bar. */
    std::shared_ptr<vyr::Program> MakeLoopProgram(bool stretch = false)
    {
        auto program = std::make_shared<vyr::Program>();
        program->SetLoopProgram(true);
        auto* layer = new vyr::Layer(vyr::String("Layer"));
        program->AddLayer(layer);
        auto* keygroup = new vyr::Keygroup(vyr::String("Lupex"));
        layer->AddKeygroup(keygroup);
        const vyr::Path sample(BeatFile().getFullPathName().toRawUTF8());
        // The stretching variant is left without a sample: its test looks at the sync parameter
        // alone. The slicing one must load the WAV, as the mapping takes its slices from the
        // loaded loop.
        if (stretch)
        {
            auto oscillator = std::make_shared<vyr::OmegaOscillator>(vyr::String("Oscillator"));
            keygroup->AddOscillator(oscillator);
        }
        else
        {
            auto oscillator = std::make_shared<LupexOscillator>(vyr::String("Oscillator"));
            keygroup->AddOscillator(oscillator);
            oscillator->LoadSample(sample);
        }
        return program;
    }
    // Gives null when the path is missing or when the oscillator there is of another type, as in a
    // program made with stretch set. Callers use the result unchecked, so pass only slicing
    // programs.
    static LupexOscillator* LoopOf(vyr::Program* program)
    {
        return dynamic_cast<LupexOscillator*>(program->FindElement(vyr::String("Layer/Lupex/Oscillator")));
    }

    /** The part plays a loop program whose loop runs, with a mapped layer when asked. */
    void InstallPlayingLoop(bool mapped)
    {
        // Playing is set on the program before it is installed, and the install itself is told not
        // to carry a loop over. The state therefore comes from this program alone, whatever an
        // earlier round of a test left in the part.
        std::shared_ptr<vyr::Program> old = MakeLoopProgram();
        LoopOf(old.get())->SetParameter(LupexOscillator::GetParameterIds().playing, true);
        // An empty layer is enough: the rules recognise a mapped part by the layer's name, not by
        // the keygroups in it.
        if (mapped)
            old->AddLayer(new vyr::Layer(vyr::String("LupexMapped")));
        vyr::AsyncProgramLoader::InsertLoadedElement(&Part(), old, false, false);
        // A failed assertion here leaves only this helper, not the calling test.
        ASSERT_TRUE(LoopOf(Part().GetProgram())->IsPlaying());
    }
    vyr::Part& Part() { return EditorFirstPart(product); }

    Tessorin product;
    juce::File folder = juce::File::createTempFile("loop-rules");
};

TEST(LoopProgramRules, SlicesMapFromMiddleCAndMoveDownOnlyWhenTheyWouldPassTheTop)
{
    // The first key is 127 minus the slice count, held between 0 and 60. So 67 slices still start
    // at 60 and end on 126, 68 start at 59, and 100 start at 27. From 127 slices on the start
    // stays at 0, and with 200 the keys run out before the slices do.
    const struct
    {
        int slices;
        int firstKey;
    } cases[] = {{0, 60}, {10, 60}, {67, 60}, {68, 59}, {100, 27}, {127, 0}, {200, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(FirstMappedKey(c.slices), c.firstKey) << c.slices << " slices";
}

TEST_F(LoopProgramRulesTest, APlayingLoopGoesOnInTheNextLoopProgramSyncedOrNotAsAsked)
{
    const LupexOscillator::ParameterIds& ids = LupexOscillator::GetParameterIds();
    // An unset playLoop means that the new loop goes on if the old one was playing; an unset
    // disableSync means synced. The -1 is never compared: where the loop is not to play, the sync
    // mode is checked against its value from before the install.
    const struct
    {
        std::optional<bool> playLoop;
        std::optional<bool> disableSync;
        bool plays;
        int syncMode;
    } cases[] = {
        {std::nullopt, std::nullopt, true, LupexOscillator::SyncPosition},
        {std::nullopt, true, true, LupexOscillator::SyncOff},
        {false, std::nullopt, false, -1},
        {true, false, true, LupexOscillator::SyncPosition},
    };
    for (const auto& c : cases)
    {
        // The part is set up again for every case, because the install below replaces its program.
        InstallPlayingLoop(false);
        std::shared_ptr<vyr::Program> next = MakeLoopProgram();
        LupexOscillator* loop = LoopOf(next.get());
        // Read before the install, so that the case that does not play can prove the sync mode was
        // left alone.
        const std::int32_t syncBefore = loop->GetParameter<std::int32_t>(ids.syncMode);
        vyr::AsyncProgramLoader::InsertLoadedElement(&Part(), next, false, c.playLoop, c.disableSync);
        ASSERT_EQ(Part().GetProgram(), next.get());
        EXPECT_EQ(loop->IsPlaying(), c.plays);
        EXPECT_EQ(loop->GetParameter<std::int32_t>(ids.syncMode), c.plays ? c.syncMode : syncBefore);
        // Starting the loop and setting its sync are not user edits, so a freshly loaded program
        // must not ask to be saved.
        EXPECT_FALSE(next->IsModified());
        EXPECT_EQ(next->FindElement(vyr::String("LupexMapped")), nullptr) << "no mapped layer was there";
    }
}

TEST_F(LoopProgramRulesTest, AMappedPartGetsOneKeygroupPerSliceOfTheNewLoopAndItsLoopLayerFallsSilent)
{
    InstallPlayingLoop(true);
    std::shared_ptr<vyr::Program> next = MakeLoopProgram();
    vyr::AsyncProgramLoader::InsertLoadedElement(&Part(), next, false);

    // The layer is found by its element name; "Mapped" is only what the user reads. Renaming the
    // element would break this lookup and the rule that detects a mapped part.
    auto* mapped = dynamic_cast<vyr::Layer*>(next->FindElement(vyr::String("LupexMapped")));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped->GetDisplayName(), vyr::String("Mapped"));
    // The slices are read from the new program's own oscillator, which stays in place beside the
    // mapped layer.
    const std::shared_ptr<vyr::Scoopex::Loop> loop = LoopOf(next.get())->GetLoop();
    ASSERT_NE(loop, nullptr);
    ASSERT_EQ(loop->slices.size(), 4u) << "the bar is cut on its beats";
    ASSERT_EQ(mapped->GetKeygroups().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
    {
        auto* keygroup = dynamic_cast<vyr::Keygroup*>(mapped->GetKeygroups()[i]);
        ASSERT_NE(keygroup, nullptr);
        // Four slices take keys 60 to 63, one key each over the full velocity range, so no two of
        // these keygroups answer the same note.
        const int key = 60 + static_cast<int>(i);
        EXPECT_EQ(keygroup->GetLowKey(), key);
        EXPECT_EQ(keygroup->GetHighKey(), key);
        EXPECT_EQ(keygroup->GetLowVelocity(), 1);
        EXPECT_EQ(keygroup->GetHighVelocity(), 127);
        EXPECT_EQ(keygroup->GetDisplayName(), vyr::String("beat.wav::Slice" + std::to_string(i)));
        ASSERT_EQ(keygroup->GetOscillators().size(), 1u) << "a plain player replaces the loop's oscillators";
        auto* player = dynamic_cast<vyr::SamplePlayer*>(keygroup->GetOscillators().front());
        ASSERT_NE(player, nullptr);
        // The base note equals the keygroup's only key, so a slice sounds at its recorded pitch
        // whichever key it landed on.
        EXPECT_EQ(player->GetBaseNote(), key);
        // Every player reads the same file and is confined to its slice by a start and a stop
        // frame; the stop is the start plus the length, not the length itself.
        EXPECT_EQ(player->GetPlaybackOptions().start, loop->slices[i].start);
        EXPECT_EQ(player->GetPlaybackOptions().stop,
                  static_cast<std::int32_t>(loop->slices[i].start + loop->slices[i].length));
        EXPECT_FALSE(player->OptionsFollowSample());
        // A capacity of zero means the system gave no such heap, and then the placement cannot be
        // checked.
        const vyr::HugePageHeap& heap = vyr::HugePageHeap::ForElements();
        EXPECT_TRUE(heap.GetCapacity() == 0 || heap.Owns(player)) << "its voices read it";
    }
    // The loop layer is still the first one, with the mapped layer behind it. It is muted for both
    // audio and MIDI, or a key would start the whole loop along with its slice.
    vyr::BasicSynthElement* loopLayer = next->GetLayers().front();
    EXPECT_TRUE(loopLayer->GetMute());
    EXPECT_TRUE(loopLayer->GetMidiMute());
    EXPECT_FALSE(next->IsModified());
}

TEST_F(LoopProgramRulesTest, AStretchedLoopOnlyFollowsTheHostOrNotAndAStoppedLoopChangesNothing)
{
    const vyr::ParameterId syncToHost = vyr::OmegaOscillator::GetParameterIds().syncToHost;
    for (const bool unsynced : {false, true})
    {
        InstallPlayingLoop(true);
        std::shared_ptr<vyr::Program> next = MakeLoopProgram(true);
        auto* stretch =
            dynamic_cast<vyr::OmegaOscillator*>(next->FindElement(vyr::String("Layer/Lupex/Oscillator")));
        ASSERT_NE(stretch, nullptr);
        // The parameter is first set to the opposite of what is expected: with unsynced false it
        // starts off and must end on, with unsynced true the reverse. The check can thus pass only
        // if the install writes it.
        stretch->SetParameter(syncToHost, unsynced);
        vyr::AsyncProgramLoader::InsertLoadedElement(&Part(), next, false, std::nullopt, unsynced);
        EXPECT_EQ(stretch->GetSyncToHost(), !unsynced);
        // The old part was mapped, but the stretching oscillator has no slices to spread, so no
        // mapped layer is made.
        EXPECT_EQ(next->FindElement(vyr::String("LupexMapped")), nullptr);
    }

    // The previous loop was mapped but not playing: nothing of the rules applies.
    InstallPlayingLoop(true);
    // The loop is stopped only after the setup, as InstallPlayingLoop asserts that it runs.
    LoopOf(Part().GetProgram())->SetParameter(LupexOscillator::GetParameterIds().playing, false);
    std::shared_ptr<vyr::Program> next = MakeLoopProgram();
    vyr::AsyncProgramLoader::InsertLoadedElement(&Part(), next, false);
    // The install leaves playLoop unset, which continues a running loop but never starts one;
    // without a running loop the mapping is not carried over either.
    EXPECT_FALSE(LoopOf(next.get())->IsPlaying());
    EXPECT_EQ(next->FindElement(vyr::String("LupexMapped")), nullptr);
}
} // namespace
} // namespace tzr
