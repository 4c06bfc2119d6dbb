// The phrase track: its phrases, the current one, backup, clipboard, clearing, export and the holder
// operations.
#include "Vyr/EventProcessors/SequencerTrack.h"

#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/FileSystem/ExportFile.h"
#include "Vyr/Utils/MidiFileWriter.h"
#include "Vyr/Utils/OutputStream.h"

#include <tinyxml2.h>

#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
/** The clipboard of every phrase track in the process; copy and paste run on the message thread. */
Sequence& Clipboard()
{
    // Built on the first copy or paste rather than at program start, so it does not depend on the
    // order in which static objects are initialised.
    static Sequence clipboard;
    return clipboard;
}
// Tells a clipboard never written from one holding an empty phrase; without it, a paste before any
// copy would overwrite the current phrase with a default one.
bool clipboardFilled = false;
} // namespace

SequencerTrack::SequencerTrack()
    : SequencerBase(String("SequencerTrack"), String()), backup(std::make_unique<Sequence>())
{
    // LoadState stops at the same limit, so the phrases it adds never make this array reallocate.
    sequences.reserve(kMaxSequences);
    for (std::uint32_t i = 0; i < kInitialSequences; ++i)
        sequences.push_back(std::make_shared<Sequence>());
    soundingNotes.reserve(kSoundingRoom);
    recordedControls.reserve(kControlsRoom);
    // Room for the worst case in one go: all recorded controls plus kPressesPerKey notes for each
    // entry of heldNotes.
    commits.reserve(kControlsRoom + heldNotes.size() * kPressesPerKey);
    // Opens only on the message thread; elsewhere a report waits for some element to open it there.
    decltype(EventsDropped)::Channel::Open();
}

SequencerTrack::~SequencerTrack()
{
    // Done in this destructor's body, while the track's own members still exist; they are
    // destroyed right after it.
    EmitDestroyed();
}

RecursiveLock& SequencerTrack::GetLock()
{
    // With an owner set, the track uses the owner's lock instead of its own, so whoever holds the
    // owner's lock also keeps this track's phrases still.
    return lockOwner != nullptr ? lockOwner->GetLock() : SequencerBase::GetLock();
}

void SequencerTrack::DoProcessEvents(RenderContext& context, EventList& events, std::uint32_t frames)
{
    // Another thread editing phrases holds the lock: this block passes its events on unplayed.
    RecursiveLock& lock = GetLock();
    // The lock is looked up once and kept in a reference, so the unlock below acts on the same
    // lock that was taken here. TryLock keeps the audio thread from waiting for an edit.
    if (!lock.TryLock())
        return;
    SequencerBase::DoProcessEvents(context, events, frames);
    lock.Unlock();
}

Sequence* SequencerTrack::GetSequence(std::int32_t index) const noexcept
{
    // The sign is tested before the cast, as -1 would turn into a huge unsigned index. Null is the
    // answer for "no current phrase" as well as for an index past the end, and callers rely on
    // that. The pointer is borrowed; the track keeps ownership.
    if (index < 0 || static_cast<std::size_t>(index) >= sequences.size())
        return nullptr;
    return sequences[static_cast<std::size_t>(index)].get();
}

std::uint64_t SequencerTrack::GetNumDroppedRecordings() const noexcept
{
    std::uint64_t total = droppedRecordings;
    for (const auto& sequence : sequences)
        total += sequence->GetNumDropped();
    return total;
}

void SequencerTrack::NotifyChanged()
{
    // With no phrase current, the index -1 goes out as 4294967295, the largest 32-bit unsigned
    // value. The callers in this file hold the lock while emitting.
    SequencesChanged.Emit();
    CurrentChanged.Emit(static_cast<unsigned int>(current));
}

void SequencerTrack::SyncPlayIndex() noexcept
{
    // Stays 0 on every early return, so a missing or unplayable phrase leaves a valid start index.
    playIndex = 0;
    const Sequence* sequence = GetCurrentSequence();
    if (sequence == nullptr || !sequence->IsPlayable())
        return;
    // The song position runs on past the phrase's end and is folded back: position 9.5 in a phrase
    // of length 4 gives 1.5.
    const double p = std::fmod(GetPosition(), sequence->GetLength());
    const auto found = sequence->FindEventFrom(p, GetBeatsPerSample());
    const std::uint32_t n = sequence->GetPlayEnd();
    if (!found || n == 0)
        return;
    // An index at or past the play end wraps to the start: with n = 8, a found index of 8 becomes
    // 0, while 5 stays 5.
    playIndex = static_cast<std::uint32_t>(*found % n);
}

void SequencerTrack::ClearCurrentSequence() noexcept
{
    // Unlike ClearCurrent, this takes no lock and emits no signal. The two fields below are reset
    // even when no phrase is current.
    if (Sequence* sequence = GetCurrentSequence())
        sequence->Clear();
    releaseAll = true;
    playIndex = 0;
}

void SequencerTrack::SetCurrent(std::int32_t index)
{
    ScopedRecursiveLock hold(GetLock());
    if (GetSequence(index) == nullptr)
        index = -1;
    // Marks replace mode left in the block so far are taken out before another phrase is current.
    if (Sequence* leaving = GetCurrentSequence())
        leaving->CompactRemoved();
    // An index without a phrase has become -1 by now, which deselects. The play index is only
    // worked out for a real phrase, and after this assignment, because SyncPlayIndex reads the
    // current one.
    current = index;
    releaseAll = true;
    if (index >= 0)
    {
        SyncPlayIndex();
        RequestRelocate();
    }
    NotifyChanged();
}

void SequencerTrack::BackupCurrent()
{
    // Runs on the audio thread at a record start: the backup's room was reserved at construction.
    if (const Sequence* sequence = GetCurrentSequence())
    {
        *backup = *sequence;
        // Set only after a real copy, so RestoreBackup does nothing until a phrase has been backed
        // up.
        backupTaken = true;
    }
}

void SequencerTrack::ReplaceCurrent(const Sequence& source)
{
    // RestoreBackup arrives here with the lock already held, which works because the lock is
    // recursive.
    ScopedRecursiveLock hold(GetLock());
    Sequence* sequence = GetCurrentSequence();
    if (sequence == nullptr)
        return;
    *sequence = source;
    RequestRelocate();
    NotifyChanged();
}

void SequencerTrack::RestoreBackup()
{
    ScopedRecursiveLock hold(GetLock());
    // The backup goes into whichever phrase is current now and is kept afterwards, so it can be
    // restored again.
    if (backupTaken)
        ReplaceCurrent(*backup);
}

void SequencerTrack::CopyCurrent()
{
    ScopedRecursiveLock hold(GetLock());
    if (const Sequence* sequence = GetCurrentSequence())
    {
        Clipboard() = *sequence;
        clipboardFilled = true;
    }
}

void SequencerTrack::PasteCurrent()
{
    if (clipboardFilled)
        ReplaceCurrent(Clipboard());
}

void SequencerTrack::ClearCurrent()
{
    ScopedRecursiveLock hold(GetLock());
    if (current >= 0)
        ClearSequenceable(static_cast<std::uint32_t>(current));
}

bool SequencerTrack::ExportMidiFile(const String& path, int numerator, int denominator, double tempo)
{
    // Falls back to 48000 while no sample rate is set. The same rate goes to MakeMidiEvents and to
    // the writer; the two must agree, or the event times would be read on the wrong scale.
    const float rate = GetSampleRate() > 0.0f ? GetSampleRate() : 48000.0f;
    MidiEventList events;
    {
        // Held only while the events are copied out. Writing the file under the lock would make
        // DoProcessEvents skip blocks for as long as the disk takes.
        ScopedRecursiveLock hold(GetLock());
        const Sequence* sequence = GetCurrentSequence();
        if (sequence == nullptr)
            return false;
        events = sequence->MakeMidiEvents(rate, tempo);
    }
    return WriteExportFile(Path(path),
                           [&](OutputStream& stream)
                           {
                               MidiFileWriter writer(stream, numerator, denominator, rate, static_cast<float>(tempo));
                               return writer.Write(events);
                           });
}

bool SequencerTrack::SaveCurrentSequence(tinyxml2::XMLNode& parent)
{
    ScopedRecursiveLock hold(GetLock());
    const Sequence* sequence = GetCurrentSequence();
    if (sequence == nullptr)
        return false;
    sequence->Save(parent);
    return true;
}

bool SequencerTrack::LoadCurrentSequence(const tinyxml2::XMLElement& parent)
{
    const tinyxml2::XMLElement* child = parent.FirstChildElement("Sequence");
    ScopedRecursiveLock hold(GetLock());
    Sequence* sequence = GetCurrentSequence();
    // Both checks come before any change, so a false result leaves the phrase, play index and
    // listeners untouched.
    if (child == nullptr || sequence == nullptr)
        return false;
    sequence->Load(*child);
    releaseAll = true;
    SyncPlayIndex();
    NotifyChanged();
    return true;
}

std::uint32_t SequencerTrack::GetNumSequenceables() const
{
    return static_cast<std::uint32_t>(sequences.size());
}

String SequencerTrack::GetSequenceableName(std::uint32_t index) const
{
    const Sequence* sequence = GetSequence(static_cast<std::int32_t>(index));
    if (sequence != nullptr && !sequence->GetName().IsEmpty())
        return sequence->GetName();
    // Also the answer for an index without a phrase. Names count from 1, so index 0 reads
    // "Sequence 1".
    return String("Sequence %1").Arg(index + 1);
}

void SequencerTrack::SetSequenceableName(std::uint32_t index, const String& name)
{
    if (Sequence* sequence = GetSequence(static_cast<std::int32_t>(index)))
        sequence->SetName(name);
}

double SequencerTrack::GetSequenceableLength(std::uint32_t index) const
{
    const Sequence* sequence = GetSequence(static_cast<std::int32_t>(index));
    return sequence != nullptr ? sequence->GetLength() : 0.0;
}

bool SequencerTrack::IsSequenceableEmpty(std::uint32_t index) const
{
    // Recording may add events meanwhile.
    ScopedRecursiveLock hold(const_cast<SequencerTrack*>(this)->GetLock());
    const Sequence* sequence = GetSequence(static_cast<std::int32_t>(index));
    // An index without a phrase counts as empty.
    return sequence == nullptr || sequence->GetNumEvents() == 0;
}

void SequencerTrack::SaveSequenceable(std::uint32_t index, tinyxml2::XMLNode& node) const
{
    ScopedRecursiveLock hold(const_cast<SequencerTrack*>(this)->GetLock());
    if (const Sequence* sequence = GetSequence(static_cast<std::int32_t>(index)))
        sequence->Save(node);
}

bool SequencerTrack::LoadSequenceable(std::uint32_t index, const tinyxml2::XMLElement& element)
{
    ScopedRecursiveLock hold(GetLock());
    Sequence* sequence = GetSequence(static_cast<std::int32_t>(index));
    if (sequence == nullptr)
        return false;
    sequence->Load(element);
    RequestRelocate();
    NotifyChanged();
    return true;
}

void SequencerTrack::ClearSequenceable(std::uint32_t index)
{
    ScopedRecursiveLock hold(GetLock());
    Sequence* sequence = GetSequence(static_cast<std::int32_t>(index));
    if (sequence == nullptr)
        return;
    sequence->RemoveEvents(0.0, sequence->GetLength());
    RequestRelocate();
    NotifyChanged();
}

void SequencerTrack::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    ScopedRecursiveLock hold(GetLock());
    SequencerBase::SaveState(parentNode, context);
    // The base has to save first: the phrases are added to the last child of parentNode, which is
    // where its element is expected.
    tinyxml2::XMLElement* node = parentNode->LastChildElement();
    if (node == nullptr)
        return;
    node->SetAttribute("numPatterns", static_cast<unsigned>(sequences.size()));
    for (const auto& sequence : sequences)
        sequence->Save(*node);
}

bool SequencerTrack::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int version)
{
    ScopedRecursiveLock hold(GetLock());
    // Problems from here on clear this flag but do not stop the load, so false can mean a partly
    // loaded track; what was read stays in place.
    bool intact = SequencerBase::LoadState(node, context, version);
    if (node == nullptr)
        return false;
    int count = 0;
    // The loop below follows the Sequence children rather than this number, so phrases still load
    // when the attribute is missing.
    if (node->QueryIntAttribute("numPatterns", &count) != tinyxml2::XML_SUCCESS)
    {
        ReportError(String("Phrase track"), String("\"numPatterns\" is missing or no number"));
        intact = false;
    }
    std::size_t index = 0;
    for (const tinyxml2::XMLElement* child = node->FirstChildElement("Sequence"); child != nullptr;
         child = child->NextSiblingElement("Sequence"), ++index)
    {
        if (index >= kMaxSequences)
        {
            ReportError(String("Phrase track"), String("more \"Sequence\" elements than %1").Arg(kMaxSequences));
            intact = false;
            break;
        }
        while (index >= sequences.size())
            sequences.push_back(std::make_shared<Sequence>());
        // The count is cumulative, so only a change across this one Load shows that the phrase in
        // the file had more events than fit.
        const std::uint64_t droppedBefore = sequences[index]->GetNumDropped();
        sequences[index]->Load(*child);
        if (sequences[index]->GetNumDropped() != droppedBefore)
        {
            ReportError(String("Sequence %1").Arg(static_cast<unsigned>(index + 1)),
                        String("more events than %1").Arg(static_cast<unsigned>(sequences[index]->GetCapacity())));
            intact = false;
        }
    }
    // Runs after partial loads too, so playback state and listeners match whatever phrases are now
    // in place.
    releaseAll = true;
    SyncPlayIndex();
    NotifyChanged();
    return intact;
}
} // namespace vyr
