/*
 * Presents the entries of a zip archive as a read-only volume. The constructor splits each entry
 * name into components and builds a tree of nodes from them. List and GetAttributes then answer
 * from that tree through FindNode, while CreateInputStream bypasses it and asks the manager for
 * the entry by its text. Operations that would change the archive return null or false.
 */
#include "Vyr/FileSystem/ResourceFS.h"

#include "Vyr/FileSystem/NativeResourceManager.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/Utils/InputStream.h"
#include "Vyr/Utils/OutputStream.h"

namespace vyr
{
namespace
{
/** The non-empty components of text between '/' separators. */
std::vector<std::string> SplitComponents(std::string_view text)
{
    std::vector<std::string> components;
    size_t start = 0;
    // Empty pieces are dropped: "images//a.png" gives "images" and "a.png", and "images/" gives
    // only "images". Empty text gives no components, which callers treat as the root.
    while (start <= text.size())
    {
        size_t end = text.find('/', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            components.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

/** The local path with "." and ".." applied, as its text. */
String NormalisedText(const Path& localPath)
{
    Path normalised = localPath;
    normalised.Normalise(false);
    return normalised.ToString();
}
} // namespace

ResourceFS::NameNode* ResourceFS::NameNode::FindChild(const std::string& childName) const
{
    const auto found = childrenByName.find(childName);
    return found != childrenByName.end() ? found->second : nullptr;
}

// The map holds plain pointers to nodes owned by the children vector. Each node is allocated
// separately, so its address stays valid when the vector grows; both containers must be changed
// together.
ResourceFS::NameNode& ResourceFS::NameNode::GetOrAddChild(const std::string& childName)
{
    if (NameNode* existing = FindChild(childName))
        return *existing;
    children.push_back(std::make_unique<NameNode>());
    NameNode& child = *children.back();
    child.name = childName;
    childrenByName.emplace(childName, &child);
    return child;
}

// The manager is kept by reference and used again when entries are opened, so it must outlive the
// volume.
ResourceFS::ResourceFS(NativeResourceManager& manager)
    : Volume("Resource", "Resource", Path("Resource"), KindResource, MediaNone, true, false),
      manager_(manager)
{
    root_.name = "Resource";
    // Must come before GetZipFile, so that the archive has been looked for when it is fetched.
    manager_.EnsureInitialised();
    if (const std::shared_ptr<juce::ZipFile> archive = manager_.GetZipFile())
    {
        const int count = archive->getNumEntries();
        for (int i = 0; i < count; ++i)
            if (const juce::ZipFile::ZipEntry* entry = archive->getEntry(i))
                AddEntryName(String(entry->filename));
    }
}

ResourceFS::~ResourceFS() = default;

void ResourceFS::AddEntryName(const String& entryName)
{
    // A folder entry ("images/") adds its folder; nothing records whether a name was a file or a folder.
    NameNode* node = &root_;
    // Shared folders are reused: "images/a.png" followed by "images/b.png" makes one "images" node
    // with two children.
    for (const std::string& component : SplitComponents(entryName.View()))
        node = &node->GetOrAddChild(component);
}

const ResourceFS::NameNode* ResourceFS::FindNode(const Path& localPath) const
{
    const NameNode* node = &root_;
    // Normalised first because nodes are matched by exact name, so "images/../fonts" finds
    // "fonts". A path without components returns the root.
    for (const std::string& component : SplitComponents(NormalisedText(localPath).View()))
    {
        node = node->FindChild(component);
        if (node == nullptr)
            return nullptr;
    }
    return node;
}

void ResourceFS::List(const Path& localPath, std::vector<Path>& entries)
{
    // Results are appended to what entries already holds; an unknown path adds nothing.
    const NameNode* node = FindNode(localPath);
    if (node == nullptr)
        return;
    const Path folder = GetRootPath().GetChild(localPath);
    // Lookups normalise their path, so a node with one of these names could be listed but not
    // reached by it.
    for (const std::unique_ptr<NameNode>& child : node->children)
        if (child->name != "." && child->name != "..")
            entries.push_back(folder.GetChild(Path(String(child->name))));
}

PathAttributes ResourceFS::GetAttributes(const Path& localPath)
{
    PathAttributes attributes;
    if (const NameNode* node = FindNode(localPath))
    {
        attributes.exists = true;
        attributes.isFile = true;
        // The root of an empty tree therefore exists but is not reported as a directory.
        attributes.isDirectory = !node->children.empty();
    }
    return attributes;
}

std::unique_ptr<InputStream> ResourceFS::CreateInputStream(const Path& localPath)
{
    return manager_.OpenEntry(NormalisedText(localPath));
}

std::unique_ptr<OutputStream> ResourceFS::CreateOutputStream(const Path&, bool)
{
    return nullptr;
}

bool ResourceFS::CreateDirectory(const Path&, bool)
{
    return false;
}

bool ResourceFS::Delete(const Path&, bool)
{
    return false;
}

// The instance is dereferenced unchecked, so it must exist by the time this is called.
bool VFSHolder::MountResourceVolume(const String&, bool, const String&)
{
    // The archive reader finds the bundle's archive itself: the name and folder the product passes are
    // not needed to locate it.
    return Mount(std::make_shared<ResourceFS>(*NativeResourceManager::GetInstance()));
}
} // namespace vyr
