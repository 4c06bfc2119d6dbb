/*
 * Presents several sample files as one multichannel sample. CreateSplitSampleReader turns a '*'
 * name into part paths; the constructor opens a reader for each, classifies the set by the
 * channels its file names announce, and calls ReadInfo to check the parts against each other and
 * cache the value type and channel count. Both read methods depend on those cached values, fetch
 * each part separately, pad short parts with silence and report the longest count.
 */
#include "Vyr/Samples/Readers/MultiFileSampleReader.h"

#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Samples/SampleException.h"
#include "Vyr/Utils/ChannelLayout.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace vyr
{
namespace
{
constexpr uint32_t kLcrsChannels = 6;
// The B-format decode gain, exactly this constant (not 1 / (2 sqrt 2)).
constexpr double kBFormatGain = 0.3536;

/** The channel a part's file name announces. The shared suffix lists have none for X; a split set names
    its X part like the others (".X" before the extension), so that B-format sets are recognised. */
ChannelType ChannelOfPart(const Path& part)
{
    const String name = part.GetFileName();
    const ChannelType type = GetChannelTypeFromFileName(name.View());
    // Mono is the one answer that leaves X open: "pad.X.wav" has the stem "pad.X" and gives X. The
    // tests on the full name catch a file called just "pad.X".
    if (type != ChannelType::Mono)
        return type;
    const String stem = part.GetFileNameWithoutExtension();
    if (stem.EndsWith(".X") || stem.EndsWith(".x") || name.EndsWith(".X") || name.EndsWith(".x"))
        return ChannelType::X;
    return type;
}

// Order does not matter. Callers first check that there are as many parts as wanted types, so a
// duplicate means another type is missing: L and L fails for want of R.
bool HasAll(const std::vector<ChannelType>& types, std::initializer_list<ChannelType> wanted)
{
    return std::all_of(wanted.begin(), wanted.end(),
                       [&](ChannelType t)
                       { return std::find(types.begin(), types.end(), t) != types.end(); });
}

template <typename T> void Clear(T* values, std::size_t count)
{
    if constexpr (std::is_same_v<T, short>)
        VecZeroInt16(count, values);
    else
        VecZero(count, values);
}

template <typename T> T Half(T value)
{
    // Integer division drops the fraction toward zero: -3 becomes -1.
    if constexpr (std::is_same_v<T, short>)
        return static_cast<short>(value / 2);
    else
        return value * 0.5f;
}

float BFormatTerm(short value)
{
    return static_cast<float>(static_cast<double>(value) * kBFormatGain);
}
float BFormatTerm(float value)
{
    return static_cast<float>(static_cast<double>(value) * kBFormatGain);
}

template <typename T> T Store(float value)
{
    if constexpr (std::is_same_v<T, short>)
    {
        // Beyond the 16-bit range the decode saturates rather than wraps.
        const float truncated = std::trunc(value);
        // Three full-scale B-format terms reach about 3 * 11586.4 = 34759, stored as 32767. The
        // clamp must precede the cast, since converting an out-of-range float to short is
        // undefined.
        return static_cast<short>(std::clamp(truncated, -32768.0f, 32767.0f));
    }
    else
    {
        return value;
    }
}

bool IsPlainFileName(const String& piece)
{
    return piece != "." && piece != ".." && !piece.Contains('/') && !piece.Contains('\\');
}
} // namespace

MultiFileSampleReader::MultiFileSampleReader(const Path& name, const std::vector<Path>& partPaths,
                                             bool ownsStream)
    : SampleReader(KindMultiFile, name, nullptr, 0, ownsStream)
{
    std::vector<ChannelType> types;
    std::vector<uint32_t> channelCounts;
    for (const Path& partPath : partPaths)
    {
        std::shared_ptr<SampleReader> part = partPath.CreateSampleReader();
        if (part == nullptr)
            throw SampleException("Could not found file in splitted sample");
        channelCounts.push_back(part->ReadInfo().channels);
        parts_.push_back(std::move(part));
        types.push_back(ChannelOfPart(partPath));
    }
    // Must be settled before ReadInfo runs, because this flag is what lets two-channel parts
    // through. Mono L and R files leave it false and form a plain two-channel set.
    if (parts_.size() == 2 && HasAll(types, {ChannelType::Left, ChannelType::Right}) &&
        channelCounts[0] == 2 && channelCounts[1] == 2)
        stereoPair_ = true;
    if (parts_.size() == 4)
    {
        bFormat_ = HasAll(types, {ChannelType::W, ChannelType::X, ChannelType::Y, ChannelType::Z});
        lcrs_ = HasAll(
            types, {ChannelType::Left, ChannelType::Right, ChannelType::Center, ChannelType::CenterSurround});
    }
    // Sets bitsPerSample_ and channels_ for the read methods, and makes construction fail for a
    // set that cannot be presented.
    ReadInfo();
}

MultiFileSampleReader::~MultiFileSampleReader() = default;

SampleInfo MultiFileSampleReader::ReadInfo()
{
    if (parts_.empty())
        throw SampleException("Could not found file in splitted sample");
    std::vector<SampleInfo> descriptions;
    descriptions.reserve(parts_.size());
    for (const std::shared_ptr<SampleReader>& part : parts_)
    {
        descriptions.push_back(part->ReadInfo());
        if (descriptions.back().channels != 1 && !stereoPair_)
            throw SampleException("Splitted files are not mono");
    }
    // One part of 16 bits and another of more would have to share one buffer type: the reads would write
    // floats into 16-bit buffers.
    const bool firstIs16 = descriptions.front().bitsPerSample == 16;
    for (const SampleInfo& description : descriptions)
        if ((description.bitsPerSample == 16) != firstIs16)
            throw SampleException("Splitted files mix 16-bit and other bit depths");

    SampleInfo result = descriptions.front();
    const auto partCount = static_cast<uint32_t>(parts_.size());
    // Two stereo files give 4 channels, an LCRS set 6, five mono files 5.
    result.channels = lcrs_ ? kLcrsChannels : stereoPair_ ? 2 * partCount : partCount;
    result.stereoPairFiles = stereoPair_;
    result.format = SampleInfo::FormatMultiFile;
    result.partFormats.clear();
    // The index is clamped because LCRS has more channels than parts: its six entries take the
    // formats of parts 0, 1, 2, 3, 3, 3.
    for (uint32_t channel = 0; channel < result.channels; ++channel)
        result.partFormats.push_back(descriptions[std::min<std::size_t>(channel, partCount - 1)].format);
    bitsPerSample_ = result.bitsPerSample;
    channels_ = result.channels;
    return result;
}

void MultiFileSampleReader::Seek(uint64_t frame)
{
    for (const std::shared_ptr<SampleReader>& part : parts_)
        part->Seek(frame);
}

// Reads every part into its own buffer, then writes interleaved frames. Buffers follow the order
// of the part list, so buffers[3] is the fourth listed file. The destination needs room for
// frameCount * channels_ values of T.
template <typename T>
uint32_t MultiFileSampleReader::ReadComposed(T* destination, uint32_t frameCount, int64_t reserved)
{
    const std::size_t width = stereoPair_ ? 2 : 1;
    const std::size_t partValues = std::size_t{frameCount} * width;
    std::vector<std::vector<T>> buffers(parts_.size(), std::vector<T>(partValues));
    uint32_t longest = 0;
    for (std::size_t p = 0; p < parts_.size(); ++p)
    {
        // The cap keeps frameCount - got from wrapping around. With 512 frames asked and parts
        // delivering 512 and 300, frames 300 to 511 of the second are silenced and 512 is
        // returned.
        const uint32_t got =
            std::min(parts_[p]->ReadFrames(buffers[p].data(), frameCount, reserved), frameCount);
        Clear(buffers[p].data() + std::size_t{got} * width, std::size_t{frameCount - got} * width);
        longest = std::max(longest, got);
    }

    T* out = destination;
    // An LCRS frame of 100, 200, 300, 50 becomes 100, 200, 300, 0, 25, 25: the fourth channel is
    // silent and the last part is split over two.
    for (uint32_t f = 0; f < longest; ++f)
    {
        if (stereoPair_)
        {
            for (std::size_t p = 0; p < parts_.size(); ++p)
            {
                *out++ = buffers[p][2 * std::size_t{f}];
                *out++ = buffers[p][2 * std::size_t{f} + 1];
            }
        }
        else if (lcrs_)
        {
            *out++ = buffers[0][f];
            *out++ = buffers[1][f];
            *out++ = buffers[2][f];
            *out++ = T{};
            *out++ = Half(buffers[3][f]);
            *out++ = Half(buffers[3][f]);
        }
        else if (bFormat_)
        {
            // The first three parts alone enter the sums. With all three at 10000, each term is
            // 3536 and the outputs are 10608, 3536, 3536 and -3536.
            const float w = BFormatTerm(buffers[0][f]);
            const float x = BFormatTerm(buffers[1][f]);
            const float y = BFormatTerm(buffers[2][f]);
            *out++ = Store<T>(w + x + y);
            *out++ = Store<T>(w + x - y);
            *out++ = Store<T>(w - x + y);
            *out++ = Store<T>(w - x - y);
        }
        else
        {
            for (std::size_t p = 0; p < parts_.size(); ++p)
                *out++ = buffers[p][f];
        }
    }
    return longest;
}

uint32_t MultiFileSampleReader::ReadFrames(void* destination, uint32_t frameCount, int64_t reserved)
{
    if (channels_ == 0)
        return 0;
    // ReadInfo has refused sets that mix 16 bits with other depths, so one choice of type fits all
    // parts; 24-bit sets, for example, take the float path.
    if (bitsPerSample_ == 16)
        return ReadComposed(static_cast<short*>(destination), frameCount, reserved);
    return ReadComposed(static_cast<float*>(destination), frameCount, reserved);
}

uint32_t MultiFileSampleReader::ReadFramesPlanar(void* const* channels, uint32_t frameCount, int64_t reserved)
{
    // The composed sets have more channels (or more values per part) than parts: one destination per part
    // would be written past its end.
    if (stereoPair_ || lcrs_ || bFormat_ || channels_ != parts_.size())
        return 0;
    uint32_t longest = 0;
    for (std::size_t p = 0; p < parts_.size(); ++p)
    {
        // Each part is mono here, so it gets a list of one pointer and writes straight into the
        // caller's channel.
        void* const target[1] = {channels[p]};
        const uint32_t got = std::min(parts_[p]->ReadFramesPlanar(target, frameCount, reserved), frameCount);
        if (bitsPerSample_ == 16)
            VecZeroInt16(frameCount - got, static_cast<short*>(channels[p]) + got);
        else
            VecZero(frameCount - got, static_cast<float*>(channels[p]) + got);
        longest = std::max(longest, got);
    }
    return longest;
}

std::unique_ptr<SampleReader> CreateSplitSampleReader(const Path& folder, const String& fileName)
{
    if (!fileName.StartsWith("*"))
        return nullptr;
    std::vector<String> pieces;
    fileName.Split('*', pieces);
    std::vector<Path> partPaths;
    for (const String& piece : pieces)
    {
        // An empty piece, as before the leading '*', names no file.
        if (piece.IsEmpty())
            continue;
        // A piece naming another folder would reach files outside the split sample's own.
        if (!IsPlainFileName(piece))
            return nullptr;
        partPaths.push_back(folder.GetChild(Path(piece)));
    }
    if (partPaths.empty())
        return nullptr;
    // Opening a part or checking the set may throw; the caller gets null instead.
    try
    {
        return std::make_unique<MultiFileSampleReader>(Path(fileName), partPaths, true);
    }
    catch (...)
    {
        return nullptr;
    }
}
} // namespace vyr
