#include "support/FuzzEnvironment.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <unistd.h>

namespace vyr::fuzz
{
namespace
{
struct Scratch
{
    Scratch()
    {
        folder = std::filesystem::temp_directory_path() / ("vyr-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / ".config");
        ::setenv("HOME", folder.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder / ".local" / "share").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (folder / ".local" / "state").c_str(), 1);
    }
    ~Scratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
};
} // namespace

const std::filesystem::path& ScratchFolder()
{
    static const Scratch scratch;
    return scratch.folder;
}
} // namespace vyr::fuzz
