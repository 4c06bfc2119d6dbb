#pragma once

// Writes legacy sound banks (".dat") and their sample records, which the instrument only reads: tests and
// the fuzz harness describe samples and presets as tables of records and get the file's bytes. Header
// fields are written as the tables state them, so that a test can make a record lie.

#include "support/WavBytes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vyr::test
{
struct LegacySampleRecord
{
    std::string name;
    int32_t channels = 1;
    int32_t bitsPerSample = 16;
    float sampleRate = 44100.0f;
    /** One value per frame; the right channel only for stereo records. */
    std::vector<int16_t> left;
    std::vector<int16_t> right;
    uint32_t playbackStart = 0;
    int32_t playbackStop = 0;
    uint32_t loopStart = 0;
    /** Loop type + 1; 0 for no loop. */
    int32_t loopField = 0;
    uint32_t loopLength = 0;
    /** The header's frame count when not -1 (the data still holds left.size() frames). */
    int64_t statedFrames = -1;
};

/** The 212-byte header and the big-endian data: mono values in a row, stereo as two planar blocks of
    frames + 1 values. */
inline std::string LegacySampleRecordBytes(const LegacySampleRecord& record)
{
    std::string out;
    const uint32_t frames = uint32_t(record.statedFrames >= 0 ? record.statedFrames : int64_t(record.left.size()));
    out.append(6, '\0');
    std::string name = record.name.substr(0, 64);
    name.resize(64, '\0');
    out += name;
    out.append(10, '\0');
    PutBigEndian(out, record.playbackStart, 4);
    PutBigEndian(out, uint32_t(record.playbackStop), 4);
    PutBigEndian(out, record.loopStart, 4);
    PutBigEndian(out, uint32_t(record.loopField), 4);
    PutBigEndian(out, record.loopLength, 4);
    uint32_t rate = 0;
    std::memcpy(&rate, &record.sampleRate, 4);
    PutBigEndian(out, rate, 4);
    out.append(8, '\0');
    PutBigEndian(out, frames, 4);
    PutBigEndian(out, uint32_t(record.channels), 4);
    PutBigEndian(out, uint32_t(record.bitsPerSample), 4);
    out.append(88, '\0');
    for (int16_t value : record.left)
        PutBigEndian(out, uint16_t(value), 2);
    if (record.channels == 2)
    {
        out.append(2, '\0');
        for (int16_t value : record.right)
            PutBigEndian(out, uint16_t(value), 2);
        out.append(2, '\0');
    }
    return out;
}

/** A preset-tree entry: a folder of entries, or a preset whose multi record is given whole. */
struct LegacyPresetNode
{
    std::string name;
    bool folder = false;
    std::vector<LegacyPresetNode> children;
    std::vector<char> multi;
};

struct LegacyBankOptions
{
    std::string magic = "VYR ";
    int32_t storedVersion = 2;
    /** A later part of a split bank: its preset-tree position is -1 and no tree is written. */
    bool splitPart = false;
    /** The directory's entry count when not -1. */
    int64_t statedEntries = -1;
};

inline void WriteLegacyNodeList(std::string& out, const std::vector<LegacyPresetNode>& nodes)
{
    PutBigEndian(out, uint32_t(nodes.size()), 4);
    for (const LegacyPresetNode& node : nodes)
    {
        PutBigEndian(out, node.folder ? 1u : 0u, 4);
        if (node.folder)
        {
            std::string name = node.name.substr(0, 32);
            name.resize(32, '\0');
            out += name;
            WriteLegacyNodeList(out, node.children);
        }
        else
        {
            out.append(4, '\0');
            out.append(node.multi.begin(), node.multi.end());
        }
    }
}

/** The bank: header, sample records from the data base on, the directory, then the preset tree. */
inline std::string LegacyBankBytes(const std::vector<LegacySampleRecord>& samples,
                                   const std::vector<LegacyPresetNode>& presets, const LegacyBankOptions& options = {})
{
    const bool wide = options.storedVersion >= 2;
    const int effective = options.splitPart ? 3 : options.storedVersion;
    const size_t headerBytes = 16 + (wide ? 24 : 12) + 128;
    std::string records;
    std::vector<uint64_t> offsets;
    for (const LegacySampleRecord& sample : samples)
    {
        offsets.push_back(records.size());
        records += LegacySampleRecordBytes(sample);
    }
    std::string directory;
    PutBigEndian(directory, uint32_t(options.statedEntries >= 0 ? options.statedEntries : int64_t(samples.size())), 4);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        directory.append(10, '\0');
        directory.push_back(char(std::min<size_t>(samples[i].name.size(), 255)));
        std::string name = samples[i].name.substr(0, 63);
        name.resize(63, '\0');
        directory += name;
        directory.append(66, '\0');
        PutBigEndian(directory, offsets[i], effective >= 2 ? 8 : 4);
        if (effective == 1)
            directory.append(220, '\0');
    }
    std::string tree;
    if (!options.splitPart)
        WriteLegacyNodeList(tree, presets);

    const uint64_t dataBase = headerBytes;
    const uint64_t directoryPosition = dataBase + records.size();
    const uint64_t treePosition = options.splitPart ? ~uint64_t(0) : directoryPosition + directory.size();
    std::string out = options.magic.substr(0, 4);
    out.append(4, '\0');
    PutBigEndian(out, uint32_t(options.storedVersion), 4);
    out.append(4, '\0');
    for (uint64_t position : {treePosition, dataBase, directoryPosition})
        PutBigEndian(out, position, wide ? 8 : 4);
    out.append(128, '\0');
    return out + records + directory + tree;
}

/** Frames of a sine of that many cycles per frame count at the amplitude, as 16-bit values. */
inline std::vector<int16_t> LegacySineValues(size_t frames, double cyclesPerFrame, double amplitude)
{
    std::vector<int16_t> values(frames);
    for (size_t i = 0; i < frames; ++i)
        values[i] = int16_t(std::lround(amplitude * 32767.0 * std::sin(6.283185307179586 * cyclesPerFrame * double(i))));
    return values;
}
} // namespace vyr::test
