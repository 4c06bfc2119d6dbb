#include "Vyr/FileSystem/TemporaryFile.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyr
{
namespace
{
// Names tried before giving up: enough for any real use, and a bound when something else is wrong.
constexpr int kMaxNameAttempts = 10000;

std::mutex folderMutex;
// A fresh folder made when the usual one cannot be trusted, kept for the process; by its base folder.
std::string fallbackBase;
std::string fallbackFolder;

std::string BaseFolder()
{
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && tmpdir[0] == '/')
    {
        struct stat info
        {
        };
        if (::stat(tmpdir, &info) == 0 && S_ISDIR(info.st_mode))
        {
            std::string base(tmpdir);
            while (base.size() > 1 && base.back() == '/')
                base.pop_back();
            return base;
        }
    }
    return "/tmp";
}

/** Whether folder is a real folder (not a link) of this user that no one else may enter, made so when it
    is the user's own. */
bool IsPrivateFolder(const std::string& folder)
{
    struct stat info
    {
    };
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return false;
    return true;
}

std::string PrivateFolder()
{
    const std::string base = BaseFolder();
    const std::string folder = base + "/vyr-" + std::to_string(static_cast<unsigned long>(::geteuid()));

    std::lock_guard<std::mutex> guard(folderMutex);
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST)
    {
        if (IsPrivateFolder(folder))
            return folder;
    }
    if (fallbackBase == base && IsPrivateFolder(fallbackFolder))
        return fallbackFolder;
    std::string pattern = folder + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    fallbackBase = base;
    fallbackFolder = pattern;
    return fallbackFolder;
}

std::string SafeName(const String& text)
{
    std::string name = text.ToStdString();
    for (char& c : name)
        if (c == '/')
            c = '_';
    return name;
}
} // namespace

Path TemporaryFile::GetTempDirectory()
{
    const std::string folder = PrivateFolder();
    return folder.empty() ? Path() : Path(String(folder));
}

Path TemporaryFile::CreateTempFilePath(const String& suffix)
{
    return GetNonexistentChild("temp", suffix);
}

Path TemporaryFile::GetNonexistentChild(const String& baseName, const String& suffix)
{
    const std::string folder = PrivateFolder();
    if (folder.empty())
        return Path();
    const std::string base = SafeName(baseName);
    const std::string end = SafeName(suffix);
    for (int n = 0; n < kMaxNameAttempts; ++n)
    {
        const std::string name = n == 0 ? base + end : base + " " + std::to_string(n) + end;
        if (name.empty())
            continue;
        const std::string file = folder + "/" + name;
        const int handle = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (handle >= 0)
        {
            ::close(handle);
            return Path(String(file));
        }
        // Taken names are skipped; any other failure (a full disk, a name too long) will not get better.
        if (errno != EEXIST && errno != EISDIR)
            return Path();
    }
    return Path();
}
} // namespace vyr
