#pragma once

// A full trial decode of a picture through libpng or libjpeg, with error handlers that stop the decoder.
// JUCE's decoders let it run on after an error (their handlers return), so a damaged file reaches them
// only once the same libraries have read it through without one.

#include "Vyr/Oscillators/Wavetable/ImageHeader.h"

#include <cstdint>
#include <vector>

namespace vyr
{
/** True when the picture decodes without an error, as JUCE's decoder of its kind would decode it (the
    same transforms and output colours). Threads: any. */
bool IsDecodableImage(ImageKind kind, const std::vector<std::uint8_t>& bytes);
} // namespace vyr
