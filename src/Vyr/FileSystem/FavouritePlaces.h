#pragma once

#include "Vyr/Utils/String.h"

namespace vyr
{
class ConfigFile;
class VFSHolder;

/** The user's favourite places: mounting the standard places once per user, and mounting and saving the
    favourites kept in the preferences.

    The favourites live in the shared preferences domain "<maker prefix>.<product>" under "Folders": an XML
    text with the root "Folders" and one element per favourite, "Folder" (a favourite place, or the
    placeholder of a missing one) or "DiskImage" (a sound-bank container marked as favourite), each with
    "Name" (the volume's name) and "Path" (the text of its base path). "standardPlaces.mounted" records
    that the standard places were added. The standard places are "Desktop", "Documents" and "Music": the
    user's desktop, documents and music folders as the desktop's user-folders settings name them
    ($HOME/Desktop, $HOME/Documents and $HOME/Music without them).

    The product mounts the standard places and loads the favourites once at start-up, after the volume
    creators are registered (favourite disk images need them), and saves the favourites whenever a
    plug-in instance is destroyed.

    Threads: any thread but the audio thread, while plug-in instances are created and destroyed. */
class FavouritePlaces
{
  public:
    /** The first time for a user: mounts the three standard places as favourites (a name already mounted
        is skipped) and records that it did, so a standard place the user removes does not return. */
    static void MountStandardPlaces(VFSHolder& registry, const String& makerPrefix,
                                    const String& productName);
    static void MountStandardPlaces(VFSHolder& registry, ConfigFile& store);

    /** Mounts every favourite stored in "Folders", in document order: a folder that exists as a favourite
        place, a file that a volume creator accepts as that container, anything else (missing, refused,
        invalid) as a placeholder. Elements of other names, and names that are empty or hold a '/', are
        skipped; a name already mounted is not mounted again. Unreadable text mounts nothing. */
    static void LoadFavorites(VFSHolder& registry, const String& makerPrefix, const String& productName);
    static void LoadFavorites(VFSHolder& registry, ConfigFile& store);

    /** Stores every mounted volume marked as favourite in "Folders" (favourite places and placeholders as
        "Folder", containers as "DiskImage"; nothing else), replacing the previous text. Favourites are
        written in name order, except that one whose path lies on another favourite comes after it, so
        that loading them in document order finds it mounted. */
    static void SaveFavorites(VFSHolder& registry, const String& makerPrefix, const String& productName);
    static void SaveFavorites(VFSHolder& registry, ConfigFile& store);
};
} // namespace vyr
