// The program slot of a part: programs swap in and out, temporary programs restore or discard, the part's
// signal follows every change, and programs that leave are destroyed with nothing pointing at them.
#include "Vyr/Engine/Parts/SynthPartsTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vyr::test::parts
{
namespace
{
/** Records the programs the part announces. */
struct ProgramLog : Trackable
{
    void OnProgramChanged(Part* part, Program* program)
    {
        parts.push_back(part);
        programs.push_back(program);
    }
    std::vector<Part*> parts;
    std::vector<Program*> programs;
};

class PartProgramSlotTest : public ::testing::Test
{
  protected:
    void SetUp() override { part->ProgramChanged.Connect(&log, &ProgramLog::OnProgramChanged); }

    /** A new program without an owner, as a loader hands it over: the part becomes its only owner. */
    static Program* NewProgram()
    {
        RegisterSynthParts();
        return new Program();
    }

    /** Watches a program the part has taken. */
    static std::weak_ptr<Element> Watch(Program* program) { return program->GetSharedPointer(); }

    std::shared_ptr<Part> part = Make<Part>(0, 0, false);
    ProgramLog log;
};
} // namespace

TEST_F(PartProgramSlotTest, SetProgramReplacesAndDestroysTheOldOne)
{
    Program* a = NewProgram();
    part->SetProgram(a);
    const std::weak_ptr<Element> first = Watch(a);
    EXPECT_EQ(part->GetProgram(), a);
    EXPECT_EQ(a->GetPart(), part.get());
    EXPECT_EQ(part->FindElement(String("Program")), a);
    EXPECT_EQ(a->GetPath(), part->GetPath() + "/Program");

    Program* b = NewProgram();
    part->SetProgram(b);
    const std::weak_ptr<Element> second = Watch(b);
    EXPECT_TRUE(first.expired()) << "the replaced program is gone";
    EXPECT_EQ(part->GetProgram(), b);
    EXPECT_EQ(part->GetChildren().size(), 1u);

    part->SetProgram(nullptr);
    EXPECT_TRUE(second.expired());
    EXPECT_EQ(part->GetProgram(), nullptr);
    EXPECT_TRUE(part->GetChildren().empty());
    EXPECT_EQ(log.programs, (std::vector<Program*>{a, b, nullptr}));
    EXPECT_EQ(log.parts, (std::vector<Part*>(3, part.get())));
}

TEST_F(PartProgramSlotTest, TemporaryProgramsRestoreTheProgramPutAside)
{
    Program* original = NewProgram();
    part->SetProgram(original);
    const std::weak_ptr<Element> kept = Watch(original);

    Program* audition1 = NewProgram();
    part->SetTemporaryProgram(audition1);
    const std::weak_ptr<Element> firstTry = Watch(audition1);
    EXPECT_TRUE(part->HasSavedProgram());
    EXPECT_EQ(part->GetProgram(), audition1);
    EXPECT_FALSE(kept.expired()) << "put aside, not destroyed";
    EXPECT_EQ(original->GetParent(), nullptr) << "and out of the tree";
    EXPECT_EQ(original->GetPart(), nullptr);

    Program* audition2 = NewProgram();
    part->SetTemporaryProgram(audition2);
    const std::weak_ptr<Element> secondTry = Watch(audition2);
    EXPECT_TRUE(firstTry.expired()) << "a second audition drops the first, the original stays aside";
    EXPECT_FALSE(kept.expired());

    part->RestoreSavedProgram();
    EXPECT_TRUE(secondTry.expired());
    EXPECT_FALSE(part->HasSavedProgram());
    EXPECT_EQ(part->GetProgram(), original);
    EXPECT_EQ(original->GetPart(), part.get());
    EXPECT_EQ(original->GetParent(), part.get());
    EXPECT_EQ(log.programs, (std::vector<Program*>{original, audition1, audition2, original}));

    part->RestoreSavedProgram();
    EXPECT_EQ(log.programs.size(), 4u) << "nothing put aside: nothing happens";
}

TEST_F(PartProgramSlotTest, DiscardingKeepsTheAuditionedProgram)
{
    Program* original = NewProgram();
    part->SetProgram(original);
    const std::weak_ptr<Element> kept = Watch(original);
    Program* chosen = NewProgram();
    part->SetTemporaryProgram(chosen);

    part->DiscardSavedProgram();
    EXPECT_TRUE(kept.expired());
    EXPECT_FALSE(part->HasSavedProgram());
    EXPECT_EQ(part->GetProgram(), chosen);
    part->RestoreSavedProgram();
    EXPECT_EQ(part->GetProgram(), chosen);
}

TEST_F(PartProgramSlotTest, AnEmptyPartAuditionsAndReturnsToEmpty)
{
    Program* tried = NewProgram();
    part->SetTemporaryProgram(tried);
    const std::weak_ptr<Element> audition = Watch(tried);
    part->RestoreSavedProgram();
    EXPECT_EQ(part->GetProgram(), nullptr);
    EXPECT_TRUE(audition.expired());

    // SetProgram drops whatever was put aside.
    Program* original = NewProgram();
    part->SetProgram(original);
    const std::weak_ptr<Element> kept = Watch(original);
    part->SetTemporaryProgram(NewProgram());
    part->SetProgram(NewProgram());
    EXPECT_TRUE(kept.expired());
    EXPECT_FALSE(part->HasSavedProgram());
}

TEST_F(PartProgramSlotTest, AProgramThatOutlivesItsPartForgetsIt)
{
    auto program = Make<Program>();
    part->SetProgram(program.get());
    part.reset();
    EXPECT_EQ(program->GetPart(), nullptr);
    EXPECT_EQ(program->GetParent(), nullptr);
}

TEST_F(PartProgramSlotTest, ASwappedProgramRendersInThePartsPlace)
{
    auto synth = Make<Synth>();
    auto* slotPart = new Part(0, 0, false);
    synth->AddPart(slotPart);
    PartsRig rig(synth);
    TestLayer* quiet = nullptr;
    TestLayer* loud = nullptr;
    slotPart->SetProgram(MakeProgramWithLayer(&quiet, 0.25f).get());
    rig.Block({Note(true, 60)});
    const float first = rig.Out();
    EXPECT_GT(first, 0.0f);

    slotPart->SetTemporaryProgram(MakeProgramWithLayer(&loud, 0.5f).get());
    rig.Block({Note(true, 62)});
    EXPECT_GT(rig.Out(), first) << "the audition sounds through the part's routing";
    EXPECT_EQ(loud->NoteKeys(), (std::vector<int>{62}));

    slotPart->RestoreSavedProgram();
    rig.Block();
    EXPECT_FLOAT_EQ(rig.Out(), first) << "the program put aside plays on as it was";
}
} // namespace vyr::test::parts
