#pragma once

#include "Vyr/FileSystem/Path.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace vyr::database
{
/** Reads a JSON document from the file system (the tags files, the standard tags) into value: false, with
    the reason in error, when the file does not open, is larger than kMaxTagsFileBytes or does not parse.
    Object properties keep their document order. Threads: any but the audio thread. */
bool ReadJsonDocument(const Path& file, juce::var& value, std::string& error);

/** The document's top-level "timestamp" as a signed 64-bit number; 0 when missing or not a number. */
std::int64_t JsonStamp(const juce::var& document);

/** The text of a list element: strings as they are, numbers by their decimal text; false for anything
    else (objects, arrays, booleans, null), which names no tag. */
bool JsonElementText(const juce::var& element, std::string& text);

/** Whether a path from a tags file names a file inside the volume whose root path is root: it must begin
    with root and '/', and hold no empty, "." or ".." segment and no NUL byte. */
bool IsPathInsideVolume(const Path& path, const Path& root);
} // namespace vyr::database
