/*
 * Registers the parameters of the synth, its parts and their layers, then gives the element
 * factory a creator for each of their type names. Everything runs inside one call_once, so callers
 * that arrive together wait until the first has finished, and if it throws, the next call tries
 * again. The creators are only stored here and run when an element is asked for.
 */
#include "Vyr/Engine/Synth/SynthElementTypes.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementTypeTable.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/LayerRules/Dimension.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Metronome.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/PartsGroup.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Parts/SamplePlayback.h"
#include "Vyr/Engine/Parts/SamplingUnit.h"
#include "Vyr/Engine/Parts/Synth.h"

#include <memory>
#include <mutex>

namespace vyr
{
void RegisterSynthElementTypes()
{
    static std::once_flag once;
    // Nothing in this lambda may construct one of these classes: their constructors call this
    // function as well, and entering the same once_flag again from inside would deadlock.
    std::call_once(
        once,
        []
        {
            Synth::RegisterParameters();
            PartsGroup::RegisterParameters();
            Part::RegisterParameters();
            Program::RegisterParameters();
            SamplePlayback::RegisterParameters();
            Metronome::RegisterParameters();
            SamplingUnit::RegisterParameters();
            Layer::RegisterParameters();
            Keygroup::RegisterParameters();

            // Creators fill empty slots only: a product that replaced one ("Program") keeps its own.
            ElementFactory& factory = ElementFactory::Instance();
            // The creators ignore the type name they receive, because each is tied to a single
            // class.
            factory.SetCreator(String("Synth"), [](const String&) { return std::make_shared<Synth>(); });
            factory.SetCreator(String("PartsGroup"),
                               [](const String&) { return std::make_shared<PartsGroup>(); });
            factory.SetCreator(String("Part"),
                               [](const String&) { return std::make_shared<Part>(0, 0, true); });
            factory.SetCreator(String("Program"), [](const String&) { return std::make_shared<Program>(); });
            factory.SetCreator(
                String("SamplePlayback"), [](const String&)
                { return std::make_shared<SamplePlayback>(String(kSamplePlaybackElementName)); });
            factory.SetCreator(String("Metronome"),
                               [](const String&) { return std::make_shared<Metronome>(); });
            // The sampling unit starts with an empty name, unlike "SamplePlayback", which gets its
            // fixed element name.
            factory.SetCreator(String("SamplingUnit"),
                               [](const String&) { return std::make_shared<SamplingUnit>(String()); });
            // The layer rules of synths and programs; no parameters of their own beyond "Bypass".
            factory.SetCreator(String("Dimension"), [](const String&) { return std::make_shared<Dimension>(); });
        });
}
} // namespace vyr
