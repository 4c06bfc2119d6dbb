/*
 * Prepares what the engine needs before it makes or loads an oscillator, in one call_once body
 * that runs in three steps. First the parameter sets go into the registry, in an order that
 * decides their ids. Then two hooks are handed down to code below this library: one lets keygroups
 * adopt an oscillator, the other lets the audition load a sample. Last, the element factory gets a
 * creator for each type that may be built by name. A type can have parameters and yet no creator,
 * as the base Oscillator, PSOLAOscillator and BuchlaOscillator show.
 */
#include "Vyr/Oscillators/OscillatorRegistration.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Parts/SamplePlayback.h"
#include "Vyr/Oscillators/Additive.h"
#include "Vyr/Oscillators/BassDrumOscillator.h"
#include "Vyr/Oscillators/BuchlaOscillator.h"
#include "Vyr/Oscillators/BowedStringOscillatorModal.h"
#include "Vyr/Oscillators/DrumOscillator.h"
#include "Vyr/Oscillators/FmOscillator.h"
#include "Vyr/Oscillators/Grain/GrainParameterSets.h"
#include "Vyr/Oscillators/Grain/GranularOscillator.h"
#include "Vyr/Oscillators/Grain/MultiGrainOscillator.h"
#include "Vyr/Oscillators/HarmonicResonatorsOscillator.h"
#include "Vyr/Oscillators/HyperSaw.h"
#include "Vyr/Oscillators/LupexOscillator.h"
#include "Vyr/Oscillators/MinBlepGenerator.h"
#include "Vyr/Oscillators/MinBlepGeneratorStack.h"
#include "Vyr/Oscillators/NewGranularOscillator.h"
#include "Vyr/Oscillators/NoiseOscillator.h"
#include "Vyr/Oscillators/OmegaOscillator.h"
#include "Vyr/Oscillators/Organ.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/Oscillators/PSOLAOscillator.h"
#include "Vyr/Oscillators/PdOscillator.h"
#include "Vyr/Oscillators/PluckOscillator.h"
#include "Vyr/Oscillators/SamplePlayer.h"
#include "Vyr/Oscillators/SynthesisParameterSets.h"
#include "Vyr/Oscillators/TextureOscillator.h"
#include "Vyr/Oscillators/UnboundOscillatorParameters.h"
#include "Vyr/Oscillators/VosimOscillator.h"
#include "Vyr/Oscillators/WaveTableOscillator.h"

#include <memory>
#include <mutex>

namespace vyr
{
void RegisterOscillatorElementTypes()
{
    // Static, so all callers share one flag. A thread that arrives while the body runs waits in
    // call_once until it has finished, so on return the registry, the hooks and the factory are
    // filled, whichever thread did the work. If the body threw, the flag would stay unset and the
    // next call would run the body again from the top.
    static std::once_flag once;
    // Nothing in the body may call this function again, even through a constructor: the nested
    // call_once would wait for the very run it is part of.
    std::call_once(once,
                   []
                   {
                       // Ids are given out in the order of these calls. A new set therefore
                       // belongs at the end of the list; one inserted in the middle would move the
                       // ids of the sets behind it.
                       Oscillator::RegisterParameters();
                       NoiseOscillator::RegisterParameters();
                       MinBlepGenerator::RegisterParameters();
                       SamplePlayer::RegisterParameters();
                       LupexOscillator::RegisterParameters();
                       FmOscillator::RegisterParameters();
                       OmegaOscillator::RegisterParameters();
                       WaveTableOscillator::RegisterParameters();
                       PluckOscillator::RegisterParameters();
                       Organ::RegisterParameters();
                       VosimOscillator::RegisterParameters();
                       // Two sets the registry keeps without an element.
                       RegisterVocalSynthesisParameters();
                       RegisterPulseShapeParameters();
                       NewGranularOscillator::RegisterParameters();
                       // Fills the registry and nothing more. The class has a deleted constructor,
                       // so no creator for it can follow below.
                       PSOLAOscillator::RegisterParameters();
                       TextureOscillator::RegisterParameters();
                       Additive::RegisterParameters();
                       DrumOscillator::RegisterParameters();
                       BassDrumOscillator::RegisterParameters();
                       BowedStringOscillatorModal::RegisterParameters();
                       // Sets no element binds: registered for the registry's listing only.
                       RegisterThreeOperatorFmParameters();
                       RegisterSoundPathParameters();
                       // ---- The granular oscillators, then two sets no element binds ----
                       GranularOscillator::RegisterParameters();
                       MultiGrainOscillator::RegisterParameters();
                       RegisterSpectralOscillatorParameters();
                       RegisterGrainVoiceParameters();
                       // ---- end of the granular oscillators' registrations ----
                       // ---- Resonator and stacked oscillators (appended after the sets above) ----
                       HarmonicResonatorsOscillator::RegisterParameters();
                       HyperSaw::RegisterParameters();
                       MinBlepGeneratorStack::RegisterParameters();
                       // PdOscillator guards its set with a once flag of its own, and its
                       // constructor registers as well. An instance built before this point would
                       // take its ids ahead of sets listed above, and this call would then add
                       // nothing.
                       PdOscillator::RegisterParameters();
                       // Constructible, but documents cannot name it: no creator.
                       BuchlaOscillator::RegisterParameters();
                       // ---- end of the resonator and stacked oscillators ----
                       // Keygroups sit below this library and adopt loaded oscillators through it.
                       Keygroup::SetOscillatorAdopter(&Keygroup::AdoptAs<Oscillator>);
                       // The audition lives below this library and loads its player's sample through it.
                       SamplePlayback::SetSampleLoader(
                           [](Element& player, const String& path)
                           {
                               // The hook receives a plain Element, so the cast singles out the
                               // type that has LoadSample. For an element of another type the cast
                               // gives null and the path is dropped; the lambda returns nothing,
                               // so the caller gets no sign of it.
                               if (auto* samplePlayer = dynamic_cast<SamplePlayer*>(&player))
                                   samplePlayer->LoadSample(Path(path));
                           });

                       // The creators are set after the parameter sets, so that a type can be
                       // built by name only once its parameters have their ids.
                       ElementFactory& factory = ElementFactory::Instance();
                       // The key is the name by which a document asks for the type, so changing a
                       // key would leave documents that hold the old name without a creator. Each
                       // creator ignores its String argument and calls the constructor without
                       // arguments, so what the caller passes there does not reach the new element
                       // through it.
                       factory.SetCreator(String("NoiseOscillator"),
                                          [](const String&) { return std::make_shared<NoiseOscillator>(); });
                       factory.SetCreator(String("MinBlepGenerator"),
                                          [](const String&) { return std::make_shared<MinBlepGenerator>(); });
                       // Made with plain new where the other creators use make_shared, so the
                       // player and its reference count are allocated separately. The shared_ptr
                       // owns the player from the start all the same.
                       factory.SetCreator(String("SamplePlayer"), [](const String&)
                                          { return std::shared_ptr<SamplePlayer>(new SamplePlayer()); });
                       factory.SetCreator(String("LupexOscillator"),
                                          [](const String&) { return std::make_shared<LupexOscillator>(); });
                       factory.SetCreator(String("FmOscillator"),
                                          [](const String&) { return std::make_shared<FmOscillator>(); });
                       factory.SetCreator(String("OmegaOscillator"),
                                          [](const String&) { return std::make_shared<OmegaOscillator>(); });
                       factory.SetCreator(String("WaveTableOscillator"), [](const String&)
                                          { return std::make_shared<WaveTableOscillator>(); });
                       factory.SetCreator(String("PluckOscillator"),
                                          [](const String&) { return std::make_shared<PluckOscillator>(); });
                       factory.SetCreator(String("Organ"),
                                          [](const String&) { return std::make_shared<Organ>(); });
                       factory.SetCreator(String("VosimOscillator"),
                                          [](const String&) { return std::make_shared<VosimOscillator>(); });
                       // A different class from the GranularOscillator further down. Each has its
                       // own key, so the two names must be kept apart when either entry is edited.
                       factory.SetCreator(String("NewGranularOscillator"), [](const String&)
                                          { return std::make_shared<NewGranularOscillator>(); });
                       factory.SetCreator(String("TextureOscillator"), [](const String&)
                                          { return std::make_shared<TextureOscillator>(); });
                       factory.SetCreator(String("Additive"),
                                          [](const String&) { return std::make_shared<Additive>(); });
                       factory.SetCreator(String("DrumOscillator"),
                                          [](const String&) { return std::make_shared<DrumOscillator>(); });
                       factory.SetCreator(String("BassDrumOscillator"), [](const String&)
                                          { return std::make_shared<BassDrumOscillator>(); });
                       factory.SetCreator(String("BowedStringOscillatorModal"), [](const String&)
                                          { return std::make_shared<BowedStringOscillatorModal>(); });
                       // ---- The granular oscillators ----
                       factory.SetCreator(String("GranularOscillator"),
                                          [](const String&) { return std::make_shared<GranularOscillator>(); });
                       factory.SetCreator(String("MultiGrainOscillator"),
                                          [](const String&) { return std::make_shared<MultiGrainOscillator>(); });
                       // ---- end of the granular oscillators' creators ----
                       // ---- Resonator and stacked oscillators ----
                       factory.SetCreator(String("HarmonicResonatorsOscillator"), [](const String&)
                                          { return std::make_shared<HarmonicResonatorsOscillator>(); });
                       factory.SetCreator(String("HyperSaw"),
                                          [](const String&) { return std::make_shared<HyperSaw>(); });
                       factory.SetCreator(String("MinBlepGeneratorStack"), [](const String&)
                                          { return std::make_shared<MinBlepGeneratorStack>(); });
                       // The key repeats the type string that PdOscillator's constructor hands to
                       // its base. They are two separate literals, so a rename has to change both.
                       factory.SetCreator(String("PdOscillator"),
                                          [](const String&) { return std::make_shared<PdOscillator>(); });
                       // ---- end of the resonator and stacked oscillators ----
                   });
}
} // namespace vyr
