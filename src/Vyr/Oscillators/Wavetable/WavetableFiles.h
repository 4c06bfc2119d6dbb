#pragma once

// What a wavetable name reaches: the kinds of ".wt" file, the frame size of a multi-frame sample file and the
// built-in cycles. The loaders themselves are MipMap's (WavetableFiles.cpp).

#include "Vyr/Utils/String.h"

#include <cstdint>
#include <vector>

namespace vyr
{
class Path;
class SampleInfo;

enum class WtKind : std::int32_t
{
    Harmonic = 0,
    Vawt = 1,
    Pcm16 = 2,
    Other = 3,
};

/** Length of a harmonic ".wt" file: 33 frames of 64 harmonic amplitudes. */
inline constexpr std::int64_t kHarmonicWtBytes = 8448;
/** Header of a PCM ".wt" file, before its samples. */
inline constexpr std::int64_t kPcm16WtHeaderBytes = 352;

/** Other unless the lower-cased extension is ".wt" and the file opens; then by its first bytes or length. */
WtKind GetWtKind(const Path& path);

/** The frame size of a multi-frame sample file: from an editor's marker text ("<!>2048 ...") or a name ending
    in "_" and two to five digits. False when neither says. */
bool GetWavetableFrameSize(const SampleInfo& info, const Path& path, std::uint32_t& size);

/** The built-in cycle of that exact name ("sine": 4096 samples), or null. Threads: any. */
const std::vector<float>* FindBuiltInCycle(const String& name);
} // namespace vyr
