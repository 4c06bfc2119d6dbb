/*
 * Rewrites an envelope from a shape file, a point list or a list of notes. Each function takes the
 * envelope's lock and then creates a StepWriter, in that order because the writer's constructor
 * already clears the points. Steps are appended through Add, and LoopTo sets loop and release
 * last, when the number of steps is known. Imported times are absolute while steps are durations,
 * so each loop carries the previous time along; a step of duration 0 is a jump.
 */
#include "Vyr/UI/EnvelopeEditor/EnvelopeImportWriters.h"

#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Modulation/MultiPointEnvelope.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>

namespace vyr
{
namespace
{
/** Appends steps held to the envelope's ranges; starts the import (points cleared, times in beats). */
class StepWriter
{
  public:
    explicit StepWriter(MultiPointEnvelope& target) : envelope(target)
    {
        envelope.ClearPoints();
        envelope.SetParameter(ProcessingElement::GetSyncToHostId(), true);
        // Read once here, so the envelope has to be bipolar or not before the import starts; it
        // decides whether levels below 0 survive.
        lowest = envelope.IsBipolarEnvelope() ? -1.0 : 0.0;
    }

    void Add(double duration, double level, double curve)
    {
        // Readers refuse non-finite values; a product of finite ones may still overflow.
        const auto finite = [](double value) { return std::isfinite(value) ? value : 0.0; };
        // Non-finite values are replaced before clamping because std::clamp lets NaN through. A
        // negative duration becomes 0.
        const double time = std::clamp(finite(duration), 0.0, static_cast<double>(std::numeric_limits<float>::max()));
        envelope.AddPoint(static_cast<float>(time), static_cast<float>(std::clamp(finite(level), lowest, 1.0)),
                          static_cast<float>(std::clamp(finite(curve), -1.0, 1.0)));
    }

    /** Loop from 0 to end with the release step at end, or none when end names no step. */
    void LoopTo(std::int32_t end)
    {
        if (end < 0)
        {
            envelope.ClearLoopAndRelease();
            return;
        }
        envelope.SetLoopStart(0);
        envelope.SetLoopEnd(end);
        envelope.SetReleaseStep(end, false);
    }

    // Asks the envelope rather than counting calls to Add, because AddPoint can turn a point down.
    std::int32_t Count() const { return envelope.GetNumPoints(); }

  private:
    MultiPointEnvelope& envelope;
    double lowest = 0.0;
};

double Signed(double magnitude, double sign)
{
    // Lets an even root keep the sign of its argument: for -0.25, the root 0.5 becomes -0.5.
    return std::copysign(magnitude, sign);
}

/** Holds of g each (duration, level), each after a jump to its level. */
void AddHolds(StepWriter& writer, double g, std::initializer_list<double> levels)
{
    for (const double level : levels)
    {
        // Each level costs two steps, so a list of eight adds sixteen.
        writer.Add(0.0, level, 0.0);
        writer.Add(g, level, 0.0);
    }
}
} // namespace

void ApplyShapeFile(const ShapeFile& shape, MultiPointEnvelope& envelope)
{
    const ScopedRecursiveLock lock(envelope.GetLock());
    StepWriter writer(envelope);
    double previousTime = 0.0;
    double curve = 0.0;
    // Keeps slot n inside the tables even for a ShapeFile that did not come through
    // ParseShapeFile.
    const std::size_t n = std::min<std::size_t>(shape.count, ShapeFile::kSlots - 1);
    for (std::size_t k = 0; k < n; ++k)
    {
        writer.Add(shape.Time(k) - previousTime, shape.Level(k), curve);
        // The step that ends at point k bends by the curve of point k - 1.
        const double c = shape.Curve(k);
        // The fourth root strengthens weak bends while keeping their direction: 0.0625 becomes 0.5
        // and -0.0625 becomes -0.5.
        curve = Signed(std::sqrt(std::sqrt(std::fabs(c))), c);
        previousTime = shape.Time(k);
    }
    // The closing step returns to the first point's level, so the loop joins up. It makes n + 1
    // steps, the last with index n.
    writer.Add(shape.Time(n) - previousTime, shape.Level(0), curve);
    writer.LoopTo(static_cast<std::int32_t>(n));
}

void ApplyEnvFile(const std::vector<EnvFilePoint>& points, MultiPointEnvelope& envelope)
{
    const ScopedRecursiveLock lock(envelope.GetLock());
    StepWriter writer(envelope);
    // These hold the previous point's time, level, shape value and code. A step is shaped by the
    // point it leaves, so the first one, having none, runs as code 0.
    double e = 0.0, p = 0.0, d = 0.0;
    std::int32_t s = 0;
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        const EnvFilePoint& point = points[i];
        const double f = double{point.time} * 100.0;
        // The last point gets a fixed 0.0625 beats whatever its time: times 0, 0.01 and 0.02 give
        // durations 0, 1 and 0.0625.
        const double g = i + 1 == points.size() ? 0.0625 : f - e;
        const double h = g / 2.0;
        // Maps a shape value of 0 to 1 onto a bend of -1 to 1: 0.5 is straight, 0.75 gives 0.5.
        const double k = 2.0 * d - 1.0;
        const double l = point.level;
        switch (s)
        {
        case 0: writer.Add(g, l, 0.0); break;
        // Half the time is held at the previous shape value and half at the new level, with a jump
        // before each.
        case 3:
            writer.Add(0.0, d, 0.0);
            writer.Add(h, d, 0.0);
            writer.Add(0.0, l, 0.0);
            writer.Add(h, l, 0.0);
            break;
        case 7:
            writer.Add(0.0, d, 0.0);
            writer.Add(g, l, -0.97);
            break;
        case 11:
            // Holds the previous level for the whole time and then jumps. The first point has no
            // previous level, so it takes a plain step.
            if (i > 0)
            {
                writer.Add(g, p, 0.0);
                writer.Add(0.0, l, 0.0);
            }
            else
                writer.Add(g, l, 0.0);
            break;
        case 14: writer.Add(g, l, std::clamp(Signed(std::sqrt(std::fabs(k)), k), -0.999, 0.999)); break;
        // The cube root keeps the sign by itself, so Signed is not needed as it is for the square
        // root above.
        case 18: writer.Add(g, l, std::clamp(std::cbrt(k), -0.999, 0.999)); break;
        case 19:
            writer.Add(h, d, -0.5);
            writer.Add(h, l, 0.5);
            break;
        case 20:
            // A step of no length would turn into sixteen empty ones, so it is written as one.
            // With g = 2 each hold lasts 0.25 beats.
            if (g > 0.0)
                AddHolds(writer, g / 8.0, {d, 0.0, d / 2.0, 0.0, 0.75 * d, 0.0, d / 2.0, 0.0});
            else
                writer.Add(g, l, 0.0);
            break;
        case 21:
            if (g > 0.0)
                AddHolds(writer, g / 6.0, {d, 0.0, d / 2.0, 0.0, d * 2.0 / 3.0, 0.0});
            else
                writer.Add(g, l, 0.0);
            break;
        default: writer.Add(g, l, std::clamp(k, -0.999, 0.999)); break;
        }
        e = f;
        p = point.level;
        d = point.shape;
        s = point.code;
    }
    // Leaves the last step outside the loop. With fewer than two steps the index is negative and
    // LoopTo clears loop and release instead.
    writer.LoopTo(writer.Count() - 2);
}

void ApplyNoteList(MultiPointEnvelope& envelope, const std::vector<EnvelopeNote>& notes)
{
    const ScopedRecursiveLock lock(envelope.GetLock());
    StepWriter writer(envelope);
    double previousEnd = 0.0;
    std::int32_t added = 0;
    for (std::size_t j = 0; j < notes.size(); ++j)
    {
        const EnvelopeNote& note = notes[j];
        double length = note.length;
        // A note is cut where the next one starts: a 2-beat note at 0 followed by one at 1.5 lasts
        // 1.5.
        if (j + 1 < notes.size())
            length = std::min(length, notes[j + 1].start - note.start);
        const double gap = note.start - previousEnd;
        if (j == 0)
        {
            // A first note at beat 2 gives a zero-length step at level 0 and then 2 beats of
            // silence; one at beat 0 gives a single empty step.
            if (gap > 0.0)
            {
                writer.Add(0.0, 0.0, 0.0);
                ++added;
            }
            writer.Add(gap, 0.0, 0.0);
            ++added;
        }
        else if (gap > 0.0)
        {
            writer.Add(gap, 0.0, 0.0);
            ++added;
        }
        // Tested after the gap step, this keeps the total at 128 or less: 123 continues and
        // becomes 125, a gap makes 126, and the last note brings it to 128.
        const bool last = added >= 124;
        writer.Add(0.0, note.level, 0.0);
        writer.Add(length, 0.0, -0.97);
        added += 2;
        if (last)
            break;
        // Uses the shortened length, so an overlap that was cut leaves a gap of 0 before the next
        // note.
        previousEnd = note.start + length;
    }
    writer.LoopTo(writer.Count() - 1);
}
} // namespace vyr
