// The effect rack: its first chain, chain names, the sum of parallel chains over the unmodified input, tails,
// a chain's edits while the rack plays, sub-blocks, saving and loading its chains, and the background image
// that saving may copy.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectKit.h"

#include "Vyr/Effects/Drive.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/EffectRack.h"
#include "Vyr/Effects/TwoBandEq.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Synth/AuxEffect.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using vyr::AuxEffect;
using vyr::EffectRack;
using vyr::String;
using vyr::test::effects::EffectHarness;
using vyr::test::effects::Noise;

/** A stand-in below the rack: reports a fixed tail, counting the questions, and passes its input. */
class TailEffect : public vyr::BasicProcessingElement
{
  public:
    explicit TailEffect(std::int32_t samples) : BasicProcessingElement("TailEffect", "Tail"), tail(samples) {}
    std::int32_t GetTailLength(vyr::RenderContext&) override
    {
        ++asked;
        return tail;
    }
    void Process(vyr::RenderContext&, vyr::ProcessingElementState&, std::uint32_t, float* const*,
                 bool&) override
    {
    }
    using BasicProcessingElement::Process;
    std::int32_t tail;
    int asked = 0;
};

std::shared_ptr<vyr::ProcessingElement> Made(const char* type)
{
    return std::static_pointer_cast<vyr::ProcessingElement>(
        vyr::ElementFactory::Instance().Create(String(type)));
}

std::shared_ptr<EffectRack> MakeRack()
{
    vyr::RegisterEffectElementTypes();
    return std::static_pointer_cast<EffectRack>(vyr::ElementFactory::Instance().Create(String("EffectRack")));
}

std::shared_ptr<vyr::ProcessingElement> MildDrive()
{
    auto drive = Made("Drive");
    drive->SetParameter(vyr::Drive::GetModeId(), std::int32_t{1});
    drive->SetParameter(vyr::Drive::GetDriveAmountId(), 1.0f);
    return drive;
}

std::shared_ptr<vyr::ProcessingElement> BoostedEq()
{
    auto eq = Made("TwoBandEq");
    eq->SetParameter(vyr::TwoBandEq::GetLowGainId(), 9.0f);
    return eq;
}

TEST(EffectRackTest, NewRackHasOneEmptyChainAndPassesItsInput)
{
    auto rack = MakeRack();
    ASSERT_EQ(rack->GetNumChains(), 1u);
    EXPECT_EQ(rack->GetChain(0)->GetName().Get(), String("Chain1"));
    EXPECT_EQ(rack->GetChain(0)->GetDisplayName(), String("Chain1"));
    EXPECT_TRUE(rack->GetChain(0)->IsChainMode());
    EXPECT_EQ(rack->GetDisplayType().Get(), String("Effect Rack"));
    EffectHarness harness(rack);
    const std::vector<float> input = Noise(300, 1);
    EXPECT_EQ(harness.RunMono(input), input);
}

TEST(EffectRackTest, AnUnnamedChainTakesTheFirstFreeNumber)
{
    auto rack = MakeRack();
    rack->AddChain(new AuxEffect(String("Chain3")));
    auto* added = new AuxEffect();
    rack->AddChain(added);
    EXPECT_EQ(added->GetName().Get(), String("Chain2"));
    auto* named = new AuxEffect(String("Mine"));
    rack->AddChain(named);
    EXPECT_EQ(named->GetName().Get(), String("Mine"));
    rack->RemoveChain(rack.get()); // not a chain: nothing happens
    EXPECT_EQ(rack->GetNumChains(), 4u);
}

TEST(EffectRackTest, TwoChainsSumTwoProcessedCopiesOfTheUnmodifiedInput)
{
    const std::vector<float> input = Noise(2048, 3, 0.8f);
    auto rack = MakeRack();
    rack->GetChain(0)->AddInsertEffect(MildDrive().get());
    auto* second = new AuxEffect();
    rack->AddChain(second);
    second->AddInsertEffect(BoostedEq().get());
    EffectHarness harness(rack);
    const auto both = harness.Run({input}, 128);

    EffectHarness drive(MildDrive());
    EffectHarness eq(BoostedEq());
    const auto driven = drive.Run({input}, 128);
    const auto boosted = eq.Run({input}, 128);
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t n = 0; n < input.size(); ++n)
            ASSERT_NEAR(both[c][n], driven[c][n] + boosted[c][n], 1e-5f) << "channel " << c << " frame " << n;
}

TEST(EffectRackTest, ChainsWithoutActiveEffectsPassTheInput)
{
    auto rack = MakeRack();
    {
        // The chain alone owns it: an effect that outlives its rack would keep the rack's bus.
        const auto bypassed = BoostedEq();
        bypassed->SetParameter(vyr::Element::GetBypassId(), true);
        rack->GetChain(0)->AddInsertEffect(bypassed.get());
    }
    rack->AddChain(new AuxEffect());
    EffectHarness harness(rack);
    const std::vector<float> input = Noise(200, 4);
    EXPECT_EQ(harness.RunMono(input), input);
    rack->RemoveAllChains();
    EXPECT_EQ(harness.RunMono(input), input);
}

TEST(EffectRackTest, TailIsTheLongestOfAnyEffect)
{
    auto rack = MakeRack();
    vyr::RenderContext context;
    EXPECT_EQ(rack->GetTailLength(context), 0);
    rack->GetChain(0)->AddInsertEffect(new TailEffect(100));
    auto* second = new AuxEffect();
    rack->AddChain(second);
    second->AddInsertEffect(new TailEffect(2000));
    EXPECT_EQ(rack->GetTailLength(context), 2000);
    second->AddInsertEffect(new TailEffect(-1));
    EXPECT_EQ(rack->GetTailLength(context), -1);
}

TEST(EffectRackTest, WhileAChainIsHeldElsewhereTheTailIsTheLastOneKnown)
{
    // An editor on another thread holds a chain's lock: the rack cannot read that chain's list, and says
    // the tail it last knew rather than none, which would cut a sounding tail short.
    auto rack = MakeRack();
    vyr::RenderContext context;
    rack->GetChain(0)->AddInsertEffect(new TailEffect(2000));
    ASSERT_EQ(rack->GetTailLength(context), 2000);
    rack->GetChain(0)->RemoveInsertEffectAt(0);
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread editor(
        [&]
        {
            const vyr::ScopedRecursiveLock lock(rack->GetChain(0)->GetInsertChainLock());
            held = true;
            while (!release.load())
                std::this_thread::yield();
        });
    while (!held.load())
        std::this_thread::yield();
    EXPECT_EQ(rack->GetTailLength(context), 2000);
    release = true;
    editor.join();
    EXPECT_EQ(rack->GetTailLength(context), 0) << "the chain's own answer once it is free";
}

TEST(EffectRackTest, ATailAnsweredWhileAChainWasHeldIsAskedAgainAtTheNextBlock)
{
    // The rack's input falls silent while an editor holds its chain and shortens the tail there: the rack
    // goes on with the tail it knew, and asks again at the next block instead of keeping it for the whole
    // silence.
    auto rack = MakeRack();
    auto* tail = new TailEffect(48000);
    rack->GetChain(0)->AddInsertEffect(tail);
    EffectHarness harness(rack);
    harness.Run({Noise(64, 7, 0.5f), Noise(64, 8, 0.5f)}, 64);
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread editor(
        [&]
        {
            const vyr::ScopedRecursiveLock lock(rack->GetChain(0)->GetInsertChainLock());
            tail->tail = 64;
            held = true;
            while (!release.load())
                std::this_thread::yield();
        });
    while (!held.load())
        std::this_thread::yield();
    const int before = tail->asked;
    harness.RunSilence(64);
    EXPECT_EQ(tail->asked, before) << "the chain was held: not asked";
    release = true;
    editor.join();
    harness.RunSilence(64);
    EXPECT_EQ(tail->asked, before + 1) << "asked again once the chain was free";
}

TEST(EffectRackTest, AChainEditedUnderItsLockWhileTheRackPlaysAndFallsSilent)
{
    // Effects enter and leave a rack chain under that chain's lock while the audio thread plays the rack in a
    // layer's chain: short notes, so that the rack's input falls silent again and again and it asks its
    // chains for their tails, at times between the chain's own renders.
    using namespace vyr::test::effects;
    EffectRig rig(Placement::Insert);
    rig.SetSignal(60, Noise(64, 3, 0.5f));
    auto rack = MakeRack();
    rig.Insert(rack);
    AuxEffect& chain = *rack->GetChain(0);
    const auto first = BoostedEq();
    chain.AddInsertEffect(first.get());
    // Last in the chain, where the edits at its front move it about; it counts the rack's questions.
    auto* counter = new TailEffect(256);
    chain.AddInsertEffect(counter);
    // Blocks 20 us apart: edits land between them.
    RigRenderThread audio(rig, std::chrono::microseconds(20),
                          [&rig](const RigRenderThread::Block& block)
                          {
                              block({NoteOnAt(0, 60).event});
                              block({NoteOffAt(0, 60).event});
                              for (int n = 0; n < 400 && rig.GetNumVoices() > 0; ++n)
                                  block({});
                              for (int n = 0; n < 8; ++n)
                                  block({});
                          });
    // Each edit waits for a block after the last.
    const auto added = AlternateFrontInserts(
        chain, audio.GetBlocks(), 300, [](int round) { return round % 4 == 0 ? MildDrive() : BoostedEq(); });
    audio.Stop();
    EXPECT_EQ(chain.GetNumInsertEffects(), 2u);
    EXPECT_GE(counter->asked, 10) << "the rack asked its chain at each silence";
    EXPECT_TRUE(audio.AllFinite());
}

TEST(EffectRackTest, SubBlocksLandAtTheirOwnPosition)
{
    auto rack = MakeRack();
    rack->GetChain(0)->AddInsertEffect(MildDrive().get());
    EffectHarness whole(rack);
    const std::vector<float> input = Noise(100, 5, 0.5f);
    const auto expected = whole.Run({input}, 100);

    auto other = MakeRack();
    other->GetChain(0)->AddInsertEffect(MildDrive().get());
    EffectHarness harness(other);
    // The first block goes through the element's entry; the second is cut into 32-sample sub-blocks, as when
    // a rack parameter is modulated.
    harness.Run({input}, 100);
    vyr::Bus& bus = *other->GetProcessingBus();
    vyr::RenderContext& context = harness.Context();
    context.BeginBlock();
    bus.Allocate(nullptr, 100);
    float* const* channels = bus.GetWritePointers();
    for (int c = 0; c < 2; ++c)
        std::copy(input.begin(), input.end(), channels[c]);
    auto& state = *static_cast<vyr::ProcessingElementState*>(other->GetLiveState());
    state.SetFlag(vyr::ElementState::kAllConstant, false);
    other->Render(context, 100, state);
    for (std::size_t n = 0; n < input.size(); ++n)
        EXPECT_NEAR(channels[0][n], expected[0][n], 1e-6f) << n;
}

TEST(EffectRackTest, SavesChainsInOrderAndLoadsTheKnownOnes)
{
    auto rack = MakeRack();
    rack->GetChain(0)->AddInsertEffect(BoostedEq().get());
    rack->AddChain(new AuxEffect(String("Second")));
    tinyxml2::XMLDocument document;
    vyr::ElementIOContext saving;
    rack->SaveState(&document, saving);
    tinyxml2::XMLElement* node = document.FirstChildElement("EffectRack");
    ASSERT_NE(node, nullptr);
    tinyxml2::XMLElement* chains = node->FirstChildElement("Chains");
    ASSERT_NE(chains, nullptr);
    // An unknown type between the two good chains is skipped.
    chains->InsertAfterChild(chains->FirstChildElement(), document.NewElement("NoSuchType"));

    auto loaded = MakeRack();
    ASSERT_TRUE(loaded->LoadState(node, vyr::ElementLoadContext{}, vyr::DocumentFormat::current));
    ASSERT_EQ(loaded->GetNumChains(), 2u);
    EXPECT_EQ(loaded->GetChain(0)->GetName().Get(), String("Chain1"));
    EXPECT_EQ(loaded->GetChain(1)->GetName().Get(), String("Second"));
    EXPECT_EQ(loaded->GetChain(0)->GetNumInsertEffects(), 1u);

    node->DeleteChild(chains);
    ASSERT_TRUE(loaded->LoadState(node, vyr::ElementLoadContext{}, vyr::DocumentFormat::current));
    EXPECT_EQ(loaded->GetNumChains(), 0u) << "no \"Chains\": no chains, not even Chain1";
    tinyxml2::XMLDocument empty;
    loaded->SaveState(&empty, saving);
    EXPECT_EQ(empty.FirstChildElement()->FirstChildElement("Chains"), nullptr);
}

class BackgroundImageTest : public ::testing::Test
{
  protected:
    BackgroundImageTest()
    {
        root = std::filesystem::temp_directory_path() /
               ("rack-image-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(root / "doc");
        std::filesystem::create_directories(root / "out");
        std::ofstream(root / "secret.txt") << "secret";
        std::ofstream(root / "doc" / "back.png") << "png";
    }
    ~BackgroundImageTest() override { std::filesystem::remove_all(root); }

    /** Saves a rack carrying the property, collecting files into "out"; answers the reloaded property. */
    vyr::ElementProperty SaveAndLoad(const char* imagePath, const std::filesystem::path& from)
    {
        auto rack = MakeRack();
        rack->SetProperty(String(EffectRack::kBackgroundImageProperty),
                          vyr::ElementProperty(String(imagePath), true));
        tinyxml2::XMLDocument document;
        vyr::ElementIOContext saving;
        saving.copyReferencedFiles = true;
        saving.destinationFolder = vyr::Path(String((from).string().c_str()));
        rack->SaveState(&document, saving);
        EXPECT_EQ(rack->GetProperty(String(EffectRack::kBackgroundImageProperty)).GetString(String()),
                  String(imagePath))
            << "the rack keeps its property after saving";
        auto loaded = MakeRack();
        vyr::ElementLoadContext loading;
        loading.baseFolder = vyr::Path(String(from.string().c_str()));
        loaded->LoadState(document.FirstChildElement(), loading, vyr::DocumentFormat::current);
        return loaded->GetProperty(String(EffectRack::kBackgroundImageProperty));
    }

    std::filesystem::path root;
};

TEST_F(BackgroundImageTest, AnImageInTheDocumentFolderIsKept)
{
    const vyr::ElementProperty loaded = SaveAndLoad("back.png", root / "doc");
    ASSERT_TRUE(loaded.IsSet());
    EXPECT_EQ(std::filesystem::path(loaded.GetString(String()).CStr()).filename(), "back.png");
}

TEST_F(BackgroundImageTest, AFileOutsideTheDocumentFolderIsNeitherCopiedNorKept)
{
    for (const char* hostile : {"../secret.txt", "../../.ssh/id_rsa", "../secret.png"})
    {
        const vyr::ElementProperty loaded = SaveAndLoad(hostile, root / "out");
        EXPECT_FALSE(loaded.IsSet()) << hostile;
    }
    EXPECT_FALSE(std::filesystem::exists(root / "out" / "secret.txt"));
    EXPECT_FALSE(std::filesystem::exists(root / "out" / "secret.png"));
}
} // namespace
