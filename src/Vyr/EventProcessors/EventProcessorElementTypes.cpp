/*
 * Makes the event processors available by type name: it registers the parameter descriptions first
 * and then gives the element factory one creator per type. Everything runs inside a single
 * call_once, so a second caller arriving meanwhile waits until the whole registration is done. The
 * creators ignore the name they are handed and return a new default-built element on each call.
 */
#include "Vyr/EventProcessors/EventProcessorElementTypes.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/EventProcessors/Arpeggiator.h"
#include "Vyr/EventProcessors/Groove.h"
#include "Vyr/EventProcessors/MicroTuner.h"
#include "Vyr/EventProcessors/MidiOut.h"
#include "Vyr/EventProcessors/MidiPlayer.h"
#include "Vyr/EventProcessors/SequenceableManager.h"
#include "Vyr/EventProcessors/SequencerBase.h"
#include "Vyr/EventProcessors/SequencerTrack.h"
#include "Vyr/EventProcessors/StepSequencer.h"
#include "Vyr/EventProcessors/TrackPlayer.h"

#include <memory>
#include <mutex>

namespace vyr
{
void RegisterEventProcessorElementTypes()
{
    static std::once_flag once;
    // If a registration throws, the flag stays unset and the next call runs the whole list again.
    std::call_once(
        once,
        []
        {
            // Parameter ids follow the order of these calls, so inserting or moving one shifts the
            // ids after it.
            Groove::RegisterParameters();
            Arpeggiator::RegisterParameters();
            SequencerBase::RegisterParameters();
            stepseq::TrackPlayer::RegisterParameters();
            MidiPlayer::RegisterParameters();
            MidiOut::RegisterParameters();
            SequenceableManager::RegisterParameters();
            ElementFactory& factory = ElementFactory::Instance();
            factory.SetCreator(String("Groove"), [](const String&) { return std::make_shared<Groove>(); });
            // Made with a null name whichever name was asked for: the document's "Name" follows.
            factory.SetCreator(String("Arpeggiator"),
                               [](const String&) { return std::make_shared<Arpeggiator>(); });
            // Unlike the other creators, this one passes fixed constructor arguments, so each
            // sequencer made by name starts with the same three values.
            factory.SetCreator(String("StepSequencer"), [](const String&)
                               { return std::make_shared<stepseq::StepSequencer>(128, 16, 16); });
            factory.SetCreator(String("SequencerTrack"),
                               [](const String&) { return std::make_shared<SequencerTrack>(); });
            factory.SetCreator(String("SequenceableManager"),
                               [](const String&) { return std::make_shared<SequenceableManager>(); });
            factory.SetCreator(String("MidiPlayer"),
                               [](const String&) { return std::make_shared<MidiPlayer>(); });
            factory.SetCreator(String("MicroTuner"),
                               [](const String&) { return std::make_shared<MicroTuner>(); });
            factory.SetCreator(String("MidiOut"), [](const String&) { return std::make_shared<MidiOut>(); });
        });
}
} // namespace vyr
