#pragma once

#include <filesystem>

namespace vyr::fuzz
{
/** A folder of the process's own under the temporary folder, made on first use and removed at exit. The
    first call also points HOME and the XDG folders into it, so that no harness reads or writes the user's
    preferences, favourites, data or logs. */
const std::filesystem::path& ScratchFolder();
} // namespace vyr::fuzz
