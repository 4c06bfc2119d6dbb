#include "PreferencesTestSupport.h"

#include "Vyr/FileSystem/PreferencesDomainStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace vyr::test
{
namespace
{
std::filesystem::path MakeTemporaryFolder(const std::string& stem)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    return pattern;
}

class ConfigFolderEnvironment : public ::testing::Environment
{
  public:
    void TearDown() override
    {
        // Everything written reaches its file now, so no merge after this point recreates the folder.
        PreferencesDomainStore::SynchronizeAll();
        std::error_code error;
        std::filesystem::remove_all(PreferencesTestConfigFolder(), error);
    }
};

const std::filesystem::path& ConfigFolder()
{
    static const std::filesystem::path folder = [] {
        std::filesystem::path made = MakeTemporaryFolder("vyr-prefs-test");
        ::setenv("XDG_CONFIG_HOME", made.c_str(), 1);
        ::testing::AddGlobalTestEnvironment(new ConfigFolderEnvironment);
        return made;
    }();
    return folder;
}

// Set before main, so that nothing in this test program can reach the user's own preferences.
[[maybe_unused]] const bool configFolderSet = !ConfigFolder().empty();
} // namespace

std::filesystem::path PreferencesTestConfigFolder()
{
    return ConfigFolder();
}

std::string UniquePreferencesDomain(const std::string& stem)
{
    static std::atomic<int> counter{0};
    return "test." + stem + "." + std::to_string(::getpid()) + "." + std::to_string(counter++);
}

ScratchFolder::ScratchFolder(const std::string& stem) : path_(MakeTemporaryFolder(stem))
{
}

ScratchFolder::~ScratchFolder()
{
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

std::string ReadWholeFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
} // namespace vyr::test
