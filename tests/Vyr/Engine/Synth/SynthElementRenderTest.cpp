// Rendering of synth elements: the mix with gain, pan and pan law, the one-block mute fades, the order of
// children, aux effects, inserts and sends, pre- and post-fader sends, and the level monitor.
#include "Vyr/Engine/Synth/SynthElementTestSupport.h"

#include "Vyr/Engine/Runtime/EngineTestSupport.h"

#include "Vyr/DSP/MonitoringHelper.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace vyr::test::synth
{
namespace
{
/** synth <- part <- source of a constant. */
struct PartTree
{
    // The source feeds the part and the part feeds the synth, so the main bus shows what the part
    // makes of a constant 1.
    PartTree()
    {
        part->AddChild(source);
        synth->AddChild(part);
    }

    std::shared_ptr<TestSynthElement> synth = Make<TestSynthElement>("vyr");
    std::shared_ptr<TestSynthElement> part = Make<TestSynthElement>("Part");
    std::shared_ptr<DcSource> source = Make<DcSource>(1.0f);
};
} // namespace

TEST(SynthElementRender, GainAndPanReachTheOutput)
{
    PartTree tree;
    tree.part->SetParameter(BasicSynthElement::GetGainId(), 0.5f);
    tree.part->SetParameter(BasicSynthElement::GetPanId(), 1.0f);
    SynthRig rig(tree.synth);
    rig.Render();
    // A stereo source is balanced: full right, nothing left.
    EXPECT_FLOAT_EQ(rig.main.At(0, 10), 0.0f);
    EXPECT_FLOAT_EQ(rig.main.At(1, 10), 0.5f);

    // Without a pan binding the mix is centred.
    auto synth = Make<TestSynthElement>("vyr");
    // This element type has a gain but no pan. Both sides come out at the gain itself, 0.25,
    // without the 0.7071 that equal power would give a centred mono signal.
    auto level = Make<GainOnlyElement>("Level");
    level->AddChild(Make<DcSource>(1.0f));
    level->SetParameter(BasicSynthElement::GetGainId(), 0.25f);
    synth->AddChild(level);
    SynthRig plain(synth);
    plain.Render();
    EXPECT_FLOAT_EQ(plain.main.At(0, 3), 0.25f);
    EXPECT_FLOAT_EQ(plain.main.At(1, 3), 0.25f);
}

TEST(SynthElementRender, PanLawOfAMonoBusIntoStereo)
{
    struct Case
    {
        std::int32_t law;
        float pan;
        float left;
        float right;
    };
    // At the centre the linear law gives each side 0.5 (-6 dB) and the equal power law the square
    // root of 0.5, about 0.7071 (-3 dB). Hard to one side, both laws give 1 there and 0 on the
    // other.
    const std::vector<Case> cases{
        {0, 0.0f, 0.5f, 0.5f},
        {1, 0.0f, 0.70710677f, 0.70710677f},
        {0, 1.0f, 0.0f, 1.0f},
        {1, -1.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        TestBus mono(ChannelLayout::Mono);
        TestBus stereo;
        auto element = Make<TestSynthElement>("Keygroup");
        element->AddChild(Make<DcSource>(1.0f));
        element->SetParameter(BasicSynthElement::GetPanLawId(), c.law);
        element->SetParameter(BasicSynthElement::GetPanId(), c.pan);
        element->Prepare(SynthRig::kBlockSize, SynthRig::kSampleRate);
        // The mono bus comes first so that the inner mix is mono. The swap then changes only the
        // output, and the pan law has to spread one channel over two. Connecting the stereo bus
        // directly would only test balance.
        element->SetOutputBus(0, mono.bus.get());
        element->SwapOutputKeepingInnerBus(stereo.bus.get());
        RenderContext context;
        context.BeginBlock();
        stereo.Begin(32);
        element->Process(context, 32);
        EXPECT_NEAR(stereo.At(0, 5), c.left, 1e-6f) << c.law << " " << c.pan;
        EXPECT_NEAR(stereo.At(1, 5), c.right, 1e-6f) << c.law << " " << c.pan;
        // Lets go of the buses, which live only as long as this case.
        element->SetOutputBus(0, nullptr);
    }
}

TEST(SynthElementRender, MuteFadesOutAndInOverOneBlock)
{
    PartTree tree;
    SynthRig rig(tree.synth);
    constexpr std::uint32_t n = 512;
    rig.Render(n);
    // A stereo bus at the centre passes at unity.
    EXPECT_FLOAT_EQ(rig.main.At(0, 100), 1.0f);

    // Set between two blocks, the mute makes the whole next block the fade, whatever its length.
    // Of 512 samples, sample 0 is still at 1, sample 256 at 0.5 and sample 511 at 1/512; zero
    // would fall on the first sample after the block.
    tree.part->SetParameter(BasicSynthElement::GetMuteId(), true);
    rig.Render(n);
    for (int i : {0, 1, 256, 511})
        EXPECT_NEAR(rig.main.At(0, i), 1.0f - static_cast<float>(i) / n, 1e-6f) << i;
    rig.Render(n);
    // After the fade the bus is marked silent, which says more than samples that happen to be
    // zero.
    EXPECT_TRUE(rig.main.bus->IsSilent());

    // The way back mirrors the fade: sample 0 is at 0, sample 511 at 511/512, and the block after
    // it begins at full level.
    tree.part->SetParameter(BasicSynthElement::GetMuteId(), false);
    rig.Render(n);
    for (int i : {0, 1, 256, 511})
        EXPECT_NEAR(rig.main.At(0, i), static_cast<float>(i) / n, 1e-6f) << i;
    rig.Render(n);
    EXPECT_FLOAT_EQ(rig.main.At(0, 0), 1.0f);
}

TEST(SynthElementRender, MutedParentFadesItsDescendantsInTheSameBlock)
{
    auto synth = Make<TestSynthElement>("vyr");
    auto part = Make<TestSynthElement>("Part");
    auto program = Make<TestSynthElement>("Program");
    program->AddChild(Make<DcSource>(1.0f));
    part->AddChild(program);
    synth->AddChild(part);
    // Unity at each level: pan of a stereo bus at the centre keeps it.
    SynthRig rig(synth);
    rig.Render(100);
    // The unmuted level is the reference, so the check depends on the fades alone.
    const float before = rig.main.At(0, 50);
    part->SetParameter(BasicSynthElement::GetMuteId(), true);
    rig.Render(100);
    // Program and part both fade out in this block: the factors multiply.
    const float fade = 1.0f - 50.0f / 100.0f;
    // At sample 50 of 100 each fade stands at 0.5, so a quarter of the level is left. A program
    // that noticed the mute one block late would leave half.
    EXPECT_NEAR(rig.main.At(0, 50), before * fade * fade, 1e-6f);
    rig.Render(100);
    EXPECT_TRUE(rig.main.bus->IsSilent());
}

TEST(SynthElementRender, RenderOrderOfAuxEffectsInsertsAndSends)
{
    // Each insert adds its number when it runs, so the list gives the order and also shows who did
    // not run.
    std::vector<int> turns;
    auto synth = Make<TestSynthElement>("vyr");
    auto part = Make<TestSynthElement>("Part");
    part->AddChild(Make<DcSource>(1.0f));
    auto* pre = new AuxEffect("Pre");
    auto* post = new AuxEffect("Post");
    // Only this effect is moved behind the part's inserts; the other keeps the default, which runs
    // before them.
    post->SetParameter(AuxEffect::GetPreInsertId(), false);
    pre->AddInsertEffect(new ScaleInsert(1.0f, "PreFX", &turns, 1));
    post->AddInsertEffect(new ScaleInsert(1.0f, "PostFX", &turns, 3));
    part->AddAuxEffect(pre);
    part->AddAuxEffect(post);
    part->AddInsertEffect(new ScaleInsert(1.0f, "Insert", &turns, 2));
    auto* send = new BusRouter();
    // One step up from the send is the part, so the target is the part's own aux effect and not
    // one of the synth's.
    send->SetDestination("../Post");
    send->SetParameter(BusRouter::GetGainId(), 1.0f);
    part->AddBusRouter(send);
    synth->AddChild(part);
    SynthRig rig(synth);
    rig.Render();
    // Nothing is routed to the first aux effect, yet its insert still takes its turn.
    EXPECT_EQ(turns, (std::vector<int>{1, 2, 3}));

    turns.clear();
    // The bypass covers the part's own chain only. The inserts inside the aux effects have chains
    // of their own and go on running.
    part->SetParameter(HasInsertEffectsInterface::GetBypassInsertFxId(), true);
    rig.Render();
    EXPECT_EQ(turns, (std::vector<int>{1, 3}));
}

TEST(SynthElementRender, PreInsertReturnPassesThroughTheInserts)
{
    for (const bool preInsert : {true, false})
    {
        auto synth = Make<TestSynthElement>("vyr");
        auto part = Make<TestSynthElement>("Part");
        auto* source = new DcSource(1.0f);
        // Sends the source to the aux bus and not into the part's mix, so whatever is heard came
        // back through the aux effect. The effect of that name is added only later, so the name
        // has to be resolved after this line.
        source->SetParameter(BasicSynthElement::GetOutputNameId(), "Aux0");
        part->AddChild(source);
        auto* aux = new AuxEffect();
        aux->SetParameter(AuxEffect::GetPreInsertId(), preInsert);
        // Needed although it changes nothing: an aux effect without an active insert returns no
        // sound.
        aux->AddInsertEffect(new ScaleInsert(1.0f));
        part->AddAuxEffect(aux);
        part->AddInsertEffect(new ScaleInsert(0.5f));
        synth->AddChild(part);
        SynthRig rig(synth);
        rig.Render();
        // The return reaches the part's mix; the inserts halve it only when the aux effect runs before them.
        EXPECT_FLOAT_EQ(rig.main.At(0, 7), preInsert ? 0.5f : 1.0f) << preInsert;
    }
}

TEST(SynthElementRender, PreAndPostFaderSends)
{
    for (const bool preFader : {true, false})
    {
        PartTree tree;
        tree.part->SetParameter(BasicSynthElement::GetGainId(), 0.5f);
        tree.part->SetParameter(BasicSynthElement::GetPanId(), 1.0f);
        auto* aux = new AuxEffect();
        auto* probe = new ScaleInsert(1.0f);
        aux->AddInsertEffect(probe);
        tree.synth->AddAuxEffect(aux);
        auto* send = new BusRouter();
        // Two steps up lead from the send past the part to the synth. Its aux effect gets the
        // signal outside the part's mix, so the return is added beside it.
        send->SetDestination("../../Aux0");
        send->SetParameter(BusRouter::GetGainId(), 1.0f);
        send->SetParameter(BusRouter::GetPreFaderId(), preFader);
        tree.part->AddBusRouter(send);
        SynthRig rig(tree.synth);
        rig.Render();
        ASSERT_NE(tree.part->GetSendBus(0), nullptr);
        // Pre-fader the send carries the part's mix at unity and centre, post-fader at 0.5 hard right; the
        // synth's aux effect returns it beside the part's own mix (0 left, 0.5 right).
        const float sendLeft = preFader ? 1.0f : 0.0f;
        const float sendRight = preFader ? 1.0f : 0.5f;
        // The part is panned hard right and adds nothing on the left, so the left channel is the
        // send alone. On the right the two add up: 0.5 + 1 = 1.5 pre-fader and 0.5 + 0.5 = 1
        // post-fader.
        EXPECT_FLOAT_EQ(rig.main.At(0, 9), sendLeft);
        EXPECT_FLOAT_EQ(rig.main.At(1, 9), 0.5f + sendRight);
    }
}

TEST(SynthElementRender, SilentSendsAndSilentElementsCostNothing)
{
    PartTree tree;
    tree.source->value = 0.0f;
    auto* send = new BusRouter();
    // No gain is set, so the send stays at its default level of 0, which the second half of the
    // test relies on.
    send->SetDestination("../../Aux0");
    tree.part->AddBusRouter(send);
    auto* aux = new AuxEffect();
    aux->AddInsertEffect(new ScaleInsert(1.0f));
    tree.synth->AddAuxEffect(aux);
    SynthRig rig(tree.synth);
    // The meters tell an untouched bus from one filled with zeros, which the samples alone could
    // not show.
    const std::shared_ptr<MonitoringHelper> meter = tree.part->GetMonitoringHelper();
    meter->AcquireBus(0);
    const std::shared_ptr<MonitoringHelper> auxMeter = aux->GetMonitoringHelper();
    auxMeter->AcquireBus(0);
    rig.Render();
    // Nothing was written: no mix, and the meter reads silence.
    EXPECT_TRUE(rig.main.bus->IsSilent());
    EXPECT_TRUE(meter->IsBusSilent(0));

    // A send at level 0 is skipped: the aux bus stays silent (a send at level 0 would have written zeros),
    // so the aux effect's meter still reads silence.
    tree.source->value = 1.0f;
    rig.Render();
    // The part is heard at full level, so the silence of the aux bus below is down to the send and
    // not to a missing signal.
    EXPECT_FLOAT_EQ(rig.main.At(0, 0), 1.0f);
    EXPECT_TRUE(auxMeter->IsBusSilent(0));
    std::array<float, 2> peaks{};
    meter->ReadPeak(peaks, 0);
    EXPECT_FLOAT_EQ(peaks[0], 1.0f);
    meter->ReleaseBus(0);
    auxMeter->ReleaseBus(0);
}

TEST(SynthElementRender, AuxEffectReturnsOnlyThroughActiveInserts)
{
    // The last field defaults to false, so only the row that bypasses the aux effect itself has to
    // name it.
    struct Case
    {
        bool hasInsert;
        bool insertBypassed;
        bool returns;
        bool auxBypassed = false;
    };
    // No insert, a bypassed insert, an active insert, and an active insert in a bypassed aux
    // effect. Only the third returns sound.
    for (const Case c : {Case{false, false, false}, Case{true, true, false}, Case{true, false, true},
                         Case{true, false, false, true}})
    {
        auto synth = Make<TestSynthElement>("vyr");
        auto* source = new DcSource(1.0f);
        // The source goes only to the aux bus, so the main bus holds the return and nothing else.
        source->SetParameter(BasicSynthElement::GetOutputNameId(), "Aux0");
        synth->AddChild(source);
        auto* aux = new AuxEffect();
        ScaleInsert* insert = nullptr;
        if (c.hasInsert)
        {
            insert = new ScaleInsert(1.0f);
            insert->SetParameter(Element::GetBypassId(), c.insertBypassed);
            aux->AddInsertEffect(insert);
        }
        aux->SetParameter(Element::GetBypassId(), c.auxBypassed);
        synth->AddAuxEffect(aux);
        SynthRig rig(synth);
        const std::shared_ptr<MonitoringHelper> meter = aux->GetMonitoringHelper();
        meter->AcquireBus(0);
        rig.Render();
        if (c.returns)
        {
            EXPECT_FLOAT_EQ(rig.main.At(0, 4), 1.0f);
        }
        else
        {
            // The input of an aux effect is never passed on dry; without a working insert it is
            // dropped.
            EXPECT_TRUE(rig.main.bus->IsSilent());
        }
        EXPECT_EQ(meter->IsBusSilent(0), !c.returns);
        if (insert != nullptr)
        {
            // A bypass on either level keeps the insert from being called at all, which is more
            // than discarding its result.
            EXPECT_EQ(insert->calls, c.insertBypassed || c.auxBypassed ? 0 : 1);
        }
        meter->ReleaseBus(0);
    }
}

TEST(SynthElementRender, MetersFedBeforeTheFirstSizingSkipTheBlocks)
{
    TestBus main;
    PartTree tree;
    // The bus is connected and the meter watched without preparing the tree, so the first block
    // meets a monitor of size 0.
    tree.synth->SetOutputBus(0, main.bus.get());
    const std::shared_ptr<MonitoringHelper> meter = tree.part->GetMonitoringHelper();
    meter->AcquireBus(0);
    ASSERT_EQ(meter->GetCapacity(), 0u);
    RenderContext context;
    context.BeginBlock();
    main.Begin(64);
    tree.synth->Process(context, 64);
    // The block was rendered but not recorded: the write position has not moved.
    EXPECT_EQ(meter->GetWriteIndex(0), 0u);

    // Preparation sizes the monitor; the watched bus gets its ring and takes blocks from then on.
    tree.synth->Prepare(SynthRig::kBlockSize, SynthRig::kSampleRate);
    // The ring holds one second of sound, as many samples as the sample rate.
    EXPECT_EQ(meter->GetCapacity(), static_cast<std::uint32_t>(SynthRig::kSampleRate));
    // Closes the block opened before the preparation, so the next one starts in the proper order.
    context.EndBlock(64);
    context.BeginBlock();
    main.Begin(64);
    tree.synth->Process(context, 64);
    std::array<float, 2> peaks{};
    meter->ReadPeak(peaks, 0);
    EXPECT_FLOAT_EQ(peaks[1], 1.0f);
    meter->ReleaseBus(0);
    tree.synth->SetOutputBus(0, nullptr);
}

TEST(SynthElementRender, InsertChainIsSkippedWhileAnotherThreadHoldsItsLock)
{
    PartTree tree;
    auto* insert = new ScaleInsert(0.5f);
    tree.part->AddInsertEffect(insert);
    SynthRig rig(tree.synth);
    {
        // The lock is held on another thread for the length of this scope. The renderer must not
        // wait for it, so the block goes out without the insert, at 1 and not at 0.5.
        LockHolder holder(tree.part->GetInsertChainLock());
        rig.Render();
        EXPECT_EQ(insert->calls, 0);
        EXPECT_FLOAT_EQ(rig.main.At(0, 0), 1.0f);
    }
    // On the thread that holds the lock the chain runs.
    ScopedRecursiveLock held(tree.part->GetInsertChainLock());
    rig.Render();
    EXPECT_EQ(insert->calls, 1);
    EXPECT_FLOAT_EQ(rig.main.At(0, 0), 0.5f);
}
} // namespace vyr::test::synth
