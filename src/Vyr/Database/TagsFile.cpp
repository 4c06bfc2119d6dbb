#include "Vyr/Database/TagsFile.h"

#include "Vyr/Database/DatabaseConstants.h"
#include "Vyr/Utils/InputStream.h"

#include <memory>
#include <vector>

namespace vyr::database
{
bool ReadJsonDocument(const Path& file, juce::var& value, std::string& error)
{
    value = juce::var();
    std::unique_ptr<InputStream> stream = file.CreateInputStream();
    if (stream == nullptr)
    {
        error = "cannot open " + file.ToString().ToStdString();
        return false;
    }
    // Read up to one byte past the cap, whatever length the stream claims.
    std::string bytes;
    std::vector<char> chunk(1 << 16);
    while (true)
    {
        const int read = stream->Read(chunk.data(), static_cast<int>(chunk.size()));
        if (read <= 0)
            break;
        bytes.append(chunk.data(), static_cast<size_t>(read));
        if (static_cast<long long>(bytes.size()) > kMaxTagsFileBytes)
        {
            error = file.ToString().ToStdString() + " is larger than " +
                    std::to_string(kMaxTagsFileBytes / (1024 * 1024)) + " MB";
            return false;
        }
    }
    const juce::Result result =
        juce::JSON::parse(juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size())), value);
    if (result.failed())
    {
        value = juce::var();
        error = file.ToString().ToStdString() + " is not valid JSON: " + result.getErrorMessage().toStdString();
        return false;
    }
    return true;
}

std::int64_t JsonStamp(const juce::var& document)
{
    const juce::var stamp = document.getProperty("timestamp", juce::var());
    if (stamp.isInt() || stamp.isInt64() || stamp.isDouble())
        return static_cast<std::int64_t>(static_cast<juce::int64>(stamp));
    return 0;
}

bool JsonElementText(const juce::var& element, std::string& text)
{
    if (element.isString() || element.isInt() || element.isInt64() || element.isDouble())
    {
        text = element.toString().toStdString();
        return true;
    }
    return false;
}

bool IsPathInsideVolume(const Path& path, const Path& root)
{
    const std::string text = path.ToString().ToStdString();
    const std::string prefix = root.ToString().ToStdString() + "/";
    if (root.IsEmpty() || text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0)
        return false;
    if (text.find('\0') != std::string::npos)
        return false;
    size_t start = prefix.size();
    while (start <= text.size())
    {
        size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string segment = text.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        start = end + 1;
    }
    return true;
}
} // namespace vyr::database
