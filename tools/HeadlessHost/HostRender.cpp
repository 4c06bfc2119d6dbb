// The engine's headers first: the SDK's platform header defines kLittleEndian and kBigEndian as macros.
#include "Vyr/Utils/DefaultInputStream.h"
#include "Vyr/Utils/MidiSequence.h"

#include "HostRender.h"

#include <juce_core/juce_core.h>
#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace vyr::host
{
namespace
{
struct SoundFileCloser
{
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

std::string SafeFileName(const std::string& name)
{
    std::string safe;
    for (char c : name)
        safe += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return safe;
}
} // namespace

bool ReadMidiFile(const std::string& path, double sampleRate, double tempo, std::vector<TimedMidi>& events,
                  std::string& error)
{
    events.clear();
    const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path)));
    auto* input = new juce::FileInputStream(file);
    if (input->failedToOpen())
    {
        delete input;
        error = "cannot open " + path;
        return false;
    }
    DefaultInputStream stream(input, true);
    MidiSequence sequence;
    if (!sequence.Load(stream) || sequence.division <= 0)
    {
        error = path + " is not a standard MIDI file this host can read";
        return false;
    }
    const double samplesPerTick = 60.0 / tempo / sequence.division * sampleRate;
    for (const MidiEventList& track : sequence.tracks)
        for (const MidiEvent& event : track)
        {
            TimedMidi timed;
            timed.sample = static_cast<std::int64_t>(
                std::llround(static_cast<double>(event.timestamp) * samplesPerTick));
            timed.message = MidiMessage{0, event.status, event.byte1, event.byte2};
            events.push_back(timed);
        }
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedMidi& a, const TimedMidi& b) { return a.sample < b.sample; });
    return true;
}

bool RenderEvents(Vst3Instance& instance, const std::vector<TimedMidi>& events, const RenderOptions& options,
                  std::vector<RenderedBus>& buses, std::string& error)
{
    buses.clear();
    const std::vector<BusInfo> infos = instance.GetBuses(Steinberg::Vst::kAudio, Steinberg::Vst::kOutput);
    std::error_code created;
    std::filesystem::create_directories(options.outputFolder, created);

    std::vector<SoundFile> files(infos.size());
    std::vector<int> busIndex;
    for (std::size_t i = 0; i < infos.size(); ++i)
    {
        const int bus = static_cast<int>(i);
        if (!instance.IsOutputActive(bus) || instance.GetOutputChannels(bus) == 0)
            continue;
        char prefix[16];
        std::snprintf(prefix, sizeof(prefix), "%02d-", bus + 1);
        RenderedBus rendered;
        rendered.name = infos[i].name;
        rendered.file =
            (std::filesystem::path(options.outputFolder) / (prefix + SafeFileName(infos[i].name) + ".wav"))
                .string();
        SF_INFO format{};
        format.samplerate = static_cast<int>(options.sampleRate);
        format.channels = instance.GetOutputChannels(bus);
        format.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        files[i].reset(sf_open(rendered.file.c_str(), SFM_WRITE, &format));
        if (files[i] == nullptr)
        {
            error = "cannot write " + rendered.file + ": " + sf_strerror(nullptr);
            return false;
        }
        buses.push_back(rendered);
        busIndex.push_back(bus);
    }

    const std::int64_t lastEvent = events.empty() ? 0 : events.back().sample + 1;
    const std::int64_t total =
        lastEvent + static_cast<std::int64_t>(options.tailSeconds * options.sampleRate);
    std::size_t next = 0;
    std::vector<MidiMessage> block;
    std::vector<float> interleaved;
    const Transport transport{options.tempo, 4, 4, true};
    for (std::int64_t start = 0; start < total; start += options.blockSize)
    {
        const int length = static_cast<int>(std::min<std::int64_t>(options.blockSize, total - start));
        block.clear();
        for (; next < events.size() && events[next].sample < start + length; ++next)
        {
            MidiMessage message = events[next].message;
            message.offset = static_cast<int>(std::max<std::int64_t>(0, events[next].sample - start));
            block.push_back(message);
        }
        if (!instance.Process(length, block, transport))
        {
            error = "the plug-in failed to process a block";
            return false;
        }
        for (std::size_t b = 0; b < busIndex.size(); ++b)
        {
            const int bus = busIndex[b];
            const int channels = instance.GetOutputChannels(bus);
            interleaved.resize(static_cast<std::size_t>(length * channels));
            for (int c = 0; c < channels; ++c)
            {
                const float* samples = instance.GetOutput(bus, c);
                for (int s = 0; s < length; ++s)
                {
                    interleaved[static_cast<std::size_t>(s * channels + c)] = samples[s];
                    buses[b].peak = std::max(buses[b].peak, std::abs(samples[s]));
                }
            }
            sf_writef_float(files[static_cast<std::size_t>(bus)].get(), interleaved.data(), length);
        }
    }
    return true;
}
} // namespace vyr::host
