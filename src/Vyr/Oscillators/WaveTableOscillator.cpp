/*
 * Registers the wavetable oscillator's parameters, binds them to state fields and readers, and
 * loads, installs and saves the table they play. The parameter ids sit in one `ids` struct, which
 * the constructor fills through RegisterParameters before BindParameters uses it. A bound setter
 * stores into a WaveTableOscillatorState or straight into its readers, and recomputes what depends
 * on the value. A new table enters through SetMipMap, which loads without the lock, then takes it
 * to hand the table to the readers of the prototype and live states. LoadState and SaveState run
 * the base class first, then add path lookup, fallbacks for older documents and the collecting of
 * the table file.
 */
#include "Vyr/Oscillators/WaveTableOscillator.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/ElementTypeTable.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/FileSystem/FileReference.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/Oscillators/OscillatorKeygroupInterface.h"
#include "Vyr/Oscillators/SampleBasedOscillator.h"
#include "Vyr/Oscillators/Wavetable/MipMapFactory.h"
#include "Vyr/Oscillators/Wavetable/WavetableFiles.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Writers/SampleFileSaver.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace vyr
{
namespace
{
// The registered ids, shared by the oscillators of the process. A field is 0 until registration,
// and GetParameterId below likewise treats 0 as "not found".
struct WavetableIds
{
    ParameterId path = 0, startPhase = 0, distortionAmount = 0, distortionMode = 0, spread = 0,
                detuneMode = 0, waveIndex = 0, waveIndexSpread = 0, stereoSpread = 0, stereoSpreadMode = 0,
                numOscs = 0, fadeMipMap = 0, fadeWaveIndex = 0, stereo = 0, phaseSpread = 0, enableFm = 0,
                fmDepth = 0, fmRatio = 0, fmRatioFine = 0, fmRatioMode = 0, fmFreq = 0, fmFixedFreq = 0,
                fmFreqMultiplier = 0, aliasingTolerance = 0;
};

WavetableIds ids;
// Guards the filling of `ids`, so that constructing several oscillators registers the parameters
// once.
std::once_flag idsRegistered;

// An older name for the distortion amount: GetParameterId accepts it as an alias, and LoadState
// converts the attribute of that name.
constexpr const char* kSymmetry = "Symmetry";
constexpr const char* kDefaultPathText = "?????";

// Registers a float between 0 and 1, shown as a percentage, and returns its id. `name` is the key
// for lookup, while `display` is just the label, so "Spread" appears as "Detune".
ParameterId AddUnit(const char* name, const char* display, float defaultValue, std::int32_t resolution = 32)
{
    ParameterDescription<float> description(name, ParameterRange{0.0f, 1.0f},
                                            ParameterUnit::PercentNormalized, nullptr, defaultValue, false,
                                            false, resolution);
    description.displayName = display;
    return ParameterRegistry::Instance().Register(description);
}

// Registers an integer parameter whose value is an index into `labels`, counted from 0. Documents
// hold the integer, so reordering the labels or inserting one before the end would change what
// saved values mean.
ParameterId AddChoice(const char* name, const char* display, std::int32_t defaultValue,
                      std::initializer_list<const char*> labels, bool immediate = false)
{
    ParameterDescription<std::int32_t> description = MakeOptionListDescription(name, display, defaultValue, labels);
    if (immediate)
        description.SetFlag(ParameterFlag::immediate, true);
    return ParameterRegistry::Instance().Register(description);
}

ParameterId AddSwitch(const char* name, const char* display, bool defaultValue)
{
    ParameterDescription<bool> description(name, defaultValue);
    // A null `display` leaves the display name as the description's constructor set it.
    if (display != nullptr)
        description.displayName = display;
    return ParameterRegistry::Instance().Register(description);
}

// Registers a switch that belongs to the whole element and not to a voice: it is off by default
// and cannot be modulated. BindParameters gives these switches their own element accessors instead
// of state fields.
ParameterId AddElementSwitch(const char* name, bool immediate)
{
    ParameterDescription<bool> description(name, false, false, true);
    description.SetFlag(ParameterFlag::modulatable, false);
    if (immediate)
        description.SetFlag(ParameterFlag::immediate, true);
    return ParameterRegistry::Instance().Register(description);
}

// Shows the ratio as the quantised value for the chosen mode, not the raw knob position. Without
// an element there is no mode to ask for, so mode 0 ("Free") applies and the raw value is printed
// with two decimals.
String FormatFmRatio(ParameterOwner* element, const float& value)
{
    const std::int32_t mode =
        element != nullptr ? element->GetParameterValue<std::int32_t>(ids.fmRatioMode) : 0;
    const float q = WaveTableOscillator::QuantiseFMRatio(mode, value);
    switch (mode)
    {
    case 1:
    {
        // Semitones become a frequency ratio, rounded to a whole multiple or a whole divisor. With
        // q = 19, w is about 2.997 and the text is "x 3"; with q = -19, w is about 0.334, its
        // inverse rounds to 3 and the text is "x 1/3".
        const float w = std::exp2(q / 12.0f);
        if (w >= 1.0f)
            return String("x %1").Arg(static_cast<int>(std::floor(w + 0.5f)));
        return String("x 1/%1").Arg(static_cast<int>(std::floor(1.0f / w + 0.5f)));
    }
    case 3:
        // Adding 0.5 before floor rounds to the nearest octave below zero too: q = -12 gives
        // floor(-0.5) = -1, and q = 24 gives 2.
        return String("%1 oct").Arg(static_cast<int>(std::floor(q / 12.0f + 0.5f)));
    case 2:
    case 4:
    case 5:
    case 6:
        return String("%1 semi").Arg(static_cast<int>(q));
    default:
        return String("%1 semi").Arg(value, 2);
    }
}

// The power of ten that scales "FMFreq", from 0 (1 Hz) to 4 (10 kHz). The clamp keeps an
// out-of-range stored value from scaling the frequency beyond the listed choices; without an
// element the factor is 1.
std::int32_t FrequencyMultiplier(ParameterOwner* element)
{
    const std::int32_t multiplier =
        element != nullptr ? element->GetParameterValue<std::int32_t>(ids.fmFreqMultiplier) : 0;
    return std::clamp(multiplier, 0, 4);
}

String FormatFmFreq(ParameterOwner* element, const float& value)
{
    const float hertz = value * std::pow(10.0f, static_cast<float>(FrequencyMultiplier(element)));
    if (hertz >= 1000.0f)
        return String("%1 kHz").Arg(hertz / 1000.0f, hertz < 10000.0f ? 2 : 1);
    // Fewer decimals as the number grows, so that small frequencies stay distinguishable: three
    // below 1 Hz, two below 10, one below 100, then none.
    const int decimals = hertz < 1.0f ? 3 : hertz < 10.0f ? 2 : hertz < 100.0f ? 1 : 0;
    return String("%1 Hz").Arg(hertz, decimals);
}

// The inverse of FormatFmFreq: typed hertz or kilohertz become a mantissa for the current
// multiplier. With multiplier 3, "1.5 kHz" gives 1.5 * 1000 / 1000 = 1.5. Text without a unit
// counts as hertz.
bool ParseFmFreq(ParameterOwner* element, const String& text, float& value)
{
    String rest = text;
    float scale = 1.0f;
    // "khz" has to be looked for before "hz", which it contains: removing just "hz" would leave a
    // "k" behind and lose the factor of 1000.
    if (const auto at = rest.IndexOf("khz", 0, false); at.has_value())
    {
        rest = rest.Left(*at) + rest.Mid(*at + 3);
        scale = 1000.0f;
    }
    else if (const auto hz = rest.IndexOf("hz", 0, false); hz.has_value())
        rest = rest.Left(*hz) + rest.Mid(*hz + 2);
    bool ok = false;
    const float number = rest.Trim().ToFloat(&ok);
    // `value` is written only after the number has parsed, so the caller's value survives bad
    // input.
    if (!ok)
        return false;
    value = number * scale * std::pow(10.0f, -static_cast<float>(FrequencyMultiplier(element)));
    return true;
}

// Fills `ids`. Runs inside the call_once of RegisterParameters, after the base class has
// registered its own parameters.
void RegisterWavetableParameters()
{
    ParameterRegistry& registry = ParameterRegistry::Instance();

    ParameterDescription<String> path("WavetablePath", String(kDefaultPathText), false, true);
    path.SetFlag(ParameterFlag::modulatable, false);
    path.SetFlag(ParameterFlag::serialize, true);
    ids.path = registry.Add(path);

    ids.startPhase = AddUnit("StartPhase", "Start Phase", 0.0f);
    ids.distortionAmount = AddUnit("PhaseDistortionAmount", "PhaseDistortion Amount", 0.0f, 1);
    // The default index 3 is "Bend+", matching the mode the state's constructor gives its readers.
    // The two have to change together, or a new voice state would differ from what the parameter
    // announces as its default.
    ids.distortionMode = AddChoice(
        "PhaseDistortionMode", "PhaseDistortion Mode", 3,
        {"PWM", "PWM2+", "PWM2", "Bend+", "Bend-", "Bend+-", "Formant", "SymForm", "Fuzzy", "ResoForm"});
    ids.spread = AddUnit("Spread", "Detune", 0.1f);
    ids.detuneMode = AddChoice("DetuneMode", "Detune Mode", 0, {"Standard", "Large"});
    ids.waveIndex = AddUnit("WaveIndex", "Wave Index", 0.0f, 1);
    ids.waveIndexSpread = AddUnit("WaveIndexSpread", "Wave Index Spread", 0.0f);
    ids.stereoSpread = AddUnit("StereoSpread", "Stereo Spread", 0.1f);
    // The default is "Hard", but LoadState sets index 0 for a document without this attribute. The
    // same holds for "PhaseSpread" below, so changing either default leaves the sound of older
    // documents alone.
    ids.stereoSpreadMode = AddChoice("StereoSpreadMode", "Stereo Spread Mode", 1, {"Uniform", "Hard"});

    // The upper limit comes from the state's own constant, so the parameter range follows if the
    // maximum voice count per state changes.
    ParameterDescription<std::int32_t> numOscs("NumOscs", 1,
                                               IntParameterRange{1, WaveTableOscillatorState::kMaxOscs});
    numOscs.displayName = "Unison";
    ids.numOscs = registry.Register(numOscs);

    ids.fadeMipMap = AddSwitch("FadeMipMap", "Smooth Octaves", false);
    ids.fadeWaveIndex = AddSwitch("FadeWaveIndex", "Smooth Wave Index", true);
    ids.stereo = AddElementSwitch("Stereo", true);
    ids.phaseSpread = AddChoice("PhaseSpread", "Phase Spread", 1, {"Uniform", "Exponential", "Random"});
    ids.enableFm = AddElementSwitch("EnableFM", false);
    ids.fmDepth = AddUnit("FMDepth", "FM Depth", 0.1f);

    ParameterDescription<float> fmRatio("FMRatio", ParameterRange{-48.0f, 48.0f}, ParameterUnit::SemiTones,
                                        nullptr, 0.0f);
    fmRatio.displayName = "FM Ratio";
    // The formatter reads ids.fmRatioMode when it is called, not now, so it does not matter that
    // the mode is registered further down. The same goes for the FM frequency and its multiplier.
    fmRatio.valueToText = &FormatFmRatio;
    ids.fmRatio = registry.Register(fmRatio);

    ParameterDescription<float> fmRatioFine("FMRatioFine", ParameterRange{-1200.0f, 1200.0f},
                                            ParameterUnit::Cents, nullptr, 0.0f);
    fmRatioFine.displayName = "FM Ratio Fine";
    fmRatioFine.valueToText = [](ParameterOwner*, const float& value)
    { return String("%1 c").Arg(static_cast<int>(std::lround(value))); };
    ids.fmRatioFine = registry.Register(fmRatioFine);

    ids.fmRatioMode =
        AddChoice("FMRatioMode", "FM Ratio Mode", 1,
                  {"Free", "Harmonic", "Chromatic", "Octaves", "Oct + 5th", "Fourths", "Fifths"});

    // A mantissa from 0 to 2, multiplied by ten to the power of "FMFreqMultiplier". The defaults
    // 0.1 and 3 give 100 Hz; the highest setting is 2 * 10^4 = 20 kHz.
    ParameterDescription<float> fmFreq("FMFreq", ParameterRange{0.0f, 2.0f}, ParameterUnit::Generic, nullptr,
                                       0.1f);
    fmFreq.displayName = "FM Freq";
    fmFreq.SetLogMapper(ParameterRange{0.0f, 2.0f}, 0.001f);
    fmFreq.valueToText = &FormatFmFreq;
    fmFreq.textToValue = &ParseFmFreq;
    ids.fmFreq = registry.Register(fmFreq);

    ids.fmFixedFreq = AddSwitch("FMFixedFreq", "FM Fixed Freq", false);
    ids.fmFreqMultiplier = AddChoice("FMFreqMultiplier", "FM Freq Mult", 3,
                                     {"1 Hz", "10 Hz", "100 Hz", "1 kHz", "10 kHz"}, true);

    ParameterDescription<float> tolerance("AliasingTolerance", ParameterRange{0.0f, 1.0f},
                                          ParameterUnit::PercentNormalized, nullptr, 0.0f);
    tolerance.displayName = "Aliasing Tolerance";
    tolerance.helpText =
        "Controls the tradeoff between brightness and aliasing. 0%: Darkest mode, select the "
        "safest wavetable to avoid aliasing. 100%: Brightest mode, but allow some upper-end "
        "harmonics to fold back.";
    ids.aliasingTolerance = registry.Register(tolerance);
}

/** Whether the attribute is there and reads as an integer. */
bool HasIntAttribute(const tinyxml2::XMLElement* node, const char* name)
{
    // Receives the parsed number, which is not used: the query's result code is the answer. A
    // missing attribute and one that is no integer both count as absent.
    int value = 0;
    return node != nullptr && node->QueryIntAttribute(name, &value) == tinyxml2::XML_SUCCESS;
}

// SaveState needs three outcomes: an unedited table may be copied from disk, a written one is
// referenced at its new place, and a failed one must not be replaced by the unedited file.
enum class EditedTable
{
    NotEdited,
    Written,
    Failed,
};

/** A table whose sample was edited in memory (its pooled version is not 0) is collected as a WAV file of
    the edit: a copy of the file on disk would lose it. Only a pooled sample can carry an edit, so nothing
    is loaded to find out. */
EditedTable WriteEditedTable(const Path& stored, const Path& target)
{
    if (SampleRef::FindPooled(stored) == nullptr)
        return EditedTable::NotEdited;
    // This reference keeps the sample in the pool while it is inspected and saved. It is given
    // back below with the same kInMemory mode, on the one path out of the function after this
    // point.
    SampleRef* sample = SampleRef::Acquire(stored, SampleRef::kInMemory);
    EditedTable result = EditedTable::NotEdited;
    // Samples that are not loaded or have no data in memory fall through as NotEdited, so
    // SaveSampleFile is given a sample that exists.
    if (sample->IsLoaded() && sample->GetMemorySample() != nullptr && sample->GetVersion() != 0)
        result = SaveSampleFile(target, *sample->GetMemorySample(), SampleFileFormat::Wav) ? EditedTable::Written
                                                                                          : EditedTable::Failed;
    SampleRef::Release(sample, SampleRef::kInMemory);
    return result;
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

WaveTableOscillatorState::WaveTableOscillatorState(Element* owner) noexcept : OscillatorState(owner)
{
    // The readers start without a table from here; they get it from SyncMipMap once the element
    // installs one. Init comes first so that it cannot undo the two settings after it.
    for (WaveTableReader& reader : readers)
    {
        reader.Init();
        reader.SetDistortionMode(static_cast<std::int32_t>(PhaseDistortionMode::BendPlus));
        reader.SetDistortionAmount(0.0f);
    }
}

// ---- Registration -----------------------------------------------------------------------------------------

void WaveTableOscillator::RegisterParameters()
{
    // May be called repeatedly and from several threads: later callers wait until the first has
    // finished and then find the ids filled in.
    std::call_once(idsRegistered,
                   []
                   {
                       Oscillator::RegisterParameters();
                       RegisterWavetableParameters();
                   });
}

// This getter and those after it read `ids` without a lock and return 0 before RegisterParameters
// has run. Constructing an oscillator is enough to fill them.
ParameterId WaveTableOscillator::GetWavetablePathId() noexcept
{
    return ids.path;
}
ParameterId WaveTableOscillator::GetStartPhaseId() noexcept
{
    return ids.startPhase;
}
ParameterId WaveTableOscillator::GetPhaseDistortionAmountId() noexcept
{
    return ids.distortionAmount;
}
ParameterId WaveTableOscillator::GetPhaseDistortionModeId() noexcept
{
    return ids.distortionMode;
}
ParameterId WaveTableOscillator::GetSpreadId() noexcept
{
    return ids.spread;
}
ParameterId WaveTableOscillator::GetDetuneModeId() noexcept
{
    return ids.detuneMode;
}
ParameterId WaveTableOscillator::GetWaveIndexId() noexcept
{
    return ids.waveIndex;
}
ParameterId WaveTableOscillator::GetWaveIndexSpreadId() noexcept
{
    return ids.waveIndexSpread;
}
ParameterId WaveTableOscillator::GetStereoSpreadId() noexcept
{
    return ids.stereoSpread;
}
ParameterId WaveTableOscillator::GetStereoSpreadModeId() noexcept
{
    return ids.stereoSpreadMode;
}
ParameterId WaveTableOscillator::GetNumOscsId() noexcept
{
    return ids.numOscs;
}
ParameterId WaveTableOscillator::GetFadeMipMapId() noexcept
{
    return ids.fadeMipMap;
}
ParameterId WaveTableOscillator::GetFadeWaveIndexId() noexcept
{
    return ids.fadeWaveIndex;
}
ParameterId WaveTableOscillator::GetStereoId() noexcept
{
    return ids.stereo;
}
ParameterId WaveTableOscillator::GetPhaseSpreadId() noexcept
{
    return ids.phaseSpread;
}
ParameterId WaveTableOscillator::GetEnableFmId() noexcept
{
    return ids.enableFm;
}
ParameterId WaveTableOscillator::GetFmDepthId() noexcept
{
    return ids.fmDepth;
}
ParameterId WaveTableOscillator::GetFmRatioId() noexcept
{
    return ids.fmRatio;
}
ParameterId WaveTableOscillator::GetFmRatioFineId() noexcept
{
    return ids.fmRatioFine;
}
ParameterId WaveTableOscillator::GetFmRatioModeId() noexcept
{
    return ids.fmRatioMode;
}
ParameterId WaveTableOscillator::GetFmFreqId() noexcept
{
    return ids.fmFreq;
}
ParameterId WaveTableOscillator::GetFmFixedFreqId() noexcept
{
    return ids.fmFixedFreq;
}
ParameterId WaveTableOscillator::GetFmFreqMultiplierId() noexcept
{
    return ids.fmFreqMultiplier;
}
ParameterId WaveTableOscillator::GetAliasingToleranceId() noexcept
{
    return ids.aliasingTolerance;
}

// The order matters. The ids must exist before SetMipMap announces the path and before
// BindParameters uses them, and the states must exist before SetMipMap, which passes the table to
// their readers. An empty path selects the default table.
WaveTableOscillator::WaveTableOscillator(const String& path) : Oscillator("WaveTableOscillator", String())
{
    RegisterParameters();
    SetDisplayType("Wavetable");
    SetWritesEveryFrame();
    SetStates(new WaveTableOscillatorState(this), new WaveTableOscillatorState(this));
    SetMipMap(path.IsEmpty() ? String(kDefaultWavetablePath) : path);
    BindParameters();
}

// Builds one info per parameter, pairing its id with a getter and a setter, and hands the list to
// the element in one go.
void WaveTableOscillator::BindParameters()
{
    using S = WaveTableOscillatorState;
    using W = WaveTableOscillator;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    const auto addFloat = [&](ParameterId id, Getter<float> get, Setter<float> set)
    {
        infos.push_back(std::make_unique<ParameterInfo<float>>(id, this, get, set));
        // The raw pointer stays valid when the vector grows or is moved, because the info itself
        // lives on the heap and only its unique_ptr moves.
        return static_cast<ParameterInfo<float>*>(infos.back().get());
    };
    const auto addInt = [&](ParameterId id, Getter<std::int32_t> get, Setter<std::int32_t> set)
    { infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(id, this, get, set)); };
    const auto addBool = [&](ParameterId id, Getter<bool> get, Setter<bool> set)
    { infos.push_back(std::make_unique<ParameterInfo<bool>>(id, this, get, set)); };

    infos.push_back(
        std::make_unique<ParameterInfo<String>>(ids.path, this, &W::GetPathParameter, &W::SetPathParameter));
    // GetField and SetField serve parameters that are plain state members. A parameter with a
    // named setter has more to do, such as updating the readers or recomputing detune and phases;
    // binding it to SetField would skip that work.
    addFloat(ids.startPhase, &W::GetField<float, &S::startPhase>, &W::SetField<float, &S::startPhase>);
    // The infos of the distortion amount and of the wave index are also kept in members, for
    // direct access without a lookup by id.
    distortionAmountInfo = addFloat(ids.distortionAmount, &W::GetDistortionAmount, &W::SetDistortionAmount);
    addInt(ids.distortionMode, &W::GetDistortionMode, &W::SetDistortionMode);
    addFloat(ids.spread, &W::GetField<float, &S::detune>, &W::SetSpread);
    addInt(ids.detuneMode, &W::GetField<std::int32_t, &S::detuneMode>, &W::SetDetuneMode);
    waveIndexInfo =
        addFloat(ids.waveIndex, &W::GetField<float, &S::waveIndex>, &W::SetField<float, &S::waveIndex>);
    addFloat(ids.waveIndexSpread, &W::GetField<float, &S::waveIndexSpread>,
             &W::SetField<float, &S::waveIndexSpread>);
    addFloat(ids.stereoSpread, &W::GetField<float, &S::stereoSpread>, &W::SetField<float, &S::stereoSpread>);
    addInt(ids.stereoSpreadMode, &W::GetField<std::int32_t, &S::stereoSpreadMode>,
           &W::SetField<std::int32_t, &S::stereoSpreadMode>);
    addInt(ids.numOscs, &W::GetField<std::int32_t, &S::numOscs>, &W::SetNumOscs);
    addBool(ids.fadeMipMap, &W::GetFadeMipMap, &W::SetFadeMipMap);
    addBool(ids.fadeWaveIndex, &W::GetFadeWaveIndex, &W::SetFadeWaveIndex);
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ids.stereo, this, &W::GetStereoParameter,
                                                          &W::SetStereoParameter));
    addInt(ids.phaseSpread, &W::GetField<std::int32_t, &S::phaseSpreadMode>, &W::SetPhaseSpread);
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ids.enableFm, this, &W::GetEnableFmParameter,
                                                          &W::SetEnableFmParameter));
    addFloat(ids.fmDepth, &W::GetField<float, &S::fmDepth>, &W::SetField<float, &S::fmDepth>);
    addFloat(ids.fmRatio, &W::GetField<float, &S::fmRatio>, &W::SetField<float, &S::fmRatio>);
    addFloat(ids.fmRatioFine, &W::GetField<float, &S::fmRatioFine>, &W::SetField<float, &S::fmRatioFine>);
    addInt(ids.fmRatioMode, &W::GetField<std::int32_t, &S::fmRatioMode>, &W::SetFmRatioMode);
    addFloat(ids.fmFreq, &W::GetField<float, &S::fmFreq>, &W::SetField<float, &S::fmFreq>);
    addBool(ids.fmFixedFreq, &W::GetField<bool, &S::fmFixedFreq>, &W::SetField<bool, &S::fmFixedFreq>);
    addInt(ids.fmFreqMultiplier, &W::GetField<std::int32_t, &S::fmFreqMultiplier>, &W::SetFmFreqMultiplier);
    addFloat(ids.aliasingTolerance, &W::GetField<float, &S::aliasingTolerance>, &W::SetAliasingTolerance);
    AddParameterInfos(std::move(infos));
}

// ---- Tables -----------------------------------------------------------------------------------------------

void WaveTableOscillator::SetMipMap(const String& path)
{
    // Loaded before the lock: the layer's voices keep playing while a large file is read.
    MipMapFactory::Handle table = MipMapFactory::Instance().LoadMipMap(path);
    // Noted now because `table` is moved from below and would then read as null even after a
    // successful load.
    const bool loaded = table != nullptr;
    {
        ScopedRecursiveLock hold(GetLock());
        // The path is stored even when loading failed, while the previous table stays installed. A
        // later save therefore keeps the reference to the file that could not be found.
        wavetablePath = path;
        if (loaded)
            InstallTable(std::move(table));
    }
    // Errors, the signal and the notification come after the lock is released, so listeners do not
    // run while this function holds it.
    if (!loaded)
    {
        const String shown = path;
        // Tells a file that is there but unreadable as a wavetable from one that is missing, so
        // the user gets the matching message.
        if (Path(path).Exists())
            ReportError(String("File Format"),
                        String("Couldn't load the file '%1'. Invalid wavetable format").Arg(shown));
        else
            ReportError(String("Sample Not Found"), String("Couldn't load the file '%1'").Arg(shown));
    }
    // Sent after a failed load as well, since the path has changed in either case.
    mipMapChanged.Emit(this, path);
    NotifyParameterChanged(ids.path, true);
}

// SetMipMap calls this with the element's lock held, so that the table and the readers change
// together.
void WaveTableOscillator::InstallTable(std::shared_ptr<const MipMap> table)
{
    // Must come before the loop: SyncMipMap fetches the table from the owner and would otherwise
    // hand out the previous one.
    mipMap = std::move(table);
    // The prototype is updated along with the live state, so that states cloned from it later
    // start with the current table. Either pointer may be null and is then skipped.
    for (ElementState* state : {static_cast<ElementState*>(GetPrototypeState()), GetLiveState()})
        if (auto* own = static_cast<WaveTableOscillatorState*>(state))
            own->SyncMipMap();
}

void WaveTableOscillatorState::SyncMipMap() noexcept
{
    // The cast relies on the owner being a WaveTableOscillator, which holds for the states the
    // constructor creates with `this`.
    const auto* owner = static_cast<const WaveTableOscillator*>(GetOwner());
    for (WaveTableReader& reader : readers)
        reader.SetMipMap(owner->GetMipMap());
}

// ---- Parameters -------------------------------------------------------------------------------------------

void WaveTableOscillator::SetDistortionAmount(WaveTableOscillatorState* s, float value)
{
    // The readers themselves hold this value; there is no field of it in the state. The loop also
    // covers readers beyond the current "NumOscs", so raising the count later needs no copying.
    for (WaveTableReader& reader : s->readers)
        reader.SetDistortionAmount(value);
}

void WaveTableOscillator::SetDistortionMode(WaveTableOscillatorState* s, std::int32_t value)
{
    for (WaveTableReader& reader : s->readers)
        reader.SetDistortionMode(value);
}

void WaveTableOscillator::SetFadeMipMap(WaveTableOscillatorState* s, bool value)
{
    for (WaveTableReader& reader : s->readers)
        reader.fadeLevels = value;
}

void WaveTableOscillator::SetFadeWaveIndex(WaveTableOscillatorState* s, bool value)
{
    for (WaveTableReader& reader : s->readers)
        reader.fadeFrames = value;
}

void WaveTableOscillator::SetSpread(WaveTableOscillatorState* s, float value)
{
    // Stored first, because UpdateDetune takes no arguments and works from the state's fields. The
    // other setters that recompute something follow the same order.
    s->detune = value;
    s->UpdateDetune();
}

void WaveTableOscillator::SetDetuneMode(WaveTableOscillatorState* s, std::int32_t value)
{
    s->detuneMode = value;
    s->UpdateDetune();
}

// The voice count affects both the start phases and the detuning, so both are worked out again.
void WaveTableOscillator::SetNumOscs(WaveTableOscillatorState* s, std::int32_t value)
{
    s->numOscs = value;
    s->SpreadPhases();
    s->UpdateDetune();
}

void WaveTableOscillator::SetPhaseSpread(WaveTableOscillatorState* s, std::int32_t value)
{
    s->phaseSpreadMode = value;
    s->SpreadPhases();
}

void WaveTableOscillator::SetFmRatioMode(WaveTableOscillatorState* s, std::int32_t value)
{
    s->fmRatioMode = value;
    // The ratio's value is unchanged, but its text depends on the mode, so displays of "FMRatio"
    // have to be refreshed.
    NotifyParameterChanged(ids.fmRatio, false);
}

void WaveTableOscillator::SetFmFreqMultiplier(WaveTableOscillatorState* s, std::int32_t value)
{
    s->fmFreqMultiplier = value;
    // The same mantissa now means another frequency: at 0.1, going from multiplier 3 to 4 turns
    // "100 Hz" into "1.00 kHz".
    NotifyParameterChanged(ids.fmFreq, false);
}

void WaveTableOscillator::SetAliasingTolerance(WaveTableOscillatorState* s, float value)
{
    // Kept in the state for the getter, and copied into the readers, which work with their own
    // value.
    s->aliasingTolerance = value;
    for (WaveTableReader& reader : s->readers)
        reader.SetAliasingTolerance(value);
}

void WaveTableOscillator::SetStereo(bool on)
{
    StoreChannelSwitch(stereo, on);
}

// One step of a linear congruential generator, taken modulo 2^64 by unsigned overflow. It needs no
// lock, so several threads may draw at once.
double WaveTableOscillator::NextRandomPhase() noexcept
{
    std::uint64_t current = randomState.load(std::memory_order_relaxed);
    std::uint64_t next = 0;
    // If another thread advanced the state in between, the exchange fails and reloads `current`,
    // and the step is computed again from there. Two callers thus never consume the same step.
    // Relaxed order is enough, as the atomic guards no other data.
    do
        next = current * 1664525ull + 1013904223ull;
    while (!randomState.compare_exchange_weak(current, next, std::memory_order_relaxed));
    // Scales the 64-bit number to a fraction of a cycle: 2^62 becomes 0.25 and 2^63 becomes 0.5.
    return static_cast<double>(next) * 0x1p-64;
}

ParameterId WaveTableOscillator::ResolveParameterId(ParameterId id) const
{
    // The position is the generic parameter number: 0 is "StartPhase", 4 is "NumOscs". New entries
    // belong at the end, since an insertion would shift the meaning of later numbers. The path has
    // no place here. Pointers are stored so that the ids are read at the time of the call.
    static const std::array<const ParameterId*, 23> order{
        &ids.startPhase,    &ids.distortionMode,   &ids.distortionAmount, &ids.fadeMipMap,
        &ids.numOscs,       &ids.detuneMode,       &ids.spread,           &ids.stereo,
        &ids.stereoSpread,  &ids.stereoSpreadMode, &ids.phaseSpread,      &ids.waveIndex,
        &ids.fadeWaveIndex, &ids.waveIndexSpread,  &ids.enableFm,         &ids.fmDepth,
        &ids.fmRatio,       &ids.fmRatioFine,      &ids.fmRatioMode,      &ids.fmFreq,
        &ids.fmFixedFreq,   &ids.fmFreqMultiplier, &ids.aliasingTolerance};
    const int index = Element::GetGenericIds().GetIndex(id);
    // An id that is not generic, or whose number lies past the table, is returned unchanged.
    if (index >= 0 && index < static_cast<int>(order.size()))
        return *order[static_cast<std::size_t>(index)];
    return id;
}

// The base lookup has priority; the old name is tried only when it finds nothing. The null check
// has to precede strcmp, which must not be given a null pointer.
ParameterId WaveTableOscillator::GetParameterId(const char* parameterName) const
{
    const ParameterId found = Oscillator::GetParameterId(parameterName);
    if (found == 0 && parameterName != nullptr && std::strcmp(parameterName, kSymmetry) == 0)
        return ids.distortionAmount;
    return found;
}

// ---- Documents --------------------------------------------------------------------------------------------

bool WaveTableOscillator::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                                    int documentFormat)
{
    // The base class loads first, so the corrections below overwrite what it has set.
    const bool result = Oscillator::LoadState(node, context, documentFormat);
    if (result && node != nullptr)
    {
        // Older documents meant the first choice where today's defaults differ.
        if (!HasIntAttribute(node, "PhaseSpread"))
            SetParameter(ids.phaseSpread, std::int32_t{0});
        if (!HasIntAttribute(node, "DetuneMode"))
            SetParameter(ids.detuneMode, std::int32_t{0});
        if (!HasIntAttribute(node, "StereoSpreadMode"))
            SetParameter(ids.stereoSpreadMode, std::int32_t{0});
        // The old attribute is centred on zero, the parameter on 0.5: -1 becomes 0, 0 becomes 0.5
        // and 1 becomes 1. It belonged to pulse-width distortion, so the mode is set along with
        // the amount.
        float symmetry = 0.0f;
        if (node->QueryFloatAttribute(kSymmetry, &symmetry) == tinyxml2::XML_SUCCESS)
        {
            SetParameter(ids.distortionAmount, symmetry * 0.5f + 0.5f);
            SetParameter(ids.distortionMode, static_cast<std::int32_t>(PhaseDistortionMode::Pwm));
        }
    }
    // Runs even when the base class reported failure, so the oscillator still tries to load the
    // table its path names.
    Path path = SampleBasedOscillator::FindSampleFile(Path(wavetablePath), context, false);
    // A built-in cycle's name is no file next to the document.
    if (!path.Exists() && FindBuiltInCycle(wavetablePath) != nullptr)
        path = Path(wavetablePath);
    // Loads and installs the table, and reports an error if that fails. The return value is the
    // base class's result, so a missing table does not make loading the state fail.
    SetMipMap(path.ToString());
    return result;
}

void WaveTableOscillator::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    Oscillator::SaveState(parentNode, context);
    // The base class has just appended this oscillator's element, so it is the last child. Without
    // a parent or an element there is nowhere to write the path.
    tinyxml2::XMLElement* element = parentNode != nullptr ? parentNode->LastChildElement() : nullptr;
    if (element == nullptr)
        return;
    const Path stored(wavetablePath);
    // Stays as it is for an empty path or a built-in cycle; for files it is replaced below by the
    // collected, possibly relative, path.
    String written = wavetablePath;
    // A built-in cycle has no file to collect or to make relative.
    if (!stored.IsEmpty() && (stored.Exists() || FindBuiltInCycle(wavetablePath) == nullptr))
    {
        FileReference::SaveOptions options;
        options.copyReferencedFiles = context.copyReferencedFiles;
        options.copyFromEveryVolume = context.copyFromEveryVolume;
        options.destinationFolder = context.destinationFolder;
        // Notes the volume a file needs. When no name is passed, the volume's own name is used,
        // provided there is a volume.
        const auto record = [&context](const Volume* volume, const String& name)
        { context.AddNeededVolume(volume, name.IsEmpty() && volume != nullptr ? volume->GetName() : name); };
        Path collected = stored;
        if (FileReference::IsCollected(stored, options))
        {
            // The edit is written under the table's own file name in the destination folder.
            const Path target = options.destinationFolder.GetChild(Path(stored.GetFileName()));
            const EditedTable edited = WriteEditedTable(stored, target);
            if (edited == EditedTable::Written)
                collected = target;
            else if (edited == EditedTable::Failed)
                FileReference::ReportFailedCopy(target);
            // Written or not, the file on disk lacks the edit and is not copied in its place.
            if (edited != EditedTable::NotEdited)
                options.copyReferencedFiles = false;
        }
        // The collected copy is switched to only once every byte arrived; a failed copy keeps the old path.
        collected = FileReference::PrepareForSave(collected, options, record);
        // Saving can change the oscillator: from here on it refers to the collected copy. The
        // table in memory is not reloaded.
        if (collected != stored)
            wavetablePath = collected.ToString();
        // A separate copy, so that making it relative affects the document and not the path the
        // oscillator keeps.
        Path reference = collected;
        if (context.makePathsRelative && reference.GetFileName().IsNotEmpty())
            reference.MakeRelativeTo(context.referencePath);
        written = reference.ToString();
    }
    // SetAttribute replaces an attribute of the same name, so this text wins over one the base
    // class may have written.
    element->SetAttribute("WavetablePath", written.CStr());
}
} // namespace vyr
