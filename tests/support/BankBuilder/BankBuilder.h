#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

/*  Writes version-2 sound-bank containers (".vyf") for tests and fuzz seeds; the product only reads them.
    It goes through the container's own writing path (createHeader, createDirectory, allocate, the
    records' writeTo and the name-field writer) and builds each folder's index tree itself, bulk-loaded
    with a small node capacity so that small banks already have inner nodes and chains of several
    leaves. */
namespace vyr::test
{
struct BankEntry
{
    /** '/'-separated from the root folder; folders on the way are made. A path ending in '/' is an empty
        folder. */
    std::string path;
    std::string data;
    /** 0 plain, 1 the header cipher, any other value the content cipher. */
    int cipherKind = 0;
};

struct BankOptions
{
    /** 2 or 3. */
    uint32_t version = 3;
    bool namesEnciphered = true;
    /** Entries per tree node (at least 1). */
    size_t nodeCapacity = 2;
    /** The content cipher of files of kinds other than 0 and 1. */
    std::string contentCipherName;
    std::string contentKey;
};

/** Where the builder put things, for tests that damage a bank on purpose. Keys are entry paths as given
    without a trailing '/' ("" for the root folder). */
struct BankLayout
{
    std::map<std::string, uint64_t> records;
    std::map<std::string, uint64_t> dataOffsets;
    std::map<std::string, uint64_t> trees;
    /** In chain order. */
    std::map<std::string, std::vector<uint64_t>> leaves;
    std::map<std::string, std::vector<uint64_t>> innerNodes;
    uint64_t length = 0;
};

/** Replaces the file with a new container holding the entries. Throws std::runtime_error when it
    cannot be written (or a file needs a content cipher that the options do not give). */
BankLayout WriteBank(const juce::File& file, const std::vector<BankEntry>& entries, const BankOptions& options = {});

/** A manifest stream holding one XML record. */
std::string ManifestBytes(const std::string& xml);

std::string ReadBytes(const juce::File& file);
void WriteBytes(const juce::File& file, const std::string& bytes);
/** Overwrites bytes of the file in place. */
void PatchBytes(const juce::File& file, uint64_t offset, const std::string& bytes);
std::string LittleEndian32(uint32_t value);
std::string LittleEndian64(uint64_t value);
} // namespace vyr::test
