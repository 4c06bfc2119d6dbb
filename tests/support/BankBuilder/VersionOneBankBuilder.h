#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

/*  Writes version-1 sound-bank containers (".vyf") for tests and fuzz seeds through the container's own
    writing path: a new device and inode table for the root folder, then a writable mount of the scratch
    file whose folders and streams write the entries (enciphered with the content cipher once the
    manifest is there). The product mounts read-only. */
namespace vyr::test
{
struct VersionOneEntry
{
    /** '/'-separated from the root folder; folders on the way are made. A path ending in '/' is an empty
        folder. */
    std::string path;
    std::string data;
};

struct VersionOneOptions
{
    uint16_t version = 2;
    uint32_t blockSize = 4096;
    uint64_t maxInodes = 262144;
    std::string label;
    /** The manifest's XML (written as one record); none when empty. */
    std::string manifestXml;
    /** A content cipher ("blowfish" or "light") and key for the entries; the manifest stays plain. */
    std::string cipherName;
    std::string key;
    /** Splits the container into parts of that many bytes after writing it (the superblock says so). */
    uint64_t partSize = 0;
    /** The first five bytes: "VyrFS" or the older "VYR S". */
    std::string magic = "VyrFS";
};

/** Where things are, for tests that damage a bank on purpose. */
struct VersionOneLayout
{
    /** Inode numbers by entry path without a trailing '/' ("" for the root). */
    std::map<std::string, uint64_t> inodes;
    uint64_t dataStart = 0;
    uint64_t length = 0;
};

/** Replaces the file (and any part files) with a new container holding the entries; mounts the native
    disks first when the process has not. Throws
    std::runtime_error when it cannot be written. */
VersionOneLayout WriteVersionOneBank(const juce::File& file, const std::vector<VersionOneEntry>& entries,
                                     const VersionOneOptions& options = {});

/** The byte position of an inode's record in the container (unsplit). */
uint64_t VersionOneRecordPosition(const juce::File& file, uint64_t inodeNumber);
/** The byte position of a data block (unsplit). */
uint64_t VersionOneBlockPosition(const juce::File& file, uint64_t block);
} // namespace vyr::test
