#pragma once

#include "Vyr/Database/DatabaseV2.h"
#include "Vyr/Database/TagLibraryQuestion.h"
#include "Vyr/FileSystem/SearchPaths.h"

#include "BankBuilder/BankBuilder.h"
#include "DatabaseTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vyr::test
{
/** Real version-2 sound banks in sound-bank folders of a scratch folder, a tag library in a data folder of
    its own ($XDG_CONFIG_HOME points into the scratch folder), and the missing-library question caught
    instead of shown. The test thread is the message thread. Volumes the test mounted (or the code mounted
    from the scratch folder) are unmounted afterwards, and the question's flags and seams are reset. */
class SoundBankFixture : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    /** Writes a bank file at scratch/relativeFile; manifestXml (a "Manifest" document) is added unless
        empty. */
    std::filesystem::path WriteSoundBank(const std::string& relativeFile, std::vector<BankEntry> entries,
                                         const std::string& manifestXml = std::string());
    /** Mounts a written bank; the test fails when it does not mount. */
    std::shared_ptr<Volume> MountSoundBank(const std::filesystem::path& file);
    void UnmountSoundBank(const std::string& name);
    /** A folder of the scratch folder, made when missing, as an indexed sound-bank folder. */
    SearchPaths::Entry SoundBankFolder(const std::string& relativeFolder, bool recursive);
    void SetSoundBankFolders(std::vector<SearchPaths::Entry> entries);
    /** Runs the message loop until nothing is pending. */
    static void PumpSoundBankMessages();

    std::filesystem::path Scratch() const { return scratch.Get(); }
    std::filesystem::path DataFolder() const;

    DatabaseScratchFolder scratch;
    std::unique_ptr<ScopedEnvironment> configHome;
    std::unique_ptr<DatabaseV2> library;
    std::vector<SearchPaths::Entry> folders;
    std::vector<taglibrary::MessageBox> shownBoxes;
    std::vector<std::function<void(int)>> boxAnswers;
    std::vector<std::string> launchedUrls;
};

/** A tags file's text: {"timestamp": stamp, "presets": presetsJson}; without a stamp when stamp < 0. */
std::string SoundBankTagsJson(std::int64_t stamp, const std::string& presetsJson);
/** A short mono 16-bit WAV file's bytes; with a musical length (an "acid" chunk of two 4/4 bars) when
    asked. */
std::string SoundBankWavBytes(int frames = 64, bool withMusicalLength = false);
/** The rows of a query on the library's connection, each row's columns joined by '|'. */
std::vector<std::string> SoundBankRows(DatabaseV2& library, const std::string& sql);
} // namespace vyr::test
