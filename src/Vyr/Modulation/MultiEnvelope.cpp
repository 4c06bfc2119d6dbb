/*
 * Builds the default multi-segment envelope, binds its parameters and converts its points to and
 * from XML. Saving writes one child element for each point; loading empties the point list and
 * then takes one of two paths, child elements for current documents or a compact attribute string
 * for legacy ones. Both paths end in AddPoint, whose refusal stops the reading. Loop and release
 * settings are stored apart from the points as step indices, so they have to be restored along
 * with them.
 */
#include "Vyr/Modulation/MultiEnvelope.h"

#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <tinyxml2.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>

namespace vyr
{
namespace
{
// Process-wide, and null until a maker is installed. The release store and acquire load make what
// the installing thread wrote beforehand visible to the thread that calls the maker.
std::atomic<MultiEnvelope::EditorMaker> editorMaker{nullptr};

const char* const kStepsTag = "Steps";
const char* const kStepTag = "Step";
// The longest number text the legacy "Steps" string may hold.
constexpr std::size_t kMaxLegacyNumber = 255;
// Older amplitude envelopes' levels and curve on the current scale.
constexpr float kAmpCurve = -0.97f;

/** A finite number from the text, or nothing: "nan" and "1e99" would reach the modulated parameter. */
bool ReadNumber(std::string_view text, float& value)
{
    // The length is checked before a copy is made, so an overlong run of characters costs no
    // allocation.
    if (text.empty() || text.size() > kMaxLegacyNumber)
        return false;
    bool ok = false;
    const float parsed = String(std::string(text).c_str()).ToFloat(&ok);
    if (!ok || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

/** A float attribute that is there and finite; otherwise the value stays. */
void ReadAttribute(const tinyxml2::XMLElement* node, const char* name, float& value)
{
    // The value is parsed into a local first, so a missing, malformed or infinite attribute leaves
    // the caller's number as it was. LoadCurrentPoints relies on this to repeat the previous
    // step's value.
    float parsed = 0.0f;
    if (node->QueryFloatAttribute(name, &parsed) == tinyxml2::XML_SUCCESS && std::isfinite(parsed))
        value = parsed;
}

// Maps 0 to 0 and 1 to 1, and pushes everything between far down: for 0.5, v5 is 0.03125 and v6 is
// 0.015625, which gives about 0.006.
float AmpLevel(float v) noexcept
{
    const float v5 = (v * v) * (v * v) * v;
    const float v6 = v5 * v;
    return ((0.3624f * v + 0.6376f) * v6 + 0.3624f * (1.0f - v)) * v5;
}

String FormatNumber(float value)
{
    // Eight significant digits with sign, point and exponent fit easily in 32 characters. Trailing
    // zeros are dropped, so 0.25 is written as "0.25".
    char text[32];
    std::snprintf(text, sizeof(text), "%.8g", static_cast<double>(value));
    return String(text);
}
} // namespace

// Passing null takes the maker out again, after which CreateEditorView returns null.
void MultiEnvelope::SetEditorMaker(EditorMaker maker) noexcept
{
    editorMaker.store(maker, std::memory_order_release);
}

MultiEnvelope::MultiEnvelope(const String& elementName) : MultiPointEnvelope(String("MultiEnvelope"), elementName)
{
    // The times are segment lengths, not positions: 0 for the start point, then 0.25 up and 0.25
    // down, so one pass takes 0.5 s. The loop indices refer to these points, which are therefore
    // added first.
    AddPoint(0.0f, 0.0f, 0.0f);
    AddPoint(0.25f, 1.0f, 0.0f);
    AddPoint(0.25f, 0.0f, 0.0f);
    SetLoopStart(0);
    SetLoopEnd(2);

    // Binds steps up to the maximum, not just the three that exist now, so points added later
    // already have their parameters.
    BindStepParameters(kMaxPoints);
    const ParameterIds& ids = GetParameterIds();
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.speed, this, &MultiEnvelope::GetSpeed,
                                                           &MultiEnvelope::SetSpeed));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.smooth, this, &MultiEnvelope::GetSmooth,
                                                           &MultiEnvelope::SetSmooth));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ProcessingElement::GetSyncToHostId(), this,
                                                          &MultiEnvelope::GetTempoSyncValue,
                                                          &MultiEnvelope::SetTempoSyncValue));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ids.bipolar, this, &MultiEnvelope::GetBipolarValue,
                                                          &MultiEnvelope::SetBipolarValue));
    // A null setter makes the step count read-only as a parameter; it changes through the point
    // list.
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(ids.numSteps, this,
                                                                  &MultiEnvelope::GetNumSteps, nullptr));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({ids.velocityAmount, ids.velocitySensitivity, ids.retrigger, ids.noteOffRetrigger,
                       ids.speed, ids.smooth, ids.bipolar});
}

juce::Component* MultiEnvelope::CreateEditorView()
{
    // Loaded once into a local, so the null test and the call see the same pointer even if another
    // thread installs a maker in between.
    const EditorMaker maker = editorMaker.load(std::memory_order_acquire);
    return maker != nullptr ? maker(*this) : nullptr;
}

void MultiEnvelope::SetTempoSync(bool on)
{
    // The comparison has to come before the base call, which may change what IsTempoSynced
    // returns. The base call is made even when the setting stays the same; only the reports below
    // are skipped.
    const bool changed = on != IsTempoSynced();
    MultiPointEnvelope::SetTempoSync(on);
    if (!changed)
        return;
    const ParameterIds& ids = GetParameterIds();
    // Reports cover the points that exist, not all the bound steps.
    const std::int32_t count = GetNumPoints();
    for (std::int32_t i = 0; i < count; ++i)
        NotifyParameterChanged(ids.stepTime[static_cast<std::size_t>(i)], true);
}

void MultiEnvelope::SaveAttributes(tinyxml2::XMLElement* node, int& version)
{
    MultiPointEnvelope::SaveAttributes(node, version);
    if (node == nullptr)
        return;
    // Start and end are written as a pair, since LoadCurrentPoints drops the loop unless both are
    // there.
    if (const auto start = GetLoopStart())
    {
        node->SetAttribute("LoopStart", *start);
        node->SetAttribute("LoopEnd", GetLoopEnd().value_or(0));
    }
    if (const auto release = GetReleaseStep())
        node->SetAttribute("ReleaseStep", *release);
    // An envelope without points gets no "Steps" child, and loading such a document leaves the
    // list empty.
    const EnvelopePointList& points = GetPoints();
    if (points.Size() == 0)
        return;
    tinyxml2::XMLElement* steps = node->InsertNewChildElement(kStepsTag);
    for (std::uint32_t i = 0; i < points.Size(); ++i)
    {
        tinyxml2::XMLElement* step = steps->InsertNewChildElement(kStepTag);
        step->SetAttribute("Time", FormatNumber(points[i].time).CStr());
        step->SetAttribute("DestLevel", FormatNumber(points[i].level).CStr());
        step->SetAttribute("Curve", FormatNumber(points[i].curve).CStr());
    }
}

bool MultiEnvelope::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    // The result is the base class's alone: unreadable steps do not turn it to false, and the
    // points are replaced even when it is false.
    const bool loaded = MultiPointEnvelope::LoadAttributes(node, version);
    if (node == nullptr)
        return loaded;
    // Without this, the loaded points would be appended to the constructor's triangle. It comes
    // after the null test, so a call without a node keeps the present points.
    ClearPoints();
    if (version == -1)
        LoadLegacyPoints(node);
    else
        LoadCurrentPoints(node);
    return loaded;
}

void MultiEnvelope::LoadCurrentPoints(const tinyxml2::XMLElement* node)
{
    int loopStart = -1;
    int loopEnd = -1;
    // Both indices must be present, readable and not negative; otherwise the loop and release left
    // from before are cleared.
    if (node->Attribute("LoopEnd") != nullptr &&
        node->QueryIntAttribute("LoopStart", &loopStart) == tinyxml2::XML_SUCCESS &&
        node->QueryIntAttribute("LoopEnd", &loopEnd) == tinyxml2::XML_SUCCESS && loopStart >= 0 && loopEnd >= 0)
    {
        SetLoopStart(loopStart);
        SetLoopEnd(loopEnd);
    }
    else
        ClearLoopAndRelease();

    if (const tinyxml2::XMLElement* steps = node->FirstChildElement(kStepsTag))
    {
        // The first step has no previous step to repeat: what it lacks is 0.
        float time = 0.0f;
        float level = 0.0f;
        float curve = 0.0f;
        // Child tags are not checked, so any child element counts as a step. The three values live
        // outside the loop: a second step with just a "DestLevel" takes its time and curve from
        // the first.
        for (const tinyxml2::XMLElement* step = steps->FirstChildElement(); step != nullptr;
             step = step->NextSiblingElement())
        {
            ReadAttribute(step, "Time", time);
            ReadAttribute(step, "DestLevel", level);
            ReadAttribute(step, "Curve", curve);
            if (!AddPoint(time, level, curve))
                break;
        }
    }

    // Read after the points because it is limited to the last one: with 3 points, a stored 7
    // becomes 2.
    int release = -1;
    // An envelope without points has no step to release to.
    if (node->QueryIntAttribute("ReleaseStep", &release) == tinyxml2::XML_SUCCESS && release >= 0 &&
        GetNumPoints() > 0)
        SetReleaseStep(std::min(release, GetNumPoints() - 1), true);
    else
        SetReleaseStep(GetReleaseStep().value_or(0), false);
}

void MultiEnvelope::LoadLegacyPoints(const tinyxml2::XMLElement* node)
{
    const int format = node->IntAttribute("Version", 0);
    const int decayIndex = node->IntAttribute("DecayIndex", -1);
    const int releaseIndex = node->IntAttribute("ReleaseIndex", -1);
    // The loop start depends on the gap between the indices. Decay 2 with release 3 starts at 2,
    // and the end set below is also 2; decay 2 with release 4 starts at 1 and ends at 3.
    if (decayIndex < 0)
        ClearLoopAndRelease();
    else
        SetLoopStart(releaseIndex == decayIndex + 1 ? decayIndex : decayIndex - 1);
    if (releaseIndex >= 0)
    {
        if (HasLoop())
            SetLoopEnd(releaseIndex - 1);
        SetReleaseStep(releaseIndex, true);
    }
    else
        SetReleaseStep(GetReleaseStep().value_or(0), false);

    const char* name = node->Attribute("Name");
    // The level mapping needs both this exact name and a "Version" of 0 or less; a missing
    // "Version" reads as 0 and so qualifies.
    const bool ampEnvelope = name != nullptr && std::string_view(name) == "Amp. Env";
    if (const char* steps = node->Attribute(kStepsTag))
        ParseLegacySteps(steps, ampEnvelope && format <= 0, decayIndex);
}

// Reads letter-tagged numbers in which ";" completes a step. "t0.25v1c0;" adds the point (0.25, 1,
// 0), and a following "v0;" changes the level alone. Characters outside this scheme are skipped,
// and values after the last ";" add no point.
void MultiEnvelope::ParseLegacySteps(std::string_view text, bool mapAmpLevels, int decayIndex)
{
    const auto endsNumber = [](char c)
    { return c == '\0' || c == '\t' || c == '\n' || c == ' ' || c == ';' || c == 'c' || c == 't' || c == 'v'; };
    float time = 0.0f;
    float level = 0.0f;
    float curve = 0.0f;
    std::size_t at = 0;
    while (at < text.size() && text[at] != '\0')
    {
        const char c = text[at++];
        if (c == 't' || c == 'v' || c == 'c')
        {
            const std::size_t start = at;
            // Stops at the next tag without consuming it, so the outer loop reads it as a tag. An
            // exponent such as "1e-5" stays whole, since neither "e" nor "-" ends a number.
            while (at < text.size() && !endsNumber(text[at]))
                ++at;
            float& target = c == 't' ? time : (c == 'v' ? level : curve);
            // A number longer than the format allows is unreadable; the pending value stays.
            ReadNumber(text.substr(start, at - start), target);
        }
        else if (c == ';')
        {
            // The count is taken before the point is added, so it equals the new point's index:
            // with a decay index of 1, point 0 keeps its own level and curve and points from 1 on
            // are converted. An index of -1 converts all of them.
            if (mapAmpLevels && GetNumPoints() >= decayIndex)
            {
                level = AmpLevel(level);
                curve = kAmpCurve;
            }
            if (!AddPoint(time, level, curve))
                return;
        }
    }
}
} // namespace vyr
