#include "Vyr/FileSystem/Path.h"

#include <string_view>

namespace vyr
{
namespace
{
std::string_view WithoutOneTrailingSlash(std::string_view text)
{
    if (!text.empty() && text.back() == '/')
        text.remove_suffix(1);
    return text;
}

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
} // namespace

Path::Path(const char* text)
{
    if (text != nullptr)
        text_ = String(text).ReplaceChar('\\', '/');
}

Path::Path(const String& text)
{
    if (!text.IsNull())
        text_ = text.ReplaceChar('\\', '/');
}

bool Path::operator==(const Path& other) const
{
    return WithoutOneTrailingSlash(text_.View()) == WithoutOneTrailingSlash(other.text_.View());
}

bool Path::IsAbsolute() const
{
    const std::string_view text = text_.View();
    if (text.empty())
        return false;
    if (text[0] == '/' || text[0] == '$')
        return true;
    return text.size() >= 2 && IsAsciiLetter(text[0]) && text[1] == ':';
}

String Path::GetFileName() const
{
    if (text_.Length() >= 2 && text_.Contains('/'))
        return text_.AfterLast('/');
    if (text_.Contains('$'))
        return text_.AfterLast('$');
    return text_;
}

String Path::GetExtension() const
{
    const String name = GetFileName();
    const std::optional<uint32_t> dot = name.LastIndexOf('.');
    if (!dot || *dot == 0)
        return String();
    return name.Mid(*dot);
}

String Path::GetFileNameWithoutExtension() const
{
    const String name = GetFileName();
    const std::optional<uint32_t> dot = name.LastIndexOf('.');
    if (!dot)
        return name;
    if (*dot == 0)
        return String::Empty;
    return name.Left(*dot);
}

String Path::WithoutExtension() const
{
    const std::optional<uint32_t> dot = text_.LastIndexOf('.');
    const std::optional<uint32_t> slash = text_.LastIndexOf('/');
    if (dot && (!slash || *dot > *slash))
        return text_.Left(*dot);
    return text_;
}

Path Path::GetParent() const
{
    const String trimmed = RemoveTrailingSlash().text_;
    const std::optional<uint32_t> slash = trimmed.LastIndexOf('/');
    if (!slash)
        return Path();
    if (*slash == 0)
        return Path("/");
    return Path(trimmed.Left(*slash));
}

Path Path::RemoveTrailingSlash() const
{
    const uint32_t length = text_.Length();
    if (length >= 2 && text_[length - 1] == '/')
        return Path(text_.Left(length - 1));
    return *this;
}

String Path::GetVolumeName() const
{
    const std::string_view text = text_.View();
    const std::size_t from = (!text.empty() && text[0] == '$') ? 1 : 0;
    const std::size_t slash = text.find('/', from);
    const std::size_t end = slash == std::string_view::npos ? text.size() : slash;
    return String(text.substr(from, end - from));
}

Path& Path::Append(const Path& other)
{
    const uint32_t length = text_.Length();
    const bool endsWithSlash = length > 0 && text_[length - 1] == '/';
    const bool otherBeginsWithSlash = other.text_.Length() > 0 && other.text_[0] == '/';
    if (endsWithSlash)
    {
        text_ += otherBeginsWithSlash ? other.text_.Mid(1) : other.text_;
    }
    else
    {
        if (!otherBeginsWithSlash)
            text_ += '/';
        text_ += other.text_;
    }
    return *this;
}

Path Path::GetChild(const Path& child) const
{
    Path result(*this);
    result.Append(child);
    return result;
}

Path Path::Join(const String& name) const
{
    return Path(text_ + "/" + name);
}
} // namespace vyr
