// The insert-effect chain of synth elements and aux effects: entries, naming, signals, preparation, and
// editing under the chain lock while another thread renders.
#include "Vyr/Engine/Synth/SynthElementTestSupport.h"

#include "Vyr/Utils/Trackable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vyr::test::synth
{
namespace
{
/** Counts the chain's signals. */
struct ChainListener : Trackable
{
    // Only the address is noted. The tests compare it and never follow it, so an entry may outlast
    // its effect.
    void Added(HasInsertEffectsInterface*, ProcessingElement* effect) { added.push_back(effect); }
    void Removed(HasInsertEffectsInterface*, ProcessingElement* effect) { removed.push_back(effect); }

    std::vector<ProcessingElement*> added;
    std::vector<ProcessingElement*> removed;
};

// Lists the chain slot by slot with "-" for an empty one, so a comparison checks positions and
// gaps along with the names.
std::vector<String> Names(const HasInsertEffectsInterface& chain)
{
    std::vector<String> names;
    for (ProcessingElement* effect : chain.GetInsertEffects())
        names.push_back(effect != nullptr ? effect->GetName().Get() : String("-"));
    return names;
}
} // namespace

TEST(SynthElementInsertChain, EntriesAndNames)
{
    auto element = Make<TestSynthElement>("Part");
    ChainListener listener;
    element->InsertEffectAdded.Connect(&listener, &ChainListener::Added);
    element->InsertEffectRemoved.Connect(&listener, &ChainListener::Removed);

    auto* e = new ScaleInsert();
    // Setting slot 3 of an empty chain fills slots 0 to 2 with empty entries. The number in the
    // name counts names and not slots, so the effect in slot 3 is called InsertFX0.
    element->SetInsertEffect(e, 3);
    EXPECT_EQ(Names(*element), (std::vector<String>{"-", "-", "-", "InsertFX0"}));
    EXPECT_EQ(e->GetParent(), element.get());

    element->RemoveAllInsertEffects();
    auto* a = new ScaleInsert(1.0f, "A");
    auto* b = new ScaleInsert(1.0f, "B");
    auto* c = new ScaleInsert(1.0f, "C");
    element->AddInsertEffect(a);
    element->AddInsertEffect(b);
    element->AddInsertEffect(c);
    // Forgets the signals of the clearing above, so that the check below sees b alone.
    listener.removed.clear();
    // Setting null empties the slot but keeps it: C stays at index 2. The effect that was there is
    // announced as removed and is no longer a child.
    element->SetInsertEffect(nullptr, 1);
    EXPECT_EQ(Names(*element), (std::vector<String>{"A", "-", "C"}));
    EXPECT_EQ(listener.removed, (std::vector<ProcessingElement*>{b}));
    EXPECT_EQ(element->FindOwnedChildByName("B"), nullptr);

    // Unnamed effects take the first free number; a child of that name already counts.
    element->AddChild(Make<TestSynthElement>("InsertFX0"));
    auto* first = new ScaleInsert();
    auto* second = new ScaleInsert();
    // InsertFX0 belongs to the plain child, so this effect becomes InsertFX1 and the next one
    // InsertFX2. Inserting at 0 moves the other entries, the empty one included, up by one.
    element->AddInsertEffectAt(first, 0);
    element->AddInsertEffect(second);
    EXPECT_EQ(Names(*element), (std::vector<String>{"InsertFX1", "A", "-", "C", "InsertFX2"}));
    EXPECT_EQ(element->FindInsertEffect("InsertFX2"), second);
    EXPECT_EQ(element->FindInsertEffect("C"), c);
    EXPECT_EQ(element->FindInsertEffect("Nothing"), nullptr);

    // Nothing happens for an index past the end or an effect of another chain.
    listener.removed.clear();
    // Five entries make 0 to 4 the valid indices, so 5 is the first one past the end.
    element->RemoveInsertEffectAt(static_cast<unsigned>(element->GetNumInsertEffects()));
    auto other = Make<TestSynthElement>("Other");
    auto* foreign = new ScaleInsert();
    other->AddInsertEffect(foreign);
    element->RemoveInsertEffect(foreign);
    // The chain has an empty slot at index 2. Null must not be taken as a match for it, or the
    // count below would fall to 4.
    element->RemoveInsertEffect(nullptr);
    EXPECT_TRUE(listener.removed.empty());
    EXPECT_EQ(element->GetNumInsertEffects(), 5u);

    // Index 2 is the empty slot. Removing it closes the gap without a signal, which is why only a
    // is listed below.
    element->RemoveInsertEffectAt(2);
    element->RemoveInsertEffect(a);
    EXPECT_EQ(Names(*element), (std::vector<String>{"InsertFX1", "C", "InsertFX2"}));
    EXPECT_EQ(listener.removed, (std::vector<ProcessingElement*>{a}));
}

TEST(SynthElementInsertChain, EffectsAddedToAPreparedOwnerArePreparedAndConnected)
{
    auto element = Make<TestSynthElement>("Part");
    SynthRig rig(element);
    bool preparedWhenAnnounced = false;
    struct Check : Trackable
    {
        // Notes the state at the moment of the signal, because a look after the call could not
        // tell whether preparation came before or after the announcement.
        bool* flag;
        void Added(HasInsertEffectsInterface*, ProcessingElement* effect)
        {
            *flag = effect->IsPrepared() && effect->GetMaxBlockSize() == SynthRig::kBlockSize;
        }
    } check;
    check.flag = &preparedWhenAnnounced;
    element->InsertEffectAdded.Connect(&check, &Check::Added);
    auto* effect = new ScaleInsert();
    element->AddInsertEffect(effect);
    EXPECT_TRUE(preparedWhenAnnounced);
    // The insert writes to the bus that holds the element's mix, so it changes the mix in place.
    EXPECT_EQ(effect->GetOutputBus(0), element->GetInnerMixBus());

    // An aux effect's chain works on its input bus.
    auto* aux = new AuxEffect();
    element->AddAuxEffect(aux);
    auto* auxInsert = new ScaleInsert();
    aux->AddInsertEffect(auxInsert);
    EXPECT_EQ(auxInsert->GetOutputBus(0), element->GetAuxBus(0));
    // A new output bus must leave the inserts where they are: both chains stay on the element's
    // inner buses and do not follow it to the main bus.
    element->SetOutputBus(0, rig.main.bus.get());
    EXPECT_EQ(auxInsert->GetOutputBus(0), element->GetAuxBus(0));
    EXPECT_EQ(effect->GetOutputBus(0), element->GetInnerMixBus());
}

TEST(SynthElementInsertChain, EditsUnderTheLockWhileAudioRuns)
{
    auto synth = Make<TestSynthElement>("vyr");
    auto part = Make<TestSynthElement>("Part");
    part->AddChild(Make<DcSource>(1.0f));
    synth->AddChild(part);
    // The rig is set up before the thread starts; from then until the join only the audio thread
    // renders with it.
    SynthRig rig(synth);

    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            while (running.load())
            {
                rig.Render(64);
                blocks.fetch_add(1);
            }
        });

    std::shared_ptr<Element> held;
    for (int round = 0; round < 200; ++round)
    {
        // The lock is taken anew in each round, so the renderer can get at the chain between
        // edits. While the lock is held here, the audio thread skips the chain and does not wait.
        ScopedRecursiveLock lock(part->GetInsertChainLock());
        // Five rounds add two effects, move one, change parameters and remove one, a net gain of
        // one. 200 / 5 = 40 such cycles leave 40 entries. The two additions come first, so the
        // chain is never empty when its front or back is used.
        switch (round % 5)
        {
        case 0:
            part->AddInsertEffect(new ScaleInsert(0.5f));
            break;
        case 1:
            part->AddInsertEffectAt(new ScaleInsert(2.0f), 0);
            break;
        case 2:
        {
            // A move: taken out while held, put back elsewhere.
            ProcessingElement* moving = part->GetInsertEffects().front();
            // This reference keeps the effect alive while no chain owns it; without it the pointer
            // might be dead before it is put back.
            held = moving->GetSharedPointer();
            part->RemoveInsertEffect(moving);
            part->AddInsertEffect(moving);
            held.reset();
            break;
        }
        case 3:
            // Changes one effect's bypass deferred and the whole chain's directly. Round 3 turns
            // the first off and the second on, round 8 the other way round.
            part->GetInsertEffects().back()->SetParameterDeferred(Element::GetBypassId(), round % 2 == 0,
                                                                  true);
            part->SetParameter(HasInsertEffectsInterface::GetBypassInsertFxId(), round % 3 == 0);
            break;
        default:
            part->RemoveInsertEffectAt(0);
            break;
        }
    }
    // The edits may be done before the other thread has rendered much, so the test waits until at
    // least 10 blocks have gone through.
    while (blocks.load() < 10)
        std::this_thread::yield();
    running.store(false);
    // The thread uses the rig and the counters by reference, so it must end before they go out of
    // scope.
    audio.join();
    EXPECT_EQ(part->GetNumInsertEffects(), 40u);
}
} // namespace vyr::test::synth
