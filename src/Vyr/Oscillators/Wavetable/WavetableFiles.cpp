/*
 * Turns a wavetable name into the frames and levels of a MipMap. Load tries the name as a path
 * first and falls back to the built-in cycles when nothing exists there; otherwise the path's
 * type, extension or leading bytes choose one loader. The sample and ".wt" loaders check the shape
 * or length of their source, decode it to float cycles, hand these over through AddFrame, and call
 * AddGuardSamples once after the last frame. A false result means no usable table, though the name
 * is stored even then.
 */
#include "Vyr/Oscillators/Wavetable/WavetableFiles.h"

#include "Vyr/DSP/Vector/Int16Conversion.h"
#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/PathAttributes.h"
#include "Vyr/Oscillators/Wavetable/MipMap.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Samples/WavetableMarkers.h"
#include "Vyr/Utils/InputStream.h"
#include "Vyr/Utils/RegularExpression.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <type_traits>

namespace vyr
{
namespace
{
// 33 frames * 64 harmonics * 4 bytes gives 8448, the value of kHarmonicWtBytes. GetWtKind knows
// this format by that length alone, so the counts and the length must change together.
constexpr std::uint32_t kHarmonicFrames = 33;
constexpr std::uint32_t kHarmonics = 64;
constexpr std::uint32_t kHarmonicCycle = 2048;
constexpr std::uint32_t kBuiltInCycleLength = 4096;

std::map<String, std::vector<float>> MakeBuiltInCycles()
{
    std::map<String, std::vector<float>> cycles;
    std::vector<float> sine(kBuiltInCycleLength);
    // Pi / 2048 per sample, so 4096 samples span exactly one turn: sample 1024 is the peak at
    // pi/2, and the sample that would be index 4096 is index 0 again and is not stored.
    const float step = 3.1415927f * 0.00048828125f;
    for (std::uint32_t i = 0; i < kBuiltInCycleLength; ++i)
        sine[i] = std::sin(static_cast<float>(i) * step);
    cycles.emplace(String("sine"), std::move(sine));
    return cycles;
}

bool IsWtExtension(const Path& path)
{
    // Lower-cased first, so "Pad.WT" counts too.
    return path.GetExtension().ToLower() == ".wt";
}

// Reads sizeof(T) bytes, lowest first, whatever the byte order of the host. Returns false on a
// short read and leaves value untouched, but the stream may have moved.
template <class T> bool ReadLittleEndian(InputStream& stream, T& value)
{
    std::array<std::uint8_t, sizeof(T)> bytes{};
    if (stream.Read(bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size()))
        return false;
    using Raw = std::conditional_t<
        sizeof(T) == 1, std::uint8_t,
        std::conditional_t<sizeof(T) == 2, std::uint16_t,
                           std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
    Raw raw = 0;
    // Byte i lands at bit 8 * i: the bytes 00 08 give 0x0800, which is 2048.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        raw = static_cast<Raw>(raw | (static_cast<Raw>(bytes[i]) << (8 * i)));
    // Copies the bits instead of converting the number, so floats and negative integers come out
    // as they were stored.
    std::memcpy(&value, &raw, sizeof(T));
    return true;
}

/** Counts a table can hold: at least one frame of at least one sample, within the caps. */
bool IsUsableShape(std::int64_t samplesPerFrame, std::int64_t frameCount)
{
    return samplesPerFrame > 0 && frameCount > 0 && samplesPerFrame <= MipMap::kMaxCycleLength &&
           frameCount <= MipMap::kMaxFrames;
}
} // namespace

// The map is built on the first call, which C++ makes safe between threads, and is never changed
// afterwards. The pointer returned therefore stays valid while the program runs, and callers must
// not free it.
const std::vector<float>* FindBuiltInCycle(const String& name)
{
    static const std::map<String, std::vector<float>> cycles = MakeBuiltInCycles();
    const auto found = cycles.find(name);
    return found == cycles.end() ? nullptr : &found->second;
}

WtKind GetWtKind(const Path& path)
{
    if (!IsWtExtension(path))
        return WtKind::Other;
    std::unique_ptr<InputStream> stream = path.CreateInputStream();
    if (stream == nullptr)
        return WtKind::Other;
    const std::int64_t length = stream->GetLength();
    std::array<char, 4> magic{};
    std::uint64_t mark = 0;
    // Each probe seeks back to 0 and keeps its own result, because a file of 4 to 7 bytes can
    // supply the magic but not the 8-byte mark.
    const bool magicRead = stream->Seek(0) && stream->Read(magic.data(), 4) == 4;
    const bool markRead = stream->Seek(0) && ReadLittleEndian(*stream, mark);
    if (magicRead && std::memcmp(magic.data(), "vawt", 4) == 0)
        return WtKind::Vawt;
    if (markRead && mark == 2)
        return WtKind::Pcm16;
    // Length is the weakest evidence, as the harmonic format has no header, so it is tested last:
    // an 8448-byte file that starts with "vawt" is still Vawt.
    if (length == kHarmonicWtBytes)
        return WtKind::Harmonic;
    return WtKind::Other;
}

bool GetWavetableFrameSize(const SampleInfo& info, const Path& path, std::uint32_t& size)
{
    const String& text = info.comment;
    if (text.IndexOf(WavetableMarkers::kFirstEditor).has_value() ||
        text.IndexOf(WavetableMarkers::kSecondEditor).has_value())
    {
        // The number lies between the three marker characters and the first blank. In "<!>2048 x"
        // the blank is at 7, so Mid(3, 4) yields "2048". Text that doesn't parse falls through to
        // the file name.
        const std::optional<std::uint32_t> blank = text.IndexOf(' ');
        if (blank.has_value() && *blank >= 3)
        {
            bool ok = false;
            const std::int32_t parsed = text.Mid(3, *blank - 3).ToInt(&ok);
            if (ok)
            {
                size = static_cast<std::uint32_t>(parsed);
                return true;
            }
        }
    }
    // Anchored at the end of the name without its extension: "Pad_2048.wav" gives 2048, while
    // "Pad_7" has too few digits and "Pad_123456" too many.
    RegularExpression suffix(String("_(\\d{2,5})$"));
    if (suffix.SetPattern(path.GetFileNameWithoutExtension()) >= 2)
    {
        int start = 0;
        int end = 0;
        bool ok = false;
        const std::int32_t parsed = suffix.GetGroup(1, start, end).ToInt(&ok);
        if (ok)
        {
            size = static_cast<std::uint32_t>(parsed);
            return true;
        }
    }
    return false;
}

// Expects count * size contiguous floats, frame after frame. The last argument of AddFrame is
// false for frame 0 and true for each later one, as in LoadSampleFile.
void MipMap::AddFrames(const float* data, std::uint32_t size, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i)
        AddFrame(data + static_cast<std::size_t>(i) * size, static_cast<int>(size), i > 0);
}

bool MipMap::Load(const String& tableName)
{
    name = tableName;
    const Path path(tableName);
    const PathAttributes attributes = path.GetAttributes();
    bool loaded = false;
    // Existence is tested first, so a file or folder that is reachable as "sine" wins over the
    // built-in cycle of that name.
    if (!attributes.exists)
    {
        const std::vector<float>* cycle = FindBuiltInCycle(tableName);
        if (cycle == nullptr)
            return false;
        AddFrame(cycle->data(), static_cast<int>(cycle->size()), false);
        AddGuardSamples();
        loaded = true;
    }
    else if (attributes.isDirectory)
    {
        // LoadFolder fills the levels itself and adds no guard samples, so they are added here,
        // and only after success.
        loaded = LoadFolder(path);
        if (loaded)
            AddGuardSamples();
    }
    else if (const String extension = path.GetExtension(); extension == ".png" || extension == ".jpg")
    {
        // Compared as stored: ".PNG" and ".jpeg" go to the sample readers, which refuse them.
        loaded = LoadImage(path);
    }
    else if (IsWtExtension(path))
    {
        // GetWtKind opens and closes a stream of its own; the loader chosen opens the file again
        // and starts from byte 0.
        switch (GetWtKind(path))
        {
        case WtKind::Harmonic:
            loaded = LoadHarmonicWt(path);
            break;
        case WtKind::Vawt:
            loaded = LoadVawtWt(path);
            break;
        case WtKind::Pcm16:
            loaded = LoadPcm16Wt(path);
            break;
        case WtKind::Other:
            return false;
        }
    }
    else
        loaded = LoadSampleFile(path);
    // A reader expects frame 0 with its levels: a source that gave none is no table.
    return loaded && GetNumFrames() > 0 && GetNumLevels() > 0;
}

bool MipMap::LoadSampleFile(const Path& path)
{
    std::shared_ptr<SampleReader> reader = path.CreateSampleReader();
    if (reader == nullptr)
        return false;
    const SampleInfo info = reader->ReadInfo();
    const std::uint32_t channels = info.channels;
    const std::uint32_t length = info.frames;
    if (channels == 0 || length == 0)
        return false;

    std::uint32_t frameSize = 0;
    // A frame size counts only if it divides the length without remainder. With 2048, a file of
    // 8192 samples becomes 4 frames; one of 8000 is read as if no size had been given.
    const bool rows =
        GetWavetableFrameSize(info, path, frameSize) && frameSize >= 2 && length % frameSize == 0;
    // Without rows, each channel is one frame as long as the whole file: a stereo file of 2048
    // samples gives two frames of 2048.
    const std::uint32_t cycleLength = rows ? frameSize : length;
    const std::uint32_t frameCount = rows ? length / frameSize : channels;
    // Checked before the file is read: an hour-long file must not become gigabytes of levels.
    if (!IsUsableShape(cycleLength, frameCount))
        return false;

    std::unique_ptr<MemorySample> sample(reader->LoadIntoMemory());
    if (sample == nullptr)
        return false;
    std::vector<float> cycle(cycleLength);
    for (std::uint32_t i = 0; i < frameCount; ++i)
    {
        // Rows are taken one after another from channel 0 and any other channels are ignored;
        // otherwise each channel is read from its beginning.
        const std::uint32_t start = rows ? i * frameSize : 0;
        const std::uint32_t channel = rows ? 0 : i;
        sample->ReadChannel(start, channel, cycle.data(), cycleLength);
        AddFrame(cycle.data(), static_cast<int>(cycleLength), i > 0);
    }
    AddGuardSamples();
    return true;
}

bool MipMap::LoadHarmonicWt(const Path& path)
{
    std::unique_ptr<InputStream> stream = path.CreateInputStream();
    if (stream == nullptr || !stream->Seek(0))
        return false;
    std::vector<float> amplitudes(kHarmonicFrames * kHarmonics);
    for (float& amplitude : amplitudes)
        if (!ReadLittleEndian(*stream, amplitude))
            return false;

    std::vector<float> samples(static_cast<std::size_t>(kHarmonicFrames) * kHarmonicCycle, 0.0f);
    float peak = 0.0f;
    for (std::uint32_t f = 0; f < kHarmonicFrames; ++f)
        for (std::uint32_t j = 0; j < kHarmonicCycle; ++j)
        {
            const auto theta = static_cast<float>(j * (2.0 * M_PI / kHarmonicCycle));
            float sum = 0.0f;
            // Harmonic h sits at index h - 1, so there is no constant term. The 64th harmonic is
            // far below the 1024 that a cycle of 2048 samples can hold.
            for (std::uint32_t h = 1; h <= kHarmonics; ++h)
                sum += amplitudes[f * kHarmonics + h - 1] * std::sin(static_cast<float>(h) * theta);
            samples[f * kHarmonicCycle + j] = sum;
            // The largest magnitude: a table that never rises above 0 is still normalised, not divided by 0.
            if (std::isfinite(sum))
                peak = std::max(peak, std::abs(sum));
            else
                return false;
        }
    // A table of zeros has no peak to divide by and is refused.
    if (!(peak > 0.0f))
        return false;
    // One factor for the whole table, so the loudest sample reaches magnitude 1 and the frames
    // keep their loudness relative to each other.
    VecScaleInPlace(samples.size(), samples.data(), 1.0f / peak);
    AddFrames(samples.data(), kHarmonicCycle, kHarmonicFrames);
    AddGuardSamples();
    return true;
}

bool MipMap::LoadVawtWt(const Path& path)
{
    std::unique_ptr<InputStream> stream = path.CreateInputStream();
    if (stream == nullptr || !stream->Seek(0))
        return false;
    std::array<char, 4> magic{};
    if (stream->Read(magic.data(), 4) != 4 || std::memcmp(magic.data(), "vawt", 4) != 0)
        return false;
    std::uint32_t samplesPerFrame = 0;
    std::uint16_t frameCount = 0;
    std::uint16_t flags = 0;
    // These fields end the 12-byte header. The flags decide nothing here, but reading them leaves
    // the stream at the first sample, which the length test below relies on.
    if (!ReadLittleEndian(*stream, samplesPerFrame) || !ReadLittleEndian(*stream, frameCount) ||
        !ReadLittleEndian(*stream, flags))
        return false;
    // In 64 bits: 4 S F overflows 32 and could pass the length test with a header of its own choosing.
    const std::int64_t dataBytes = 4 * static_cast<std::int64_t>(samplesPerFrame) * frameCount;
    // The file must end exactly with its samples: 64 frames of 2048 need 12 + 524288 = 524300
    // bytes. Passing this before the buffer is allocated keeps the buffer no larger than the file.
    if (stream->GetPosition() + dataBytes != stream->GetLength())
        return false;
    if (!IsUsableShape(samplesPerFrame, frameCount))
        return false;
    std::vector<float> samples(static_cast<std::size_t>(samplesPerFrame) * frameCount);
    for (float& value : samples)
        if (!ReadLittleEndian(*stream, value))
            return false;
    AddFrames(samples.data(), samplesPerFrame, frameCount);
    AddGuardSamples();
    return true;
}

bool MipMap::LoadPcm16Wt(const Path& path)
{
    std::unique_ptr<InputStream> stream = path.CreateInputStream();
    if (stream == nullptr || !stream->Seek(0))
        return false;
    std::uint64_t mark = 0;
    if (!ReadLittleEndian(*stream, mark) || mark != 2)
        return false;
    std::int16_t samplesPerFrame = 0;
    std::int8_t width = 0;
    std::int8_t frameCount = 0;
    // The fields lie at fixed offsets 12, 16 and 20, hence a seek before each. The signed 8-bit
    // frame count limits this format to 127 frames.
    if (!stream->Seek(12) || !ReadLittleEndian(*stream, samplesPerFrame) || !stream->Seek(16) ||
        !ReadLittleEndian(*stream, width) || !stream->Seek(20) || !ReadLittleEndian(*stream, frameCount))
        return false;
    // Negative counts would pass an "at least" test and then size the buffer from garbage.
    if (width <= 0 || !IsUsableShape(samplesPerFrame, frameCount))
        return false;
    // With width 1, 64 frames of 2048 need 262144 + 352 = 262496 bytes. Unlike the "vawt" loader,
    // this one accepts a longer file.
    const std::int64_t required =
        2 * static_cast<std::int64_t>(width) * samplesPerFrame * frameCount + kPcm16WtHeaderBytes;
    if (stream->GetLength() < required || !stream->Seek(kPcm16WtHeaderBytes))
        return false;
    const std::size_t count =
        static_cast<std::size_t>(samplesPerFrame) * static_cast<std::size_t>(frameCount);
    std::vector<std::int16_t> raw(count);
    for (std::int16_t& value : raw)
        if (!ReadLittleEndian(*stream, value))
            return false;
    std::vector<float> samples(count);
    VecConvertInt16ToFloat(raw.data(), samples.data(), count);
    AddFrames(samples.data(), static_cast<std::uint32_t>(samplesPerFrame),
              static_cast<std::uint32_t>(frameCount));
    AddGuardSamples();
    return true;
}
} // namespace vyr
