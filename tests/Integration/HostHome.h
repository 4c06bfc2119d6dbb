#pragma once

// A home folder of its own for runs of the headless host: created empty, removed afterwards, with the
// product's preferences naming the sound-bank folders a test gives.

#include "CommandRun.h"

#include "Vyr/FileSystem/PreferencesFileFormat.h"
#include "Vyr/FileSystem/SearchPaths.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vyr::host
{
class HostHome
{
  public:
    explicit HostHome(const std::string& prefix)
        : folder_(std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    ~HostHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    HostHome(const HostHome&) = delete;
    HostHome& operator=(const HostHome&) = delete;

    const std::filesystem::path& Folder() const noexcept { return folder_; }
    std::filesystem::path PreferencesFile() const
    {
        return folder_ / ".config" / "VyrPreferences" / "com.vantor.Tessorin.prefs";
    }

    /** Writes the product's preferences with these sound-bank folders. */
    void NameSoundBankFolders(const std::vector<SearchPaths::Entry>& folders) const
    {
        PreferencesTable table;
        table["SoundBanksFolders"] = PreferencesValue::Text(SearchPaths::PrintEntries(folders).ToStdString());
        std::filesystem::create_directories(PreferencesFile().parent_path());
        std::ofstream(PreferencesFile().string(), std::ios::binary) << PreferencesFileFormat::Encode(table);
    }

    /** The headless host run with this home: its exit code; everything it printed is added to output. */
    int RunHost(const std::vector<std::string>& arguments, std::string& output) const
    {
        std::vector<std::string> words = {"env", "HOME=" + folder_.string(),
                                          "XDG_CONFIG_HOME=" + (folder_ / ".config").string(),
                                          "XDG_DATA_HOME=" + (folder_ / ".local/share").string(), VYR_HEADLESS_HOST};
        words.insert(words.end(), arguments.begin(), arguments.end());
        const CommandRun run = RunCommand(words);
        output += run.output;
        return run.exitCode;
    }

  private:
    std::filesystem::path folder_;
};
} // namespace vyr::host
