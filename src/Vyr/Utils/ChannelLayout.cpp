/*
 * Turns channel kinds into display names and guesses a channel kind from a sample's file name.
 * Both directions are searches in constant tables, with no allocation and no shared mutable state.
 * The name table is indexed by the numeric value of ChannelType, while the suffix table is scanned
 * from the top, so the order of entries matters in both.
 */
#include "Vyr/Utils/ChannelLayout.h"

#include <array>

namespace vyr
{
namespace
{
using T = ChannelType;

struct ChannelNames
{
    const char* shortName;
    const char* longName;
};

// Entry i names the ChannelType whose value is i, 0 (Mono) to 17 (Z). A new kind needs its entry
// at the matching position, or the names after it shift.
constexpr std::array<ChannelNames, 18> kChannelNames = {{
    {"M", "Mono"},
    {"L", "Left"},
    {"R", "Right"},
    {"C", "Center"},
    {"Lc", "Left Center"},
    {"Rc", "Right Center"},
    {"LFE", "LFE"},
    {"Left LFE", "Left LFE"},
    {"Right LFE", "Right LFE"},
    {"LH", "Left High"},
    {"RH", "Right High"},
    {"Cs", "Center Surround"},
    {"Ls", "Left Surround"},
    {"Rs", "Right Surround"},
    {"W", "W"},
    {"X", "X"},
    {"Y", "Y"},
    {"Z", "Z"},
}};

// Matching is case-sensitive, so each accepted spelling needs its own entry.
struct ChannelSuffix
{
    std::string_view suffix;
    ChannelType type;
};

// Tried in this order; the first match wins. There is no suffix for X.
constexpr ChannelSuffix kChannelSuffixes[] = {
    {".FL", T::Left},
    {".fl", T::Left},
    {".Fl", T::Left},
    {"(L)", T::Left},
    {"(l)", T::Left},
    {"-L", T::Left},
    {"-l", T::Left},
    {".L", T::Left},
    {".l", T::Left},
    {".FR", T::Right},
    {".fr", T::Right},
    {".Fr", T::Right},
    {"(R)", T::Right},
    {"(r)", T::Right},
    {"-R", T::Right},
    {"-r", T::Right},
    {".R", T::Right},
    {".r", T::Right},
    {".FC", T::Center},
    {".fc", T::Center},
    {".Fc", T::Center},
    {"(C)", T::Center},
    {"(c)", T::Center},
    {"-C", T::Center},
    {"-c", T::Center},
    {".C", T::Center},
    {".c", T::Center},
    {"(RL)", T::LeftSurround},
    {"(rl)", T::LeftSurround},
    {"-RL", T::LeftSurround},
    {"-rl", T::LeftSurround},
    {".RL", T::LeftSurround},
    {".rl", T::LeftSurround},
    {".Rl", T::LeftSurround},
    {".LS", T::LeftSurround},
    {".ls", T::LeftSurround},
    {".Ls", T::LeftSurround},
    {"(RC)", T::CenterSurround},
    {"(rc)", T::CenterSurround},
    {"-RC", T::CenterSurround},
    {"-rc", T::CenterSurround},
    {".RC", T::CenterSurround},
    {".rc", T::CenterSurround},
    {".Rc", T::CenterSurround},
    {"(S)", T::CenterSurround},
    {"(s)", T::CenterSurround},
    {"-S", T::CenterSurround},
    {"-s", T::CenterSurround},
    {".S", T::CenterSurround},
    {".s", T::CenterSurround},
    {"(RR)", T::RightSurround},
    {"(rr)", T::RightSurround},
    {"-RR", T::RightSurround},
    {"-rr", T::RightSurround},
    {".RR", T::RightSurround},
    {".rr", T::RightSurround},
    {".Rr", T::RightSurround},
    {".RS", T::RightSurround},
    {".rs", T::RightSurround},
    {".Rs", T::RightSurround},
    {"(LFE)", T::Lfe},
    {"(lfe)", T::Lfe},
    {"-LFE", T::Lfe},
    {"-lfe", T::Lfe},
    {".LFE", T::Lfe},
    {".lfe", T::Lfe},
    {".Lfe", T::Lfe},
    {".LF", T::Lfe},
    {".lf", T::Lfe},
    {".Lf", T::Lfe},
    {".W", T::W},
    {".w", T::W},
    {".Y", T::Y},
    {".y", T::Y},
    {".Z", T::Z},
    {".z", T::Z},
};
} // namespace

const char* GetChannelName(ChannelType type, bool shortName) noexcept
{
    const auto index = static_cast<std::int32_t>(type);
    // NoChannel is 18, the table's size, and so ends here, as do negative values cast from an
    // integer.
    if (index < 0 || index >= static_cast<std::int32_t>(kChannelNames.size()))
        return "";
    const ChannelNames& names = kChannelNames[static_cast<std::size_t>(index)];
    return shortName ? names.shortName : names.longName;
}

const char* GetChannelName(ChannelLayout layout, int channel, bool shortName) noexcept
{
    // An out-of-range channel takes the layout's first kind: channel 5 of Stereo gives "L". A
    // layout without channels gives "".
    return GetChannelName(GetChannelType(layout, channel), shortName);
}

ChannelType GetChannelTypeFromFileName(std::string_view fileName) noexcept
{
    const std::size_t lastDot = fileName.rfind('.');
    if (lastDot == std::string_view::npos)
        return T::Mono;
    // For "piano.L.wav" this is "piano.L", which ends in ".L" and gives Left. The full name is
    // tested as well, so "piano.L" without a further extension also gives Left.
    const std::string_view stem = fileName.substr(0, lastDot);
    // Both forms are tested against one entry before the next, so table order outranks position in
    // the name: "a-L.R" gives Left, because "-L" comes before ".R".
    for (const ChannelSuffix& entry : kChannelSuffixes)
        if (fileName.ends_with(entry.suffix) || stem.ends_with(entry.suffix))
            return entry.type;
    return T::Mono;
}
} // namespace vyr
