#include "Vyr/Effects/EffectElementTypes.h"

#include "Vyr/DSP/BipolarCutoffTable.h"
#include "Vyr/DSP/LfoTables.h"
#include "Vyr/DSP/Primes.h"
#include "Vyr/Effects/AnalogFilters/MoogLadder.h"
#include "Vyr/Effects/CompGate.h"
#include "Vyr/Effects/Distortion/BigMuffTone.h"
#include "Vyr/Effects/Distortion/DiodeClipper.h"
#include "Vyr/Effects/Distortion/DoubleDrive.h"
#include "Vyr/Effects/Distortion/Exciter.h"
#include "Vyr/Effects/Distortion/FuzzCircuitParameters.h"
#include "Vyr/Effects/Distortion/GarageFuzz.h"
#include "Vyr/Effects/Distortion/HarmonicShaperParameters.h"
#include "Vyr/Effects/Distortion/JCMAmp.h"
#include "Vyr/Effects/Distortion/SmoothOverdrive.h"
#include "Vyr/Effects/Distortion/ShaperParameters.h"
#include "Vyr/Effects/Distortion/StraightFuzz.h"
#include "Vyr/Effects/Distortion/TSDrive.h"
#include "Vyr/Effects/Distortion/VyrDrive.h"
#include "Vyr/Effects/Distortion/WavefolderParameters.h"
#include "Vyr/Effects/Distortion/WaveShaper.h"
#include "Vyr/Effects/Drive.h"
#include "Vyr/Effects/Dynamics/BrickwallLimiter.h"
#include "Vyr/Effects/Dynamics/CompExp.h"
#include "Vyr/Effects/Dynamics/Ducker.h"
#include "Vyr/Effects/Dynamics/FeedbackCompressor.h"
#include "Vyr/Effects/Dynamics/LA2ACompProcessor.h"
#include "Vyr/Effects/Dynamics/Limiter.h"
#include "Vyr/Effects/Dynamics/Maximizer.h"
#include "Vyr/Effects/Dynamics/ParameterSets.h"
#include "Vyr/Effects/Dynamics/Swell.h"
#include "Vyr/Effects/Dynamics/Velmar.h"
#include "Vyr/Effects/EffectRack.h"
#include "Vyr/Effects/Multiband/CrossOverFilter.h"
#include "Vyr/Effects/Multiband/MultiBandComp.h"
#include "Vyr/Effects/Multiband/ThreeBandFX.h"
#include "Vyr/Effects/Multiband/ThreeBandLimiter.h"
#include "Vyr/Effects/Multiband/VYRMastering.h"
#include "Vyr/Effects/Filters/BiquadFilter.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Effects/Reverbs/Convolver.h"
#include "Vyr/Effects/Reverbs/Lumenverb.h"
#include "Vyr/Effects/Reverbs/SampledReverb.h"
#include "Vyr/Effects/SimpleDelay.h"
#include "Vyr/Effects/Tremolo.h"
#include "Vyr/Effects/TwoBandEq.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementTypeTable.h"

#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
std::shared_ptr<Element> MakeCompGate(const String& requestedName)
{
    const std::optional<std::int32_t> type = CompGateTypeForName(requestedName);
    if (!type)
        return nullptr;
    if (*type == static_cast<std::int32_t>(CompGateType::Compressor))
        return std::make_shared<Compressor>();
    return std::make_shared<Gate>();
}

std::shared_ptr<Element> MakeDrive(const String& requestedName)
{
    auto drive = std::make_shared<Drive>();
    if (const std::optional<std::int32_t> mode = DriveModeForName(requestedName))
        drive->Element::SetParameter(Drive::GetModeId(), *mode);
    return drive;
}

std::shared_ptr<Element> MakeFeedbackCompressor(const String&)
{
    return std::make_shared<FeedbackCompressor>();
}
} // namespace

void RegisterEffectElementTypes()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       InitSineTables();
                       BipolarCutoffTable::Init();
                       NextPrime(3);

                       CompGateParameters::Register();
                       SimpleDelay::RegisterParameters();
                       Drive::RegisterParameters();
                       TwoBandEq::RegisterParameters();
                       Tremolo::RegisterParameters();
                       // The shared filter parameters before any filter's own.
                       FilterParameters::RegisterParameters();
                       BiquadFilter::RegisterParameters();
                       MoogLadder::RegisterParameters();
                       Convolver::RegisterParameters();
                       Lumenverb::RegisterParameters();
                       SampledReverb::RegisterParameters();
                       // More dynamics.
                       CompExp::RegisterParameters();
                       // The ducker and the swell have no factory entry: their parameters only.
                       Ducker::RegisterParameters();
                       FeedbackCompressor::RegisterParameters();
                       Swell::RegisterParameters();
                       RegisterCompanderParameters();
                       RegisterGateParameters();
                       RegisterTransientParameters();
                       // Drives and amp models.
                       JCMAmp::RegisterParameters();
                       GarageFuzz::RegisterParameters();
                       SmoothOverdrive::RegisterParameters();
                       StraightFuzz::RegisterParameters();
                       WaveShaper::RegisterParameters();
                       Exciter::RegisterParameters();
                       TSDrive::RegisterParameters();
                       DiodeClipper::RegisterParameters();
                       DoubleDrive::RegisterParameters();
                       VyrDrive::RegisterParameters();
                       BigMuffTone::RegisterParameters();
                       // Parameter sets no element binds; they hold the ids after them in place.
                       RegisterWavefolderParameters();
                       RegisterFuzzCircuitParameters();
                       RegisterHarmonicShaperParameters();
                       RegisterShaperParameters();
                       // The levelling amplifier, limiters and maximizers; Velmar has no factory entry: its
                       // parameters only.
                       LA2ACompProcessor::RegisterParameters();
                       BrickwallLimiter::RegisterParameters();
                       Limiter::RegisterParameters();
                       Maximizer::RegisterParameters();
                       Velmar::RegisterParameters();
                       // Multiband: the crossover filter, the three-band split and the effects on it.
                       CrossOverFilter::RegisterParameters();
                       ThreeBandFX::RegisterParameters();
                       MultiBandComp::RegisterParameters();
                       ThreeBandLimiter::RegisterParameters();
                       VYRMastering::RegisterParameters();

                       ElementFactory& factory = ElementFactory::Instance();
                       // The rack takes the requested name as its type name, as racks that derive from it do.
                       factory.SetCreator(String("EffectRack"), [](const String& name)
                                          { return std::make_shared<EffectRack>(name, String()); });
                       factory.SetCreator(String("Compressor"), MakeCompGate);
                       factory.SetCreator(String("Gate"), MakeCompGate);
                       factory.SetCreator(String("SimpleDelay"),
                                          [](const String&) { return std::make_shared<SimpleDelay>(); });
                       factory.SetCreator(String("Drive"), MakeDrive);
                       factory.SetCreator(String("TwoBandEq"),
                                          [](const String&) { return std::make_shared<TwoBandEq>(); });
                       factory.SetCreator(String("Tremolo"),
                                          [](const String&) { return std::make_shared<Tremolo>(); });
                       factory.SetCreator(String("BiquadFilter"), CreateBiquadFilter);
                       factory.SetCreator(String("MoogLadder"),
                                          [](const String&) { return std::make_shared<MoogLadder>(); });
                       factory.SetCreator(String("Convolver"),
                                          [](const String&) { return std::make_shared<Convolver>(); });
                       factory.SetCreator(String("Lumenverb"),
                                          [](const String&) { return std::make_shared<Lumenverb>(); });
                       factory.SetCreator(String("SampledReverb"),
                                          [](const String&) { return std::make_shared<SampledReverb>(); });
                       factory.SetCreator(String("CompExp"),
                                          [](const String&) { return std::make_shared<CompExp>(); });
                       factory.SetCreator(String("FeedbackCompressor"), MakeFeedbackCompressor);
                       // Drives and amp models.
                       factory.SetCreator(String("GarageFuzz"),
                                          [](const String&) { return std::make_shared<GarageFuzz>(); });
                       factory.SetCreator(String("SmoothOverdrive"),
                                          [](const String&) { return std::make_shared<SmoothOverdrive>(); });
                       factory.SetCreator(String("StraightFuzz"),
                                          [](const String&) { return std::make_shared<StraightFuzz>(); });
                       factory.SetCreator(String("WaveShaper"),
                                          [](const String&) { return std::make_shared<WaveShaper>(); });
                       factory.SetCreator(String("Exciter"),
                                          [](const String&) { return std::make_shared<Exciter>(); });
                       factory.SetCreator(String("DiodeClipper"),
                                          [](const String&) { return std::make_shared<DiodeClipper>(); });
                       factory.SetCreator(String("JCMAmp"),
                                          [](const String&) { return std::make_shared<JCMAmp>(); });
                       factory.SetCreator(String("DoubleDrive"),
                                          [](const String&) { return std::make_shared<DoubleDrive>(); });
                       factory.SetCreator(String("VyrDrive"),
                                          [](const String&) { return std::make_shared<VyrDrive>(); });
                       factory.SetCreator(String("BigMuffTone"),
                                          [](const String&) { return std::make_shared<BigMuffTone>(); });
                       factory.SetCreator(String("TSDrive"),
                                          [](const String&) { return std::make_shared<TSDrive>(); });
                       // The levelling amplifier, limiters and maximizers.
                       factory.SetCreator(String("LA2A"),
                                          [](const String&) { return std::make_shared<LA2ACompProcessor>(); });
                       factory.SetCreator(String("BrickwallLimiter"),
                                          [](const String&) { return std::make_shared<BrickwallLimiter>(); });
                       factory.SetCreator(String("Limiter"),
                                          [](const String&) { return std::make_shared<Limiter>(); });
                       factory.SetCreator(String("Maximizer"),
                                          [](const String&) { return std::make_shared<Maximizer>(); });
                       // Multiband.
                       factory.SetCreator(String("CrossOverFilter"),
                                          [](const String&) { return std::make_shared<CrossOverFilter>(); });
                       factory.SetCreator(String("ThreeBandComp"),
                                          [](const String&) { return std::make_shared<MultiBandComp>(); });
                       factory.SetCreator(String("ThreeBandLimiter"),
                                          [](const String&) { return std::make_shared<ThreeBandLimiter>(); });
                       factory.SetCreator(String("VYRMastering"),
                                          [](const String&) { return std::make_shared<VYRMastering>(); });
                   });
}
} // namespace vyr
