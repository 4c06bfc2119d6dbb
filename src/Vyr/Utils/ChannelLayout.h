#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vyr
{
/** The 32-bit code of a bus's channel layout. Values from documents and plug-in states may be any integer:
    unknown codes (9 to 11 among them) have no channels. For 1 to 8 channels the code is the channel count. */
enum class ChannelLayout : std::int32_t
{
    None = 0,
    Mono = 1,        // M
    Stereo = 2,      // L R
    Lrc = 3,         // L R C
    Quad = 4,        // L R Ls Rs
    Surround50 = 5,  // L R C Ls Rs
    Surround51 = 6,  // L R C LFE Ls Rs
    Surround61 = 7,  // L R C LFE Ls Rs Cs
    Surround71 = 8,  // L R C LFE Ls Rs Lc Rc
    Surround12 = 12, // L R C Left-LFE Right-LFE Ls Rs Cs Lc Rc LH RH
    LrcCs = 13,      // L R C Cs
    Ambisonic = 14,  // W X Y Z (first order)
};

/** The kind of one channel; NoChannel stands for none. */
enum class ChannelType : std::int32_t
{
    Mono = 0,
    Left = 1,
    Right = 2,
    Center = 3,
    LeftCenter = 4,
    RightCenter = 5,
    Lfe = 6,
    LeftLfe = 7,
    RightLfe = 8,
    LeftHigh = 9,
    RightHigh = 10,
    CenterSurround = 11,
    LeftSurround = 12,
    RightSurround = 13,
    W = 14,
    X = 15,
    Y = 16,
    Z = 17,
    NoChannel = 18,
};

namespace detail
{
using CT = ChannelType;
inline constexpr CT kMonoTypes[] = {CT::Mono};
inline constexpr CT kStereoTypes[] = {CT::Left, CT::Right};
inline constexpr CT kLrcTypes[] = {CT::Left, CT::Right, CT::Center};
inline constexpr CT kQuadTypes[] = {CT::Left, CT::Right, CT::LeftSurround, CT::RightSurround};
inline constexpr CT k50Types[] = {CT::Left, CT::Right, CT::Center, CT::LeftSurround, CT::RightSurround};
inline constexpr CT k51Types[] = {CT::Left, CT::Right,        CT::Center,
                                  CT::Lfe,  CT::LeftSurround, CT::RightSurround};
inline constexpr CT k61Types[] = {CT::Left,         CT::Right,         CT::Center,        CT::Lfe,
                                  CT::LeftSurround, CT::RightSurround, CT::CenterSurround};
inline constexpr CT k71Types[] = {CT::Left,         CT::Right,         CT::Center,     CT::Lfe,
                                  CT::LeftSurround, CT::RightSurround, CT::LeftCenter, CT::RightCenter};
inline constexpr CT k12Types[] = {CT::Left,       CT::Right,        CT::Center,        CT::LeftLfe,
                                  CT::RightLfe,   CT::LeftSurround, CT::RightSurround, CT::CenterSurround,
                                  CT::LeftCenter, CT::RightCenter,  CT::LeftHigh,      CT::RightHigh};
inline constexpr CT kLrcCsTypes[] = {CT::Left, CT::Right, CT::Center, CT::CenterSurround};
inline constexpr CT kAmbisonicTypes[] = {CT::W, CT::X, CT::Y, CT::Z};

/** The channel kinds of a layout in channel order; empty for layouts without channels. */
constexpr std::span<const ChannelType> ChannelTypesOf(ChannelLayout layout) noexcept
{
    switch (layout)
    {
    case ChannelLayout::Mono:
        return kMonoTypes;
    case ChannelLayout::Stereo:
        return kStereoTypes;
    case ChannelLayout::Lrc:
        return kLrcTypes;
    case ChannelLayout::Quad:
        return kQuadTypes;
    case ChannelLayout::Surround50:
        return k50Types;
    case ChannelLayout::Surround51:
        return k51Types;
    case ChannelLayout::Surround61:
        return k61Types;
    case ChannelLayout::Surround71:
        return k71Types;
    case ChannelLayout::Surround12:
        return k12Types;
    case ChannelLayout::LrcCs:
        return kLrcCsTypes;
    case ChannelLayout::Ambisonic:
        return kAmbisonicTypes;
    default:
        return {};
    }
}
} // namespace detail

// Pure table look-ups: any thread, no allocation.

/** Channels of a layout: 1 to 8 for codes 1 to 8, 12 for 12, 4 for 13 and 14, 0 for anything else. */
constexpr int GetNumChannels(ChannelLayout layout) noexcept
{
    return static_cast<int>(detail::ChannelTypesOf(layout).size());
}

/** The kind of channel `channel` (from 0) of the layout. A channel number outside the layout gives the
    layout's first kind (L; M for mono, W for ambisonic); layouts without channels give NoChannel. */
constexpr ChannelType GetChannelType(ChannelLayout layout, int channel) noexcept
{
    const std::span<const ChannelType> types = detail::ChannelTypesOf(layout);
    if (types.empty())
        return ChannelType::NoChannel;
    if (channel < 0 || static_cast<std::size_t>(channel) >= types.size())
        return types.front();
    return types[static_cast<std::size_t>(channel)];
}

/** "L" / "Left" and so on; "" for NoChannel and unknown kinds. */
const char* GetChannelName(ChannelType type, bool shortName = true) noexcept;

/** The name of GetChannelType(layout, channel). */
const char* GetChannelName(ChannelLayout layout, int channel, bool shortName = true) noexcept;

/** The channel of one file of a split sample, guessed from a suffix of its name or of its name without the
    extension ("piano.L.wav", "piano-R.aif", "take(Ls).wav"); Mono (0) when no suffix matches or the name has
    no '.'. */
ChannelType GetChannelTypeFromFileName(std::string_view fileName) noexcept;
} // namespace vyr
