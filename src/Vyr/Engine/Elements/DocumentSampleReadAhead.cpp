#include "Vyr/Engine/Elements/DocumentSampleReadAhead.h"

#include "Vyr/FileSystem/FileReadAhead.h"
#include "Vyr/FileSystem/Path.h"

#include <tinyxml2.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace vyr
{
namespace
{
const char* const kSamplePathAttribute = "SamplePath";
const char* const kSampleNameAttribute = "SampleName";
/** A purged sample stays on the disk until asked for. */
const char* const kPurgedAttribute = "SamplePurged";
/** A file's format header, the chunks before its audio and the head a streamed voice starts from (0.4 s of
    16-bit stereo at 48 kHz at the default preload): beyond that, the reads of many files compete for the disk
    with each other and the first block waits longer. */
constexpr std::int64_t kHeadBytes = 128 * 1024;
/** The metadata chunks writers put after the audio ("smpl", "LIST", "cue "). */
constexpr std::int64_t kTailBytes = 16 * 1024;
} // namespace

std::unique_ptr<BackgroundReadAhead> ReadAheadDocumentSamples(const tinyxml2::XMLElement& root,
                                                              const Path& baseFolder, bool legacyPaths)
{
    std::vector<Path> files;
    std::unordered_set<std::string> seen;
    std::vector<const tinyxml2::XMLElement*> pending{&root};
    while (!pending.empty())
    {
        const tinyxml2::XMLElement* node = pending.back();
        pending.pop_back();
        for (const tinyxml2::XMLElement* child = node->LastChildElement(); child != nullptr;
             child = child->PreviousSiblingElement())
            pending.push_back(child);
        const char* text = node->Attribute(kSamplePathAttribute);
        if (text == nullptr || *text == '\0' || node->BoolAttribute(kPurgedAttribute, false) ||
            !seen.insert(text).second)
            continue;
        Path path{String(text)};
        if (legacyPaths)
        {
            if (const char* name = node->Attribute(kSampleNameAttribute))
                path.Append(Path(String(name)));
            path.StripDollarOnNativeVolume();
        }
        if (!path.IsAbsolute())
        {
            if (baseFolder.IsEmpty())
                continue;
            path = baseFolder.GetChild(path);
        }
        files.push_back(std::move(path));
    }
    if (files.empty())
        return nullptr;
    return std::make_unique<BackgroundReadAhead>(files, kHeadBytes, kTailBytes);
}
} // namespace vyr
