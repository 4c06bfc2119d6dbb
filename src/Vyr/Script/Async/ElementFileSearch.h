#pragma once

#include "Vyr/FileSystem/Path.h"

#include <optional>

namespace vyr
{
class ScriptProcessor;
struct CommandText;

namespace script_commands
{
/** What a file search may accept besides an existing file: a sample load takes the empty path (the
    oscillator drops its sample), an impulse-response load does not. */
enum class ElementFile
{
    Sample,
    ImpulseResponse
};

/** The file a script names for a sample or an impulse response: the path itself or where the script element
    finds it, else below the "Samples" folder the bank's manifest names (the bank of the script's program, or
    of its original program). A split-sample name ("*a.L.wav*a.R.wav") is looked for by its first part and
    answered in the folder where that part lies. Nothing when no file is found; a split name without any part
    is never found. Threads: the command worker. */
std::optional<Path> FindElementFile(const ScriptProcessor& processor, const CommandText& text, ElementFile kind);
} // namespace script_commands
} // namespace vyr
