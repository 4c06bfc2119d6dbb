// The engine's headers first: the SDK's platform header defines kLittleEndian and kBigEndian as macros.
#include "Vyr/FileSystem/NativeFileReplace.h"
#include "Vyr/Utils/DefaultInputStream.h"
#include "Vyr/Utils/DefaultOutputStream.h"
#include "Vyr/Utils/MidiSequence.h"
#include "Vyr/Utils/String.h"

#include "HostRender.h"

#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <juce_core/juce_core.h>
#include <sndfile.h>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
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

/** "12.5 s", "3 min 20 s", "77 h 40 min". */
std::string DescribeDuration(double seconds)
{
    char text[64];
    if (seconds < 60.0)
        std::snprintf(text, sizeof(text), "%.3g s", seconds);
    else if (seconds < 3600.0)
        std::snprintf(text, sizeof(text), "%d min %d s", static_cast<int>(seconds / 60.0),
                      static_cast<int>(std::fmod(seconds, 60.0)));
    else if (seconds < 1.0e9)
        std::snprintf(text, sizeof(text), "%lld h %d min", static_cast<long long>(seconds / 3600.0),
                      static_cast<int>(std::fmod(seconds, 3600.0) / 60.0));
    else
        std::snprintf(text, sizeof(text), "%.3g s", seconds);
    return text;
}

/** The blocks' samples go to the files this many frames at a time (a block at a time when blocks are longer):
    a write a block would cost a system call a bus and block, and batched, the writing's time is told apart
    from the blocks' own at a few clock readings a render. */
constexpr std::int64_t kWriteFrames = 16384;

double ThisThreadCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

std::int64_t ThisThreadPageFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

/** The nanoseconds each of the process's other threads has run, by its id, from the scheduler's count in
    /proc/self/task/<id>/schedstat (a thread's stat file counts whole clock ticks, too coarse here). */
std::map<std::string, double> OtherThreadsCpuNanoseconds()
{
    std::map<std::string, double> threads;
    const std::string self = std::to_string(::gettid());
    std::error_code failed;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", failed))
    {
        const std::string id = task.path().filename().string();
        if (id == self)
            continue;
        std::ifstream in(task.path() / "schedstat");
        double nanoseconds = 0.0;
        if (in >> nanoseconds)
            threads[id] = nanoseconds;
    }
    return threads;
}

/** What the other threads ran between two readings: a thread started since counts whole; one that ended
    since is no longer listed and takes its time with it. */
double OtherThreadsCpuSecondsSince(const std::map<std::string, double>& before)
{
    double nanoseconds = 0.0;
    for (const auto& [id, now] : OtherThreadsCpuNanoseconds())
    {
        const auto earlier = before.find(id);
        nanoseconds += now - (earlier != before.end() ? earlier->second : 0.0);
    }
    return 1e-9 * nanoseconds;
}

/** Empty when `seconds` of events and the tail fit in the limit. */
std::string CheckLength(const std::string& what, double seconds, const RenderOptions& options)
{
    const double total = seconds + options.tailSeconds;
    if (total <= options.maxSeconds)
        return {};
    return what + " lasts " + DescribeDuration(total) + " with its tail, longer than the limit of " +
           DescribeDuration(options.maxSeconds) + " (raise it with --max-length <seconds>, up to " +
           DescribeDuration(kMaxRenderSecondsLimit) + ")";
}
} // namespace

std::string CheckRenderOptions(const RenderOptions& options)
{
    // Written so that NaN fails every test.
    if (!(options.sampleRate >= 8000.0 && options.sampleRate <= 384000.0))
        return "--sample-rate is out of range (8000 to 384000)";
    if (options.blockSize < 1 || options.blockSize > 65536)
        return "--block is out of range (1 to 65536)";
    if (!(options.tempo >= kMinTempo && options.tempo <= kMaxTempo))
        return "--tempo is out of range (1 to 1000)";
    if (!(options.tailSeconds >= 0.0 && options.tailSeconds <= kMaxTailSeconds))
        return "--tail is out of range (0 to 60 seconds)";
    if (!(options.maxSeconds > 0.0 && options.maxSeconds <= kMaxRenderSecondsLimit))
        return "--max-length is out of range (above 0, up to 3600 seconds)";
    return {};
}

void MeasureSamples(RenderedBus& bus, const float* samples, int count)
{
    for (int s = 0; s < count; ++s)
    {
        if (!std::isfinite(samples[s]))
            ++bus.nonFinite;
        else
            bus.peak = std::max(bus.peak, std::abs(samples[s]));
    }
}

bool ReportBuses(const std::vector<RenderedBus>& buses, std::ostream& out, std::string& error)
{
    std::string broken;
    for (const RenderedBus& bus : buses)
    {
        const double decibels =
            bus.peak > 0.0f ? 20.0 * std::log10(static_cast<double>(bus.peak)) : -INFINITY;
        char line[64];
        std::snprintf(line, sizeof(line), "%-10s peak %8.2f dBFS", bus.name.c_str(), decibels);
        out << line;
        if (bus.nonFinite != 0)
        {
            out << ", " << bus.nonFinite << " non-finite samples (NaN or infinity)";
            broken += (broken.empty() ? "" : ", ") + bus.name;
        }
        out << "  -> " << bus.file << "\n";
    }
    if (broken.empty())
        return true;
    error = "the render holds samples that are not finite numbers (NaN or infinity) on " + broken;
    return false;
}

bool ReadMidiFile(const std::string& path, const RenderOptions& options, std::vector<TimedMidi>& events,
                  std::string& error)
{
    events.clear();
    const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(vyr::ToJuceString(path)));
    auto* input = new juce::FileInputStream(file);
    if (input->failedToOpen())
    {
        delete input;
        error = "cannot open " + path;
        return false;
    }
    // Buffered: the sequence reader takes a byte or two at a time, each a system call on a bare file stream.
    DefaultInputStream stream(new juce::BufferedInputStream(input, 1 << 16, true), true);
    MidiSequence sequence;
    if (!sequence.Load(stream) || sequence.division <= 0)
    {
        error = path + " is not a standard MIDI file this host can read";
        return false;
    }
    const double secondsPerTick = 60.0 / options.tempo / sequence.division;
    // Checked in seconds before any sample position is computed: a single delta time of 0x0FFFFFFF ticks
    // lasts days.
    std::int64_t lastTick = 0;
    for (const MidiEventList& track : sequence.tracks)
        for (const MidiEvent& event : track)
            lastTick = std::max(lastTick, event.timestamp);
    error = CheckLength(path, static_cast<double>(lastTick) * secondsPerTick, options);
    if (!error.empty())
        return false;
    const double samplesPerTick = secondsPerTick * options.sampleRate;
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

void AppendSentMidi(const std::vector<Steinberg::Vst::Event>& output, std::int64_t blockStart,
                    std::vector<TimedMidi>& sent)
{
    namespace Vst = Steinberg::Vst;
    const auto byte = [](int value) { return static_cast<std::uint8_t>(value & 0x7F); };
    for (const Vst::Event& event : output)
    {
        TimedMidi timed;
        timed.sample = blockStart + event.sampleOffset;
        MidiMessage& message = timed.message;
        switch (event.type)
        {
        case Vst::Event::kNoteOnEvent:
            message.status = static_cast<std::uint8_t>(0x90 | (event.noteOn.channel & 0x0F));
            message.data1 = byte(event.noteOn.pitch);
            // A note-on of velocity 0 would read back as a note-off.
            message.data2 = std::max<std::uint8_t>(1, byte(static_cast<int>(std::lround(event.noteOn.velocity * 127.0f))));
            break;
        case Vst::Event::kNoteOffEvent:
            message.status = static_cast<std::uint8_t>(0x80 | (event.noteOff.channel & 0x0F));
            message.data1 = byte(event.noteOff.pitch);
            message.data2 = byte(static_cast<int>(std::lround(event.noteOff.velocity * 127.0f)));
            break;
        case Vst::Event::kPolyPressureEvent:
            message.status = static_cast<std::uint8_t>(0xA0 | (event.polyPressure.channel & 0x0F));
            message.data1 = byte(event.polyPressure.pitch);
            message.data2 = byte(static_cast<int>(std::lround(event.polyPressure.pressure * 127.0f)));
            break;
        case Vst::Event::kLegacyMIDICCOutEvent:
        {
            const auto& cc = event.midiCCOut;
            const int channel = cc.channel & 0x0F;
            if (cc.controlNumber < 128)
                message = MidiMessage{0, static_cast<std::uint8_t>(0xB0 | channel), byte(cc.controlNumber), byte(cc.value)};
            else if (cc.controlNumber == Vst::kAfterTouch)
                message = MidiMessage{0, static_cast<std::uint8_t>(0xD0 | channel), byte(cc.value), 0};
            else if (cc.controlNumber == Vst::kPitchBend)
                message = MidiMessage{0, static_cast<std::uint8_t>(0xE0 | channel), byte(cc.value), byte(cc.value2)};
            else if (cc.controlNumber == Vst::kCtrlProgramChange)
                message = MidiMessage{0, static_cast<std::uint8_t>(0xC0 | channel), byte(cc.value), 0};
            else if (cc.controlNumber == Vst::kCtrlPolyPressure)
                message = MidiMessage{0, static_cast<std::uint8_t>(0xA0 | channel), byte(cc.value), byte(cc.value2)};
            else
                continue;
            break;
        }
        default:
            continue;
        }
        sent.push_back(timed);
    }
}

bool WriteMidiFile(const std::string& path, const std::vector<TimedMidi>& events, const RenderOptions& options,
                   std::string& error)
{
    MidiSequence sequence;
    sequence.tracks.resize(1);
    const double ticksPerSample = options.tempo / 60.0 * sequence.division / options.sampleRate;
    for (const TimedMidi& timed : events)
        sequence.InsertEvent(0, MidiEvent(std::llround(static_cast<double>(timed.sample) * ticksPerSample),
                                          timed.message.status, timed.message.data1, timed.message.data2));
    const juce::File file =
        juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(path.c_str()));
    const bool written = ReplaceNativeFile(file, false,
                                           [&sequence](juce::OutputStream& out)
                                           {
                                               DefaultOutputStream stream(&out, false);
                                               return sequence.Save(stream);
                                           });
    if (!written)
        error = "cannot write " + path;
    return written;
}

bool RenderEvents(Vst3Instance& instance, const std::vector<TimedMidi>& events, const RenderOptions& options,
                  std::vector<RenderedBus>& buses, std::string& error, std::vector<TimedMidi>* sent,
                  RenderCpu* cpu)
{
    buses.clear();
    error = CheckRenderOptions(options);
    if (!error.empty())
        return false;
    const std::int64_t lastEvent = events.empty() ? 0 : events.back().sample + 1;
    error = CheckLength("the render", static_cast<double>(lastEvent) / options.sampleRate, options);
    if (!error.empty())
        return false;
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

    // Each bus's samples since the last write, interleaved.
    std::vector<std::vector<float>> held(busIndex.size());
    for (std::size_t b = 0; b < busIndex.size(); ++b)
        held[b].reserve(static_cast<std::size_t>((kWriteFrames + options.blockSize) *
                                                 instance.GetOutputChannels(busIndex[b])));
    const auto writeHeld = [&]
    {
        for (std::size_t b = 0; b < busIndex.size(); ++b)
        {
            SNDFILE* file = files[static_cast<std::size_t>(busIndex[b])].get();
            const auto frames = static_cast<sf_count_t>(
                held[b].size() / static_cast<std::size_t>(instance.GetOutputChannels(busIndex[b])));
            if (sf_writef_float(file, held[b].data(), frames) != frames)
            {
                error = "cannot write " + buses[b].file + ": " + sf_strerror(file);
                return false;
            }
            held[b].clear();
        }
        return true;
    };

    const std::int64_t total =
        lastEvent + static_cast<std::int64_t>(options.tailSeconds * options.sampleRate);
    std::size_t next = 0;
    std::vector<MidiMessage> block;
    const Transport transport{options.tempo, 4, 4, true};
    const std::map<std::string, double> othersAtStart =
        cpu != nullptr ? OtherThreadsCpuNanoseconds() : std::map<std::string, double>{};
    const std::int64_t faultsAtStart = ThisThreadPageFaults();
    const double threadAtStart = ThisThreadCpuSeconds();
    double writing = 0.0;
    std::int64_t heldFrames = 0;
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
        if (sent != nullptr)
            AppendSentMidi(instance.GetOutputEvents(), start, *sent);
        for (std::size_t b = 0; b < busIndex.size(); ++b)
        {
            const int bus = busIndex[b];
            const int channels = instance.GetOutputChannels(bus);
            std::vector<float>& interleaved = held[b];
            const std::size_t first = interleaved.size();
            interleaved.resize(first + static_cast<std::size_t>(length * channels));
            for (int c = 0; c < channels; ++c)
            {
                const float* samples = instance.GetOutput(bus, c);
                for (int s = 0; s < length; ++s)
                    interleaved[first + static_cast<std::size_t>(s * channels + c)] = samples[s];
                MeasureSamples(buses[b], samples, length);
            }
        }
        heldFrames += length;
        if (heldFrames >= kWriteFrames)
        {
            const double before = ThisThreadCpuSeconds();
            if (!writeHeld())
                return false;
            writing += ThisThreadCpuSeconds() - before;
            heldFrames = 0;
        }
    }
    if (cpu != nullptr)
    {
        cpu->renderThreadSeconds = ThisThreadCpuSeconds() - threadAtStart - writing;
        cpu->otherThreadsSeconds = OtherThreadsCpuSecondsSince(othersAtStart);
        cpu->renderThreadPageFaults = ThisThreadPageFaults() - faultsAtStart;
    }
    return writeHeld();
}

RenderedChannel ReadFirstChannel(const std::string& wavPath)
{
    RenderedChannel channel;
    SF_INFO info{};
    SNDFILE* file = sf_open(wavPath.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return channel;
    if (info.channels >= 1 && info.frames > 0)
    {
        std::vector<float> frames(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
        const sf_count_t read = sf_readf_float(file, frames.data(), info.frames);
        channel.samples.resize(static_cast<std::size_t>(std::max<sf_count_t>(read, 0)));
        for (std::size_t n = 0; n < channel.samples.size(); ++n)
            channel.samples[n] = frames[n * static_cast<std::size_t>(info.channels)];
        channel.sampleRate = info.samplerate;
    }
    sf_close(file);
    return channel;
}
} // namespace vyr::host
