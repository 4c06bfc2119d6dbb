#pragma once

#include <filesystem>

namespace vyr::database
{
/** The product's data folder, sibling of the preferences store's folder in the user's configuration
    folder ($XDG_CONFIG_HOME, else ~/.config): it holds both databases and the bank pictures' cache.
    Created when missing. Threads: any but the audio thread. */
std::filesystem::path GetDataFolder();
} // namespace vyr::database
