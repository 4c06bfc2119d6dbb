// The track player: its clock in steps, the windows of shifted steps, fills, note lengths and deferred writes.
#include "Vyr/EventProcessors/TrackPlayer.h"

#include "Vyr/Engine/Elements/ElementState.h"
#include "Vyr/EventProcessors/Groove.h"
#include "Vyr/EventProcessors/SequencerBase.h"
#include "Vyr/EventProcessors/StepTrackSource.h"
#include "Vyr/StepSequencer/SequencerNote.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vyr::stepseq
{
namespace
{
/** A sample count from a number of samples: 0 for what is below 0 or no number, limited to 32 bits. */
std::uint32_t ToSamples(double samples) noexcept
{
    if (!(samples > 0.0))
        return 0;
    // Limited before the cast, because converting a double outside the range of the target type is
    // undefined in C++.
    constexpr auto kMost = static_cast<double>(std::numeric_limits<std::uint32_t>::max());
    return samples >= kMost ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(samples);
}

std::int64_t Wrapped(std::int64_t index, std::uint32_t length) noexcept
{
    const auto n = static_cast<std::int64_t>(std::max<std::uint32_t>(length, 1));
    // The players ask for neighbours of a step within the track: no division for those.
    if (index >= 0 && index < n)
        return index;
    if (index < 0 && index >= -n)
        return index + n;
    if (index >= n && index < 2 * n)
        return index - n;
    // Reached only in tracks so short that a neighbour lies more than a lap away, or for distant
    // indices: -18 in a track of 16 leaves -2 and gives 14.
    const std::int64_t r = index % n;
    return r < 0 ? r + n : r;
}
} // namespace

// Cuts the frames at the step boundaries: EmitFillEvents plays each stretch, then EndStep moves on
// to the next step at the same offset. With 100 samples per step, unshifted steps, 30 samples left
// in the current one and 256 frames, the stretches are 30, 100, 100 and 26. Without a usable step
// length the clock stands still.
double TrackPlayer::Advance(EventList& output, std::uint32_t frames, std::uint32_t offset)
{
    const std::uint32_t n = TrackLength();
    if (!(samplesPerStep > 0.0) || !std::isfinite(samplesPerStep) || frames == 0)
        return stepPosition;
    const double start = stepPosition;
    std::uint32_t remaining = frames;
    // Boundaries passed without a sample: empty windows pass at once, but never more than a lap of them in a
    // row, and none at all when a step is shorter than a sample, so the clock always moves on.
    std::uint32_t freeBoundaries = 0;
    while (remaining > 0)
    {
        const std::uint32_t length = std::min(samplesToNextStep, remaining);
        if (length > 0)
        {
            EmitFillEvents(output, length, offset);
            remaining -= length;
            offset += length;
            stepPosition += length / samplesPerStep;
            if (stepPosition >= n)
                stepPosition = std::fmod(stepPosition, n);
            samplesToNextStep -= length;
            freeBoundaries = 0;
        }
        if (samplesToNextStep > 0)
            continue;
        EndStep(output, offset);
        if (samplesToNextStep == 0 && (samplesPerStep < 1.0 || ++freeBoundaries > n))
            samplesToNextStep = 1;
    }
    // Computed again from the start in one division, so the rounding errors of the stretches do
    // not add up and the result does not depend on where the boundaries fell.
    stepPosition = start + frames / samplesPerStep;
    if (stepPosition >= n)
        stepPosition = std::fmod(stepPosition, n);
    return stepPosition;
}

// The order matters. The note-off goes out before the next step can start a note at the same
// offset, and the held-back write is done while currentStep still names the step that ended. The
// sample counts come last because they are derived from currentStep, positionInStep and fillIndex.
void TrackPlayer::EndStep(EventList& output, std::uint32_t offset)
{
    const std::uint32_t n = TrackLength();
    if (noteOffPending)
    {
        AppendNoteOff(output, offset);
        noteOffPending = false;
    }
    if (currentStep < pendingWrites.size() && pendingWrites[currentStep].pending)
    {
        PendingStepWrite& write = pendingWrites[currentStep];
        source.WriteStep(trackIndex, currentStep, write.step);
        write.pending = false;
        write.step.Reset();
    }
    currentStep = (currentStep + 1) % n;
    // Can be negative, since a step shifted early begins before its nominal place: at 15.75 in a
    // track of 16, moving on to step 0 gives -0.25.
    positionInStep = Folded(stepPosition - currentStep);
    fillIndex = 0;
    samplesToNextStep = SamplesToNextStep();
    samplesToNextFill = SamplesToNextFill();
    samplesToNoteOff = -1;
}

// Walks through the stretch from one event to the next; samplesToNextFill and samplesToNoteOff say
// how far each is away. The caller must not pass frames beyond the step's boundary, as only one
// step is looked at.
void TrackPlayer::EmitFillEvents(EventList& output, std::uint32_t frames, std::uint32_t offset)
{
    // If a step is switched off while its note sounds, the note-off is still pending and goes out
    // in EndStep.
    const Step* step = StepAt(currentStep);
    if (step == nullptr || !step->GetState())
        return;
    const Window window = CurrentWindow();
    // A window without length plays nothing.
    if (!(window.end > window.start))
        return;
    const auto fills = static_cast<std::int32_t>(step->GetNumFillEvents());
    // Shortens a stretch so that it ends where the pending note-off is due.
    const auto untilNoteOff = [this](std::uint32_t length)
    { return noteOffPending ? std::min(length, static_cast<std::uint32_t>(std::max(samplesToNoteOff, 0))) : length; };
    std::uint32_t k = frames;
    while (k > 0)
    {
        std::uint32_t length = untilNoteOff(std::min(samplesToNextFill, k));
        if (window.end <= positionInStep)
            return;
        bool fire = false;
        // When note-off and fill fall on the same sample the off goes first; after the note-on it
        // would end the new note, which has the same key.
        if (noteOffPending && samplesToNoteOff == 0)
        {
            AppendNoteOff(output, offset);
            noteOffPending = false;
            samplesToNoteOff = -1;
            fire = samplesToNextFill == 0;
        }
        else if (samplesToNextFill == 0)
        {
            // The earlier note is longer than the distance to this fill, so it is cut here.
            if (noteOffPending)
            {
                AppendNoteOff(output, offset);
                noteOffPending = false;
            }
            fire = true;
        }
        if (fire)
        {
            // The last fill is followed by one more due point, the window's end, which must not
            // start a note. The note-on is made before fillIndex is raised because the velocity
            // and the note's tag read it.
            if (fillIndex < fills)
            {
                AppendNoteOn(output, offset, Velocity(*step));
                noteOffPending = true;
            }
            ++fillIndex;
            samplesToNextFill = SamplesToNextFill();
            // Past the last fill nothing more is due in this window (its end is the step's boundary).
            if (fillIndex > fills && samplesToNextFill == 0)
                samplesToNextFill = std::numeric_limits<std::uint32_t>::max();
            if (noteOffPending)
            {
                // The length is a fraction of the distance to the next fill, or to the window's
                // end for the last one. Two fills in a window of 100 samples are 50 apart, and a
                // length of 0.5 releases the note after 25. A result of 0 uses up no frames: the
                // next pass sends the note-off at the same offset.
                const double fraction = step->GetLength(static_cast<std::uint32_t>(fillIndex - 1));
                const double delay = std::floor(samplesToNextFill * fraction + 0.5);
                samplesToNoteOff = static_cast<std::int32_t>(std::clamp(
                    std::isfinite(delay) ? delay : 0.0, 0.0,
                    static_cast<double>(std::numeric_limits<std::int32_t>::max())));
            }
            length = untilNoteOff(std::min(k, samplesToNextFill));
        }
        else if (window.start > positionInStep)
        {
            const std::uint32_t toStart = ToSamples(std::ceil((window.start - positionInStep) * samplesPerStep));
            length = untilNoteOff(std::min({toStart, k, samplesToNextFill}));
        }
        samplesToNextFill -= std::min(samplesToNextFill, length);
        // Counts down to 0 and no further, since -1 means that no note-off is due.
        if (samplesToNoteOff >= 0)
            samplesToNoteOff -= static_cast<std::int32_t>(std::min<std::uint32_t>(length, samplesToNoteOff));
        positionInStep += length / samplesPerStep;
        offset += length;
        k -= length;
    }
}

// Each value is derived from those set before it, so the order must stay. A sounding note is not
// ended here: its note-off stays pending and goes out as later frames are played.
void TrackPlayer::Locate(double positionInSteps)
{
    const double m = source.HasCurrentPattern() ? TrackLength() : 16.0;
    double x = std::isfinite(positionInSteps) ? std::fmod(positionInSteps, m) : 0.0;
    if (x < 0.0)
        x += m;
    // Adding m to a tiny negative remainder can round to m itself, which is outside the track and
    // becomes 0.
    stepPosition = x < m ? x : 0.0;
    currentStep = FindStepAt();
    positionInStep = Folded(stepPosition - currentStep);
    fillIndex = FillIndexAt();
    samplesToNextStep = SamplesToNextStep();
    samplesToNextFill = SamplesToNextFill();
}

// For a track that has become shorter: position 20.5 in 16 steps becomes 4.5. The step can be out
// of range on its own, as when step 16 began early at 15.75 and the position is 15.8; it then
// becomes step 0 and the position stays.
void TrackPlayer::WrapPosition()
{
    const std::uint32_t n = TrackLength();
    if (currentStep >= n)
        currentStep %= n;
    if (stepPosition < n)
        return;
    stepPosition = std::fmod(stepPosition, n);
    currentStep = FindStepAt();
    samplesToNextStep = SamplesToNextStep();
    samplesToNextFill = SamplesToNextFill();
}

// The position is kept in steps, so a new tempo does not move it; the samples to the boundary are
// counted again.
void TrackPlayer::SetSamplesPerStep(double samples)
{
    if (samples == samplesPerStep)
        return;
    samplesPerStep = samples;
    samplesToNextStep = SamplesToNextStep();
}

void TrackPlayer::UpdateSamplesToNextStep()
{
    samplesToNextStep = SamplesToNextStep();
}

// Writes to the current step and the next wait until that step has ended, so a note played live
// does not sound again from the pattern in the same pass. A hit at 3.75 is meant for step 4; it is
// stored when step 4 ends and heard from the next lap on. A second write to the same step replaces
// the waiting one.
void TrackPlayer::SetStepDeferred(std::uint32_t index, const Step& step)
{
    const std::uint32_t n = TrackLength();
    if ((index != currentStep && index != (currentStep + 1) % n) || index >= pendingWrites.size())
    {
        source.WriteStep(trackIndex, index, step);
        return;
    }
    pendingWrites[index].pending = true;
    pendingWrites[index].step = step;
}

void TrackPlayer::SetPositionDepth(float value)
{
    positionDepth = value;
    // The depth scales the groove's shift and can therefore move the end of the current step.
    UpdateSamplesToNextStep();
}

std::uint32_t TrackPlayer::TrackLength() const noexcept
{
    return std::max<std::uint32_t>(source.GetTrackNumSteps(trackIndex), 1);
}

const Step* TrackPlayer::StepAt(std::int64_t index) const noexcept
{
    return StepAt(index, TrackLength());
}

const Step* TrackPlayer::StepAt(std::int64_t index, std::uint32_t length) const noexcept
{
    return source.GetStep(static_cast<std::int32_t>(trackIndex), static_cast<std::int32_t>(Wrapped(index, length)));
}

double TrackPlayer::EffectiveTimeShift(std::int64_t index) const noexcept
{
    return EffectiveTimeShift(index, TrackLength());
}

double TrackPlayer::EffectiveTimeShift(std::int64_t index, std::uint32_t length) const noexcept
{
    const Step* step = StepAt(index, length);
    const double shift = step != nullptr ? step->GetTimeShift() : 0.0;
    double groove = 0.0;
    if (const Groove* element = sequencer.GetGroove())
    {
        const double spw = sequencer.GetStepsPerWholeNote();
        // Uses the index before wrapping, so the step before 0 lies at a negative beat. Step 6
        // without a shift, at 16 steps per whole note, is beat 1.5.
        const double beats = (static_cast<double>(index) + shift) * 4.0 / spw;
        const float depth = sequencer.GetGroovePositionDepth() * element->GetPositionDepth();
        groove = element->GetTemplate().GetTimeShift(beats, spw) * positionDepth * depth;
    }
    const double total = shift + groove;
    // The step's own shift and the groove's together stay within one step, so ComputeWindow needs
    // to look only at close neighbours.
    return std::isfinite(total) ? std::clamp(total, -1.0, 1.0) : 0.0;
}

// The window depends on the steps, the groove and its depth. The revision stands for the steps;
// the groove and the depth product are compared directly. The method is const but writes the
// cache, so two threads must not call it on one player at the same time.
TrackPlayer::Window TrackPlayer::CurrentWindow() const noexcept
{
    const std::uint64_t revision = source.GetStepRevision(trackIndex);
    const Groove* groove = sequencer.GetGroove();
    const double depth =
        groove != nullptr ? positionDepth * sequencer.GetGroovePositionDepth() * groove->GetPositionDepth() : 0.0;
    WindowCache& cache = windowCache;
    if (revision != StepTrackSource::kNoRevision && cache.valid && cache.step == currentStep &&
        cache.revision == revision && cache.groove == groove && cache.depth == depth)
        return cache.window;
    cache = WindowCache{true, currentStep, revision, groove, depth, ComputeWindow()};
    return cache.window;
}

TrackPlayer::Window TrackPlayer::ComputeWindow() const noexcept
{
    const auto k = static_cast<std::int64_t>(currentStep);
    // Asked at every span: the track length is read once for the four neighbours.
    const std::uint32_t n = TrackLength();
    const double before = EffectiveTimeShift(k - 1, n);
    const double own = EffectiveTimeShift(k, n);
    const double next = EffectiveTimeShift(k + 1, n);
    const double afterNext = EffectiveTimeShift(k + 2, n);
    Window window;
    // A step starts neither before its predecessor nor after its successor. Its end is 1 plus the
    // start the next step computes for itself, so windows join without gap or overlap. With shifts
    // 0, 0.25, 0, 0 the second step runs from 0.25 to 1.0 and the first ends at 1.25. A step
    // shifted by 1 among unshifted ones gets start 1 and end 1, and plays nothing.
    window.start = std::min(std::max(before - 1.0, own), next + 1.0);
    window.end = 1.0 + std::min(std::max(own - 1.0, next), afterNext + 1.0);
    return window;
}

// Takes the shorter way round the loop by at most one lap: in a track of 16, 15.75 becomes -0.25.
double TrackPlayer::Folded(double steps) const noexcept
{
    const std::uint32_t n = TrackLength();
    if (std::abs(steps) > std::floor(n / 2.0))
        steps += steps >= 0.0 ? -static_cast<double>(n) : static_cast<double>(n);
    return steps;
}

std::uint32_t TrackPlayer::SamplesToNextStep() const noexcept
{
    const double c = Folded(stepPosition - currentStep);
    const double end = CurrentWindow().end;
    // The position is a sum of span lengths over the step length: a boundary a rounding error short of a
    // whole sample still falls on that sample.
    return c >= end ? 0 : ToSamples(std::floor((end - c) * samplesPerStep + 1.0e-6));
}

// The fills divide the window evenly. With a window from 0 to 1, 4 fills, fillIndex 2, position
// 0.3 and 1000 samples per step, the fill is due at 0.5, in 200 samples. An overdue fill gives 0.
std::uint32_t TrackPlayer::SamplesToNextFill() const noexcept
{
    const Step* step = StepAt(currentStep);
    const Window window = CurrentWindow();
    const double interval = (window.end - window.start) / (step != nullptr ? step->GetNumFillEvents() : 1);
    if (!(interval > 0.0))
        return 0;
    const double due = window.start + fillIndex * interval - positionInStep;
    return ToSamples(std::floor(samplesPerStep * std::max(0.0, due) + 0.5));
}

// Starts from the whole step under the position and corrects by the steps' own shifts, without the
// groove. At 3.9 with step 4 shifted by -0.25, step 4 has already begun at 3.75 and is the answer.
std::uint32_t TrackPlayer::FindStepAt() const noexcept
{
    const std::uint32_t n = TrackLength();
    const auto shift = [this](std::int64_t i)
    {
        const Step* step = StepAt(i);
        return step != nullptr ? step->GetTimeShift() : 0.0;
    };
    const auto k = static_cast<std::int64_t>(std::floor(stepPosition));
    std::int64_t r = 0;
    if (stepPosition < k + shift(k))
        r = k - 1;
    else if (stepPosition < k + 1 + shift(k + 1))
        return static_cast<std::uint32_t>(Wrapped(k, n));
    else
        r = k + 1;
    r = Wrapped(r, n);
    // The position as seen from step r, across the loop's end if need be: 15.9 in a track of 16 is
    // -0.1 for step 0.
    const double p = Folded(stepPosition - r) + r;
    if (p < r + shift(r))
        return static_cast<std::uint32_t>(Wrapped(r - 1, n));
    if (p >= r + 1 + shift(r + 1))
        return static_cast<std::uint32_t>(Wrapped(r + 1, n));
    return static_cast<std::uint32_t>(r);
}

std::int32_t TrackPlayer::FillIndexAt() const noexcept
{
    const Step* step = StepAt(currentStep);
    const Window window = CurrentWindow();
    const double interval = (window.end - window.start) / (step != nullptr ? step->GetNumFillEvents() : 1);
    if (!(interval > 0.0) || !(samplesPerStep > 0.0))
        return 0;
    // Rounded to a whole sample, so that an error just past a fill does not skip it: 0.5000001 at
    // 1000 samples per step counts as 0.5.
    const double q = std::floor(positionInStep * samplesPerStep + 0.5) / samplesPerStep;
    // The first fill at or after the position: with 4 fills in a window from 0 to 1, 0.5 gives
    // fill 2, and 0.3 gives 2 as well. Past the last one the index equals the number of fills and
    // no note starts.
    const double index = std::ceil((q - window.start) / interval);
    return static_cast<std::int32_t>(std::clamp(index, 0.0, 1000.0));
}

int TrackPlayer::Velocity(const Step& step) const noexcept
{
    double v = step.GetVelocity(static_cast<std::uint32_t>(fillIndex));
    if (const Groove* element = sequencer.GetGroove())
    {
        const double beats = currentStep * 4.0 / sequencer.GetStepsPerWholeNote();
        const float depth = sequencer.GetGrooveVelocityDepth() * element->GetVelocityDepth();
        v += element->GetTemplate().GetVelocityShift(beats) * velocityDepth * depth;
    }
    if (!std::isfinite(v))
        v = 0.0;
    // Limited to 0 to 1 after the groove's share is added, then rounded: 0.5 gives 64.
    return static_cast<int>(std::floor(std::clamp(v, 0.0, 1.0) * 127.0 + 0.5));
}

void TrackPlayer::AppendNoteOn(EventList& output, std::uint32_t time, int velocity) const
{
    Event event = Event::Make(EventType::NoteOn, time);
    event.port = -1;
    event.channel = -1;
    event.layer = -1;
    event.data1 = note;
    event.data2 = velocity;
    event.note.vol = 1.0f;
    // Tags the note with its track, step and fill as they are now, so the call must come before
    // either index moves on.
    SetSequencerNote(event, SequencerNote{static_cast<std::int32_t>(trackIndex),
                                          static_cast<std::int32_t>(currentStep), fillIndex});
    output.push_back(event);
}

void TrackPlayer::AppendNoteOff(EventList& output, std::uint32_t time) const
{
    Event event = Event::Make(EventType::NoteOff, time);
    event.port = -1;
    event.channel = -1;
    event.layer = -1;
    event.data1 = note;
    event.note.vol = 1.0f;
    output.push_back(event);
}
} // namespace vyr::stepseq
