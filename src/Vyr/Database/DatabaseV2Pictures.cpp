#include "Vyr/Database/DatabaseV2.h"

#include "Vyr/Database/DataFolder.h"
#include "Vyr/Database/TagsFile.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"

#include <filesystem>
#include <system_error>

namespace vyr
{
namespace
{
const char* const kImageCacheFolder = "imageCache";
const char* const kBanner = "tagbrowser.jpg";
const char* const kResourceLogo = "resource/icons/soundbanks/%1.svg";

Path CachedPicture(const std::string& volumeName, const char* extension)
{
    const std::filesystem::path folder = database::GetDataFolder() / kImageCacheFolder;
    const String fileName = Path(String(volumeName)).GetFileNameWithoutExtension().ToLower() + extension;
    return Path(String(folder.string())).Join(fileName);
}

bool IsExistingFile(const Path& path)
{
    const PathAttributes attributes = path.GetAttributes();
    return attributes.exists && !attributes.isDirectory;
}

/** A name from a manifest builds a resource path only when it stays one file name. */
bool IsPlainName(const String& name)
{
    const std::string text = name.ToStdString();
    return !text.empty() && text.find('/') == std::string::npos && text.find('\\') == std::string::npos &&
           text.find("..") == std::string::npos && text.find('\0') == std::string::npos;
}

/** The resource archive's logo for a name, as the drawable loader reads it (the relative form is looked up
    in the resource volume, where that loader reads it too). */
Path ResourceLogo(const String& name)
{
    if (!IsPlainName(name))
        return Path();
    const Path relative(String(kResourceLogo).Arg(name));
    const Path inResources = Path("$Resource").GetChild(relative);
    return IsExistingFile(inResources) ? inResources : Path();
}

bool CopyOver(const Path& source, const Path& destination)
{
    std::error_code error;
    std::filesystem::create_directories(
        std::filesystem::path(destination.GetParent().ToString().ToStdString()), error);
    return source.CopyTo(destination, true);
}
} // namespace

Path DatabaseV2::GetCachedImagePath(const std::string& volumeName)
{
    return CachedPicture(volumeName, ".jpg");
}

Path DatabaseV2::GetCachedLogoPath(const std::string& volumeName)
{
    return CachedPicture(volumeName, ".svg");
}

Path DatabaseV2::GetProductLogoPath(const std::string& volumeName)
{
    const std::shared_ptr<vyr::Volume> volume = VFSHolder::GetInstance()->GetVolumeByName(String(volumeName));
    if (volume == nullptr)
        return Path();

    const Path root = volume->GetRootPath();
    const String logo = volume->GetManifestValue("Main", "ProductLogo", String());
    if (logo.IsNotEmpty())
    {
        // The manifest is outside input: a logo path must stay inside the bank.
        Path candidate = root.GetChild(Path(logo));
        candidate.Normalise(true);
        if (!logo.Contains("..") && database::IsPathInsideVolume(candidate, root) && IsExistingFile(candidate))
            return candidate;
    }

    const String productName = volume->GetManifestValue("Main", "ProductName", String());
    if (productName.IsNotEmpty())
    {
        if (const Path candidate = ResourceLogo(productName); !candidate.IsEmpty())
            return candidate;
    }
    return ResourceLogo(String(volumeName));
}

void DatabaseV2::CopyBankPictures(vyr::Volume& volume)
{
    const std::string name = volume.GetName().ToStdString();
    const Path banner = volume.GetRootPath().Join(kBanner);
    // A failed copy leaves the previous picture; indexing goes on without it.
    if (IsExistingFile(banner))
        CopyOver(banner, GetCachedImagePath(name));
    else if (const Path logo = GetProductLogoPath(name); !logo.IsEmpty())
        CopyOver(logo, GetCachedLogoPath(name));
}
} // namespace vyr
