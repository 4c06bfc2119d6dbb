// The standard sound-bank folders, in their Linux places, and their one-time addition to the list.
#include "Vyr/FileSystem/SearchPaths.h"

#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/FileSystem/PreferencesKeys.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdlib>

namespace vyr
{
namespace
{
const char* const kSoundBanksFolderName = "SoundBanks";

/** The user's data folder: $XDG_DATA_HOME when it names an absolute folder, else ~/.local/share. */
Path UserDataFolder()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // An empty or relative value fails the '/' test and is treated as unset.
    if (dataHome != nullptr && dataHome[0] == '/')
        return Path(dataHome);
    const juce::File home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    return Path(String(home.getFullPathName())).GetChild(Path(".local/share"));
}
} // namespace

Path SearchPaths::GetSystemSoundBanksFolder(const String& productName)
{
    // Only this path lower-cases the name: "Demo" gives "/usr/share/demo/SoundBanks", while the
    // user's folder keeps "Demo".
    return Path("/usr/share").GetChild(Path(productName.ToLower())).GetChild(Path(kSoundBanksFolderName));
}

Path SearchPaths::GetUserSoundBanksFolder(const String& productName)
{
    return UserDataFolder().GetChild(Path(productName)).GetChild(Path(kSoundBanksFolderName));
}

bool SearchPaths::AddStandardFolders(ConfigFile& store, const String& productName)
{
    // Checked before the list is touched, so a standard folder the user has deleted does not come
    // back on a later call.
    if (prefs::Read(&store, prefs::kSoundBanksFoldersHasStandard))
        return false;

    const String key = prefs::kSoundBanksFolders.name;
    std::vector<Entry> entries = ReadEntries(&store, key);
    for (const Path& folder : {GetSystemSoundBanksFolder(productName), GetUserSoundBanksFolder(productName)})
    {
        // Only the path is compared, so a folder already listed keeps its own flags.
        const bool listed = std::any_of(entries.begin(), entries.end(),
                                        [&](const Entry& entry) { return entry.path == folder; });
        if (!listed)
            entries.emplace_back(folder, false, true, true, true);
    }
    // The list goes in before the mark: if the run ends between the two, the next call repeats the
    // work, and the listed check prevents duplicates.
    WriteEntries(store, key, entries);
    prefs::Write(store, prefs::kSoundBanksFoldersHasStandard, true);
    return true;
}
} // namespace vyr
