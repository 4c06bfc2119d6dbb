#include "Vyr/Database/TagsFile.h"

#include "Vyr/Database/DatabaseConstants.h"
#include "Vyr/Database/Sqlite/DatabaseError.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/Database/Sqlite/Sqlite3Cursor.h"
#include "Vyr/Utils/InputStream.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace vyr::database
{
namespace
{
/** The members of the top level (the elements of an array, one row without key for a scalar) in document
    order, read in one parse. A text that is not JSON fails the statement. */
const char* const kTagsFileTopLevel = "select key, type, atom from json_each(?)";

std::int64_t TagsFileStampFromDouble(double value)
{
    // 2^63 is the first double past the signed 64-bit range; a cast beyond it is undefined.
    constexpr double kTagsFileStampLimit = 9223372036854775808.0;
    if (std::isnan(value))
        return 0;
    if (value >= kTagsFileStampLimit)
        return std::numeric_limits<std::int64_t>::max();
    if (value < -kTagsFileStampLimit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}
} // namespace

bool ReadCappedFileText(const Path& file, std::string& bytes, std::string& error)
{
    bytes.clear();
    std::unique_ptr<InputStream> stream = file.CreateInputStream();
    if (stream == nullptr)
    {
        error = "cannot open " + file.ToString().ToStdString();
        return false;
    }
    // Read up to one byte past the cap, whatever length the stream claims.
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
            bytes.clear();
            return false;
        }
    }
    return true;
}

bool ReadTagsFileStamp(sqlite3x::sqlite3_connection& connection, const std::string& text, std::int64_t& stamp,
                       std::string& error)
{
    stamp = 0;
    try
    {
        sqlite3x::sqlite3_command query(connection, kTagsFileTopLevel);
        query.bind(1, text);
        sqlite3x::sqlite3_cursor cursor = query.executecursor();
        while (cursor.step())
        {
            if (cursor.isnull(0))
            {
                error = "the top level is neither an object nor an array";
                stamp = 0;
                return false;
            }
            if (cursor.getstring(0) != "timestamp")
                continue;
            // Of a key given twice the last value counts.
            const std::string type = cursor.getstring(1);
            if (type == "integer")
                stamp = cursor.getint64(2);
            else if (type == "real")
                stamp = TagsFileStampFromDouble(cursor.getdouble(2));
            else
                stamp = 0;
        }
    }
    catch (const sqlite3x::database_error& failure)
    {
        stamp = 0;
        error = failure.what();
        return false;
    }
    return true;
}

std::int64_t ReadTagsFile(sqlite3x::sqlite3_connection& connection, const Path& file, std::string* text)
{
    if (file.IsEmpty())
        return 0;
    std::string bytes;
    std::string error;
    if (!ReadCappedFileText(file, bytes, error))
    {
        if (file.GetAttributes().exists)
            std::cerr << "Tags file not read: " << error << std::endl;
        return 0;
    }
    std::int64_t stamp = 0;
    if (!ReadTagsFileStamp(connection, bytes, stamp, error))
    {
        std::cerr << "Tags file not read: " << file.ToString().CStr() << " is not valid JSON: " << error
                  << std::endl;
        return 0;
    }
    if (text != nullptr)
        *text = std::move(bytes);
    return stamp;
}

std::string JsonRealText(double value)
{
    return juce::var(value).toString().toStdString();
}

bool ReadJsonDocument(const Path& file, juce::var& value, std::string& error)
{
    value = juce::var();
    std::string bytes;
    if (!ReadCappedFileText(file, bytes, error))
        return false;
    const juce::Result result = juce::JSON::parse(ToJuceString(bytes), value);
    if (result.failed())
    {
        value = juce::var();
        error = file.ToString().ToStdString() + " is not valid JSON: " + result.getErrorMessage().toStdString();
        return false;
    }
    return true;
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
    if (root.IsEmpty())
        return false;
    return IsPathTextInsideVolume(path.ToString().View(), root.ToString().ToStdString() + "/");
}

bool IsPathTextInsideVolume(std::string_view text, std::string_view prefix)
{
    if (prefix.empty() || text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0)
        return false;
    if (text.find('\0') != std::string_view::npos)
        return false;
    size_t start = prefix.size();
    while (start <= text.size())
    {
        size_t end = text.find('/', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view segment = text.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        start = end + 1;
    }
    return true;
}
} // namespace vyr::database
