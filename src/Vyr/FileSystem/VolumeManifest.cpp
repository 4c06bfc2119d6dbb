#include "Vyr/FileSystem/VolumeManifest.h"

#include "Vyr/Utils/InputStream.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vyr
{
namespace
{
constexpr const char* kRootName = "Manifest";
constexpr const char* kMetaDataSection = "MetaData";
// A record is read in pieces of this size, so its buffer grows only with bytes that really arrived, even
// on a stream that cannot tell its length.
constexpr uint32_t kVolumeManifestReadChunkBytes = 64 * 1024;

/** Reads exactly length bytes into record; false when the stream ends first. */
bool ReadRecordData(InputStream& stream, uint32_t length, std::string& record)
{
    record.clear();
    record.reserve(std::min(length, kVolumeManifestReadChunkBytes));
    while (record.size() < length)
    {
        const uint32_t wanted = std::min<uint32_t>(kVolumeManifestReadChunkBytes, length - static_cast<uint32_t>(record.size()));
        const size_t have = record.size();
        record.resize(have + wanted);
        const int got = stream.Read(record.data() + have, static_cast<int>(wanted));
        if (got != static_cast<int>(wanted))
            return false;
    }
    return true;
}

/** Whether a length can be right: not past the end of a stream that knows its length, and holdable. */
bool LengthFits(InputStream& stream, uint32_t length)
{
    if (length > String::kMaxLength)
        return false;
    const int64_t total = stream.GetLength();
    const int64_t position = stream.GetPosition();
    if (total < 0 || position < 0 || position > total)
        return true; // unknown: the chunked read finds out
    return static_cast<int64_t>(length) <= total - position;
}

String EntryValue(const tinyxml2::XMLElement& entry)
{
    const tinyxml2::XMLNode* first = entry.FirstChild();
    const tinyxml2::XMLText* text = first != nullptr ? first->ToText() : nullptr;
    if (text == nullptr)
        return String();
    return String(text->Value()).Trim();
}
} // namespace

VolumeManifest::VolumeManifest() = default;

VolumeManifest::~VolumeManifest() = default;

bool VolumeManifest::Read(InputStream& stream)
{
    std::vector<std::string> records;
    while (!stream.IsExhausted())
    {
        uint32_t length = 0;
        if (!stream.ReadUInt32(length) || !LengthFits(stream, length))
            return false;
        std::string record;
        if (!ReadRecordData(stream, length, record))
            return false;
        records.push_back(std::move(record));
    }
    if (records.empty())
        return true;

    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(records[0].data(), records[0].size()) != tinyxml2::XML_SUCCESS)
        return false;
    const tinyxml2::XMLElement* root = document.FirstChildElement();
    if (root == nullptr)
        return false;

    if (std::string_view(root->Name()) == kRootName)
    {
        for (const tinyxml2::XMLElement* section = root->FirstChildElement(); section != nullptr;
             section = section->NextSiblingElement())
        {
            Section& entries = sections_[String(section->Name())];
            for (const tinyxml2::XMLElement* entry = section->FirstChildElement(); entry != nullptr;
                 entry = entry->NextSiblingElement())
                entries.insert_or_assign(String(entry->Name()), EntryValue(*entry));
        }
    }

    Section& metaData = sections_[String(kMetaDataSection)];
    for (size_t i = 1; i < records.size(); ++i)
    {
        const std::string& record = records[i];
        // Zero bytes stay in the value; an empty record gives the null text.
        const String value =
            record.empty() ? String() : String(record.data(), static_cast<uint32_t>(record.size()), false);
        metaData.insert_or_assign(String::FromUInt(static_cast<uint32_t>(i - 1)), value);
    }
    return true;
}

String VolumeManifest::GetValue(const String& section, const String& key, const String& defaultValue) const
{
    const auto foundSection = sections_.find(section);
    if (foundSection == sections_.end())
        return defaultValue;
    const auto foundKey = foundSection->second.find(key);
    if (foundKey == foundSection->second.end())
        return defaultValue;
    return foundKey->second;
}
} // namespace vyr
