// Reading legacy preset files. Every field goes through one bounded reader; a count is trusted only as far as
// the bytes left could hold its records, and a record cut short refuses the whole file.
#include "Vyr/Import/LegacyMulti.h"
#include "Vyr/Import/LegacyPreset.h"

#include "Vyr/Samples/Readers/ChunkPayload.h"
#include "Vyr/Utils/InputStream.h"

#include <cstring>
#include <limits>

namespace vyr
{
namespace
{
// Width of the name field in a layer record, and of the one that is skipped in the program header.
constexpr std::size_t kPresetNameField = 32;
constexpr std::size_t kPresetReferencePathField = 64;
// The smallest a counted record can be: its tag (or a reference's kind) alone.
constexpr std::uint64_t kPresetSmallestRecord = 4;

using Tag = std::array<char, 4>;

// Takes four bytes whether or not they turn out to be the tag the caller wants; there is no way
// back to them. The array is zeroed first so that it is never compared uninitialised.
Tag ReadPresetTag(ChunkPayload& payload)
{
    Tag tag{};
    payload.ReadBytes(tag.data(), tag.size());
    return tag;
}

// Compares exactly four bytes, so `expected` needs at least four characters; that is why "env "
// and "lfo " carry a trailing space.
bool IsTag(const Tag& tag, const char* expected)
{
    return std::memcmp(tag.data(), expected, tag.size()) == 0;
}

/** A count from the file; one whose records could not fit in the bytes left marks the payload damaged. */
std::int32_t ReadPresetCount(ChunkPayload& payload, std::uint64_t smallestEach = kPresetSmallestRecord)
{
    // Zero and negative counts both mean an empty list and are not treated as damage.
    const std::int32_t count = payload.ReadI32();
    if (count <= 0)
        return 0;
    // Multiplied in 64 bits, so a large count can't wrap past the test. With 100 bytes left and 4
    // bytes each, a count of 25 passes and 26 is refused.
    if (static_cast<std::uint64_t>(count) * smallestEach > payload.GetRemaining())
    {
        // Past the end: the next read fails and the record is refused.
        payload.Skip(payload.GetRemaining() + 1);
        return 0;
    }
    return count;
}

// Consumes the full width of the field however short the text in it is, which keeps the next field
// aligned. A size that comes from the file must go through ReadPresetCount first, as it decides
// the allocation.
std::string ReadPresetText(ChunkPayload& payload, std::size_t size)
{
    std::vector<char> field(size);
    if (!payload.ReadBytes(field.data(), size))
        return std::string();
    return LegacyFieldText(field.data(), size);
}

// Stores the values as they stand in the file, without the corrections LfoInfo::Read makes to
// depth, delay and mode. Without the tag the LFO keeps its defaults and only four bytes are used.
void ReadPresetLfo(ChunkPayload& payload, LfoInfo& lfo)
{
    if (!IsTag(ReadPresetTag(payload), "lfo "))
        return;
    lfo.waveform = payload.ReadI32();
    lfo.rate = payload.ReadF32();
    lfo.delay = payload.ReadF32();
    lfo.depth = payload.ReadF32();
    lfo.mode = payload.ReadI32();
    // Brings the record to 68 bytes: 4 for the tag, 20 for the five values and 44 skipped.
    payload.Skip(3 * 4 + 32);
}

void ReadPresetEffect(ChunkPayload& payload, EffectInfo& effect)
{
    if (!IsTag(ReadPresetTag(payload), "effx"))
        return;
    effect.id = payload.ReadI32();
    effect.bypass = payload.ReadI32();
    for (float& value : effect.floatValues)
        value = payload.ReadF32();
    for (std::int32_t& value : effect.intValues)
        value = payload.ReadI32();
    effect.sync = payload.ReadI32();
    payload.Skip(4 + 24);
}

/** An effect list: the first four records kept, the rest read past. */
void ReadPresetEffects(ChunkPayload& payload, std::vector<EffectInfo>* kept, std::uint64_t trailingBytes)
{
    // A null `kept` reads the list only to get past it. `trailingBytes` is what follows each
    // record in that list: nothing in the first list of a preset, 16 bytes in the second.
    const std::int32_t count = ReadPresetCount(payload);
    for (std::int32_t i = 0; i < count && payload.IsIntact(); ++i)
    {
        EffectInfo effect;
        ReadPresetEffect(payload, effect);
        payload.Skip(trailingBytes);
        if (kept != nullptr && kept->size() < static_cast<std::size_t>(PresetInfo::kMaxEffects))
            kept->push_back(effect);
    }
}
} // namespace

// The fields must be read in this order, and hold stands after the velocity values instead of next
// to attack. With another tag the envelope stays at zero, and reading goes on right behind those
// four bytes.
void EnvelopeInfo::Read(ChunkPayload& payload)
{
    if (!IsTag(ReadPresetTag(payload), "env "))
        return;
    attack = payload.ReadF32();
    payload.Skip(4);
    decay = payload.ReadF32();
    sustain = payload.ReadF32();
    release = payload.ReadF32();
    velocityToAttack = payload.ReadF32();
    velocityToDecay = payload.ReadF32();
    velocityAmount = payload.ReadF32();
    payload.Skip(4);
    hold = payload.ReadF32();
    payload.Skip(48);
}

// The kind decides how long the record is, so each case has to consume exactly its own layout for
// the next reference to start in the right place.
void SampleRefInfo::Read(ChunkPayload& payload)
{
    kind = payload.ReadI32();
    // The tests run from left to right: for a kind outside 1 to 4 no tag is read, and the
    // reference takes up just the four bytes of its kind.
    if (kind < 1 || kind > 4 || !IsTag(ReadPresetTag(payload), "SRf1"))
        return;
    switch (kind)
    {
    case 1:
        payload.Skip(16);
        path = ReadPresetText(payload, kPresetReferencePathField);
        break;
    case 2:
    case 3: {
        payload.Skip(12 + 4);
        // One byte per character is the smallest size here, so a length beyond the bytes left is
        // refused before any buffer is made.
        const std::int32_t length = ReadPresetCount(payload, 1);
        if (length <= 0)
            break;
        const std::string text = ReadPresetText(payload, static_cast<std::size_t>(length));
        // Kind 2 counts from the bank folder and kind 3 from "Presets". "Samples/a.wav" of kind 2
        // becomes "../Samples/a.wav", which LegacyPresetSamplePath resolves from "Presets".
        path = kind == 2 ? "../" + text : text;
        break;
    }
    // Only kind 4 gets here; it has no path.
    default:
        payload.Skip(12);
        break;
    }
}

// Reads strictly in file order; each Skip stands for fields the model does not keep, so its size
// is part of the layout. A change to one of them shifts each value after it.
void KeygroupInfo::Read(ChunkPayload& payload)
{
    if (!IsTag(ReadPresetTag(payload), "keyg"))
        return;
    lowKey = payload.ReadI32();
    highKey = payload.ReadI32();
    lowVelocity = payload.ReadI32();
    highVelocity = payload.ReadI32();
    rootKey = payload.ReadI32();
    payload.Skip(4 * 2 + 2 * 4);
    coarseTune = payload.ReadI32();
    fineTune = payload.ReadI32();
    fixedPitch = payload.ReadI32();
    payload.Skip(4);
    bendRange = payload.ReadI32();
    payload.Skip(4);
    pitchCode = payload.ReadI32();
    pitchAmount = payload.ReadF32();
    gain = payload.ReadF32();
    payload.Skip(4);
    ampCode = payload.ReadI32();
    ampAmount = payload.ReadF32();
    pan = payload.ReadF32();
    panCode = payload.ReadI32();
    panAmount = payload.ReadF32();
    filterType = payload.ReadI32();
    filterCutoff = payload.ReadF32();
    filterResonance = payload.ReadF32();
    payload.Skip(4);
    filterKeyFollow = payload.ReadF32();
    filterEnvelopeAmount = payload.ReadF32();
    filterCode = payload.ReadI32();
    filterAmount = payload.ReadF32();
    payload.Skip(8);
    driveMode = payload.ReadI32();
    driveAmount = payload.ReadF32();
    driveCode = payload.ReadI32();
    driveModAmount = payload.ReadF32();
    controller = payload.ReadI32();
    payload.Skip(4);
    sampleStart = payload.ReadF32();
    payload.Skip(8);
    pitchEnvelope.Read(payload);
    ampEnvelope.Read(payload);
    filterEnvelope.Read(payload);
    ReadPresetLfo(payload, lfo1);
    ReadPresetLfo(payload, lfo2);
    payload.Skip(8);
    // The record goes on only past markers of 0 or 4.
    const auto goesOn = [&payload]
    {
        const std::uint16_t marker = payload.ReadU16();
        return marker == 0 || marker == 4;
    };
    // Another marker ends the keygroup here, without samples and without marking the payload
    // damaged; its sample path then comes out empty.
    if (!goesOn())
        return;
    payload.Skip(16);
    if (!goesOn())
        return;
    payload.Skip(8 + 32 + 4 + 32 + 4 + 4 + 124 + 4);
    // A count of lists, then within each list a count of references. Both are bounded by the bytes
    // left, and both loops stop once the payload is no longer intact.
    const std::int32_t lists = ReadPresetCount(payload);
    for (std::int32_t list = 0; list < lists && payload.IsIntact(); ++list)
    {
        const std::int32_t references = ReadPresetCount(payload);
        for (std::int32_t r = 0; r < references && payload.IsIntact(); ++r)
        {
            SampleRefInfo reference;
            reference.Read(payload);
            // The references of later lists are still read in full, because their lengths vary and
            // the next keygroup starts right after them.
            if (list == 0)
                samples.push_back(std::move(reference));
        }
    }
}

void LayerInfo::Read(ChunkPayload& payload)
{
    // Without the tag the layer's own fields keep their defaults, and the keygroup count is
    // expected directly after the four bytes read.
    if (IsTag(ReadPresetTag(payload), "layr"))
    {
        name = ReadPresetText(payload, kPresetNameField);
        if (name.empty())
            name = "Untitled";
        payload.Skip(5 * 4);
        fineTune = payload.ReadI32();
        payload.Skip(4 * 4);
        mode = payload.ReadI32();
        portamentoTime = payload.ReadF32();
        mute = payload.ReadI32();
        releaseTrigger = payload.ReadI32();
        // Read only to get past it: a keygroup contains sample lists of varying length, so no
        // fixed skip could replace this.
        KeygroupInfo templateKeygroup;
        templateKeygroup.Read(payload);
        payload.Skip(4 + 128);
    }
    keygroupCount = ReadPresetCount(payload);
    for (std::int32_t k = 0; k < keygroupCount && payload.IsIntact(); ++k)
    {
        KeygroupInfo keygroup;
        keygroup.Read(payload);
        // With 1030 keygroups in the file, 1024 are kept and the last 6 are read and dropped,
        // while `keygroupCount` stays 1030.
        if (keygroups.size() < static_cast<std::size_t>(kMaxKeygroups))
            keygroups.push_back(std::move(keygroup));
    }
}

// The nested readers return nothing; damage is remembered by the payload, and one test at the end
// decides for the whole file. The model may be used only after true.
bool PresetInfo::Read(InputStream& stream)
{
    ChunkPayload payload(stream, std::numeric_limits<std::uint64_t>::max(), true);
    if (!IsTag(ReadPresetTag(payload), "mult"))
        return false;
    payload.Skip(4);
    if (payload.ReadI32() != kVersion || !payload.IsIntact())
        return false;
    // Either tag announces a program header. With any other, the header fields keep their defaults
    // and the layer count follows at once.
    const Tag tag = ReadPresetTag(payload);
    hasProgramHeader = IsTag(tag, "pres") || IsTag(tag, "pr51");
    if (hasProgramHeader)
    {
        payload.Skip(kPresetNameField + 4);
        // A "pr51" header has four more bytes ahead of the gain than a "pres" one.
        if (IsTag(tag, "pr51"))
            payload.Skip(4);
        gain = payload.ReadF32();
        transposeOctaves = payload.ReadI32();
        transposeSemitones = payload.ReadI32();
        fineTune = payload.ReadI32();
        payload.Skip(4);
        programMode = payload.ReadI32();
        polyphony = payload.ReadI32();
        payload.Skip(4 * 4);
        mono = payload.ReadI32();
        payload.Skip(3 * 4);
        ReadPresetLfo(payload, globalLfo1);
        ReadPresetLfo(payload, globalLfo2);
        ReadPresetEffects(payload, &effects, 0);
        ReadPresetEffects(payload, nullptr, 4 * 4);
        const std::int32_t entries = ReadPresetCount(payload, 32);
        // The entries are skipped as a block: 3 of them take 96 bytes, and with the 128 after them
        // 224.
        payload.Skip(static_cast<std::uint64_t>(entries) * 32 + 128);
    }
    const std::int32_t layerCount = ReadPresetCount(payload);
    for (std::int32_t i = 0; i < layerCount && payload.IsIntact(); ++i)
    {
        LayerInfo layer;
        layer.Read(payload);
        // Beyond the model's room a layer is read past; the exclusive groups still count it.
        if (layers.size() < static_cast<std::size_t>(kMaxLayers))
            layers.push_back(std::move(layer));
    }
    return payload.IsIntact();
}
} // namespace vyr
