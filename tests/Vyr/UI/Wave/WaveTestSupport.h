#pragma once

// Shared by the wave view tests (headless here, drawn under a virtual display in tests/Editor): samples
// generated in memory, a probe that records which frames a view reads, WAV files on a mounted disk for the
// by-path calls, mouse events, and a store of preferences in a folder of its own.

#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/PreferencesDomainStore.h"
#include "Vyr/FileSystem/VolumeTestSupport.h"
#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/VolumeSampleReaders.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vyr::test
{
using WaveValueFunction = std::function<float(uint32_t frame, uint32_t channel)>;

/** A float memory sample of frames x channels with value(frame, channel) and the given options. */
inline std::unique_ptr<MemorySampleImpl<float>> MakeWaveSample(uint32_t channels, uint32_t frames, float rate,
                                                               const WaveValueFunction& value,
                                                               const SamplePlaybackOptions* options = nullptr)
{
    SampleInfo info(SampleInfo::FormatWav, channels, frames, 32, rate);
    if (options != nullptr)
        info.playbackOptions = *options;
    const std::size_t values = std::size_t{channels} * (std::size_t{frames} + 3);
    auto* data = static_cast<float*>(std::malloc(sizeof(float) * (values == 0 ? 1 : values)));
    for (std::size_t i = 0; i < values; ++i)
        data[i] = 0.0f;
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            data[std::size_t{channels} * (f + 1) + c] = value(f, c);
    return std::make_unique<MemorySampleImpl<float>>(info, data);
}

/** A sine of the period (frames) on every channel, channel c scaled by 1 / (c + 1). */
inline std::unique_ptr<MemorySampleImpl<float>> MakeWaveSine(uint32_t channels, uint32_t frames,
                                                             double period, float rate = 44100.0f)
{
    return MakeWaveSample(channels, frames, rate,
                          [period](uint32_t f, uint32_t c)
                          {
                              const double phase = 2.0 * 3.14159265358979323846 * f / period;
                              return static_cast<float>(std::sin(phase) / (c + 1));
                          });
}

/** A memory sample that records the reads a view makes of the sample it wraps (edits go to the wrapped
    sample and are not recorded). */
class WaveReadProbe : public MemorySample
{
  public:
    explicit WaveReadProbe(MemorySample& wrapped) : MemorySample(wrapped.GetInfo()), inner(wrapped) {}

    int64_t highestFrameRead = -1;
    int64_t frameReads = 0;
    int64_t peakLookUps = 0;

    void Reset()
    {
        highestFrameRead = -1;
        frameReads = 0;
        peakLookUps = 0;
    }

    float GetMemorySizeMB() override { return inner.GetMemorySizeMB(); }
    void Accept(SampleVisitor& visitor) override { inner.Accept(visitor); }
    void GetValue(uint32_t frame, uint32_t channel, float& out) const override
    {
        Note(frame);
        inner.GetValue(frame, channel, out);
    }
    void ReadChannel(uint32_t frame, uint32_t channel, float* out, uint32_t count) const override
    {
        Note(frame + count - 1);
        inner.ReadChannel(frame, channel, out, count);
    }
    void SetValue(uint32_t frame, uint32_t channel, float value) override
    {
        inner.SetValue(frame, channel, value);
    }
    void WriteChannel(uint32_t frame, uint32_t channel, const float* in, uint32_t count) override
    {
        inner.WriteChannel(frame, channel, in, count);
    }
    void ReadFrame(uint32_t frame, float* out) const override
    {
        Note(frame);
        ++const_cast<WaveReadProbe*>(this)->frameReads;
        inner.ReadFrame(frame, out);
    }
    void GetPeaks(uint32_t frame, float* maxima, float* minima) override
    {
        Note(frame);
        ++peakLookUps;
        inner.GetPeaks(frame, maxima, minima);
    }
    void ReadFrames(uint32_t frame, float* out, uint32_t count) const override
    {
        Note(frame + count - 1);
        inner.ReadFrames(frame, out, count);
    }
    void WriteFrame(uint32_t frame, const float* in) override { inner.WriteFrame(frame, in); }
    void WriteFrames(uint32_t frame, const float* in, uint32_t count) override
    {
        inner.WriteFrames(frame, in, count);
    }
    void WriteFrame16(uint32_t frame, const int16_t* in) override { inner.WriteFrame16(frame, in); }
    void WriteFrames16(uint32_t frame, const int16_t* in, uint32_t count) override
    {
        inner.WriteFrames16(frame, in, count);
    }
    void Cut(uint32_t start, uint32_t end, float* out) override { inner.Cut(start, end, out); }
    void CutToSample(uint32_t start, uint32_t end, MemorySample*& out) override
    {
        inner.CutToSample(start, end, out);
    }
    void Copy(uint32_t start, uint32_t end, float* out) const override { inner.Copy(start, end, out); }
    void CopyToSample(uint32_t start, uint32_t end, MemorySample*& out) override
    {
        inner.CopyToSample(start, end, out);
    }
    void Insert(uint32_t position, const float* in, uint32_t count) override
    {
        inner.Insert(position, in, count);
    }
    void InsertSample(uint32_t position, const MemorySample& other) override
    {
        inner.InsertSample(position, other);
    }
    void InsertSilence(uint32_t position, uint32_t count) override { inner.InsertSilence(position, count); }
    void Remove(uint32_t start, uint32_t end) override { inner.Remove(start, end); }
    std::weak_ptr<Scoopex::Loop> GetLoopAnalysis() override { return inner.GetLoopAnalysis(); }
    void SetLoopAnalysis(const std::shared_ptr<Scoopex::Loop>& analysis) override
    {
        inner.SetLoopAnalysis(analysis);
    }
    std::weak_ptr<dIZadez::SampleInfo> GetStretchAnalysis() override { return inner.GetStretchAnalysis(); }
    void SetStretchAnalysis(const std::shared_ptr<dIZadez::SampleInfo>& analysis) override
    {
        inner.SetStretchAnalysis(analysis);
    }
    const void* GetRawData() const noexcept override { return inner.GetRawData(); }

  private:
    void Note(int64_t frame) const
    {
        auto* self = const_cast<WaveReadProbe*>(this);
        self->highestFrameRead = std::max(self->highestFrameRead, frame);
    }

    MemorySample& inner;
};

/** WAV files in a folder of their own on the root disk, readable by path through the sample pool. */
class WaveSampleFiles
{
  public:
    WaveSampleFiles() { InstallVolumeSampleReaders(); }

    /** A 16-bit stereo or mono WAV of a sine; answers its path. */
    Path Write(const char* name, uint32_t channels, uint32_t frames, int rate = 44100, double period = 100.0)
    {
        const juce::File file = folder.Child(name);
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = static_cast<int>(channels);
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* out = sf_open(file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
        std::vector<float> values(std::size_t{channels} * frames);
        for (uint32_t f = 0; f < frames; ++f)
            for (uint32_t c = 0; c < channels; ++c)
                values[std::size_t{channels} * f + c] =
                    static_cast<float>(0.5 * std::sin(2.0 * 3.14159265358979323846 * f / period));
        if (out != nullptr)
        {
            sf_writef_float(out, values.data(), frames);
            sf_close(out);
        }
        return Path(file.getFullPathName().toRawUTF8());
    }

    Path Missing(const char* name) const { return Path(folder.Child(name).getFullPathName().toRawUTF8()); }

  private:
    TempFolder folder;
    std::shared_ptr<NativeFS> root = std::make_shared<NativeFS>("/", Path("/"), Volume::MediaFixedDisk);
    ScopedMount mount{root};
};

/** A preferences store of its own, in a temporary folder. */
class WavePreferences
{
  public:
    WavePreferences()
        : store(std::make_shared<PreferencesDomainStore>(
              "vyr-tests.wave", std::filesystem::path(folder.GetPathText()) / "wave.prefs", false)),
          config(store)
    {
    }

    TempFolder folder;
    std::shared_ptr<PreferencesDomainStore> store;
    ConfigFile config;
};

/** A mouse event on component at (x, y) with the modifiers (buttons included) and click count. */
inline juce::MouseEvent WaveMouseEvent(juce::Component& component, float x, float y, juce::ModifierKeys mods,
                                       int clicks = 1, juce::Point<float> downAt = {-1.0f, -1.0f})
{
    const juce::Time now = juce::Time::getCurrentTime();
    const juce::Point<float> down = downAt.x < 0.0f ? juce::Point<float>(x, y) : downAt;
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {x, y}, mods, 0.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, &component, &component, now, down, now, clicks, false);
}

inline const juce::ModifierKeys kWaveLeft(juce::ModifierKeys::leftButtonModifier);

/** The component's own painting (children included) in a transparent image of its size. */
inline juce::Image PaintWaveComponent(juce::Component& component)
{
    juce::Image image(juce::Image::ARGB, std::max(1, component.getWidth()),
                      std::max(1, component.getHeight()), true);
    juce::Graphics g(image);
    component.paintEntireComponent(g, true);
    return image;
}

/** Whether any pixel of the image has the colour, within tolerance per channel. */
inline int CountWavePixels(const juce::Image& image, juce::Colour colour, int tolerance = 2,
                           juce::Rectangle<int> area = {})
{
    const juce::Rectangle<int> box =
        area.isEmpty() ? image.getBounds() : area.getIntersection(image.getBounds());
    int count = 0;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
        {
            const juce::Colour p = image.getPixelAt(x, y);
            if (std::abs(p.getRed() - colour.getRed()) <= tolerance &&
                std::abs(p.getGreen() - colour.getGreen()) <= tolerance &&
                std::abs(p.getBlue() - colour.getBlue()) <= tolerance &&
                std::abs(p.getAlpha() - colour.getAlpha()) <= tolerance)
                ++count;
        }
    return count;
}
} // namespace vyr::test
