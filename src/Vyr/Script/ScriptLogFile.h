#pragma once

#include <juce_core/juce_core.h>

namespace vyr
{
/*  The script log file: one per user, "$XDG_STATE_HOME" (else "~/.local/state"), then a folder named after
    the product, then "ScriptProcessor.log". One appended line per script error and per exhausted script
    pool: the local time (day, month name, year, hours, minutes, seconds on a 24-hour clock), ": ", the
    message and a line end. Opened for each line and closed again; never truncated.

    Threads: any but the audio thread (file I/O). */
namespace ScriptLogFile
{
/** The file, its folders made when missing. */
juce::File GetFile();
/** Appends one line; a file that cannot be written loses the line silently. */
void AppendLine(const juce::String& message);
/** The time text that starts every line. */
juce::String TimeText();
} // namespace ScriptLogFile
} // namespace vyr
