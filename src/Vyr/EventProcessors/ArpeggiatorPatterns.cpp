// The arpeggiator's patterns: the rebuild from the latched keys (trigger, octave copies, the 28 mode rules,
// shuffles and strikes) and the Markov choice of the next note.
#include "Vyr/EventProcessors/Arpeggiator.h"

#include "Vyr/Engine/Runtime/RenderContext.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
/** Shuffles that keep landing on the pitch that sounded last give up after this many tries. */
constexpr int kMaxReshuffles = 32;

// Applied to latchedKeys, the snapshot that patterns are built from, which can differ from the
// live keys until a rebuild refreshes it.
bool IsLatched(const MidiState::NoteRecord& record) noexcept
{
    return record.count > 0 || record.sustained;
}

// An octave copy beyond the range lands on the edge pitch and is not dropped, so the copies in
// BuildPattern keep the same length. The chord grouping in RetriggerChord relies on that.
std::int32_t ClampPitch(std::int32_t pitch) noexcept
{
    return std::clamp(pitch, 0, MidiState::kKeyCount - 1);
}

// A record without a start time counts as 0 and so sorts as the earliest.
std::uint32_t StartTimeKey(const MidiState::NoteRecord& record) noexcept
{
    return static_cast<std::uint32_t>(record.onTime.value_or(0));
}

/** Markov weight of a move between pitch classes, both relative to the lowest held key. */
double MarkovWeight(std::int32_t from, std::int32_t to) noexcept
{
    // The weights are relative, not probabilities. From the root, a fifth weighs 5, a third 4 and
    // anything else 1; from 10 or 11 semitones up, the root weighs 6 against 1 for the rest.
    const bool toFifth = to == 7;
    const bool toThird = to == 3 || to == 4;
    const bool toRoot = to == 0;
    switch (from)
    {
    case 0:
        return toFifth ? 5.0 : toThird ? 4.0 : 1.0;
    case 3:
    case 4:
        return toFifth ? 4.0 : toRoot ? 3.0 : 1.0;
    case 7:
        return toRoot ? 5.0 : 1.0;
    case 10:
    case 11:
        return toRoot ? 6.0 : 1.0;
    default:
        return toRoot ? 2.0 : 1.0;
    }
}

/** Stable and in place: std::stable_sort may take a temporary buffer from the heap. */
template <typename Less>
void InsertionSort(std::vector<Arpeggiator::PatternEntry>& entries, Less less) noexcept
{
    for (std::size_t i = 1; i < entries.size(); ++i)
    {
        const Arpeggiator::PatternEntry moving = entries[i];
        std::size_t j = i;
        // Only a strictly smaller entry moves past its neighbour, so equal entries keep their
        // order. The as-played modes depend on this for keys that share a start time.
        while (j > 0 && less(moving, entries[j - 1]))
        {
            entries[j] = entries[j - 1];
            --j;
        }
        entries[j] = moving;
    }
}

bool ByPitch(const Arpeggiator::PatternEntry& a, const Arpeggiator::PatternEntry& b) noexcept
{
    return a.pitch < b.pitch;
}

std::int32_t PitchClass(std::int32_t semitones) noexcept
{
    // The C++ remainder takes the sign of the dividend: -5 % 12 is -5, which becomes 7, the class
    // of a note five semitones below the root.
    const std::int32_t r = semitones % 12;
    return r < 0 ? r + 12 : r;
}
} // namespace

// The result is below count, except that a count of 0 also gives 0, so callers must not index an
// empty list with it. The product needs 64 bits: a draw of 2^30 with a count of 3 gives 1.
std::uint32_t Arpeggiator::RandomIndex(std::uint32_t count) noexcept
{
    if (count == 0)
        return 0;
    // NextInt covers 0 .. 2^31 - 1: scaled rather than reduced, so every index is equally likely.
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(random.NextInt()) * count) >> 31);
}

// Rebuilds in a fixed order: refresh the latched keys, list them in key order, settle the trigger
// and clock, make the mode's run, then add octave copies, shuffles and strikes. Each later stage
// works on the result of the one before, so moving one changes the pattern.
void Arpeggiator::BuildPattern(RenderContext& context, bool refresh, std::uint32_t time)
{
    // Several rebuilds may come before patternRebuilt is cleared. Only the first stores the old
    // length, so it is not overwritten by that of an intermediate pattern.
    if (!patternRebuilt)
        previousPatternLength = static_cast<std::uint32_t>(pattern.size());

    bool changed = false;
    // Without a refresh the pattern is made again from the keys latched earlier, whatever the live
    // keys are now.
    if (refresh)
    {
        for (std::size_t key = 0; key < latchedKeys.notes.size(); ++key)
        {
            const bool wasHeld = IsLatched(latchedKeys.notes[key]);
            latchedKeys.SetNoteRecord(static_cast<unsigned>(key), liveKeys.notes[key]);
            // Only a key that becomes held or stops being held counts as a change. Striking a key
            // that is already latched updates its record but does not set off the trigger below.
            changed = changed || wasHeld != IsLatched(latchedKeys.notes[key]);
        }
    }

    heldList.clear();
    for (std::size_t key = 0; key < latchedKeys.notes.size(); ++key)
        if (IsLatched(latchedKeys.notes[key]))
            heldList.push_back({static_cast<std::uint32_t>(key), static_cast<std::int32_t>(key)});
    // With no keys, ResetClock empties the pattern and stops the clock. MakeModeRun relies on this
    // return, since it reads the first and last held entries.
    if (heldList.empty())
    {
        ResetClock();
        return;
    }

    if (changed)
    {
        if (triggerMode == kTriggerNote)
        {
            stepIndex = 0;
            clockRunning = false;
        }
        else if (triggerMode == kTriggerSongPosition)
        {
            AlignToSongPosition(context, time);
        }
    }
    // A stopped clock starts with a countdown of 0, so the first step is due immediately. After a
    // successful AlignToSongPosition the clock is already running, and the countdown it worked out
    // is kept.
    if (!clockRunning)
    {
        samplesToNextStep = 0.0;
        clockBeat = 0.0;
        clockRunning = true;
    }

    pattern.clear();
    const std::int32_t modeValue = ModeInUse();
    // In this mode the pattern stays empty: NextMarkovNote picks each note from markovCandidates
    // as it is needed and adds the octaves itself.
    if (modeValue == kMarkovian)
    {
        markovCandidates.assign(heldList.begin(), heldList.end());
        patternRebuilt = true;
        return;
    }

    const std::int32_t octaves = OctaveInUse();
    const std::int32_t direction = octaves < 0 ? -1 : 1;
    if (octaveMode == kRepeatKeys && octaves != 0)
    {
        // The loop appends to the list it reads, so the original size is fixed first; otherwise
        // copies would be copied again.
        const std::size_t original = heldList.size();
        for (std::int32_t k = 1; k <= std::abs(octaves); ++k)
        {
            for (std::size_t i = 0; i < original; ++i)
            {
                const std::int32_t pitch =
                    ClampPitch(static_cast<std::int32_t>(heldList[i].sourceKey) + direction * 12 * k);
                // A pitch already in the list is not added twice. Keys 60 and 72 with one octave
                // up give 60, 72, 84, since the copy of 60 falls on 72. The sort then merges the
                // copies into one ascending list.
                const bool present = std::any_of(heldList.begin(), heldList.end(),
                                                 [pitch](const PatternEntry& e) { return e.pitch == pitch; });
                if (!present)
                    heldList.push_back({heldList[i].sourceKey, pitch});
            }
        }
        InsertionSort(heldList, ByPitch);
    }

    MakeModeRun(modeValue);

    // Here the finished run is repeated as a whole, after the mode has shaped it. A run of 60, 64,
    // 67 with octave -1 continues with 48, 52, 55.
    if (octaveMode != kRepeatKeys && octaves != 0)
    {
        const std::size_t runLength = pattern.size();
        for (std::int32_t k = 1; k <= std::abs(octaves); ++k)
            for (std::size_t i = 0; i < runLength; ++i)
                pattern.push_back({pattern[i].sourceKey, ClampPitch(pattern[i].pitch + direction * 12 * k)});
    }

    // These modes shuffle after the copies are added, so notes from different octaves mix instead
    // of following octave by octave.
    if (modeValue == kRandomOctave)
    {
        ShufflePattern();
    }
    else if (modeValue == kRandomCycleOctave)
    {
        ShufflePattern();
        // Bounded: when every entry has the pitch that sounded last (one key clamped onto the edge of the
        // range), no shuffle can avoid it and the last one stays.
        for (int attempt = 0; attempt < kMaxReshuffles && lastPitchValid && pattern.size() >= 2 &&
                              pattern.front().pitch == lastPlayedPitch;
             ++attempt)
            ShufflePattern();
    }

    const auto strikes = static_cast<std::size_t>(StrikesInUse());
    // A single bass note, and a chord that already contains its octave copies, are left without
    // repeated strikes.
    if (strikes >= 2 && modeValue != kMonoBassline && !(modeValue == kChord && octaveMode == kRepeatKeys))
    {
        patternScratch.assign(pattern.begin(), pattern.end());
        pattern.clear();
        // A chord is repeated as a block and other modes note by note. With two strikes and one
        // octave up, chord 60, 64 becomes 60, 64, 60, 64, 72, 76, 72, 76, while a run 60, 64
        // becomes 60, 60, 64, 64 before its upper copy. RetriggerChord counts on this block
        // layout.
        if (modeValue == kChord)
        {
            const auto copies = static_cast<std::size_t>(std::abs(octaves) + 1);
            const std::size_t chordSize = patternScratch.size() / copies;
            for (std::size_t chord = 0; chord < copies && chordSize > 0; ++chord)
                for (std::size_t s = 0; s < strikes; ++s)
                    pattern.insert(pattern.end(),
                                   patternScratch.begin() + static_cast<std::ptrdiff_t>(chord * chordSize),
                                   patternScratch.begin() +
                                       static_cast<std::ptrdiff_t>((chord + 1) * chordSize));
        }
        else
        {
            for (const PatternEntry& entry : patternScratch)
                for (std::size_t s = 0; s < strikes; ++s)
                    pattern.push_back(entry);
        }
    }
    patternRebuilt = true;
}

void Arpeggiator::AlignToSongPosition(RenderContext& context, std::uint32_t time)
{
    // Returning here leaves clockRunning as it was, so BuildPattern starts a stopped clock itself.
    if (ClockHeld())
        return;
    const double samplesPerBeat = SamplesPerBeat();
    const double stepBeats = StepBeats();
    const std::uint32_t count = StepCountInUse();
    // The host's position at the block start once it has told one; the engine's running clock before.
    const double blockStart = context.transportState >= 0 ? context.beatBase : context.beatPosition;
    const double position = static_cast<double>(time) / samplesPerBeat + blockStart;
    const float cycle = static_cast<float>(static_cast<double>(count) * stepBeats);
    float offset = std::fmod(static_cast<float>(position), cycle);
    // fmod keeps the sign of the position, so one before beat 0 gives a negative offset. Adding a
    // cycle brings it into range, which the unsigned step number below needs.
    if (offset < 0.0f)
        offset += cycle;
    const auto next = static_cast<std::uint32_t>(std::trunc(static_cast<double>(offset) / stepBeats)) + 1;
    // Only the index wraps: after the last of 8 steps, next is 8 and the index 0, while clockBeat
    // stays at the cycle's end so that the distance to it is still positive.
    stepIndex = next % count;
    clockBeat = next * stepBeats;
    // A running clock keeps its countdown and only its step and beat are moved. For a stopped one
    // the distance is turned into samples: 0.2 beats at 120 BPM and 48000 Hz is 4800.
    if (!clockRunning)
    {
        double samples =
            std::trunc((ShiftedBeat(clockBeat) - static_cast<double>(offset)) * 60.0 * sampleRate / tempo);
        // A shifted beat can lie before the current position; the countdown then goes to one step
        // later.
        if (samples < 0.0)
            samples = std::trunc(samples + samplesPerBeat * stepBeats);
        samplesToNextStep = samples;
        clockRunning = true;
    }
}

// Writes one run of the mode into the pattern, which must be empty, from a held list that must not
// be. The list is in ascending pitch, so h[0] is the bottom note and h[n - 1] the top.
void Arpeggiator::MakeModeRun(std::int32_t modeValue)
{
    const std::vector<PatternEntry>& h = heldList;
    const std::size_t n = h.size();
    auto& out = pattern;
    const auto frontCopy = [&out] { out.insert(out.begin(), out.front()); };
    const auto endCopy = [&out] { out.push_back(out.back()); };
    const auto firstAppended = [&out] { out.push_back(out.front()); };
    const auto up = [&] { out.insert(out.end(), h.begin(), h.end()); };
    const auto down = [&] { out.insert(out.end(), h.rbegin(), h.rend()); };
    // Visits each group of four in the order 0, 2, 1, 3. The limit of n - 1 handles a short last
    // group without repeating a key: six keys give 0, 2, 1, 3, 4, 5.
    const auto zig = [n](std::size_t k)
    {
        constexpr std::size_t order[4] = {0, 2, 1, 3};
        return std::min(4 * (k / 4) + order[k % 4], n - 1);
    };
    const auto zigUp = [&](std::size_t from, std::size_t to)
    {
        for (std::size_t k = from; k < to; ++k)
            out.push_back(h[zig(k)]);
    };
    // Mirrors zigUp from the top, so four keys give 3, 1, 2, 0.
    const auto zigDown = [&](std::size_t from, std::size_t to)
    {
        for (std::size_t k = from; k < to; ++k)
            out.push_back(h[n - 1 - zig(k)]);
    };
    // Alternates between the two ends and closes in on the middle: five keys give 0, 4, 1, 3, 2.
    const auto spiral = [&]
    {
        for (std::size_t k = 0; k < n; ++k)
            out.push_back(k % 2 == 0 ? h[k / 2] : h[n - 1 - (k - 1) / 2]);
    };
    // Plays the top key before each of the others. Three keys give 2, 0, 2, 1 upward and 2, 1, 2,
    // 0 downward.
    const auto pinky = [&](bool upward)
    {
        for (std::size_t i = 0; i + 1 < n; ++i)
        {
            out.push_back(h[n - 1]);
            out.push_back(upward ? h[i] : h[n - 2 - i]);
        }
    };
    // Plays the bottom key before each of the others. Three keys give 0, 1, 0, 2 upward and 0, 2,
    // 0, 1 downward.
    const auto thumb = [&](bool upward)
    {
        for (std::size_t i = 1; i < n; ++i)
        {
            out.push_back(h[0]);
            out.push_back(upward ? h[i] : h[n - i]);
        }
    };
    const bool rb = repeatBottomNote;
    const bool rt = repeatTopNote;

    // With one key, pinky and thumb add nothing, and the repeat options would then read the front
    // of an empty pattern. The single key is therefore played as it is.
    if (modeValue >= 12 && modeValue <= 19 && n == 1)
    {
        out.push_back(h[0]);
        return;
    }
    switch (modeValue)
    {
    case 0:
        up();
        if (rb)
            frontCopy();
        if (rt)
            endCopy();
        break;
    case 1:
        down();
        if (rt)
            frontCopy();
        if (rb)
            endCopy();
        break;
    case 2:
        up();
        if (rt)
            endCopy();
        // The way back leaves out both ends, since the top has just sounded and the bottom comes
        // round with the next pass: four keys give 0, 1, 2, 3, 2, 1. Stopping at 1 also keeps the
        // unsigned index from going below 0.
        for (std::size_t i = n >= 2 ? n - 2 : 0; i >= 1 && n >= 3; --i)
            out.push_back(h[i]);
        // Appended at the end, the bottom note sounds twice in a row when the run starts over.
        if (rb)
            firstAppended();
        break;
    case 3:
        down();
        if (rb)
            endCopy();
        // The list is already ascending, so the way back up is read forward, again without the two
        // ends.
        for (std::size_t i = 1; i + 1 < n; ++i)
            out.push_back(h[i]);
        if (rt)
            firstAppended();
        break;
    case 4:
        zigUp(0, n);
        if (rb)
            frontCopy();
        if (rt)
            endCopy();
        break;
    case 5:
        zigDown(0, n);
        if (rt)
            frontCopy();
        if (rb)
            endCopy();
        break;
    case 6:
        zigUp(0, n);
        if (rt)
            endCopy();
        // The return leg skips its first and last places, which are the ends of the run. Four keys
        // give 0, 2, 1, 3, then 1, 2.
        if (n > 2)
            zigDown(1, n - 1);
        if (rb)
            firstAppended();
        break;
    case 7:
        zigDown(0, n);
        if (rb)
            endCopy();
        if (n > 2)
            zigUp(1, n - 1);
        if (rt)
            firstAppended();
        break;
    case 8:
        spiral();
        if (rb)
            frontCopy();
        if (rt)
            endCopy();
        break;
    case 9:
        spiral();
        // Turned round, the run starts in the middle and opens outward: five keys give 2, 3, 1, 4,
        // 0.
        std::reverse(out.begin(), out.end());
        if (rt)
            frontCopy();
        if (rb)
            endCopy();
        break;
    case 10:
        spiral();
        if (rt)
            endCopy();
        spiral();
        std::reverse(out.begin() + static_cast<std::ptrdiff_t>(n), out.end());
        if (rb)
            frontCopy();
        break;
    case 11:
        spiral();
        if (rb)
            endCopy();
        spiral();
        std::reverse(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
        if (rt)
            frontCopy();
        break;
    case 12:
    case 13:
    case 14:
    case 15:
        pinky(modeValue == 12 || modeValue == 14);
        if (rt)
            frontCopy();
        if (rb)
            endCopy();
        // Modes 14 and 15 add the opposite direction as a second half. Mode 14 with three keys
        // plays 2, 0, 2, 1 and then 2, 1, 2, 0.
        if (modeValue == 14 || modeValue == 15)
            pinky(modeValue == 15);
        break;
    case 16:
    case 17:
    case 18:
    case 19:
        thumb(modeValue == 16 || modeValue == 18);
        if (rb)
            frontCopy();
        if (rt)
            endCopy();
        if (modeValue == 18 || modeValue == 19)
            thumb(modeValue == 19);
        break;
    case kRandom:
    case kRandomOctave:
        // Draws are independent, so a key may come up several times in one run and another not at
        // all.
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(h[RandomIndex(static_cast<std::uint32_t>(n))]);
        break;
    case kRandomCycle:
    case kRandomCycleOctave:
    {
        // Keys are drawn without putting them back, so each held entry comes up once per cycle.
        // The first draw also avoids the pitch that sounded last, so no note repeats where two
        // cycles meet.
        patternScratch.assign(h.begin(), h.end());
        if (lastPitchValid && n >= 2)
        {
            std::uint32_t pick = RandomIndex(static_cast<std::uint32_t>(n));
            // The held pitches are distinct, so another one exists; the draws are bounded all the same.
            for (int attempt = 0; attempt < kMaxReshuffles && patternScratch[pick].pitch == lastPlayedPitch;
                 ++attempt)
                pick = RandomIndex(static_cast<std::uint32_t>(n));
            // If the draws run out, the neighbouring entry is taken, wrapping at the end. It has a
            // different pitch because the held pitches are distinct.
            if (patternScratch[pick].pitch == lastPlayedPitch)
                pick = pick + 1 < n ? pick + 1 : 0;
            out.push_back(patternScratch[pick]);
            patternScratch.erase(patternScratch.begin() + pick);
        }
        while (!patternScratch.empty())
        {
            const std::uint32_t pick = RandomIndex(static_cast<std::uint32_t>(patternScratch.size()));
            out.push_back(patternScratch[pick]);
            patternScratch.erase(patternScratch.begin() + pick);
        }
        break;
    }
    case kAsPlayed:
    case kMonoBassline:
    {
        // Reads the latched keys and not heldList, so octave copies merged in by the repeat-keys
        // setting do not enter the run. Keys are collected in ascending order, which decides ties
        // in start time.
        for (std::size_t key = 0; key < latchedKeys.notes.size(); ++key)
            if (IsLatched(latchedKeys.notes[key]))
                out.push_back({static_cast<std::uint32_t>(key), static_cast<std::int32_t>(key)});
        InsertionSort(out,
                      [this](const PatternEntry& a, const PatternEntry& b) {
                          return StartTimeKey(latchedKeys.notes[a.sourceKey]) <
                                 StartTimeKey(latchedKeys.notes[b.sourceKey]);
                      });
        // After the sort the last entry is the key struck most recently, and it alone is kept.
        if (modeValue == kMonoBassline && !out.empty())
            out.erase(out.begin(), out.end() - 1);
        break;
    }
    case kChord:
    default:
        up();
        break;
    }
}

void Arpeggiator::ShufflePattern() noexcept
{
    const std::size_t m = pattern.size();
    // Each place swaps with itself or a random later one, which makes every order equally likely.
    // The last place has nothing left to swap with, and patterns of 0 or 1 entries are left alone.
    for (std::size_t i = 0; i + 1 < m; ++i)
    {
        const std::uint32_t r = RandomIndex(static_cast<std::uint32_t>(m - i));
        if (r != 0)
            std::swap(pattern[i], pattern[i + r]);
    }
}

// Writes the next note to entry, or returns false and leaves it alone when no keys are latched. It
// only reads the last pitch and the repeat count; those must be updated elsewhere once the note is
// played.
bool Arpeggiator::NextMarkovNote(PatternEntry& entry)
{
    if (markovCandidates.empty())
        return false;
    // With no previous note there is nothing to weigh a move from, so the first note is an even
    // choice among the held keys, without octave copies.
    if (!lastPitchValid || lastPlayedPitch == -1)
    {
        entry = markovCandidates[RandomIndex(static_cast<std::uint32_t>(markovCandidates.size()))];
        return true;
    }
    // A single key is returned as it is, so the octave setting has no effect here.
    if (markovCandidates.size() == 1)
    {
        entry = markovCandidates.front();
        return true;
    }

    const std::int32_t octaves = OctaveInUse();
    const std::int32_t direction = octaves < 0 ? -1 : 1;
    markovExtended.clear();
    for (const PatternEntry& candidate : markovCandidates)
    {
        markovExtended.push_back(candidate);
        for (std::int32_t k = 1; k <= std::abs(octaves); ++k)
        {
            const std::int32_t pitch = candidate.pitch + direction * 12 * k;
            // Copies outside the range are dropped, unlike the clamped ones in BuildPattern: a
            // clamped copy would put the edge pitch in the draw under the wrong pitch class.
            if (pitch >= 0 && pitch < MidiState::kKeyCount)
                markovExtended.push_back({candidate.sourceKey, pitch});
        }
    }
    InsertionSort(markovExtended, ByPitch);

    markovIndices.clear();
    // The last pitch is left out, so the same pitch is not chosen twice in a row. Its octave
    // copies remain, which is why the repeats of a pitch class are damped below.
    for (std::size_t i = 0; i < markovExtended.size(); ++i)
        if (markovExtended[i].pitch != lastPlayedPitch)
            markovIndices.push_back(static_cast<std::uint32_t>(i));
    if (markovIndices.empty())
    {
        entry = markovExtended.front();
        return true;
    }

    // The candidates come in key order, so the front is the lowest held key and serves as root.
    // With root 60, a last pitch of 67 gives class 7, from which the root weighs 5.
    const std::int32_t root = markovCandidates.front().pitch;
    const std::int32_t from = PitchClass(lastPlayedPitch - root);
    markovWeights.clear();
    double total = 0.0;
    for (const std::uint32_t index : markovIndices)
    {
        const std::int32_t pitch = markovExtended[index].pitch;
        double weight = MarkovWeight(from, PitchClass(pitch - root));
        // Each repeat in a row of the same pitch class halves its weight: after two repeats, a
        // weight of 4 counts as 1. The comparison uses the absolute class, not the one relative to
        // the root.
        if (PitchClass(pitch) == markovLastPitchClass && markovRepeatCount > 0)
            weight /= std::pow(2.0, static_cast<double>(markovRepeatCount));
        markovWeights.push_back(weight);
        total += weight;
    }

    std::uint32_t chosen = markovIndices.front();
    if (total > 0.0)
    {
        double v = total * (2.0 * static_cast<double>(random.NextFloat()) - 1.0);
        for (std::size_t i = 0; i < markovIndices.size(); ++i)
        {
            v -= markovWeights[i];
            if (v <= 0.0)
            {
                chosen = markovIndices[i];
                break;
            }
        }
    }
    else
    {
        chosen = markovIndices[RandomIndex(static_cast<std::uint32_t>(markovIndices.size()))];
    }
    // chosen is a position in markovExtended, not in the filtered index list, so the entry keeps
    // the source key of the held note it was copied from.
    entry = markovExtended[chosen];
    return true;
}
} // namespace vyr
