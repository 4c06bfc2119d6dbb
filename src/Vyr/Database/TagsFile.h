#pragma once

#include "Vyr/FileSystem/Path.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace sqlite3x
{
class sqlite3_connection;
} // namespace sqlite3x

namespace vyr::database
{
/** Reads a file's bytes whole: false, with the reason in error, when it does not open or is larger than
    kMaxTagsFileBytes. Threads: any but the audio thread. */
bool ReadCappedFileText(const Path& file, std::string& text, std::string& error);

/** Checks a tags file's text with SQLite's JSON reader, which reads a bank's tens of thousands of presets
    many times faster than juce::JSON, on any connection (nothing is read from or written to its tables):
    false, with the reason in error, when the text is not a JSON object or array. stamp is the top-level
    "timestamp" as a signed 64-bit number (the last one when the key is given twice), 0 when it is missing
    or not a number. */
bool ReadTagsFileStamp(sqlite3x::sqlite3_connection& connection, const std::string& text, std::int64_t& stamp,
                       std::string& error);

/** A tags file's stamp (ReadTagsFileStamp), keeping its text in text when asked: the text stays empty
    unless the file is JSON. A file that exists and cannot be read or parsed gets a message and stamp 0. */
std::int64_t ReadTagsFile(sqlite3x::sqlite3_connection& connection, const Path& file, std::string* text);

/** The text of a JSON number the way juce::var writes it (1.0, 0.5, 1e+20), so that a tag named by a
    number reads the same whichever reader parsed it. */
std::string JsonRealText(double value);

/** Reads a JSON document from the file system (the tags files, the standard tags) into value: false, with
    the reason in error, when the file does not open, is larger than kMaxTagsFileBytes or does not parse.
    Object properties keep their document order. Threads: any but the audio thread. */
bool ReadJsonDocument(const Path& file, juce::var& value, std::string& error);

/** The text of a list element: strings as they are, numbers by their decimal text; false for anything
    else (objects, arrays, booleans, null), which names no tag. */
bool JsonElementText(const juce::var& element, std::string& text);

/** Whether a path from a tags file names a file inside the volume whose root path is root: it must begin
    with root and '/', and hold no empty, "." or ".." segment and no NUL byte. */
bool IsPathInsideVolume(const Path& path, const Path& root);
/** The same test on texts, for a caller that checks many paths against one root: rootPrefix is the root
    path's text followed by '/', empty for an empty root (nothing is inside it). */
bool IsPathTextInsideVolume(std::string_view text, std::string_view rootPrefix);
} // namespace vyr::database
