// The trigger modes of every LFO, random source and the step envelope, in one table: two overlapping notes, then a note after
// both ended. Retrigger gives each voice a state of its own that starts over; Legato restarts the shared
// state only at a note that finds none held; No Retrigger never restarts it.
#include "SourceTestSupport.h"

#include "Vyr/Modulation/Drunk.h"
#include "Vyr/Modulation/InterpolationRandom.h"
#include "Vyr/Modulation/LFO.h"
#include "Vyr/Modulation/MultiLFO.h"
#include "Vyr/Modulation/ParametricLFO.h"
#include "Vyr/Modulation/StdRandom.h"
#include "Vyr/Modulation/StepEnvelope.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
using vyr::ControlSignalSource;
using vyr::test::SourceRig;

// One row of the table. Both members are callables, so a row holds recipes only: make builds a new
// source each time a test case runs, and modeId is asked for after make has run.
struct SourceCase
{
    const char* name;
    std::function<std::unique_ptr<ControlSignalSource>()> make;
    /** The mode parameter's id. */
    std::function<vyr::ParameterId()> modeId;
};

// Registers the element types before it constructs the source, and does so again for each source
// built. The result is a base-class pointer, so rows of different source types fit in one vector.
template <class Source> std::unique_ptr<ControlSignalSource> MakeTriggered()
{
    vyr::RegisterModulationElementTypes();
    return std::make_unique<Source>(vyr::String("Source 1"));
}

std::vector<SourceCase> Sources()
{
    return {
        {"LFO", [] { return MakeTriggered<vyr::LFO>(); }, [] { return vyr::LFO::GetParameterIds().retrigger; }},
        {"MultiLFO",
         []
         {
             // The pointer is already of the base type, so the depth goes in by parameter id. It
             // is the only row that sets a parameter of its own before the tests set the mode.
             auto made = MakeTriggered<vyr::MultiLFO>();
             made->SetParameter(vyr::MultiLFO::GetParameterIds().sineDepth, 1.0f);
             return made;
         },
         [] { return vyr::MultiLFO::GetParameterIds().retrigger; }},
        {"ParametricLFO", [] { return MakeTriggered<vyr::ParametricLFO>(); },
         [] { return vyr::ParametricLFO::GetParameterIds().retrigger; }},
        {"Drunk", [] { return MakeTriggered<vyr::Drunk>(); },
         [] { return vyr::Drunk::GetParameterIds().triggerMode; }},
        {"InterpolationRandom", [] { return MakeTriggered<vyr::InterpolationRandom>(); },
         [] { return vyr::InterpolationRandom::GetParameterIds().triggerMode; }},
        {"StdRandom", [] { return MakeTriggered<vyr::StdRandom>(); },
         [] { return vyr::StdRandom::GetParameterIds().triggerMode; }},
        {"StepEnvelope", [] { return MakeTriggered<vyr::StepEnvelope>(); },
         [] { return vyr::StepEnvelope::GetParameterIds().retrigger; }},
    };
}

/** Whether the state for the voice (the live one when shared) is about to start over. */
bool RestartPending(SourceRig& rig, vyr::VoiceContext* voice)
{
    auto& state = rig.StateOf<vyr::ControlSignalSourceState>(voice);
    // The dynamic_cast decides which state type the unchecked static_cast may assume. A new row in
    // Sources() needs a state that is either an LFOState with an LFO source or a
    // TriggeredSourceState, otherwise the flag is read from the wrong type.
    if (dynamic_cast<vyr::LFO*>(rig.source) != nullptr)
        return static_cast<vyr::LFOState&>(state).restartPending;
    return static_cast<vyr::TriggeredSourceState&>(state).restartPending;
}
} // namespace

TEST(TriggerModesTest, EachModeSharesAndRestartsAsDocumented)
{
    struct ModeCase
    {
        std::int32_t mode;
        bool perVoice;
        bool secondRestarts;
        bool thirdRestarts;
    };
    // Mode 0 is No Retrigger, 1 is Retrigger and 2 is Legato. For mode 2 the row reads: one shared
    // state, the overlapping second note leaves it running, the third note finds none held and
    // restarts it.
    const ModeCase modes[] = {{0, false, false, false}, {1, true, true, true}, {2, false, false, true}};
    for (const SourceCase& source : Sources())
        for (const ModeCase& m : modes)
        {
            SCOPED_TRACE(testing::Message() << source.name << " mode " << m.mode);
            SourceRig rig(source.make(), 48000.0f);
            rig.source->SetParameter(source.modeId(), m.mode);
            EXPECT_EQ(rig.source->IsPerVoice(), m.perVoice);
            auto* first = rig.Start(60);
            // Uses up the restart that the first note may have left pending. In Legato the state
            // is shared, so without this render the flag could still be set when the second note
            // is checked.
            rig.Render(first, 128);
            auto* second = rig.Start(64);
            EXPECT_EQ(RestartPending(rig, second), m.secondRestarts) << "a note while another is held";
            rig.Render(second, 128);
            // Compares addresses, not values: two voices must own two distinct state objects,
            // while in the shared modes a voice's state is the source's live one.
            if (m.perVoice)
                EXPECT_NE(&rig.StateOf<vyr::ControlSignalSourceState>(first),
                          &rig.StateOf<vyr::ControlSignalSourceState>(second));
            else
                EXPECT_EQ(&rig.StateOf<vyr::ControlSignalSourceState>(first), rig.source->GetLiveState());
            // Both notes have to end before the third starts, since Legato restarts only when no
            // note is held.
            rig.NoteOff(first, 60);
            rig.NoteOff(second, 64);
            auto* third = rig.Start(67);
            EXPECT_EQ(RestartPending(rig, third), m.thirdRestarts) << "a note after both ended";
        }
}

TEST(TriggerModesTest, SongModeSharesTheLiveStateAndIgnoresNotes)
{
    for (const SourceCase& source : Sources())
    {
        // The names are wrapped in std::string because == on two const char pointers would compare
        // addresses. The four random and step rows are skipped, so mode 3 is set on the three LFO
        // kinds alone.
        if (std::string(source.name) != "LFO" && std::string(source.name) != "MultiLFO" &&
            std::string(source.name) != "ParametricLFO")
            continue;
        SCOPED_TRACE(source.name);
        SourceRig rig(source.make(), 48000.0f);
        rig.source->SetParameter(source.modeId(), 3);
        EXPECT_FALSE(rig.source->IsPerVoice());
        EXPECT_FALSE(rig.source->StartsWithVoice(rig.context));
        // Renders without a voice, so the live state has already run before the first note. A
        // restart pending after Start() would then have come from the note itself.
        rig.Render(nullptr, 64);
        EXPECT_FALSE(RestartPending(rig, rig.Start()));
    }
}
