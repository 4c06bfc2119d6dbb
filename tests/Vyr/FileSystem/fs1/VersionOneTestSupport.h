#pragma once

// Shared by the version-1 container tests: banks written by the test builder into a folder of the test's
// own, mounted directly (not through the registry) unless a test says otherwise.
#include "../VolumeTestSupport.h"
#include "BankBuilder/BankBuilder.h"
#include "BankBuilder/VersionOneBankBuilder.h"

#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/fs1/VyrFS.h"
#include "Vyr/Utils/InputStream.h"

#include <memory>
#include <string>
#include <vector>

namespace vyr::test
{
inline Path PathOfFile(const juce::File& file)
{
    return Path(String(file.getFullPathName().toStdString()));
}

inline std::string ReadStream(InputStream& stream)
{
    std::string out;
    char buffer[1000];
    for (int got; (got = stream.Read(buffer, sizeof buffer)) > 0;)
        out.append(buffer, size_t(got));
    return out;
}

inline std::vector<std::string> FileNames(const std::vector<Path>& paths)
{
    std::vector<std::string> names;
    for (const Path& path : paths)
        names.push_back(path.GetFileName().ToStdString());
    return names;
}

/** Bytes that repeat nowhere within a bank, so that a piece of one file is never mistaken for another's. */
inline std::string PatternBytes(size_t count, int seed = 0)
{
    std::string bytes(count, '\0');
    uint32_t state = 0x9E3779B9u * uint32_t(seed + 1);
    for (size_t i = 0; i < count; ++i)
    {
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

class VersionOneBankTest : public testing::Test
{
  protected:
    juce::File Bank(const char* name = "Bank.vyf") const { return folder_.Child(name); }

    /** Writes the bank and mounts it read-only. */
    std::unique_ptr<VyrFS> WriteAndMount(const std::vector<VersionOneEntry>& entries, const VersionOneOptions& options = {},
                                         const char* name = "Bank.vyf")
    {
        layout_ = WriteVersionOneBank(Bank(name), entries, options);
        return std::make_unique<VyrFS>(PathOfFile(Bank(name)), true);
    }

    std::string ReadFile(VyrFS& volume, const char* path)
    {
        std::unique_ptr<InputStream> stream = volume.CreateInputStream(Path(path));
        return stream != nullptr ? ReadStream(*stream) : std::string("<none>");
    }

    TempFolder folder_;
    ScopedMount root_{std::make_shared<NativeFS>("/", Path("/"), Volume::MediaFixedDisk)};
    VersionOneLayout layout_;
};
} // namespace vyr::test
