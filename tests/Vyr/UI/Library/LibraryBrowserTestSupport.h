#pragma once

#include "Vyr/Database/DatabaseV2.h"
#include "Vyr/FileSystem/SearchPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vyr
{
class ConfigFile;
}

namespace vyr::test
{
/** One program of a test bank: its name (without ".vyrp"), its timbres and its [type, sub-type] pairs. */
struct LibraryBrowserProgram
{
    std::string name;
    std::vector<std::string> timbres;
    std::vector<std::pair<std::string, std::string>> types;
};

/** A scratch data folder ($XDG_CONFIG_HOME) with a fresh tag library, an indexed sound-bank folder holding
    real banks written by the test, the shared preferences store, no display (the worker shows no window) and
    no process-wide indexing worker before and after the test. The test thread is the message thread. */
class LibraryBrowserFixture : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    /** Writes Banks/<name> ("X.vyf") with the programs under "Instruments" and their tags file. */
    std::filesystem::path WriteLibraryBank(const std::string& name, const std::vector<LibraryBrowserProgram>& programs,
                                           const std::string& folder = "Banks");
    /** The folder as the only indexed sound-bank folder (or none when empty). */
    void SetLibraryFolders(const std::vector<std::string>& relativeFolders);
    /** Runs the message loop until predicate holds or timeoutMs passed; true when it holds. */
    static bool PumpLibraryUntil(const std::function<bool()>& predicate, int timeoutMs = 10000);
    static void PumpLibraryMessages();
    ConfigFile& Preferences();
    std::vector<std::string> LibraryVolumeNames();

    std::filesystem::path scratch;
    std::string previousConfigHome;
    std::string previousDisplay;
    bool hadDisplay = false;
};
} // namespace vyr::test
