#pragma once

#include "Vyr/Utils/String.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vyr
{
/*  The plug-in state as the host stores it: "VYR4", a 32-bit little-endian version (1), a 32-bit
    little-endian length and that many bytes of zlib-compressed XML. A state that is plain XML (its first
    byte, after an optional byte-order mark and white space, is '<') is accepted as it stands.

    The bytes come from a host's project file: outside input. Decoding checks the magic, the version and the
    length against the bytes present, and inflates with a cap, so a damaged or hostile state is refused with
    a message and never sizes an allocation beyond the cap.

    Threads: any thread but the audio thread. */
class PluginStateCodec
{
  public:
    static constexpr char kMagic[4] = {'V', 'Y', 'R', '4'};
    static constexpr std::uint32_t kVersion = 1;
    static constexpr std::size_t kHeaderSize = 12;
    /** The largest XML a state may inflate to: far above any multi with its scripts inline, far below what
        a compression bomb would ask for. */
    static constexpr std::size_t kMaxXmlBytes = std::size_t{64} << 20;

    /** The framed, compressed form of the XML text; empty when the text is larger than kMaxXmlBytes or
        compression fails. */
    static std::vector<std::uint8_t> Encode(const std::string& xml);

    /** The XML text of a state; false with a message (and xml emptied) when the state is refused. */
    static bool Decode(const void* data, std::size_t size, std::string& xml, String& error);
};
} // namespace vyr
