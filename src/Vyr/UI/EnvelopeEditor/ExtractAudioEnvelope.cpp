/*
 * Turns a sample's audio into envelope points. The method name picks one analysis of the file,
 * whose track is simplified and given scales for time and value; the sample's tempo then turns
 * seconds into beats. ExtractAudioEnvelope computes the curve once and writes the same result to
 * the target envelope or to the envelopes behind a proxy. An unknown method ends the work before
 * the sample is read.
 */
#include "Vyr/UI/EnvelopeEditor/ExtractAudioEnvelope.h"

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Modulation/MultiPointEnvelope.h"
#include "Vyr/Oscillators/Stretch/StretchAnalysisBlock.h"
#include "Vyr/Oscillators/Stretch/StretchTypes.h"
#include "Vyr/Samples/CurveAnalysis.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/UI/Binding/ElementProxy.h"
#include "Vyr/Utils/NoteNames.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace vyr
{
namespace
{
/** Tempo, beats and the whole-bar loop from the sample's information; seconds without a reader. */
void ApplySampleTiming(const Path& samplePath, ExtractedEnvelopeCurve& curve)
{
    std::shared_ptr<SampleReader> reader = samplePath.CreateSampleReader();
    if (reader == nullptr)
        return;
    const SampleInfo info = reader->ReadInfo();
    float tempo = info.tempo;
    // A stored tempo of 0 counts as none, and the embedded chunk is then the second source.
    if (tempo == 0.0f && !info.zaviChunk.empty())
    {
        dIZadez::EngineParameters parameters;
        if (dIZadez::ReadEngineParameters(info.zaviChunk.size(), info.zaviChunk.data(), parameters))
            tempo = parameters.tempo;
    }
    // Leaving here keeps the curve in seconds and unsynced, since neither the scale nor the flag
    // has been touched yet.
    if (tempo == 0.0f || !std::isfinite(tempo))
        return;
    // Multiplied, not assigned, because level curves already carry 1/rate here. At 120 BPM the
    // factor is 2, so a point at 1.5 s lands on beat 3.
    curve.timeScale *= tempo / 60.0;
    curve.syncToHost = true;
    if (info.HasMusicalLength())
    {
        std::uint32_t bars = 0, beats = 0, perBar = 0, unit = 0;
        info.GetMusicalLength(bars, beats, perBar, unit);
        // Two bars and no beats loop whole; two bars and one beat do not.
        curve.loopWhole = bars != 0 && beats == 0;
    }
}

std::vector<PolylinePoint> ToPolyline(const std::vector<CurvePoint>& track)
{
    std::vector<PolylinePoint> points;
    points.reserve(track.size());
    for (const CurvePoint& point : track)
        points.push_back({point.time, point.value});
    return points;
}
} // namespace

PitchModRange MeasurePitchModRange(const std::vector<float>& notes)
{
    std::array<double, 128> bins{};
    for (float note : notes)
    {
        // Rounds to the nearest note, 59.5 going to 60. The clamp below works on the double,
        // because converting an out-of-range value to an index would be undefined.
        const double bin = std::floor(static_cast<double>(note) + 0.5);
        bins[static_cast<std::size_t>(std::clamp(bin, 0.0, 127.0))] += 1.0;
    }
    std::array<double, 128> shares{};
    double running = 0.0;
    for (std::size_t i = 0; i < bins.size(); ++i)
        shares[i] = running += bins[i];
    const float total = static_cast<float>(running);
    std::optional<int> low, median, high;
    for (std::size_t i = 0; i < shares.size(); ++i)
    {
        // An empty track divides 0 by 0: no share reaches any threshold.
        const double share = shares[i] / total;
        // Each bound is the first note whose running share reaches its threshold. With 100 notes,
        // one at 40, 98 at 60 and one at 80, low is 40, median 60 and high also 60, as 99 notes
        // are covered there.
        if (!low && share >= 0.01)
            low = static_cast<int>(i);
        if (!median && share >= 0.5)
            median = static_cast<int>(i);
        if (!high && share >= 0.99)
            high = static_cast<int>(i);
    }
    PitchModRange result;
    // An empty track gives 0 and 127, a median of 63 and so a range of 48.
    result.low = low.value_or(0);
    result.high = high.value_or(127);
    result.median = median.value_or((result.low + result.high) / 2);
    const int spread = std::max(result.median - result.low, result.high - result.median);
    // The wider side of the median is rounded up to a fixed range: 5 gives 12, 20 gives 24. It is
    // at least 1, so dividing by it is defined, but spreads above 48 exceed it.
    result.range = spread <= 1 ? 1 : spread == 2 ? 2 : spread <= 12 ? 12 : spread <= 24 ? 24 : 48;
    return result;
}

String FormatPitchModMessage(const PitchModRange& range, std::size_t trackPoints)
{
    String text("Reference Pitch is ");
    text += GetNoteName(static_cast<unsigned>(range.median), true);
    text += " (";
    text += String(juce::String(static_cast<double>(range.median)).toRawUTF8());
    text += ")\nPitch Range is +/-";
    text += String(juce::String(range.range).toRawUTF8());
    text += " semitones";
    if (trackPoints > 10000)
        text += "\n (Envelope probably contains too many points to be accurately reduced to 128 steps)";
    return text;
}

std::optional<ExtractedEnvelopeCurve> ComputeAudioEnvelope(const Path& samplePath, const String& method,
                                                           String* pitchMessage)
{
    ExtractedEnvelopeCurve curve;
    const bool peak = method == String("Peak");
    if (peak || method == String("RMS"))
    {
        float rate = 0.0f;
        const std::vector<float> levels = AnalyzeLevelCurve(samplePath, 256, peak, rate, 1.0f, 100.0f);
        curve.timeScale = rate > 0.0f ? 1.0 / rate : 1.0;
        float largest = 0.0f;
        for (float level : levels)
            largest = std::max(largest, level);
        // A silent sample keeps a value scale of 1 instead of 0.
        curve.valueScale = largest > 0.0f ? largest : 1.0f;
        curve.points = SimplifyValueCurve(levels, 128, 0.01f);
    }
    else if (method == String("Brightness"))
        curve.points = SimplifyPolyline(ToPolyline(AnalyzeBrightnessCurve(samplePath, 1024)), 128, 0.01f);
    else if (method == String("PitchMod"))
    {
        curve.bipolar = true;
        const std::vector<CurvePoint> track = AnalyzePitchCurve(samplePath);
        std::vector<float> notes;
        notes.reserve(track.size());
        for (const CurvePoint& point : track)
            notes.push_back(point.value);
        const PitchModRange range = MeasurePitchModRange(notes);
        if (pitchMessage != nullptr)
            *pitchMessage = FormatPitchModMessage(range, track.size());
        curve.points = SimplifyPolyline(ToPolyline(track), 128, 0.001f);
        // The median becomes 0 and the range 1: with median 60 and range 12, note 66 gives 0.5 and
        // note 75 is held to 1. Simplifying came first, so its tolerance applies to note numbers.
        for (PolylinePoint& point : curve.points)
            point.y = static_cast<float>(
                std::clamp((static_cast<double>(point.y) - range.median) / range.range, -1.0, 1.0));
    }
    else
        return std::nullopt;
    ApplySampleTiming(samplePath, curve);
    return curve;
}

void ExtractAudioEnvelope(Element* target, const Path& samplePath, const String& method)
{
    String pitchMessage;
    const std::optional<ExtractedEnvelopeCurve> curve =
        ComputeAudioEnvelope(samplePath, method, &pitchMessage);
    if (!curve)
        return;
    // Comes before the check for points, so the box also appears for an empty track or a null
    // target.
    if (method == String("PitchMod"))
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::InfoIcon, "PitchMod",
                                               juce::String::fromUTF8(pitchMessage.CStr()));
    if (curve->points.empty() || target == nullptr)
        return;
    if (auto* envelope = dynamic_cast<MultiPointEnvelope*>(target))
        ApplyCurve(*curve, *envelope);
    else if (auto* proxy = dynamic_cast<ElementProxy*>(target))
        for (Element* match : proxy->GetTargets())
            if (auto* each = dynamic_cast<MultiPointEnvelope*>(match))
                ApplyCurve(*curve, *each);
}
} // namespace vyr
