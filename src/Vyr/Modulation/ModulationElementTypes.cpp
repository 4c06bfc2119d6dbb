/*
 * Makes the modulation library's element types and built-in sources available by name. The
 * registration body runs once per process in a fixed order: shared tables, parameter descriptions,
 * factory creators, then the makers for built-in sources, one of which is MakeVoiceSource. No
 * element is constructed here. The lambdas are stored and run later, when ElementFactory or
 * SynthBuiltInSources is asked for a name, and by then the parameter ids that constructors bind to
 * have to exist.
 */
#include "Vyr/Modulation/ModulationElementTypes.h"

#include "Vyr/DSP/LfoTables.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Layers/VoiceIndexSources.h"
#include "Vyr/Engine/Synth/SynthBuiltInSources.h"
#include "Vyr/Modulation/AHD.h"
#include "Vyr/Modulation/AnalogADSR.h"
#include "Vyr/Modulation/AttackDecayEnv.h"
#include "Vyr/Modulation/ConstantModulation.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Modulation/Drunk.h"
#include "Vyr/Modulation/InterpolationRandom.h"
#include "Vyr/Modulation/LFO.h"
#include "Vyr/Modulation/MidiEventModulation.h"
#include "Vyr/Modulation/MultiEnvelope.h"
#include "Vyr/Modulation/MultiLFO.h"
#include "Vyr/Modulation/ParametricLFO.h"
#include "Vyr/Modulation/RandomModulation.h"
#include "Vyr/Modulation/ScriptEventModulation.h"
#include "Vyr/Modulation/SpeedRangeParameters.h"
#include "Vyr/Modulation/StdRandom.h"
#include "Vyr/Modulation/StepEnvelope.h"
#include "Vyr/Modulation/StepSequencerEnvelope.h"
#include "Vyr/Modulation/VoiceModulator.h"
#include "Vyr/Modulation/VoiceParameterEnvelope.h"

#include <memory>
#include <mutex>

namespace vyr
{
ControlSignalSource* MakeVoiceSource(const String& name)
{
    // Both random names are compared whole, so a longer name that merely begins like one of them
    // falls through to the tests below. The constructor flag is the sole difference between the
    // two sources.
    if (name == "@Random")
        return new RandomModulation(true);
    if (name == "@UnipolarRandom")
        return new RandomModulation(false);
    // A prefix test, because the rest of the name selects the voice parameter. The result is
    // returned as it comes, so a misspelt "@VoiceParam" name is not tried again as a voice-index
    // name.
    if (name.StartsWith(String("@VoiceParam")))
        return VoiceParameterEnvelope::CreateFromName(name);
    // This maker takes the place of the layer's fallback, which knew the voice-index names, so
    // without this last call those names would stop resolving once registration has run.
    return MakeVoiceIndexSource(name);
}

void RegisterModulationElementTypes()
{
    // One flag for all callers: a thread that arrives during registration waits until the lambda
    // has returned, so it cannot go on with half the ids. Code inside the lambda must not
    // construct one of this library's sources, because their constructors call this function and
    // would enter call_once again on a flag that is still running.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            // The tables every LFO reads, built before any element can render.
            InitSineTables();

            // Ids are handed out in call order. A call inserted in the middle shifts the ids of
            // everything after it; one added at the end leaves this library's existing ids alone,
            // though types registered later still move.
            MultiPointEnvelope::RegisterParameters();
            DAHDSR::RegisterParameters();
            AHD::RegisterParameters();
            // The multi envelope binds the multi-point envelope's descriptions and registers none.
            AnalogADSR::RegisterParameters();
            AttackDecayEnv::RegisterParameters();
            StepEnvelope::RegisterParameters();
            // A set of descriptions without an element type of its own, so it has no creator
            // below.
            RegisterSpeedRangeParameters();
            LFO::RegisterParameters();
            MultiLFO::RegisterParameters();
            ParametricLFO::RegisterParameters();
            Drunk::RegisterParameters();
            InterpolationRandom::RegisterParameters();
            StdRandom::RegisterParameters();
            VoiceModulator::RegisterParameters();
            // Its descriptions are needed although no creator follows: these sources are made
            // through the MIDI maker at the end.
            MidiEventModulation::RegisterParameters();
            ScriptEventModulation::RegisterParameters();
            ConstantModulation::RegisterParameters();

            ElementFactory& factory = ElementFactory::Instance();
            // Made with a null name whichever name was asked for: the document's "Name" follows at load.
            factory.SetCreator(String("DAHDSR"), [](const String&) { return MakeElement<DAHDSR>(); });
            // The creators capture nothing, so they can be called long after this function has
            // returned.
            factory.SetCreator(String("AHD"), [](const String&) { return std::make_shared<AHD>(); });
            factory.SetCreator(String("MultiEnvelope"),
                               [](const String&) { return std::make_shared<MultiEnvelope>(); });
            factory.SetCreator(String("AnalogADSR"),
                               [](const String&) { return std::make_shared<AnalogADSR>(); });
            factory.SetCreator(String("AttackDecayEnv"),
                               [](const String&) { return std::make_shared<AttackDecayEnv>(); });
            factory.SetCreator(String("StepEnvelope"),
                               [](const String&) { return std::make_shared<StepEnvelope>(); });
            // The lookup key is the bare name, although the class sits in the stepseq namespace.
            factory.SetCreator(String("StepSequencerEnvelope"),
                               [](const String&) { return std::make_shared<stepseq::StepSequencerEnvelope>(); });
            factory.SetCreator(String("LFO"), [](const String&) { return std::make_shared<LFO>(); });
            factory.SetCreator(String("MultiLFO"),
                               [](const String&) { return std::make_shared<MultiLFO>(); });
            factory.SetCreator(String("ParametricLFO"),
                               [](const String&) { return std::make_shared<ParametricLFO>(); });
            factory.SetCreator(String("Drunk"), [](const String&) { return std::make_shared<Drunk>(); });
            factory.SetCreator(String("InterpolationRandom"),
                               [](const String&) { return std::make_shared<InterpolationRandom>(); });
            factory.SetCreator(String("StdRandom"),
                               [](const String&) { return std::make_shared<StdRandom>(); });
            factory.SetCreator(String("VoiceModulator"),
                               [](const String&) { return std::make_shared<VoiceModulator>(); });
            factory.SetCreator(String("ScriptEventModulation"),
                               [](const String&) { return std::make_shared<ScriptEventModulation>(); });
            factory.SetCreator(String("ConstantModulation"),
                               [](const String&) { return std::make_shared<ConstantModulation>(); });

            // Replaces the fallback a layer installs, which knows the voice-index names only.
            SynthBuiltInSources::SetMaker(SynthBuiltInSources::Family::Voice, &MakeVoiceSource);
            // CreateFromName alone decides which MIDI names get a source; unlike the voice family,
            // there is no second lookup here.
            SynthBuiltInSources::SetMaker(SynthBuiltInSources::Family::Midi, [](const String& name)
                                          { return MidiEventModulation::CreateFromName(name); });
        });
}
} // namespace vyr
