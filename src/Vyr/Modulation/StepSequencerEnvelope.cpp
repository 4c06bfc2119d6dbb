/*
 * Turns the sequencer step that started a voice into a constant modulation value for that voice.
 * Loading prepares two things: LoadState picks the attribute and polarity from the element's name,
 * and PostLoad finds the sequencer. Each render then takes the voice's start event, lets ValueFor
 * trace it back to track, step and fill, and writes the result over the whole range. Without a
 * voice, a sequencer, a matching step or a sequencer note-on, the attribute's default is used.
 */
#include "Vyr/Modulation/StepSequencerEnvelope.h"

#include "Vyr/Engine/ModulationRouting/ConstantControlOutput.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/StepSequencer/SequencerNote.h"
#include "Vyr/StepSequencer/Step.h"
#include "Vyr/StepSequencer/StepAttributes.h"
#include "Vyr/StepSequencer/StepLookup.h"

#include <string>
#include <string_view>

namespace vyr::stepseq
{
namespace
{
constexpr std::int32_t kSemi = 6;

const String& Registered(const String& typeName)
{
    // Called while the base constructor's arguments are evaluated, so the types are registered
    // before the base sees the type name.
    RegisterModulationElementTypes();
    return typeName;
}

/** The second blank-separated word of the name; empty when it has none. */
std::string_view SecondWord(std::string_view name)
{
    // Leading and repeated blanks are skipped and later words ignored: "  Seq  Velocity 2" gives
    // "Velocity".
    const std::size_t first = name.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const std::size_t gap = name.find(' ', first);
    if (gap == std::string_view::npos)
        return {};
    const std::size_t second = name.find_first_not_of(' ', gap);
    if (second == std::string_view::npos)
        return {};
    const std::size_t end = name.find(' ', second);
    return name.substr(second, end == std::string_view::npos ? std::string_view::npos : end - second);
}
} // namespace

StepSequencerEnvelope::StepSequencerEnvelope(const String& elementName)
    : ControlSignalSource(Registered(String("StepSequencerEnvelope")), elementName, kUnipolar)
{
    SetActive(true);
}

StepSequencerEnvelope::~StepSequencerEnvelope()
{
    ReleaseVoiceStates();
}

bool StepSequencerEnvelope::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                                      int documentFormat)
{
    const bool loaded = ControlSignalSource::LoadState(node, context, documentFormat);
    const std::string name = GetName().Get().ToStdString();
    // A name of one word reads nothing past it: State.
    attribute = StepAttributeIndex(SecondWord(name));
    // ValueFor uses the same test on the range's lower end, so the polarity set here matches the
    // scale of the values it returns.
    SetPolarity(StepAttributeRange(attribute).first < 0.0 ? kBipolar : kUnipolar);
    return loaded;
}

void StepSequencerEnvelope::PostLoad()
{
    ControlSignalSource::PostLoad();
    Element* found = FindElement(String("../StepSequencer"));
    // Looked up once here, off the audio thread; an element of that name that is no sequencer gives none.
    sequencer = dynamic_cast<const StepLookup*>(found);
}

float StepSequencerEnvelope::ValueFor(const Event& event) const noexcept
{
    const double fallback = StepAttributeDefault(attribute);
    if (!event.IsSpecialNoteOn() || sequencer == nullptr)
        return static_cast<float>(fallback);
    const SequencerNote played = GetSequencerNote(event);
    const Step* step = sequencer->GetStep(played.track, played.step);
    if (step == nullptr)
        return static_cast<float>(fallback);
    // A negative fill is read as fill 0; cast directly, it would become a huge index.
    const auto fill = static_cast<std::uint32_t>(played.fill < 0 ? 0 : played.fill);
    // Pitch skips the scaling below and leaves in semitones, with fine tune as hundredths: 7 and
    // 50 give 7.5.
    if (attribute == kSemi)
        return static_cast<float>(step->GetSemi(fill) + step->GetFine(fill) * 0.01);
    const auto [low, high] = StepAttributeRange(attribute);
    const double a = step->GetAttribute(static_cast<std::uint32_t>(attribute), fill);
    const bool bipolar = low < 0.0;
    // An empty range would divide by zero below, so it gives the bottom of the output range.
    if (low == high)
        return bipolar ? -1.0f : 0.0f;
    // For a range of -50 to 50, the value 25 gives 0.75 here and 0.5 after the bipolar mapping.
    const double unit = (a - low) / (high - low);
    return static_cast<float>(bipolar ? 2.0 * unit - 1.0 : unit);
}

void StepSequencerEnvelope::RenderControl(RenderContext& context, ControlSignalSourceState& state,
                                          std::uint32_t frames, bool wholeRange)
{
    const VoiceContext* voice = context.GetCurrentVoice();
    const float value =
        voice != nullptr ? ValueFor(voice->GetStartEvent()) : static_cast<float>(StepAttributeDefault(attribute));
    WriteConstantControlOutput(context, state, frames, wholeRange, value);
}
} // namespace vyr::stepseq
