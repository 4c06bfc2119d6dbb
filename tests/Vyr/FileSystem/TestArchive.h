#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace vyr::test
{
/** One entry of a test archive; compression 0 stores the bytes, 1 to 9 deflates them. */
struct ArchiveEntry
{
    std::string name;
    std::string content;
    int compression = 9;
};

/** Writes a ZIP archive of the entries, in their order, replacing file. */
inline bool WriteTestArchive(const juce::File& file, const std::vector<ArchiveEntry>& entries)
{
    juce::ZipFile::Builder builder;
    for (const ArchiveEntry& entry : entries)
        builder.addEntry(new juce::MemoryInputStream(entry.content.data(), entry.content.size(), true),
                         entry.compression, juce::String::fromUTF8(entry.name.c_str()),
                         juce::Time(2024, 0, 1, 12, 0));
    file.deleteFile();
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out(file);
    return out.openedOk() && builder.writeToStream(out, nullptr);
}

/** Bytes that do not repeat in short cycles, so that a read from a wrong offset cannot match. */
inline std::string PatternBytes(size_t size, uint32_t seed)
{
    std::string bytes(size, '\0');
    uint32_t state = seed * 2654435761u + 1u;
    for (char& byte : bytes)
    {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

/** Everything left in a stream of the engine, read in pieces of pieceSize bytes. */
template <typename Stream> std::string ReadAll(Stream& stream, int pieceSize = 4096)
{
    std::string result;
    std::vector<char> piece(static_cast<size_t>(pieceSize));
    for (;;)
    {
        const int got = stream.Read(piece.data(), pieceSize);
        if (got <= 0)
            break;
        result.append(piece.data(), static_cast<size_t>(got));
    }
    return result;
}
} // namespace vyr::test
