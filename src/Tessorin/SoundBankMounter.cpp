#include "Tessorin/SoundBankMounter.h"

#include "Vyr/FileSystem/Path.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <string>

namespace tzr
{
namespace
{
/** The mounting thread waits this long for a stop between banks when its plug-in goes. */
constexpr int kStopTimeoutMilliseconds = 10000;

bool IsContainerName(const vyr::Path& file)
{
    return file.GetExtension().ToLower() == vyr::String(".vyf");
}

/** Other files worth asking the volume creators about: reading the first bytes of every sample of a large
    folder would cost more than the whole mount. */
bool MayBeBank(const vyr::Path& file)
{
    const vyr::String extension = file.GetExtension().ToLower();
    return extension == vyr::String(".dat") || extension == vyr::String(".iso");
}

/** Whether the folder is there and can be listed: a folder on an unplugged disk, or one we may not read,
    lists as empty, which must not pass for a folder without banks. */
bool CanListFolder(const vyr::Path& folder)
{
    const vyr::PathAttributes attributes = folder.GetAttributes();
    if (!attributes.exists || !attributes.isDirectory)
        return false;
    const vyr::String absolute = folder.GetAbsolutePath().ToString();
    if (absolute.StartsWith(vyr::String("/")))
    {
        const juce::File native(absolute.ToJuceString());
        return native.isDirectory() && native.hasReadAccess();
    }
    return true;
}

/** A bank file's place in the mounting order: folder, name without its closing number, that number. */
struct BankOrderKey
{
    std::string folder;
    std::string stem;
    uint64_t part = 0;
    std::string extension;

    explicit BankOrderKey(const vyr::Path& file)
        : folder(file.GetParent().ToString().ToStdString()), stem(file.GetFileNameWithoutExtension().ToStdString()),
          extension(file.GetExtension().ToStdString())
    {
        size_t digits = stem.size();
        while (digits > 0 && stem[digits - 1] >= '0' && stem[digits - 1] <= '9' && stem.size() - digits < 18)
            --digits;
        for (size_t i = digits; i < stem.size(); ++i)
            part = part * 10 + uint64_t(stem[i] - '0');
        stem.resize(digits);
    }

    bool operator<(const BankOrderKey& other) const
    {
        return std::tie(folder, stem, part, extension) < std::tie(other.folder, other.stem, other.part, other.extension);
    }
};

/** The candidate bank files under folder, depth first; sub-folders only when recursive. */
void CollectBanks(const vyr::Path& folder, bool recursive, std::vector<vyr::Path>& banks,
                  const std::function<bool()>& shouldStop)
{
    std::vector<vyr::Path> entries;
    folder.List(entries);
    for (const vyr::Path& entry : entries)
    {
        if (shouldStop())
            return;
        const vyr::PathAttributes attributes = entry.GetAttributes();
        if (attributes.isDirectory)
        {
            if (recursive)
                CollectBanks(entry, true, banks, shouldStop);
        }
        else if (IsContainerName(entry) || (MayBeBank(entry) && entry.CanMount()))
            banks.push_back(entry);
    }
}
} // namespace

SoundBankMounter::SoundBankMounter(std::vector<vyr::SearchPaths::Entry> searchFolders, Reporter report,
                                   MountedListener onMounted)
    : juce::Thread("SoundBankMounter"), folders(std::move(searchFolders)), reporter(std::move(report)),
      mounted(std::move(onMounted))
{
}

SoundBankMounter::~SoundBankMounter()
{
    stopThread(kStopTimeoutMilliseconds);
}

void SoundBankMounter::Start()
{
    done.store(false, std::memory_order_release);
    finished.reset();
    if (!startThread())
    {
        done.store(true, std::memory_order_release);
        finished.signal();
    }
}

void SoundBankMounter::Stop()
{
    stopThread(kStopTimeoutMilliseconds);
}

bool SoundBankMounter::WaitUntilDone(int timeoutMilliseconds)
{
    return finished.wait(timeoutMilliseconds) || IsDone();
}

void SoundBankMounter::run()
{
    const bool finishedAll = MountFolders(
        folders, reporter, mounted, [this] { return threadShouldExit(); }, &banksFound, &banksDone);
    completed.store(finishedAll, std::memory_order_release);
    done.store(true, std::memory_order_release);
    finished.signal();
}

void SoundBankMounter::SortInPartOrder(std::vector<vyr::Path>& banks)
{
    std::stable_sort(banks.begin(), banks.end(),
                     [](const vyr::Path& a, const vyr::Path& b) { return BankOrderKey(a) < BankOrderKey(b); });
}

bool SoundBankMounter::MountFolders(const std::vector<vyr::SearchPaths::Entry>& folders,
                                    const Reporter& reporter, const MountedListener& mounted,
                                    const std::function<bool()>& shouldStop, std::atomic<int>* found,
                                    std::atomic<int>* looked)
{
    // Two folders may hold the same bank (one inside the other): it is mounted, or reported, once.
    std::set<std::string> seen;
    for (const vyr::SearchPaths::Entry& entry : folders)
    {
        if (shouldStop())
            return false;
        if (!entry.automount || entry.path.IsEmpty())
            continue;
        if (!CanListFolder(entry.path))
        {
            if (reporter)
                reporter(vyr::String(kMissingFolderTitle),
                         vyr::String(kMissingFolderText).Arg(entry.path.ToString()));
            continue;
        }
        std::vector<vyr::Path> listed;
        CollectBanks(entry.path, entry.recursive, listed, shouldStop);
        SortInPartOrder(listed);
        std::vector<vyr::Path> banks;
        for (vyr::Path& bank : listed)
            if (seen.insert(bank.ToString().ToStdString()).second)
                banks.push_back(std::move(bank));
        if (found != nullptr)
            found->fetch_add(static_cast<int>(banks.size()), std::memory_order_relaxed);
        for (const vyr::Path& bank : banks)
        {
            if (shouldStop())
                return false;
            vyr::String errorText;
            if (bank.Mount(true, errorText))
            {
                if (mounted)
                    mounted(bank.GetFileName());
            }
            else if (reporter)
                reporter(vyr::String(kMountFailedTitle), errorText);
            if (looked != nullptr)
                looked->fetch_add(1, std::memory_order_relaxed);
        }
    }
    return true;
}
} // namespace tzr
