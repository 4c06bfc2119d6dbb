#pragma once

#include "Vyr/Engine/Elements/AsyncSignal.h"
#include "Vyr/EventProcessors/SequencerBase.h"
#include "Vyr/StepSequencer/Sequence.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vyr
{
/*  "SequencerTrack": the phrase recorder in a program's event chain. It keeps numbered phrases (sixteen at
    first; a document may hold more, up to kMaxSequences), plays the current one in a loop on the song
    position while the transport runs, and records what the player plays (notes, controllers, pitch bends)
    into it, quantised or not, overdubbing or replacing. The current phrase is backed up at each record
    start, copied and pasted through a clipboard shared by every track of the process, cleared, exported as
    a standard MIDI file, and saved and loaded singly. The song manager selects phrases through the holder
    interface; it also owns one track as its song.

    Real time: every phrase, the backup and the clipboard keep their events in room reserved up front, held
    presses live in a fixed table per key and recorded controls in a reserved list, so nothing allocates on
    the audio thread (record start and commits included). What does not fit is dropped, counted and reported
    once through EventsDropped. A phrase whose length is not a positive number of beats, at least one
    sample long, plays and records nothing.

    Threads: rendering and recording on the audio thread, which only try-locks the element's lock and skips
    a block while another thread holds it. Every operation that reads or changes phrase content from another
    thread takes that lock (RestoreBackup, CopyCurrent, PasteCurrent, ClearCurrent, ExportMidiFile, the
    single-phrase saves and loads, SetCurrent, the holder operations, SaveState and LoadState); copy and paste
    run on the message thread. SequencesChanged and CurrentChanged are emitted on the thread that made the
    change (the audio thread when recording commits). */
class SequencerTrack : public SequencerBase
{
  public:
    static constexpr std::uint32_t kInitialSequences = 16;
    /** Phrases a document may hold: each reserves room for Sequence::kDefaultCapacity events. */
    static constexpr std::uint32_t kMaxSequences = 128;
    /** Notes the track keeps sounding at once; beyond it the one that ends first is ended early. */
    static constexpr std::size_t kSoundingRoom = 1024;
    /** Presses of one key waiting for their release or commit. */
    static constexpr std::size_t kPressesPerKey = 16;
    /** Controller and bend events recorded within one block. */
    static constexpr std::size_t kControlsRoom = 1024;

    SequencerTrack();
    ~SequencerTrack() override;

    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int version) override;
    void DoProcessEvents(RenderContext& context, EventList& events, std::uint32_t frames) override;
    /** The lock owner's lock when one was set (the song manager's for its song), else the element's. */
    RecursiveLock& GetLock() override;
    /** An element whose lock guards this track (the manager that owns its song track outside the tree). */
    void SetLockOwner(Element* owner) noexcept { lockOwner = owner; }

    // ---- Phrases -------------------------------------------------------------------------------------------

    /** Null for an index outside the list. Threads: the audio thread, or a holder of the lock. */
    Sequence* GetSequence(std::int32_t index) const noexcept;
    Sequence* GetCurrentSequence() const noexcept { return GetSequence(current); }
    /** Empties the current phrase and ends what sounds, without lock or notification (the manager rebuilds
        its song with it while the tree does not render). */
    void ClearCurrentSequence() noexcept;
    /** Points the player at the first event at or after the position. */
    void SyncPlayIndex() noexcept;
    std::uint32_t GetPlayIndex() const noexcept { return playIndex; }
    std::size_t GetNumSoundingNotes() const noexcept { return soundingNotes.size(); }
    /** Events refused since construction: presses and controls beyond their room, commits beyond a
        phrase's. */
    std::uint64_t GetNumDroppedRecordings() const noexcept;
    /** Emits SequencesChanged, then CurrentChanged with the current index (-1 as 4,294,967,295). */
    void NotifyChanged();

    // ---- Pattern editing -------------------------------------------------------------------------------

    void BackupCurrent() override;
    void RestoreBackup() override;
    void CopyCurrent() override;
    void PasteCurrent() override;
    void ClearCurrent() override;
    bool ExportMidiFile(const String& path, int numerator, int denominator, double tempo) override;
    /** The current phrase's "Sequence" element; false without a current phrase. */
    bool SaveCurrentSequence(tinyxml2::XMLNode& parent);
    /** The first "Sequence" child of parent into the current phrase; false (nothing changed) without one. */
    bool LoadCurrentSequence(const tinyxml2::XMLElement& parent);

    // ---- SequenceableHolder: the phrases -----------------------------------------------------------------
    // An index outside the list does nothing (names read as their default, lengths as 0, emptiness as true).

    std::uint32_t GetNumSequenceables() const override;
    /** Its name, or "Sequence %1" counted from 1 while it has none. */
    String GetSequenceableName(std::uint32_t index) const override;
    void SetSequenceableName(std::uint32_t index, const String& name) override;
    double GetSequenceableLength(std::uint32_t index) const override;
    bool IsSequenceableEmpty(std::uint32_t index) const override;
    std::int32_t GetCurrent() const override { return current; }
    void SaveSequenceable(std::uint32_t index, tinyxml2::XMLNode& node) const override;
    bool LoadSequenceable(std::uint32_t index, const tinyxml2::XMLElement& element) override;
    void ClearSequenceable(std::uint32_t index) override;
    /** -1 for none; an index outside the list is taken as none. Ends what sounds at the next span. */
    void SetCurrent(std::int32_t index) override;

    /** A phrase's content or the current index changed. */
    SignalN<dummy_mutex> SequencesChanged;
    /** The first recording that did not fit, with the count so far. Emitted once per track. */
    AsyncSignal<std::uint64_t> EventsDropped;

  protected:
    void ReleaseNote(int key, EventList& output, std::int64_t time) override;
    void Relocate(EventList& output, std::int64_t time) override;
    void Render(RenderContext& context, EventList& output, std::uint32_t spanLength,
                std::uint32_t spanStart) override;
    void ProcessIncomingEvents(RenderContext& context, const EventList& input, std::uint32_t spanLength,
                               std::uint32_t spanStart) override;
    void EndBlock() override;

  private:
    /** A press being recorded: its note (length set at the release) and whether the release came. */
    struct HeldPress
    {
        SequenceEvent note;
        bool released = false;
    };
    struct HeldKey
    {
        std::array<HeldPress, kPressesPerKey> presses;
        std::uint32_t count = 0;
    };

    /** The current phrase when it can play: a positive length of at least one sample. */
    Sequence* PlayableSequence() const noexcept;
    Event MakeEvent(EventType type, std::int64_t time, int data1, int data2) const noexcept;
    double GrooveMapped(double beats) const noexcept;
    /** Appends a note to the sounding ones; when they are full, the one ending first is ended at time. */
    void AddSoundingNote(const SequenceEvent& note, EventList& output, std::int64_t time) noexcept;
    void SortSoundingNotes() noexcept;
    void EndSoundingNotes(EventList& output, std::int64_t time) noexcept;
    void RestartNoteInProgress(RenderContext& context, std::int64_t time, EventList& output) noexcept;
    void RecordEvent(const Event& event, double at) noexcept;
    void ReleasePress(int key, double at) noexcept;
    void ForgetHeldNotes() noexcept;
    /** The released presses (quantised, wrapped into the phrase) and the recorded controls, into the commit
        buffer; the presses still held stay. */
    void GatherCommits(double length) noexcept;
    /** Replaces the current phrase's content with the source's, under the lock. */
    void ReplaceCurrent(const Sequence& source);

    std::vector<std::shared_ptr<Sequence>> sequences;
    std::int32_t current = 0;
    std::unique_ptr<Sequence> backup;
    bool backupTaken = false;
    std::uint32_t playIndex = 0;
    std::vector<SequenceEvent> soundingNotes;
    bool releaseAll = false;
    std::array<HeldKey, 128> heldNotes;
    std::vector<SequenceEvent> recordedControls;
    /** What one block commits, placed in the phrase in one merge. */
    std::vector<SequenceEvent> commits;
    bool chasePending = false;
    std::uint64_t droppedRecordings = 0;
    bool dropsReported = false;
    Element* lockOwner = nullptr;
};
} // namespace vyr
