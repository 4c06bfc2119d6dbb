#pragma once

#include "Vyr/EventProcessors/SequencerBase.h"
#include "Vyr/EventProcessors/StepTrackSource.h"
#include "Vyr/StepSequencer/Pattern.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vyr::stepseq
{
class TrackPlayer;

/*  "StepSequencer": a drum-machine sequencer in a program's event chain. It keeps a bank of patterns, each
    with a track of up to maxNumSteps steps per drum track, one of which is current, and one track player
    child per track that plays its track of the current pattern. Patterns are selected, renamed, copied,
    pasted, cleared and restored from the copy taken when recording starts; the song manager switches them
    through the holder interface. The step-sequencer modulation source reads steps through GetStep.

    Sizes come from documents, so they are limited (kMaxSteps, kMaxTracks, kMaxPatterns) and larger values are
    reported through the element's errors. The backup pattern has the shape of the others from Init on, so
    the copy taken on the audio thread at a record start allocates nothing.

    Threads: rendering on the audio thread, which only try-locks the element's lock and skips a block while
    another thread holds it; RestoreBackup, PasteCurrent, ClearCurrent and ClearSequenceable take that lock;
    CopyCurrent and PasteCurrent on the message thread (the clipboard is the process's); saving and loading
    on the message or a loading thread. */
class StepSequencer : public SequencerBase, public StepTrackSource
{
  public:
    static constexpr std::uint32_t kMaxSteps = 1024;
    static constexpr std::uint32_t kMaxTracks = 128;
    static constexpr std::uint32_t kMaxPatterns = 128;
    /** Steps of the whole bank (patterns x tracks x steps, about 600 bytes each): each size within its limit
        could still ask for gigabytes. Sixteen times the factory bank. */
    static constexpr std::uint64_t kMaxBankSteps = 16 * 16 * 16 * 128;

    StepSequencer(std::uint32_t maxNumSteps = 128, std::uint32_t numTracks = 16, std::uint32_t numPatterns = 16);
    ~StepSequencer() override;

    /** New patterns and players for these sizes (limited to the maxima, the pattern count also to the bank's
        room); maxNumSteps never shrinks. */
    void Init(std::uint32_t maxNumSteps, std::uint32_t numTracks, std::uint32_t numPatterns);

    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int version) override;
    void DoProcessEvents(RenderContext& context, EventList& events, std::uint32_t frames) override;

    // ---- Steps -----------------------------------------------------------------------------------------

    /** Not wrapped; null without a current pattern or for a track or step that does not exist. */
    const Step* GetStep(std::int32_t track, std::int32_t step) const noexcept override;
    std::uint32_t GetTrackNumSteps(std::uint32_t track) const noexcept override;
    std::uint32_t GetMaxNumSteps() const noexcept override { return maxNumSteps; }
    bool HasCurrentPattern() const noexcept override { return CurrentPattern() != nullptr; }
    /** Copies the step in, then StepChanged. */
    void WriteStep(std::uint32_t track, std::uint32_t index, const Step& step) noexcept override;
    /** Moves at every block start (edits from other threads land between blocks), at every pattern, groove,
        depth or resolution change, and for the track at each of its step writes. */
    std::uint64_t GetStepRevision(std::uint32_t track) const noexcept override
    {
        return stepRevision + (track < trackRevisions.size() ? trackRevisions[track] : 0);
    }
    std::uint32_t GetNumTracks() const noexcept { return static_cast<std::uint32_t>(players.size()); }
    TrackPlayer* GetPlayer(std::uint32_t track) const noexcept { return players[track]; }
    /** The pattern, or null for an index outside the bank. */
    Pattern* GetPattern(std::int32_t index) const noexcept;
    double GetSamplesPerStep() const noexcept { return samplesPerStep; }

    // ---- Pattern editing -------------------------------------------------------------------------------

    void BackupCurrent() override;
    void RestoreBackup() override;
    void CopyCurrent() override;
    void PasteCurrent() override;
    void ClearCurrent() override;
    bool ExportMidiFile(const String& path, int numerator, int denominator, double tempo) override;

    // ---- SequenceableHolder: the patterns ---------------------------------------------------------------

    std::uint32_t GetNumSequenceables() const override { return static_cast<std::uint32_t>(patterns.size()); }
    /** Its name, or "Pattern %1" counted from 1 while it has none. */
    String GetSequenceableName(std::uint32_t index) const override;
    void SetSequenceableName(std::uint32_t index, const String& name) override;
    double GetSequenceableLength(std::uint32_t index) const override;
    bool IsSequenceableEmpty(std::uint32_t index) const override;
    std::int32_t GetCurrent() const override { return currentPattern; }
    void SaveSequenceable(std::uint32_t index, tinyxml2::XMLNode& node) const override;
    bool LoadSequenceable(std::uint32_t index, const tinyxml2::XMLElement& element) override;
    void ClearSequenceable(std::uint32_t index) override;
    /** -1 for none; an index outside the bank is taken as none. */
    void SetCurrent(std::int32_t index) override;

    /** (track, step) of a step that was written. */
    SignalN<dummy_mutex, unsigned int, unsigned int> StepChanged;

  protected:
    void UpdateSamplesPerStep(RenderContext& context) override;
    void Relocate(EventList& output, std::int64_t time) override;
    void BeginBlock(RenderContext& context, std::uint32_t frames) override;
    void Render(RenderContext& context, EventList& output, std::uint32_t spanLength,
                std::uint32_t spanStart) override;
    /** Live step recording: note-ons on a player's key land on the nearest step of its track; controller
        115 clears the track of the key held last; with Overdub off the steps the playhead reaches are
        cleared first. */
    void ProcessIncomingEvents(RenderContext& context, const EventList& input, std::uint32_t spanLength,
                               std::uint32_t spanStart) override;
    void OnGrooveChanged() override;
    void OnGroovePositionDepthChanged() override;
    void OnResolutionChanged() override;
    void PrepareSecondState() override;

  private:
    Pattern* CurrentPattern() const noexcept { return GetPattern(currentPattern); }
    void NotifyPatternChanged();
    void RemovePlayers();
    void WrapPlayers();
    /** Replaces the current pattern's content with the source's, under the element's lock. */
    void ReplaceCurrent(const Pattern& source);
    /** Replace mode: resets, in every track, the steps whose start the span reaches. */
    void ClearPassedSteps(double positionBeats, double lengthBeats);
    void ClearTracksOfKey(int key);
    /** The players read their step windows again. */
    void StepsMayHaveChanged() noexcept { ++stepRevision; }
    void RecordNote(const Event& event, std::uint32_t spanStart);

    std::uint32_t maxNumSteps = 0;
    double samplesPerStep = 0.0;
    std::vector<std::shared_ptr<Pattern>> patterns;
    std::int32_t currentPattern = 0;
    std::unique_ptr<Pattern> backupPattern;
    std::vector<TrackPlayer*> players;
    /** The keys the player holds, fed once per block however many spans it has. */
    MidiState incomingNotes{true};
    std::uint64_t lastFedBlock = ~std::uint64_t{0};
    /** GetStepRevision's counts: one for everything, one per track for its writes. */
    std::uint64_t stepRevision = 1;
    std::vector<std::uint64_t> trackRevisions;
};
} // namespace vyr::stepseq
