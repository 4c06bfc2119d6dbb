/*
 * Turns an XML text in the preferences into mounted volumes and back. Each public operation has a
 * form that opens the ConfigFile of the product's domain and one that works on a store handed in;
 * the VFSHolder members of the same names forward to the first. Loading picks the volume class by
 * what the stored path leads to at that moment, while saving picks the tag by the volume's kind. A
 * stored path may begin on another favourite, so saving sorts the entries and loading relies on
 * that order.
 */
#include "Vyr/FileSystem/FavouritePlaces.h"

#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/FileSystem/FavouritePlaceholder.h"
#include "Vyr/FileSystem/FavouriteVolume.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/PreferencesKeys.h"
#include "Vyr/FileSystem/VFSHolder.h"

#include <juce_core/juce_core.h>
#include <tinyxml2.h>

#include <memory>
#include <string_view>
#include <vector>

namespace vyr
{
namespace
{
const char* const kRootTag = "Folders";
const char* const kFolderTag = "Folder";
const char* const kDiskImageTag = "DiskImage";
const char* const kNameAttribute = "Name";
const char* const kPathAttribute = "Path";

void MountAsFavorite(VFSHolder& registry, std::shared_ptr<Volume> volume)
{
    // The mark is set before the volume enters the registry, so a SaveFavorites on another thread
    // cannot meet it unmarked and leave it out.
    volume->SetFavorite(true);
    // A refused volume (its name is taken) is dropped with the last share.
    registry.Mount(std::move(volume));
}

/** A name that makes a usable root path "$<name>": not empty, and without a '/' that would split it. */
bool IsUsableName(const String& name)
{
    return name.IsNotEmpty() && !name.Contains('/');
}

std::shared_ptr<Volume> VolumeForStoredPlace(const String& name, const String& pathText)
{
    Path path(pathText);
    path.StripDollarOnNativeVolume();
    const PathAttributes attributes = path.GetAttributes();
    if (attributes.exists && attributes.isDirectory)
        return std::make_shared<Favorite>(name, path);
    if (attributes.exists)
    {
        // The stored name is not handed to the container, which is mounted under the name it
        // brings itself. A null or invalid container falls through to the placeholder below, which
        // does take the stored name.
        std::unique_ptr<Volume> container = path.CreateVolume(false);
        if (container != nullptr && container->IsValid())
            return std::shared_ptr<Volume>(std::move(container));
    }
    // The placeholder gets a Path made afresh from the stored text, not the one changed above, so
    // the next save writes back what was read.
    return std::make_shared<DummyFavorite>(name, Path(pathText));
}

/** Whether path text lies on the volume whose root path is "$<name>". */
bool LiesOn(const String& pathText, const String& name)
{
    const String root = String("$") + name;
    if (!pathText.StartsWith(root))
        return false;
    // The character after the root decides. For the name "Music" the root is "$Music": "$Music"
    // and "$Music/Loops" lie on it, while "$Musical/Loops" starts with the same text but has 'a'
    // at index 6. The length is compared first, so the index stays within the text.
    return pathText.Length() == root.Length() || pathText[root.Length()] == '/';
}

/** The favourites in the order they are saved: name order, each one whose base path lies on another
    unsaved favourite held back until that one is written (a cycle is broken in name order). */
std::vector<std::shared_ptr<Volume>> SaveOrder(std::vector<std::shared_ptr<Volume>> pending)
{
    std::vector<std::shared_ptr<Volume>> ordered;
    ordered.reserve(pending.size());
    // Each round takes the first entry that lies on none of the others left, then starts again
    // from the front. With A at "$C/x", B at "/b" and C at "/c", A waits for C, so B goes first,
    // then C, then A.
    while (!pending.empty())
    {
        // Stays 0 when every entry left waits for another. Taking the first one then breaks the
        // cycle, and since each round removes one entry the loop ends.
        std::size_t pick = 0;
        for (std::size_t i = 0; i < pending.size(); ++i)
        {
            bool dependsOnPending = false;
            // An entry is not tested against itself, so a favourite whose path lies on its own
            // name is not held back by that.
            for (std::size_t j = 0; j < pending.size() && !dependsOnPending; ++j)
                dependsOnPending =
                    j != i && LiesOn(pending[i]->GetBasePath().ToString(), pending[j]->GetName());
            if (!dependsOnPending)
            {
                pick = i;
                break;
            }
        }
        ordered.push_back(pending[pick]);
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(pick));
    }
    return ordered;
}
} // namespace

void FavouritePlaces::MountStandardPlaces(VFSHolder& registry, const String& makerPrefix,
                                          const String& productName)
{
    ConfigFile store(prefs::MakeDomain(makerPrefix, productName));
    MountStandardPlaces(registry, store);
}

void FavouritePlaces::MountStandardPlaces(VFSHolder& registry, ConfigFile& store)
{
    if (prefs::Read(&store, prefs::kStandardPlacesMounted))
        return;
    // Recorded before the mounts and whatever their outcome: a place refused now because its name
    // is taken is not tried again once this is stored.
    prefs::Write(store, prefs::kStandardPlacesMounted, true);

    const std::pair<const char*, juce::File::SpecialLocationType> places[] = {
        {"Desktop", juce::File::userDesktopDirectory},
        {"Documents", juce::File::userDocumentsDirectory},
        {"Music", juce::File::userMusicDirectory},
    };
    for (const auto& [name, location] : places)
    {
        const Path folder(String(juce::File::getSpecialLocation(location).getFullPathName()));
        // Whether the folder exists is not checked here. A Favorite looks its target up on each
        // call, so it starts to work when the folder appears.
        MountAsFavorite(registry, std::make_shared<Favorite>(name, folder));
    }
}

void FavouritePlaces::LoadFavorites(VFSHolder& registry, const String& makerPrefix, const String& productName)
{
    ConfigFile store(prefs::MakeDomain(makerPrefix, productName));
    LoadFavorites(registry, store);
}

void FavouritePlaces::LoadFavorites(VFSHolder& registry, ConfigFile& store)
{
    const String text = prefs::Read(&store, prefs::kFolders);
    if (text.IsEmpty())
        return;
    // Read with a parser that bounds the nesting depth: the text is outside input, and a deeply nested one
    // must not exhaust the stack.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(text.CStr(), text.Length()) != tinyxml2::XML_SUCCESS)
        return;
    // The root's own name is not compared with kRootTag; what counts are the tags of its direct
    // children.
    const tinyxml2::XMLElement* root = document.RootElement();
    if (root == nullptr)
        return;

    for (const tinyxml2::XMLElement* element = root->FirstChildElement(); element != nullptr;
         element = element->NextSiblingElement())
    {
        // As a string_view the tag is compared by its text; two plain char pointers would be
        // compared by address.
        const std::string_view tag = element->Name();
        // The tag only decides whether the element is considered. Which volume it becomes depends
        // on its path, so both tags are handled alike from here on.
        if (tag != kFolderTag && tag != kDiskImageTag)
            continue;
        const char* nameText = element->Attribute(kNameAttribute);
        const char* pathText = element->Attribute(kPathAttribute);
        // A missing Name attribute becomes an empty name, which the next test skips.
        const String name(nameText != nullptr ? nameText : "");
        if (!IsUsableName(name))
            continue;
        MountAsFavorite(registry, VolumeForStoredPlace(name, String(pathText != nullptr ? pathText : "")));
    }
}

void FavouritePlaces::SaveFavorites(VFSHolder& registry, const String& makerPrefix, const String& productName)
{
    ConfigFile store(prefs::MakeDomain(makerPrefix, productName));
    SaveFavorites(registry, store);
}

void FavouritePlaces::SaveFavorites(VFSHolder& registry, ConfigFile& store)
{
    juce::XmlElement root(kRootTag);
    {
        // No volume comes or goes while the list is taken and stored.
        VFSHolder::ScopedLock lock(registry);
        std::vector<std::shared_ptr<Volume>> favorites;
        for (const std::shared_ptr<Volume>& volume : registry.GetVolumes())
        {
            const Volume::Kind kind = volume->GetKind();
            // The mark alone is not enough: a marked volume of another kind, such as a native
            // disk, is not stored.
            if (volume->IsFavorite() && (kind == Volume::KindFavorite || kind == Volume::KindContainer))
                favorites.push_back(volume);
        }
        for (const std::shared_ptr<Volume>& volume : SaveOrder(std::move(favorites)))
        {
            // The placeholder of a missing disk image has KindFavorite too and is therefore saved
            // as a Folder. It can still come back as a container, because loading goes by the path
            // and not by the tag.
            juce::XmlElement* element = root.createNewChildElement(
                volume->GetKind() == Volume::KindFavorite ? kFolderTag : kDiskImageTag);
            element->setAttribute(kNameAttribute, volume->GetName().ToJuceString());
            element->setAttribute(kPathAttribute, volume->GetBasePath().ToString().ToJuceString());
        }
        // Written even when no favourite is left: the text is then a root without children, which
        // replaces the old list so that removed favourites do not return.
        prefs::Write(store, prefs::kFolders, String(root.toString()));
    }
}

void VFSHolder::MountStandardPlaces(const String& makerPrefix, const String& productName)
{
    FavouritePlaces::MountStandardPlaces(*this, makerPrefix, productName);
}

void VFSHolder::LoadFavorites(const String& makerPrefix, const String& productName)
{
    FavouritePlaces::LoadFavorites(*this, makerPrefix, productName);
}

void VFSHolder::SaveFavorites(const String& makerPrefix, const String& productName)
{
    FavouritePlaces::SaveFavorites(*this, makerPrefix, productName);
}
} // namespace vyr
