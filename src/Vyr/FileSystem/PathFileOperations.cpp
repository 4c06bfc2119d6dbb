// The operations of Path that reach a file: volume look-up, resolution, the relative form, forwarding to
// the volume and mounting.
#include "Vyr/FileSystem/Path.h"

#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/Utils/InputStream.h"
#include "Vyr/Utils/OutputStream.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <string_view>

namespace vyr
{
namespace
{
// Favourites may point at other favourites; a cycle among them must not recurse without end.
constexpr int kMaxFavoriteChain = 32;

std::atomic<void (*)()> outOfMemoryHandler{nullptr};

bool BeginsWith(std::string_view text, std::string_view prefix)
{
    return !prefix.empty() && text.substr(0, prefix.size()) == prefix;
}

/** Where the volume-local part of a path text begins: after the volume's root path (or its name, as the
    registry also matches by name, "$" first or not) and one '/'. */
uint32_t LocalStart(const String& pathText, const Volume& volume)
{
    const std::string_view text = pathText.View();
    const String root = volume.GetRootPath().ToString();
    std::size_t start = 0;
    if (BeginsWith(text, root.View()))
    {
        start = root.Length();
    }
    else
    {
        const std::size_t dollar = (!text.empty() && text[0] == '$') ? 1 : 0;
        const std::string_view rest = text.substr(dollar);
        if (BeginsWith(rest, volume.GetName().View()))
            start = dollar + volume.GetName().Length();
        else if (BeginsWith(rest, root.View()))
            start = dollar + root.Length();
    }
    if (start < text.size() && text[start] == '/')
        ++start;
    return static_cast<uint32_t>(start);
}

Path LocalPathOn(const String& pathText, const Volume& volume)
{
    return Path(pathText.Mid(LocalStart(pathText, volume)));
}

Path ResolveWithin(const Path& path, int remaining)
{
    const std::shared_ptr<Volume> volume = path.GetVolume();
    if (volume == nullptr || volume->GetKind() != Volume::KindFavorite)
        return path;
    Path target = volume->GetBasePath();
    target.Append(LocalPathOn(path.ToString(), *volume));
    if (remaining > 0 && target.GetVolume() != nullptr)
        return ResolveWithin(target, remaining - 1);
    return target;
}

std::vector<String> Components(const String& text)
{
    std::vector<String> pieces;
    text.Split('/', pieces);
    return pieces;
}

const char* const kFileNotFoundText = "Unable to mount the Volume from '%1' (File not found)";
const char* const kInvalidFileText = "Unable to mount the Volume from '%1' (Invalid file)";
} // namespace

std::shared_ptr<Volume> Path::GetVolume() const
{
    return VFSHolder::GetInstance()->FindVolume(text_);
}

Path Path::GetLocalPath() const
{
    const std::shared_ptr<Volume> volume = GetVolume();
    if (volume == nullptr)
        return *this;
    return LocalPathOn(text_, *volume);
}

Path Path::GetAbsolutePath() const
{
    const std::shared_ptr<Volume> volume = GetVolume();
    if (volume == nullptr)
        return *this;
    return volume->GetAbsolutePath(LocalPathOn(text_, *volume));
}

void Path::StripDollarOnNativeVolume()
{
    if (text_.Length() == 0 || text_[0] != '$')
        return;
    const std::shared_ptr<Volume> volume = GetVolume();
    if (volume != nullptr && volume->GetKind() == Volume::KindNative)
        text_.Remove(0, 1);
}

Path Path::Resolve() const
{
    return ResolveWithin(*this, kMaxFavoriteChain);
}

namespace
{
/** Whether the last segment of a normalised text (from start on) is "..", which a further ".." cannot
    apply to; a name that merely ends in dots ("Loops..") is a folder like any other. */
bool EndsWithParentSegment(std::string_view text, std::size_t start)
{
    const std::size_t slash = text.rfind('/');
    const std::size_t from = slash == std::string_view::npos ? start : std::max(start, slash + 1);
    return text.substr(std::min(from, text.size())) == "..";
}

/** Normalise's work on the text after its first start bytes, which stay as they are. */
std::string NormalisedPathText(std::string_view text, std::size_t start)
{
    std::string result(text.substr(0, start));
    const std::string_view rest = text.substr(start);
    std::size_t from = 0;
    for (;;)
    {
        const std::size_t slash = rest.find('/', from);
        const std::string_view segment =
            rest.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from);

        if (segment == ".")
        {
            // dropped
        }
        else if (segment == ".." && !result.empty() && !EndsWithParentSegment(result, start))
        {
            const std::size_t last = result.rfind('/');
            result.resize(last == std::string::npos || last < start ? start : last);
        }
        else
        {
            if (result.size() > start)
                result += '/';
            result += segment;
        }

        if (slash == std::string_view::npos)
            break;
        from = slash + 1;
    }
    return result;
}
} // namespace

void Path::Normalise(bool keepRoot)
{
    const auto rootEnd = [this, keepRoot]() -> uint32_t
    {
        const std::shared_ptr<Volume> volume = keepRoot ? GetVolume() : nullptr;
        return volume != nullptr ? LocalStart(text_, *volume) : 0;
    };
    const uint32_t start = rootEnd();
    text_ = String(NormalisedPathText(text_.View(), start));
    // Climbing out of a relative start can leave the path on a volume ("x/../$Place//a"): its root is then
    // kept as for a path that began there, so that a normalised path normalises to itself.
    if (start == 0)
        if (const uint32_t root = rootEnd(); root > 0)
            text_ = String(NormalisedPathText(text_.View(), root));
}

bool Path::MakeRelativeTo(const Path& reference)
{
    const Path absolute = Resolve().RemoveTrailingSlash();
    const Path base = reference.Resolve().RemoveTrailingSlash();

    const std::vector<String> own = Components(absolute.text_);
    const std::vector<String> theirs = Components(base.text_);

    std::size_t j = theirs.size();
    if (!reference.GetAttributes().isDirectory)
        --j; // the name of the referring file is no folder to climb out of
    std::size_t i = 0;
    while (i < own.size() && i < theirs.size() && own[i] == theirs[i])
        ++i;

    if (i == 0 || (i == 1 && own.size() > 2))
        return false;

    Path result("./");
    for (std::size_t k = i; k < j; ++k)
        result.Append(Path("../"));
    for (std::size_t k = i; k < own.size(); ++k)
        result.Append(Path(own[k]));
    *this = result;
    return true;
}

PathAttributes Path::GetAttributes() const
{
    const std::shared_ptr<Volume> volume = GetVolume();
    if (volume == nullptr)
    {
        if (text_ == String("$"))
            return PathAttributes{true, true, true, true};
        return PathAttributes{};
    }
    return volume->GetAttributes(LocalPathOn(text_, *volume));
}

std::unique_ptr<InputStream> Path::CreateInputStream() const
{
    const std::shared_ptr<Volume> volume = GetVolume();
    if (volume == nullptr)
        return nullptr;
    return volume->CreateInputStream(LocalPathOn(text_, *volume));
}

std::unique_ptr<OutputStream> Path::CreateOutputStream(bool append) const
{
    const std::shared_ptr<Volume> volume = GetVolume();
    if (volume == nullptr)
        return nullptr;
    return volume->CreateOutputStream(LocalPathOn(text_, *volume), append);
}

bool Path::CreateDirectory(bool withParents) const
{
    const std::shared_ptr<Volume> volume = GetVolume();
    return volume != nullptr && volume->CreateDirectory(LocalPathOn(text_, *volume), withParents);
}

bool Path::Delete(bool recursive) const
{
    const std::shared_ptr<Volume> volume = GetVolume();
    return volume != nullptr && volume->Delete(LocalPathOn(text_, *volume), recursive);
}

void Path::List(std::vector<Path>& entries) const
{
    const std::shared_ptr<Volume> volume = GetVolume();
    if (volume != nullptr)
    {
        volume->List(LocalPathOn(text_, *volume), entries);
        return;
    }
    if (text_ == String("$"))
        for (const std::shared_ptr<Volume>& mounted : VFSHolder::GetInstance()->GetVolumes())
            entries.push_back(mounted->GetRootPath());
}

void Path::ListWithKinds(std::vector<ListedPath>& entries) const
{
    const std::shared_ptr<Volume> volume = GetVolume();
    if (volume != nullptr)
    {
        volume->ListWithKinds(LocalPathOn(text_, *volume), entries);
        return;
    }
    if (text_ == String("$"))
        for (const std::shared_ptr<Volume>& mounted : VFSHolder::GetInstance()->GetVolumes())
            entries.push_back({mounted->GetRootPath(), true});
}

std::shared_ptr<SampleReader> Path::CreateSampleReader() const
{
    const std::shared_ptr<Volume> volume = GetVolume();
    if (volume == nullptr)
        return nullptr;
    return volume->CreateSampleReader(LocalPathOn(text_, *volume));
}

std::shared_ptr<Element> Path::LoadElement(bool flag, ElementLoadListener* listener) const
{
    const std::shared_ptr<Volume> volume = GetVolume();
    if (volume == nullptr)
        return nullptr;
    try
    {
        return volume->LoadElement(LocalPathOn(text_, *volume), flag, listener);
    }
    catch (const std::bad_alloc&)
    {
        if (void (*handler)() = outOfMemoryHandler.load())
            handler();
        return nullptr;
    }
}

bool Path::CanMount() const
{
    return VFSHolder::GetInstance()->CanMount(*this);
}

std::unique_ptr<Volume> Path::CreateVolume(bool flag) const
{
    return VFSHolder::GetInstance()->CreateVolume(*this, flag);
}

bool Path::Mount(bool flag, String& errorText) const
{
    std::shared_ptr<Volume> volume = CreateVolume(flag);
    if (volume == nullptr)
    {
        errorText = String(GetAttributes().exists ? kInvalidFileText : kFileNotFoundText).Arg(text_);
        return false;
    }
    if (VFSHolder::GetInstance()->Mount(volume))
        return true;
    // A valid volume is refused only when one of its name is already mounted: that counts as mounted; so
    // does a part of a split bank that joined the bank's volume.
    if (volume->IsValid() || volume->HasJoinedAnotherVolume())
        return true;
    errorText =
        volume->GetErrorText().IsNotEmpty() ? volume->GetErrorText() : String(kInvalidFileText).Arg(text_);
    return false;
}

bool Path::Mount(bool flag) const
{
    String ignored;
    return Mount(flag, ignored);
}

void Path::SetOutOfMemoryHandler(void (*handler)())
{
    outOfMemoryHandler.store(handler);
}
} // namespace vyr
