// The tag library's bank pictures as the library browser's volume tiles draw them, read through the
// editor's picture cache (which is why they live with the user interface library).
#include "Vyr/Database/DatabaseV2.h"

#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/UI/LookAndFeel/DrawableCache.h"

namespace vyr
{
namespace
{
// A directory that happens to carry the picture's name does not count as a picture.
bool IsExistingPicture(const Path& path)
{
    const PathAttributes attributes = path.GetAttributes();
    return attributes.exists && !attributes.isDirectory;
}
} // namespace

// Tries the places from most to least specific, each later one only while found is still empty:
// the mounted volume's own root, the cached image, then the tag library. When all three miss, the
// caller gets a null image.
juce::Image DatabaseV2::GetVolumeImage(const std::string& volumeName)
{
    Path found;
    if (const std::shared_ptr<vyr::Volume> volume = VFSHolder::GetInstance()->GetVolumeByName(String(volumeName)))
    {
        const Path banner = volume->GetRootPath().Join("tagbrowser.jpg");
        if (IsExistingPicture(banner))
            found = banner;
    }
    if (found.IsEmpty())
    {
        const Path cached = GetCachedImagePath(volumeName);
        if (IsExistingPicture(cached))
            found = cached;
    }
    if (found.IsEmpty())
    {
        // Reached only after the first two places have missed, so banks with a picture of their
        // own do not cause a mount here. The lookup that follows still tests for null.
        MountTagLibraryIfNeeded(true);
        if (const std::shared_ptr<vyr::Volume> tagLibrary =
                VFSHolder::GetInstance()->GetVolumeByName(kTagLibraryVolumeName))
        {
            // The bank name loses its extension and its capitals: "Strings.abc" is looked up as
            // "images/strings.jpg".
            const String fileName = Path(String(volumeName)).GetFileNameWithoutExtension().ToLower() + ".jpg";
            const Path banner = tagLibrary->GetRootPath().Join("images").Join(fileName);
            if (IsExistingPicture(banner))
                found = banner;
        }
    }
    if (found.IsEmpty())
        return juce::Image();
    return DrawableCache::Instance().GetImage(found.ToString(), false);
}

// A product logo wins over a cached one; null means that neither was found.
std::unique_ptr<juce::Drawable> DatabaseV2::GetVolumeLogo(const std::string& volumeName)
{
    const Path logo = GetProductLogoPath(volumeName);
    if (!logo.IsEmpty())
        return DrawableCache::Instance().GetDrawable(logo.ToString());
    const Path cached = GetCachedLogoPath(volumeName);
    if (IsExistingPicture(cached))
        return DrawableCache::Instance().GetDrawable(cached.ToString());
    return nullptr;
}
} // namespace vyr
