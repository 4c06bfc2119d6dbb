// Reading legacy multi records. Every field goes through one bounded reader: a record that ends early, or
// whose counts claim more than the model holds or the bytes left could carry, is refused whole.
#include "Vyr/Import/LegacyMulti.h"

#include "Vyr/Samples/Readers/ChunkPayload.h"
#include "Vyr/Utils/InputStream.h"

#include <cstring>
#include <limits>

namespace vyr
{
namespace
{
constexpr char kMultiMagic[4] = {'m', 'u', 'l', 't'};
// The field size of both the multi's and the programs' names, and the room of the buffer in
// ReadFieldText.
constexpr std::size_t kNameField = 32;
constexpr std::uint8_t kEffectMarker = 0x8F;
constexpr std::uint64_t kEffectBlockBytes = 184;
constexpr std::uint64_t kNoEffectBlockBytes = 44;

// Empty text can mean an empty field or a failed read; the callers tell them apart later through
// IsIntact.
std::string ReadFieldText(ChunkPayload& payload, std::size_t size)
{
    char field[kNameField] = {};
    if (size > sizeof field || !payload.ReadBytes(field, size))
        return std::string();
    return LegacyFieldText(field, size);
}

// Takes 28 bytes: two integers and five floats. The sync value is not among them, as it follows
// both effects in the record.
void ReadEffect(ChunkPayload& payload, EffectInfo& effect)
{
    effect.id = payload.ReadI32();
    effect.bypass = payload.ReadI32();
    for (int i = 0; i < 5; ++i)
    {
        const float value = payload.ReadF32();
        effect.floatValues[static_cast<std::size_t>(i)] = value;
        // Truncated toward zero; values no integer holds stay 0.
        const bool fits = value > -2147483648.0f && value < 2147483648.0f;
        // Converting a float the integer cannot hold is undefined, so the range is tested first.
        // 2.9 gives 2, -2.9 gives -2 and 3e9 gives 0; NaN fails both comparisons and gives 0 as
        // well.
        effect.intValues[static_cast<std::size_t>(i)] = fits ? static_cast<std::int32_t>(value) : 0;
    }
}
} // namespace

std::string LegacyFieldText(const char* bytes, std::size_t size)
{
    std::string text;
    for (std::size_t i = 0; i < size && bytes[i] != '\0'; ++i)
    {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80)
        {
            text += static_cast<char>(byte);
            continue;
        }
        // Bytes from 0x80 up become two UTF-8 bytes: 0xE9 gives 0xC3 0xA9. The text can thus be
        // twice as long as its field.
        text += static_cast<char>(0xC0 | (byte >> 6));
        text += static_cast<char>(0x80 | (byte & 0x3F));
    }
    return text;
}

// Six floats and 16 skipped bytes make up the 40 bytes; a changed skip would shift every field
// read after it.
void VYR1EnvelopeInfo::Read(ChunkPayload& payload)
{
    attack = payload.ReadF32();
    payload.Skip(4);
    decay = payload.ReadF32();
    payload.Skip(8);
    sustain = payload.ReadF32();
    release = payload.ReadF32();
    velocityToAttack = payload.ReadF32();
    velocityAmount = payload.ReadF32();
    payload.Skip(4);
}

// The reads and skips must add up to kBytes, because VYR1ProgramInfo::Read checks and skips whole
// keygroups by that number. Nothing is returned: a record that ends early shows in the payload's
// IsIntact, which the program tests afterwards.
void VYR1KeygroupInfo::Read(ChunkPayload& payload)
{
    lowKey = payload.ReadI32();
    highKey = payload.ReadI32();
    lowVelocity = payload.ReadI32();
    highVelocity = payload.ReadI32();
    rootKey = payload.ReadI32();
    coarseTune = payload.ReadI32();
    fineTune = payload.ReadI32();
    fixedPitch = payload.ReadI32();
    payload.Skip(4);
    bendRange = payload.ReadI32();
    pitchEnvelopeDepth = payload.ReadF32();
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
    filterFrequency = payload.ReadF32();
    filterResonance = payload.ReadF32();
    payload.Skip(8);
    filterEnvelopeDepth = payload.ReadF32();
    filterCode = payload.ReadI32();
    filterAmount = payload.ReadF32();
    pitchEnvelope.Read(payload);
    ampEnvelope.Read(payload);
    filterEnvelope.Read(payload);
    lfo1.Read(payload);
    lfo2.Read(payload);
    controller = payload.ReadI32();
    payload.Skip(10);
    char field[1 + kSampleNameField] = {};
    payload.ReadBytes(field, sizeof field);
    // A length beyond the field would read into the next one: the name ends with its field.
    const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(field[0]), kSampleNameField);
    // The name also ends at a NUL inside its length: a length of 10 with a NUL as the fourth
    // character gives three characters.
    sampleName = LegacyFieldText(field + 1, length);
    payload.Skip(66 + 12);
    filterKeyFollow = payload.ReadF32();
    driveAmount = payload.ReadF32();
    sampleStart = payload.ReadF32();
    payload.Skip(32 + 8);
    driveCode = payload.ReadI32();
    driveModAmount = payload.ReadF32();
    payload.Skip(68);
}

bool VYR1ProgramInfo::Read(ChunkPayload& payload, bool headerOnly)
{
    payload.Skip(8);
    exclusiveMode = payload.ReadI32();
    portamentoTime = payload.ReadF32();
    fineTune = payload.ReadI32();
    payload.Skip(8);
    templateKeygroup.Read(payload);
    mute = payload.ReadI32();
    name = ReadFieldText(payload, kNameField);
    if (name.empty())
        name = "Untitled";
    releaseTrigger = payload.ReadI32();
    payload.Skip(4 + 84);
    keygroupCount = payload.ReadI32();
    payload.Skip(2000);
    // Tested before the resize, so a wild count allocates nothing, and the negative test comes
    // before the cast to unsigned. Three keygroups need 1,668 bytes; with 1,667 left the program
    // is refused.
    if (!payload.IsIntact() || keygroupCount < 0 || keygroupCount > kMaxKeygroups ||
        static_cast<std::uint64_t>(keygroupCount) * VYR1KeygroupInfo::kBytes > payload.GetRemaining())
        return false;
    keygroups.clear();
    // The keygroups are passed over so that the stream reaches the next program. keygroupCount
    // keeps its value while the vector stays empty.
    if (headerOnly)
        return payload.Skip(static_cast<std::uint64_t>(keygroupCount) * VYR1KeygroupInfo::kBytes);
    keygroups.resize(static_cast<std::size_t>(keygroupCount));
    for (VYR1KeygroupInfo& keygroup : keygroups)
        keygroup.Read(payload);
    return payload.IsIntact();
}

bool VYR1MultiInfo::Read(InputStream& stream, bool headerOnly)
{
    // No record size is given here, so the end of the record follows from its marker and counts.
    ChunkPayload payload(stream, std::numeric_limits<std::uint64_t>::max(), true);
    char magic[4] = {};
    if (!payload.ReadBytes(magic, 4) || std::memcmp(magic, kMultiMagic, 4) != 0)
        return false;
    payload.Skip(4);
    version = payload.ReadI32();
    if (!payload.IsIntact() || version > kMaxVersion)
        return false;
    payload.Skip(4);
    name = ReadFieldText(payload, kNameField);
    gain = payload.ReadF32();
    transposeOctaves = payload.ReadI32();
    transposeSemitones = payload.ReadI32();
    fineTune = payload.ReadI32();
    payload.Skip(4);
    filterCutoff = payload.ReadF32();
    filterResonance = payload.ReadF32();
    payload.Skip(8);
    velocityMode = payload.ReadI32();
    polyphony = payload.ReadI32();
    mono = payload.ReadI32();
    payload.Skip(4);
    globalLfo1.Read(payload);
    globalLfo2.Read(payload);
    payload.Skip(36);
    std::uint8_t marker[4] = {};
    payload.ReadBytes(marker, 4);
    hasEffects = marker[0] == kEffectMarker && marker[1] == kEffectMarker && marker[2] == kEffectMarker &&
                 marker[3] == kEffectMarker;
    // Clears what an earlier read into the same model may have left, for a record without effects.
    effects = {};
    if (hasEffects)
    {
        ReadEffect(payload, effects[0]);
        ReadEffect(payload, effects[1]);
        // Both sync values come after the second effect, so they cannot be read inside ReadEffect.
        effects[0].sync = payload.ReadI32();
        effects[1].sync = payload.ReadI32();
        // Two effects of 28 bytes and two sync values of 4 leave 120 of the 184 bytes to skip.
        payload.Skip(kEffectBlockBytes - 2 * 28 - 8);
    }
    else
    {
        // The block is 140 bytes shorter without effects; the right skip is what puts the next
        // read on the program count.
        payload.Skip(kNoEffectBlockBytes);
    }
    programCount = payload.ReadI32();
    payload.Skip(8);
    // The count is tested before it indexes the array of two programs.
    if (!payload.IsIntact() || programCount < 0 || programCount > kMaxPrograms)
        return false;
    // One refused program refuses the multi, but what was read before it stays in the model, so
    // the caller must drop the model on false. Programs past the count are not touched; go by
    // programCount.
    for (std::int32_t i = 0; i < programCount; ++i)
        if (!programs[static_cast<std::size_t>(i)].Read(payload, headerOnly))
            return false;
    return payload.IsIntact();
}
} // namespace vyr
