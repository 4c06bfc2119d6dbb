// The arpeggiator element: parameter descriptions, construction, the setters with side effects, and the
// saved form with its version conversions. Intake, patterns and playback are in the Arpeggiator*.cpp files
// beside it.
#include "Vyr/EventProcessors/Arpeggiator.h"

#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Parameters/TempoDivision.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
// Written once under arpRegistered and only read afterwards, so readers need no lock. Every id is
// 0 until the registration has run.
Arpeggiator::ParameterIds arpIds;
std::once_flag arpRegistered;

/** The saved form's version: 1 added "OctaveMode", 2 the current order of "Resolution". */
constexpr int kSavedVersion = 2;
/** Version-0 documents listed the multiples, then "1/1" to "1/64", then dotted, then triplet divisions. */
constexpr std::array<std::int32_t, kTempoDivisionCount> kVersion0Resolution = {
    0,  1, 2,  3,  4,  5,  6,  7,  8,  10, 13, 16, 19, 22, 25,
    28, 9, 11, 14, 17, 20, 23, 26, 12, 15, 18, 21, 24, 27, 29};

// Indexed by the mode value, so the order has to match the Mode enum: five rows of four put
// "Random" at 20, and the last name, "Markovian", lands on 27.
constexpr const char* kModeNames[Arpeggiator::kModeCount] = {
    "Up",        "Down",          "Up & Down",        "Down & Up",
    "ZigZag Up", "ZigZag Down",   "ZigZag Up & Down", "ZigZag Down & Up",
    "Spiral In", "Spiral Out",    "Spiral In & Out",  "Spiral Out & In",
    "Pinky Up",  "Pinky Down",    "Pinky Up & Down",  "Pinky Down & Up",
    "Thumb Up",  "Thumb Down",    "Thumb Up & Down",  "Thumb Down & Up",
    "Random",    "Random Octave", "Random Cycle",     "Random Cycle Octave",
    "As Played", "Chord",         "Mono Bassline",    "Markovian"};

ParameterId RegisterDescription(ParameterDescription<std::int32_t>& description)
{
    return ParameterRegistry::Instance().Register(description);
}

ParameterId RegisterDescription(ParameterDescription<float>& description)
{
    return ParameterRegistry::Instance().Register(description);
}

ParameterId RegisterDescription(ParameterDescription<bool>& description)
{
    return ParameterRegistry::Instance().Register(description);
}

// Builds a whole-number description that cannot be modulated. Both limits are inclusive, and a
// null display name falls back to the parameter name, which the step parameters use.
ParameterDescription<std::int32_t> IntDescription(const String& name, const char* displayName,
                                                  std::int32_t def, std::int32_t minimum,
                                                  std::int32_t maximum,
                                                  ParameterUnit unit = ParameterUnit::Generic)
{
    ParameterDescription<std::int32_t> description(name, def, IntParameterRange{minimum, maximum}, unit,
                                                   false, true);
    description.displayName = displayName != nullptr ? String(displayName) : name;
    description.SetFlag(ParameterFlag::modulatable, false);
    return description;
}

ParameterDescription<std::int32_t> OptionDescription(const char* name, const char* displayName,
                                                     std::int32_t def, const char* const* labels,
                                                     std::int32_t count)
{
    // Options count from 0, so the highest value is one below the number of labels: three trigger
    // names allow 0, 1 and 2.
    auto description = IntDescription(String(name), displayName, def, 0, count - 1);
    MakeEnumEntries(description, labels, count);
    return description;
}

// Values are fractions, not percent figures: a maximum of 1.1 means 110%. A value held by the
// element is not modulatable; one held by the render state is, which is why a single argument
// decides both.
ParameterDescription<float> PercentDescription(const String& name, const char* displayName, float maximum,
                                               float def, bool elementHeld)
{
    ParameterDescription<float> description(name, ParameterRange{0.0f, maximum},
                                            ParameterUnit::PercentNormalized, nullptr, def, false,
                                            elementHeld);
    description.displayName = displayName != nullptr ? String(displayName) : name;
    description.SetFlag(ParameterFlag::modulatable, !elementHeld);
    return description;
}

// Builds an on/off description that starts off and cannot be modulated. With saved false the value
// is left out of serialization, as for "Record".
ParameterDescription<bool> FlagDescription(const char* name, const char* displayName, bool saved)
{
    ParameterDescription<bool> description(name, false, false, true);
    description.displayName = displayName;
    description.SetFlag(ParameterFlag::modulatable, false);
    description.SetFlag(ParameterFlag::serialize, saved);
    return description;
}

// Registers one whole-number parameter per step and stores its id under the step number. The
// pattern's %1 becomes the zero-based number, so "Step%1State" gives "Step0State" to
// "Step127State". The make argument is a plain function pointer, so the lambdas passed in cannot
// capture anything.
void RegisterStepFamily(const char* pattern, std::array<ParameterId, Arpeggiator::kMaxSteps>& ids,
                        ParameterDescription<std::int32_t> (*make)(const String&))
{
    for (std::int32_t i = 0; i < Arpeggiator::kMaxSteps; ++i)
    {
        auto description = make(String(pattern).Arg(i));
        ids[static_cast<std::size_t>(i)] = RegisterDescription(description);
    }
}

// The fractional families share one shape, 0 to 1 with a default of 1 and held by the element, so
// they need no factory argument.
void RegisterStepFamily(const char* pattern, std::array<ParameterId, Arpeggiator::kMaxSteps>& ids)
{
    for (std::int32_t i = 0; i < Arpeggiator::kMaxSteps; ++i)
    {
        auto description = PercentDescription(String(pattern).Arg(i), nullptr, 1.0f, 1.0f, true);
        ids[static_cast<std::size_t>(i)] = RegisterDescription(description);
    }
}

// Registers in one fixed order: the single settings first, then the five step families one after
// the other, 128 parameters each, and the controller number last. Each id goes straight into the
// shared table that the constructor binds from.
void RegisterArpeggiatorDescriptions()
{
    Arpeggiator::ParameterIds& ids = arpIds;
    auto modeDescription = OptionDescription("Mode", "Mode", 0, kModeNames, Arpeggiator::kModeCount);
    ids.mode = RegisterDescription(modeDescription);
    const char* const triggerNames[] = {"Note", "Legato", "Song Position"};
    auto trigger = OptionDescription("TriggerMode", "Trigger Mode", 1, triggerNames, 3);
    ids.triggerMode = RegisterDescription(trigger);
    const char* const octaveModeNames[] = {"Repeat Pattern", "Repeat Keys"};
    auto octaveMode = OptionDescription("OctaveMode", "Octave Mode", 1, octaveModeNames, 2);
    ids.octaveMode = RegisterDescription(octaveMode);
    auto octave =
        IntDescription(String("Octave"), "Octave", 0, -Arpeggiator::kMaxOctave, Arpeggiator::kMaxOctave);
    ids.octave = RegisterDescription(octave);
    auto strikes = IntDescription(String("NumStrike"), "Num Strike", 1, 1, Arpeggiator::kMaxStrikes);
    ids.numStrike = RegisterDescription(strikes);
    auto repeatBottom = FlagDescription("RepeatBottomNote", "Repeat Bottom", true);
    ids.repeatBottomNote = RegisterDescription(repeatBottom);
    auto repeatTop = FlagDescription("RepeatTopNote", "Repeat Top", true);
    ids.repeatTopNote = RegisterDescription(repeatTop);

    // The name pointers refer to the characters of divisionTexts, so both arrays have to live
    // until OptionDescription has returned. Each text is stored in its final slot before its
    // pointer is taken; taking it from a temporary would leave it dangling.
    std::array<const char*, kTempoDivisionCount> divisionNames{};
    std::array<String, kTempoDivisionCount> divisionTexts;
    for (std::int32_t i = 0; i < kTempoDivisionCount; ++i)
    {
        divisionTexts[static_cast<std::size_t>(i)] = TempoDivisionName(i);
        divisionNames[static_cast<std::size_t>(i)] = divisionTexts[static_cast<std::size_t>(i)].CStr();
    }
    auto resolution =
        OptionDescription("Resolution", "Resolution", 22, divisionNames.data(), kTempoDivisionCount);
    ids.resolution = RegisterDescription(resolution);

    // The one setting here that is not held by the element and so can be modulated. Its maximum of
    // 1.1 lets a note run a tenth of a step into the next one.
    auto stepLength = PercentDescription(String("StepLength"), "Step Length", 1.1f, 1.0f, false);
    ids.stepLength = RegisterDescription(stepLength);
    auto blend = PercentDescription(String("ArpVelocityBlend"), "Arp/Vel. Blend", 1.0f, 0.5f, true);
    ids.velocityBlend = RegisterDescription(blend);
    auto groove = PercentDescription(String("GrooveAmount"), "Groove Amnt", 1.0f, 0.0f, true);
    ids.grooveAmount = RegisterDescription(groove);
    auto holdFlag = FlagDescription("Hold", "Hold", true);
    ids.hold = RegisterDescription(holdFlag);
    // Not saved, so loading a document does not bring back a recording in progress.
    auto recordFlag = FlagDescription("Record", "Record", false);
    ids.record = RegisterDescription(recordFlag);
    // The upper limit is kMaxSteps and not the last step index, because SetRecord uses this value
    // as a count: 128 recorded steps become a length of 128.
    auto recordIndex = IntDescription(String("RecordIndex"), "RecordIndex", 0, 0, Arpeggiator::kMaxSteps);
    recordIndex.SetFlag(ParameterFlag::serialize, false);
    ids.recordIndex = RegisterDescription(recordIndex);
    auto numSteps = IntDescription(String("NumSteps"), "NumSteps", 16, 1, Arpeggiator::kMaxSteps);
    ids.numSteps = RegisterDescription(numSteps);

    RegisterStepFamily("Step%1State", ids.stepState,
                       [](const String& name) { return IntDescription(name, nullptr, 0, 0, 3); });
    RegisterStepFamily("Step%1Size", ids.stepSize);
    RegisterStepFamily("Step%1Level", ids.stepLevel);
    RegisterStepFamily("Step%1Offset", ids.stepOffset,
                       [](const String& name)
                       { return IntDescription(name, nullptr, 0, -48, 48, ParameterUnit::SemiTones); });
    RegisterStepFamily("Step%1CC", ids.stepCC,
                       [](const String& name) { return IntDescription(name, nullptr, 0, 0, 127); });

    std::vector<String> ccTexts;
    ccTexts.reserve(129);
    ccTexts.emplace_back("Off");
    for (std::int32_t i = 0; i < 128; ++i)
        ccTexts.push_back(String("%1").Arg(i));
    // -1 stands for no controller, so the range has 129 values although controller numbers end at
    // 127.
    auto ccId = IntDescription(String("StepCCId"), "MIDI CC", -1, -1, 127);
    // Entry values are one below their position: position 0 is -1 with the text "Off", position 1
    // is controller 0 with the text "0", and position 128 is controller 127.
    for (std::int32_t i = 0; i < 129; ++i)
        ccId.entries.push_back({i - 1, ccTexts[static_cast<std::size_t>(i)]});
    ccId.setupEnum();
    ids.stepCCId = RegisterDescription(ccId);
}
} // namespace

// Can be called repeatedly and from several threads: later callers return at once, and those that
// arrive during the first run wait until the ids are filled in.
void Arpeggiator::RegisterParameters()
{
    std::call_once(arpRegistered, [] { RegisterArpeggiatorDescriptions(); });
}

const Arpeggiator::ParameterIds& Arpeggiator::GetParameterIds() noexcept
{
    return arpIds;
}

Arpeggiator::Arpeggiator(const String& name) : EventProcessor(String("Arpeggiator"), name)
{
    // Has to come before the bindings below, which read arpIds; without it an arpeggiator made
    // ahead of the start-up registration would bind its parameters to id 0.
    RegisterParameters();
    SetStates(new ArpeggiatorState(this), new ArpeggiatorState(this));

    // Room for 28 copies of the longest mode run: seven octave positions times four strikes. The
    // old pattern and the scratch list get the same size, so either can hold a full pattern
    // without growing.
    pattern.reserve(kMaxPatternEntries);
    oldPattern.reserve(kMaxPatternEntries);
    patternScratch.reserve(kMaxPatternEntries);
    heldList.reserve(MidiState::kKeyCount);
    markovCandidates.reserve(MidiState::kKeyCount);
    markovExtended.reserve(kMaxMarkovEntries);
    markovIndices.reserve(kMaxMarkovEntries);
    markovWeights.reserve(kMaxMarkovEntries);
    soundingNotes.reserve(kMaxSoundingNotes);
    // The fixed swing: every second sixteenth half a sixteenth late.
    for (std::uint32_t i = 1; i < 16; i += 2)
        swing.SetTimeShift(i, 0.5);

    using Self = Arpeggiator;
    const ParameterIds& ids = arpIds;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    const auto addInt = [&](ParameterId id, std::int32_t (Self::*get)() const noexcept, auto set)
    { infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(id, this, get, set)); };
    const auto addFloat = [&](ParameterId id, float (Self::*get)() const noexcept, auto set)
    { infos.push_back(std::make_unique<ParameterInfo<float>>(id, this, get, set)); };
    const auto addBool = [&](ParameterId id, bool (Self::*get)() const noexcept, auto set)
    { infos.push_back(std::make_unique<ParameterInfo<bool>>(id, this, get, set)); };
    addInt(ids.mode, &Self::GetMode, &Self::SetMode);
    addInt(ids.triggerMode, &Self::GetTriggerMode, &Self::SetTriggerMode);
    addInt(ids.octaveMode, &Self::GetOctaveMode, &Self::SetOctaveMode);
    addInt(ids.octave, &Self::GetOctave, &Self::SetOctave);
    addInt(ids.numStrike, &Self::GetNumStrike, &Self::SetNumStrike);
    addBool(ids.repeatBottomNote, &Self::GetRepeatBottomNote, &Self::SetRepeatBottomNote);
    addBool(ids.repeatTopNote, &Self::GetRepeatTopNote, &Self::SetRepeatTopNote);
    addInt(ids.resolution, &Self::GetResolution, &Self::SetResolution);
    // Bound by hand because its getter and setter take the render state: the value lives in
    // ArpeggiatorState and not in the element, so the signature does not fit addFloat.
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.stepLength, this, &Self::GetStepLength,
                                                           &Self::SetStepLength));
    addFloat(ids.velocityBlend, &Self::GetVelocityBlend, &Self::SetVelocityBlend);
    addFloat(ids.grooveAmount, &Self::GetGrooveAmount, &Self::SetGrooveAmount);
    addBool(ids.hold, &Self::GetHold, &Self::SetHold);
    addBool(ids.record, &Self::GetRecord, &Self::SetRecord);
    addInt(ids.recordIndex, &Self::GetRecordIndex, &Self::SetRecordIndex);
    addInt(ids.numSteps, &Self::GetNumSteps, &Self::SetNumSteps);
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(kMaxSteps); ++i)
    {
        // The trailing index is handed back to the accessors on each call. They use it on the step
        // array without a check, unlike GetStep, which wraps it, so the loop must stay below
        // kMaxSteps.
        infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
            ids.stepState[i], this, &Self::GetStepState, &Self::SetStepState, i));
        infos.push_back(std::make_unique<ParameterInfo<float>>(ids.stepSize[i], this, &Self::GetStepSize,
                                                               &Self::SetStepSize, i));
        infos.push_back(std::make_unique<ParameterInfo<float>>(ids.stepLevel[i], this, &Self::GetStepLevel,
                                                               &Self::SetStepLevel, i));
        infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
            ids.stepOffset[i], this, &Self::GetStepOffset, &Self::SetStepOffset, i));
        infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(ids.stepCC[i], this, &Self::GetStepCC,
                                                                      &Self::SetStepCC, i));
    }
    addInt(ids.stepCCId, &Self::GetStepCCId, &Self::SetStepCCId);
    AddParameterInfos(std::move(infos));
    // This table has an order of its own, independent of registration. The step parameters, the
    // step count, the controller number and the two recording values are not in it.
    SetGenericIdTable({ids.triggerMode, ids.hold, ids.mode, ids.resolution, ids.octaveMode, ids.octave,
                       ids.stepLength, ids.velocityBlend, ids.repeatBottomNote, ids.repeatTopNote,
                       ids.numStrike, ids.grooveAmount});
}

Arpeggiator::~Arpeggiator() = default;

// Stores the value as given, even out of range; ModeInUse clamps it on use. The pattern is not
// rebuilt here but only marked as due, which keeps the setter cheap.
void Arpeggiator::SetMode(std::int32_t value)
{
    mode = value;
    ScheduleRebuild(false);
    if (value == kMarkovian)
    {
        // Forgets the history of earlier choices, so the Markov mode starts afresh. This also
        // happens when the mode is set to Markovian again. -1 matches no pitch class, as those run
        // from 0 to 11.
        markovCandidates.clear();
        markovLastPitchClass = -1;
        markovRepeatCount = 0;
    }
}

void Arpeggiator::SetOctaveMode(std::int32_t value)
{
    octaveMode = value;
    ScheduleRebuild(false);
}

void Arpeggiator::SetOctave(std::int32_t value)
{
    octave = value;
    ScheduleRebuild(false);
}

void Arpeggiator::SetNumStrike(std::int32_t value)
{
    numStrike = value;
    ScheduleRebuild(false);
}

void Arpeggiator::SetRepeatBottomNote(bool value)
{
    repeatBottomNote = value;
    ScheduleRebuild(false);
}

void Arpeggiator::SetRepeatTopNote(bool value)
{
    repeatTopNote = value;
    ScheduleRebuild(false);
}

void Arpeggiator::SetHold(bool value)
{
    hold = value;
    // Switching hold off asks for a rebuild with a key refresh, switching it on for one without.
    // The other settings that schedule a rebuild leave the refresh out, since they change how the
    // keys are arranged and not which keys are held.
    ScheduleRebuild(!value);
}

// Switching on starts a new take at step 0, even if recording was already on. Switching off turns
// the number of recorded steps into the sequence length: after five recorded steps the arpeggiator
// runs over five. The members are written directly, so the changes have to be announced here.
void Arpeggiator::SetRecord(bool value)
{
    const bool wasOn = record;
    record = value;
    if (value)
    {
        recordIndex = 0;
        EmitParameterChanged(*this, arpIds.recordIndex);
    }
    else if (wasOn && recordIndex > 0)
    {
        numSteps = recordIndex;
        EmitParameterChanged(*this, arpIds.numSteps);
    }
}

void Arpeggiator::SaveAttributes(tinyxml2::XMLElement* node, int& version)
{
    version = kSavedVersion;
    EventProcessor::SaveAttributes(node, version);
    // Set again because the base call receives the version by reference and could leave another
    // number in it, and LoadAttributes picks its conversions by this number.
    version = kSavedVersion;
}

bool Arpeggiator::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    // The base has to read first: the conversions below work on the mode and resolution it has
    // just loaded. They run whatever the result is, which is returned unchanged.
    const bool result = EventProcessor::LoadAttributes(node, version);
    // The range test protects the table lookup from a damaged document; a value outside it stays
    // as loaded. Example: "1/16" was number 13 in the old list, and entry 13 of the table gives
    // its current number, 22.
    if (version == 0 && resolution >= 0 && resolution < kTempoDivisionCount)
        SetParameter(arpIds.resolution, kVersion0Resolution[static_cast<std::size_t>(resolution)]);
    if (version < kSavedVersion)
        SetParameter(arpIds.octaveMode,
                     static_cast<std::int32_t>(mode == kChord ? kRepeatKeys : kRepeatPattern));
    return result;
}

// Asks for the flush when the bypass has just gone off and cancels a waiting one when it has gone
// on. The cast relies on the constructor installing ArpeggiatorState objects, which Clone also
// produces.
void Arpeggiator::OnBypassChanged(EventProcessorState& state)
{
    static_cast<ArpeggiatorState&>(state).flush = !state.bypassed;
}

// A stored mode of 40 yields 27 here, while the member keeps 40.
std::int32_t Arpeggiator::ModeInUse() const noexcept
{
    return std::clamp(mode, 0, kModeCount - 1);
}

std::int32_t Arpeggiator::OctaveInUse() const noexcept
{
    return std::clamp(octave, -kMaxOctave, kMaxOctave);
}

// At least one strike, so a stored 0 cannot make the pattern empty.
std::int32_t Arpeggiator::StrikesInUse() const noexcept
{
    return std::clamp(numStrike, 1, kMaxStrikes);
}

// Clamped before the cast: a negative count would otherwise turn into a huge unsigned one. The
// result is at least 1, so it can serve as a divisor when step numbers wrap.
std::uint32_t Arpeggiator::StepCountInUse() const noexcept
{
    return static_cast<std::uint32_t>(std::clamp(numSteps, 1, kMaxSteps));
}

// The length of one step in beats, looked up by the clamped resolution so that a stray number
// cannot read past the table.
double Arpeggiator::StepBeats() const noexcept
{
    return TempoDivisionBeats[static_cast<std::size_t>(std::clamp(resolution, 0, kTempoDivisionCount - 1))];
}

// At 44100 Hz and 120 beats per minute this gives 44100 * 60 / 120 = 22050 samples. It divides by
// the tempo unchecked, so the result is only usable while ClockHeld is false.
double Arpeggiator::SamplesPerBeat() const noexcept
{
    return sampleRate * 60.0 / tempo;
}

// True while no usable step length can be computed. The tests are written as "not greater than
// zero" so that NaN, for which every comparison is false, counts as held too. An infinite tempo
// needs its own test: it passes the first one but would give zero samples per beat.
bool Arpeggiator::ClockHeld() const noexcept
{
    // No tempo: the samples per beat would be infinite and every length would overflow.
    return !(tempo > 0.0) || !std::isfinite(tempo) || !(sampleRate > 0.0);
}
} // namespace vyr
