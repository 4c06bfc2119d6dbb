// The step sequencer: its pattern bank and players, the step clock, pattern selection and the pattern
// operations.
#include "Vyr/EventProcessors/StepSequencer.h"

#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/EventProcessors/TrackPlayer.h"
#include "Vyr/FileSystem/ExportFile.h"
#include "Vyr/Utils/MidiFileWriter.h"
#include "Vyr/Utils/OutputStream.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vyr::stepseq
{
namespace
{
/** The clipboard of every step sequencer in the process; copy and paste run on the message thread. */
Pattern& Clipboard()
{
    // Built on the first copy or paste and shared from then on, so a pattern copied in one
    // sequencer can be pasted in another.
    static Pattern clipboard;
    return clipboard;
}
// Tells "nothing copied yet" from "copied while no pattern was current"; the pattern alone could
// not show the difference.
bool clipboardFilled = false;
} // namespace

StepSequencer::StepSequencer(std::uint32_t steps, std::uint32_t tracks, std::uint32_t count)
    : SequencerBase(String("StepSequencer"), String())
{
    Init(steps, tracks, count);
}

StepSequencer::~StepSequencer()
{
    RemovePlayers();
}

// Builds the bank, the backup and one player per track, discarding the previous ones. The step
// count only grows between calls, up to kMaxSteps: a bank already at 32 steps stays at 32 when 16
// are asked for.
void StepSequencer::Init(std::uint32_t steps, std::uint32_t tracks, std::uint32_t count)
{
    maxNumSteps = std::clamp(std::max(maxNumSteps, steps), 1u, kMaxSteps);
    tracks = std::min(tracks, kMaxTracks);
    count = std::min(count, kMaxPatterns);
    // The product is taken in 64 bits, and zero tracks count as one so that the division below has
    // a nonzero divisor.
    const std::uint64_t perPattern = std::uint64_t{maxNumSteps} * std::max(tracks, 1u);
    // A bank that would be too large loses patterns, not steps or tracks: at 64 steps and 16
    // tracks a pattern takes 1024 steps, so at most kMaxBankSteps / 1024 patterns are made.
    count = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, kMaxBankSteps / perPattern));
    patterns.clear();
    patterns.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        patterns.push_back(std::make_shared<Pattern>(static_cast<std::int32_t>(maxNumSteps), tracks));
    backupPattern = std::make_unique<Pattern>(static_cast<std::int32_t>(maxNumSteps), tracks);
    // The old players go before the new ones are listed; otherwise the list would hold two players
    // for a track.
    RemovePlayers();
    trackRevisions.assign(tracks, 0);
    StepsMayHaveChanged();
    players.reserve(tracks);
    for (std::uint32_t i = 0; i < tracks; ++i)
    {
        // The players list holds plain pointers. The shared pointer here ends with the iteration,
        // so it is the child list that keeps the player alive.
        auto player = std::make_shared<TrackPlayer>(*this, *this, i);
        players.push_back(player.get());
        InsertOwnedChild(player);
    }
}

// The children are removed first, because the list is what finds them; clearing it afterwards
// leaves no pointer to a removed player.
void StepSequencer::RemovePlayers()
{
    for (TrackPlayer* player : players)
        RemoveOwnedChild(player);
    players.clear();
}

// Null for -1 (no pattern) and for an index past the bank. The holder methods cast their unsigned
// index to signed, so 4,294,967,295 arrives as -1 and finds nothing. A pointer from here is valid
// until the next Init.
Pattern* StepSequencer::GetPattern(std::int32_t index) const noexcept
{
    if (index < 0 || static_cast<std::size_t>(index) >= patterns.size())
        return nullptr;
    return patterns[static_cast<std::size_t>(index)].get();
}

// The step is checked against GetNumSteps, not against the current step count that
// GetTrackNumSteps returns, so the two limits may differ.
const Step* StepSequencer::GetStep(std::int32_t track, std::int32_t step) const noexcept
{
    const Pattern* pattern = CurrentPattern();
    if (pattern == nullptr || track < 0 || step < 0 || static_cast<std::uint32_t>(track) >= pattern->GetNumTracks())
        return nullptr;
    const Track& row = *pattern->GetTrack(static_cast<std::uint32_t>(track));
    return static_cast<std::uint32_t>(step) < row.GetNumSteps() ? row.GetStep(static_cast<std::uint32_t>(step)).get()
                                                                 : nullptr;
}

// Never 0, so a caller may divide or wrap by it; 16 stands in when there is no such track.
std::uint32_t StepSequencer::GetTrackNumSteps(std::uint32_t track) const noexcept
{
    const Pattern* pattern = CurrentPattern();
    if (pattern == nullptr || track >= pattern->GetNumTracks())
        return 16;
    return std::max<std::uint32_t>(pattern->GetTrack(track)->GetCurrentNumSteps(), 1);
}

void StepSequencer::WriteStep(std::uint32_t track, std::uint32_t index, const Step& step) noexcept
{
    const Pattern* pattern = CurrentPattern();
    if (pattern == nullptr || track >= pattern->GetNumTracks() || index >= pattern->GetTrack(track)->GetNumSteps())
        return;
    *pattern->GetTrack(track)->GetStep(index) = step;
    // The revisions were sized by the last Init, so they have their own bound, apart from the
    // pattern's track count.
    if (track < trackRevisions.size())
        ++trackRevisions[track];
    // Emitted after the step is stored, so a listener that reads it back gets the new content.
    StepChanged.Emit(track, index);
}

void StepSequencer::DoProcessEvents(RenderContext& context, EventList& events, std::uint32_t frames)
{
    // Another thread replacing pattern content holds the lock: this block passes its events on unplayed.
    RecursiveLock& lock = GetLock();
    if (!lock.TryLock())
        return;
    // The lock is released by hand below: a return added in between would leave it held.
    SequencerBase::DoProcessEvents(context, events, frames);
    lock.Unlock();
}

void StepSequencer::UpdateSamplesPerStep(RenderContext& context)
{
    // 60 seconds times 4 beats per whole note gives 240. At 48000 Hz, 16 steps per whole note and
    // tempo 120 a step lasts 48000 * 240 / 1920 = 6000 samples.
    const double samples = context.GetSampleRate() * 240.0 / (GetStepsPerWholeNote() * context.tempo);
    // An unchanged value leaves the players alone. NaN equals nothing, itself included, so it
    // needs its own test.
    if (samples == samplesPerStep || std::isnan(samples))
        return;
    samplesPerStep = samples;
    for (TrackPlayer* player : players)
        player->SetSamplesPerStep(samples);
}

void StepSequencer::Relocate(EventList&, std::int64_t)
{
    if (CurrentPattern() == nullptr)
        return;
    // Beats to whole notes to steps: beat 6 at 16 steps per whole note is step 24. The count is
    // handed on without wrapping it to a track's length.
    const double steps = GetPosition() * 0.25 * GetStepsPerWholeNote();
    for (TrackPlayer* player : players)
        player->Locate(steps);
}

void StepSequencer::BeginBlock(RenderContext& context, std::uint32_t)
{
    // Patterns, grooves and values set from other threads change between blocks.
    StepsMayHaveChanged();
    // Values set on a player from another thread wait as pending; they take effect here.
    for (TrackPlayer* player : players)
        player->ApplyPendingParameters();
    UpdateSamplesPerStep(context);
}

void StepSequencer::Render(RenderContext&, EventList& output, std::uint32_t spanLength, std::uint32_t spanStart)
{
    if (CurrentPattern() == nullptr)
        return;
    for (TrackPlayer* player : players)
        player->Advance(output, spanLength, spanStart);
}

void StepSequencer::OnGrooveChanged()
{
    StepsMayHaveChanged();
    for (TrackPlayer* player : players)
        player->UpdateSamplesToNextStep();
}

void StepSequencer::OnGroovePositionDepthChanged()
{
    StepsMayHaveChanged();
    for (TrackPlayer* player : players)
        player->UpdateSamplesToNextStep();
}

// The sequencer's resolution is written into the current pattern. Whoever makes another pattern
// current, or replaces its content, must therefore take over the pattern's resolution first, or it
// is overwritten here.
void StepSequencer::OnResolutionChanged()
{
    StepsMayHaveChanged();
    SequencerBase::OnResolutionChanged();
    if (Pattern* pattern = CurrentPattern())
        pattern->SetResolution(GetResolution());
    RequestRelocate();
}

void StepSequencer::PrepareSecondState()
{
    SequencerBase::PrepareSecondState();
    WrapPlayers();
}

void StepSequencer::WrapPlayers()
{
    StepsMayHaveChanged();
    for (TrackPlayer* player : players)
        player->WrapPosition();
}

// Run after the current index or a pattern's content changed. Through OnResolutionChanged it also
// requests a relocation each time, even when the resolution is the same.
void StepSequencer::NotifyPatternChanged()
{
    StepsMayHaveChanged();
    if (CurrentPattern() != nullptr)
        WrapPlayers();
    // With no pattern current, -1 goes out as 4,294,967,295.
    CurrentChanged.Emit(static_cast<unsigned int>(currentPattern));
    OnResolutionChanged();
    EmitParameterChanged(*this, GetParameterIds().resolution);
}

void StepSequencer::SetCurrent(std::int32_t index)
{
    if (GetPattern(index) == nullptr)
        index = -1;
    // Relocate does nothing while no pattern is current, so the players have to be located anew on
    // leaving that state. The test needs the old index and so comes before the assignment.
    if (index >= 0 && CurrentPattern() == nullptr)
        RequestRelocate();
    currentPattern = index;
    // Reads the newly selected pattern's resolution before NotifyPatternChanged writes the
    // sequencer's back into it.
    if (const Pattern* pattern = CurrentPattern())
        SetResolution(pattern->GetResolution());
    NotifyPatternChanged();
}

void StepSequencer::BackupCurrent()
{
    // Same shape as every pattern since Init: step is copied into step, nothing is allocated.
    if (const Pattern* pattern = CurrentPattern())
        *backupPattern = *pattern;
    else
        backupPattern->Clear();
}

// The lock is held through the notifications, so listeners called directly run under it, and
// blocks the audio thread starts meanwhile pass unplayed.
void StepSequencer::ReplaceCurrent(const Pattern& source)
{
    Pattern* pattern = CurrentPattern();
    if (pattern == nullptr)
        return;
    // The players are told under the lock too: the audio thread reads them.
    std::lock_guard<RecursiveLock> hold(GetLock());
    *pattern = source;
    SetResolution(pattern->GetResolution());
    NotifyPatternChanged();
}

// The backup is only read, so it can be restored repeatedly until the next BackupCurrent or Init.
void StepSequencer::RestoreBackup()
{
    ReplaceCurrent(*backupPattern);
}

void StepSequencer::CopyCurrent()
{
    if (const Pattern* pattern = CurrentPattern())
        Clipboard() = *pattern;
    else
        Clipboard() = Pattern();
    // Set even when no pattern was current: a later paste then puts the default-constructed
    // pattern in place instead of doing nothing.
    clipboardFilled = true;
}

void StepSequencer::PasteCurrent()
{
    if (clipboardFilled)
        ReplaceCurrent(Clipboard());
}

void StepSequencer::ClearCurrent()
{
    if (CurrentPattern() == nullptr)
        return;
    ClearSequenceable(static_cast<std::uint32_t>(currentPattern));
}

bool StepSequencer::ExportMidiFile(const String& path, int numerator, int denominator, double tempo)
{
    const Pattern* pattern = CurrentPattern();
    if (pattern == nullptr)
        return false;
    // The drum notes a track keeps when it has no player; a player's own note wins.
    static constexpr std::uint8_t kDefaultNotes[] = {36, 35, 38, 40, 37, 39, 42, 44, 41, 49, 51, 46, 45, 75, 56, 70};
    std::vector<std::uint8_t> notes(pattern->GetNumTracks(), kDefaultNotes[0]);
    // The table repeats after its 16 entries: the track at index 16 gets note 36 again.
    for (std::size_t i = 0; i < notes.size(); ++i)
        notes[i] = kDefaultNotes[i % std::size(kDefaultNotes)];
    // A player whose track the pattern lacks is passed over. The mask keeps the note within 0 to
    // 127.
    for (const TrackPlayer* player : players)
        if (player->GetTrackIndex() < notes.size())
            notes[player->GetTrackIndex()] = static_cast<std::uint8_t>(player->GetNote() & 0x7F);
    // One rate serves both the event times and the writer, so they agree; 48000 is used while the
    // sequencer has no positive rate.
    const float rate = GetSampleRate() > 0.0f ? GetSampleRate() : 48000.0f;
    const MidiEventList events = pattern->MakeMidiEvents(notes, rate, tempo);
    return WriteExportFile(Path(path),
                           [&](OutputStream& stream)
                           {
                               MidiFileWriter writer(stream, numerator, denominator, rate,
                                                     static_cast<float>(tempo));
                               return writer.Write(events);
                           });
}

String StepSequencer::GetSequenceableName(std::uint32_t index) const
{
    const Pattern* pattern = GetPattern(static_cast<std::int32_t>(index));
    if (pattern != nullptr && !pattern->GetName().IsNull() && !pattern->GetName().IsEmpty())
        return pattern->GetName();
    // Counted from 1: index 0 reads "Pattern 1". Setting a null or empty name brings this default
    // back.
    return String("Pattern %1").Arg(index + 1);
}

void StepSequencer::SetSequenceableName(std::uint32_t index, const String& name)
{
    if (Pattern* pattern = GetPattern(static_cast<std::int32_t>(index)))
        pattern->SetName(name);
}

double StepSequencer::GetSequenceableLength(std::uint32_t index) const
{
    const Pattern* pattern = GetPattern(static_cast<std::int32_t>(index));
    return pattern != nullptr ? pattern->GetLengthInBeats() : 0.0;
}

bool StepSequencer::IsSequenceableEmpty(std::uint32_t index) const
{
    const Pattern* pattern = GetPattern(static_cast<std::int32_t>(index));
    return pattern == nullptr || pattern->IsEmpty();
}

void StepSequencer::SaveSequenceable(std::uint32_t index, tinyxml2::XMLNode& node) const
{
    if (const Pattern* pattern = GetPattern(static_cast<std::int32_t>(index)))
        pattern->SaveXml(node);
}

bool StepSequencer::LoadSequenceable(std::uint32_t index, const tinyxml2::XMLElement& element)
{
    Pattern* pattern = GetPattern(static_cast<std::int32_t>(index));
    if (pattern == nullptr)
        return false;
    String problem;
    const bool intact = pattern->LoadXml(element, &problem);
    // A failed load is reported but not rolled back here; the steps below still run, so the
    // players and listeners follow whatever content the pattern now has.
    if (!intact)
        ReportError(String("Pattern %1").Arg(index + 1), problem);
    // Only the current pattern sets the sequencer's resolution; loading any other leaves it as it
    // is.
    if (static_cast<std::int32_t>(index) == currentPattern)
        SetResolution(pattern->GetResolution());
    RequestRelocate();
    NotifyPatternChanged();
    return intact;
}

// Clearing the current pattern does not take a resolution from it: the notification writes the
// sequencer's into it instead.
void StepSequencer::ClearSequenceable(std::uint32_t index)
{
    Pattern* pattern = GetPattern(static_cast<std::int32_t>(index));
    if (pattern == nullptr)
        return;
    std::lock_guard<RecursiveLock> hold(GetLock());
    pattern->Clear();
    RequestRelocate();
    NotifyPatternChanged();
}
} // namespace vyr::stepseq
