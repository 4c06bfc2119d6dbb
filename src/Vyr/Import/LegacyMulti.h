#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Import/LegacyTables.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vyr
{
class ChunkPayload;
class Element;
class ElementLoadListener;
class InputStream;

// Legacy multis: the sound records of the older bank format, big-endian, beginning with "mult". A multi holds
// program-wide settings, two global LFOs, up to two effects and up to two programs of keygroups; it becomes
// one program whose layers are its programs.
//
// Threads: the loading thread; the model lives for one conversion.

/** An envelope of a keygroup record (40 bytes). */
struct VYR1EnvelopeInfo
{
    float attack = 0.0f;
    float decay = 0.0f;
    float sustain = 0.0f;
    float release = 0.0f;
    float velocityToAttack = 0.0f;
    float velocityAmount = 0.0f;

    void Read(ChunkPayload& payload);
};

/** A keygroup record (556 bytes). The routing fields count only in a program's template keygroup. */
struct VYR1KeygroupInfo
{
    static constexpr std::uint64_t kBytes = 556;
    /** The sample-name field is one length byte and 63 characters. */
    static constexpr std::size_t kSampleNameField = 63;

    std::int32_t lowKey = 0;
    std::int32_t highKey = 127;
    std::int32_t lowVelocity = 0;
    std::int32_t highVelocity = 127;
    std::int32_t rootKey = 60;
    std::int32_t coarseTune = 0;
    std::int32_t fineTune = 0;
    std::int32_t fixedPitch = 0;
    std::int32_t bendRange = 0;
    float pitchEnvelopeDepth = 0.0f;
    std::int32_t pitchCode = 0;
    float pitchAmount = 0.0f;
    float gain = 0.0f;
    std::int32_t ampCode = 0;
    float ampAmount = 0.0f;
    float pan = 0.0f;
    std::int32_t panCode = 0;
    float panAmount = 0.0f;
    std::int32_t filterType = 0;
    float filterFrequency = 0.0f;
    float filterResonance = 0.0f;
    float filterEnvelopeDepth = 0.0f;
    std::int32_t filterCode = 0;
    float filterAmount = 0.0f;
    VYR1EnvelopeInfo pitchEnvelope;
    VYR1EnvelopeInfo ampEnvelope;
    VYR1EnvelopeInfo filterEnvelope;
    LfoInfo lfo1;
    LfoInfo lfo2;
    std::int32_t controller = 0;
    std::string sampleName;
    float filterKeyFollow = 0.0f;
    float driveAmount = 0.0f;
    float sampleStart = 0.0f;
    std::int32_t driveCode = 0;
    float driveModAmount = 0.0f;

    void Read(ChunkPayload& payload);
};

/** A program of a multi (2,716 bytes and its keygroups). */
struct VYR1ProgramInfo
{
    static constexpr std::uint64_t kBytes = 2716;
    /** The model's room; the record format gives larger counts no meaning. */
    static constexpr std::int32_t kMaxKeygroups = 500;

    std::int32_t exclusiveMode = 0;
    float portamentoTime = 0.0f;
    std::int32_t fineTune = 0;
    VYR1KeygroupInfo templateKeygroup;
    std::int32_t mute = 0;
    std::string name;
    std::int32_t releaseTrigger = 0;
    std::int32_t keygroupCount = 0;
    std::vector<VYR1KeygroupInfo> keygroups;

    /** False for a count outside 0..500, or a record the bytes left cannot hold. */
    bool Read(ChunkPayload& payload, bool headerOnly);
};

/** A whole multi record. */
struct VYR1MultiInfo
{
    static constexpr std::int32_t kMaxPrograms = 2;
    static constexpr std::int32_t kMaxVersion = 3;

    std::int32_t version = 0;
    std::string name;
    float gain = 1.0f;
    std::int32_t transposeOctaves = 0;
    std::int32_t transposeSemitones = 0;
    std::int32_t fineTune = 0;
    float filterCutoff = 0.0f;
    float filterResonance = 0.0f;
    std::int32_t velocityMode = 0;
    std::int32_t polyphony = 0;
    std::int32_t mono = 0;
    LfoInfo globalLfo1;
    LfoInfo globalLfo2;
    bool hasEffects = false;
    std::array<EffectInfo, 2> effects{};
    std::int32_t programCount = 0;
    std::array<VYR1ProgramInfo, kMaxPrograms> programs;

    /** Reads one record from the stream's position. False when it is no multi (magic, a version of 4 or
        more), claims more programs or keygroups than the model holds, or ends early. With headerOnly only
        the version and name are kept; the stream still ends after the record. */
    bool Read(InputStream& stream, bool headerOnly);
};

/** Text of a fixed field: up to its first NUL, each byte one character (the older products wrote 8-bit
    text). */
std::string LegacyFieldText(const char* bytes, std::size_t size);

/** One multi record at the stream's position as a program; null when refused. sourceVersion is the version
    of the bank the record comes from (3 for a file of its own); sample names resolve under sampleRoot. */
std::shared_ptr<Element> ConvertLegacyMulti(const Path& displayPath, InputStream& stream, bool streaming,
                                            int sourceVersion, const Path& sampleRoot,
                                            ElementLoadListener* listener);

/** Builds the layer of one program of the multi into the new program. */
void BuildLegacyMultiLayer(Element& program, const VYR1MultiInfo& multi, const VYR1ProgramInfo& info,
                           int programIndex, const Path& sampleRoot, ElementLoadListener* listener);

/** A legacy sample name as a file name: "/", "\\", "*" and "?" spelt out as "slash", "antislash", "star" and
    "question". Legacy bank volumes key their samples by it. */
std::string EscapeLegacySampleName(const std::string& name);
/** How EscapeLegacySampleName spells the character out; empty for one it keeps. */
std::string_view LegacySampleNameSpelling(char c) noexcept;

/** The sample path of a legacy sample name under its root: the characters a path cannot hold spelt out,
    except under the one bank that stored real paths. */
Path LegacySamplePath(const Path& sampleRoot, const std::string& name);
} // namespace vyr
