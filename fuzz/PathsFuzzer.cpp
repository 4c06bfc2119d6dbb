// Paths from outside (documents, preferences, scripts) on their way to the native disk: text operations,
// normalisation (a normalised path normalises to itself), resolution through a favourite, and the read-only
// disk questions. A path whose text is not valid UTF-8 is not found, and nothing may crash, hang or grow
// without bound on the way.
#include "support/FuzzEnvironment.h"
#include "support/FuzzTarget.h"

#include "Vyr/FileSystem/FavouriteVolume.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/Utils/TextCodec.h"

#include <filesystem>
#include <memory>

namespace PathsFuzzing
{
using vyr::fuzz::Fail;

void MountOnce()
{
    static const bool mounted = []
    {
        const std::filesystem::path& folder = vyr::fuzz::ScratchFolder();
        std::filesystem::create_directories(folder / "place" / "sub");
        vyr::VFSHolder& registry = *vyr::VFSHolder::GetInstance();
        registry.Mount(std::make_shared<vyr::NativeFS>("/", vyr::Path("/"), vyr::Volume::MediaFixedDisk));
        auto favourite =
            std::make_shared<vyr::Favorite>(vyr::String("Place"), vyr::Path((folder / "place").c_str()));
        favourite->SetFavorite(true);
        registry.Mount(favourite);
        return true;
    }();
    (void)mounted;
}

bool IsValidText(std::string_view text)
{
    return vyr::Utf8ToUtf16(text).has_value();
}

void CheckPath(const vyr::Path& path, const vyr::Path& reference)
{
    const std::string_view text = path.ToString().View();

    (void)path.GetFileName();
    (void)path.GetExtension();
    (void)path.GetFileNameWithoutExtension();
    (void)path.WithoutExtension();
    (void)path.GetParent();
    (void)path.RemoveTrailingSlash();
    (void)path.GetVolumeName();
    (void)path.GetChild(reference);
    (void)path.GetLocalPath();

    for (bool keepRoot : {false, true})
    {
        vyr::Path normalised = path;
        normalised.Normalise(keepRoot);
        // A normalised path is a fixed point: documents normalise what they load and again what they save.
        vyr::Path again = normalised;
        again.Normalise(keepRoot);
        vyr::fuzz::ExpectSame(keepRoot ? "normalising twice (keeping the root) changed the path again"
                                       : "normalising twice changed the path again",
                              normalised.ToString().View(), again.ToString().View());
    }
    vyr::Path relative = path;
    (void)relative.MakeRelativeTo(reference);
    vyr::Path stripped = path;
    stripped.StripDollarOnNativeVolume();
    const vyr::Path resolved = path.Resolve();

    // The disk is asked only questions that change nothing.
    const vyr::PathAttributes attributes = path.GetAttributes();
    const vyr::Path absolute = path.GetAbsolutePath();
    (void)resolved.GetAttributes();
    (void)stripped.GetAbsolutePath();
    if (!IsValidText(text) && text.rfind('$', 0) != 0)
    {
        if (attributes.exists || attributes.isWritable)
            Fail("a path that is not valid text was found on the disk", text);
        if (!absolute.IsEmpty() && absolute.ToString() != path.ToString())
            Fail("a path that is not valid text has a native form", text);
    }
}

void Run(const std::uint8_t* data, std::size_t size)
{
    MountOnce();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = std::min(input.find('\0'), input.size());
    const vyr::Path path(vyr::String(input.substr(0, cut)));
    const vyr::Path reference(vyr::String(cut < input.size() ? input.substr(cut + 1) : std::string_view()));
    CheckPath(path, reference);
    CheckPath(reference, path);
}

std::vector<std::string> Seeds()
{
    using namespace std::string_literals;
    const std::string scratch = vyr::fuzz::ScratchFolder().string();
    return {
        "/x/..\xAF"s,
        "$Place/sub/../sub/./a.wav\0$Place/other/b.wav"s,
        "$/usr/share/../lib\0/usr/lib/x"s,
        scratch + "/place/sub\0"s + scratch + "/place",
        "C:\\Samples\\..\\Kits\\kick.wav\0C:/Samples/b.wav"s,
        "/\xC9"
        "chantillons/caisse claire.wav"s,
        "$\0$Place"s,
        "../../a/./b//c/\0./d"s,
    };
}
} // namespace PathsFuzzing

VYR_FUZZ_TARGET(Paths, PathsFuzzing::Run, PathsFuzzing::Seeds)
