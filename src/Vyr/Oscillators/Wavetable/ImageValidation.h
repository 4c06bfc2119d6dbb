#pragma once

// A full trial decode of a picture through libpng or libjpeg, with error handlers that stop the decoder.
// JUCE's decoders let it run on after an error (their handlers return), so a damaged file reaches them
// only once the same libraries have read it through without one.

#include "Vyr/Oscillators/Wavetable/ImageHeader.h"

#include <cstdint>
#include <vector>

namespace vyr
{
class Path;

/** The file's bytes, when it has some and no more than `maxBytes`. Threads: any. */
bool ReadPictureFile(const Path& path, std::int64_t maxBytes, std::vector<std::uint8_t>& bytes);

/** True when the picture decodes without an error, as JUCE's decoder of its kind would decode it (the
    same transforms and output colours). Threads: any. */
bool IsDecodableImage(ImageKind kind, const std::vector<std::uint8_t>& bytes);

/** False for bytes that JUCE's PNG or JPEG decoder would take and that are damaged, cut short or larger than
    `maxSide` a side or `maxPixels` in all; true for those that decode cleanly and for other kinds of file
    (which those two decoders never see). Threads: any. */
bool IsSafeForJuceDecoders(const std::vector<std::uint8_t>& bytes, std::uint32_t maxSide,
                           std::uint64_t maxPixels);
} // namespace vyr
