#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vyr
{
/** The opaque colour (0xAARRGGBB) of a colour name as JUCE's graphics module knows it ("red", "aliceblue",
    ..., case and surrounding blanks ignored); nothing for any other text. The engine does not link the
    graphics module for one table, so the table of JUCE's named colours is kept here. Threads: any. */
std::optional<std::uint32_t> FindNamedColour(std::string_view name) noexcept;
} // namespace vyr
