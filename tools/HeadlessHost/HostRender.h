#pragma once

// Rendering a standard MIDI file through an instance, one WAV file per output bus.

#include "Vst3Plugin.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace vyr::host
{
/** The longest render by default, tail included: ten minutes, about 230 MB per stereo bus at 48 kHz. */
inline constexpr double kDefaultMaxRenderSeconds = 600.0;
/** The most the limit may be raised to: an hour. */
inline constexpr double kMaxRenderSecondsLimit = 3600.0;
/** The longest release tail: longer ones are typing errors, and would only render silence. */
inline constexpr double kMaxTailSeconds = 60.0;
/** The tempo range the host places events at, in quarter notes per minute. */
inline constexpr double kMinTempo = 1.0;
inline constexpr double kMaxTempo = 1000.0;

/** A MIDI channel message at an absolute sample position. */
struct TimedMidi
{
    std::int64_t sample = 0;
    MidiMessage message;
};

struct RenderOptions
{
    std::string outputFolder;
    double sampleRate = 48000.0;
    int blockSize = 512;
    double tempo = 120.0;
    /** Rendered after the last event, for release tails. */
    double tailSeconds = 1.0;
    /** The longest render, tail included: a longer one is refused before anything is rendered. */
    double maxSeconds = kDefaultMaxRenderSeconds;
};

/** Empty when every option lies in its range; otherwise which one does not. */
std::string CheckRenderOptions(const RenderOptions& options);

/** Reads the file's channel messages from every track, ordered by time, placed at the options' fixed tempo
    and sample rate (tempo changes in the file are not followed). False with a message for a file that
    cannot be read, or that lasts, with the tail, longer than options.maxSeconds. */
bool ReadMidiFile(const std::string& path, const RenderOptions& options, std::vector<TimedMidi>& events,
                  std::string& error);

struct RenderedBus
{
    std::string name;
    std::string file;
    /** The largest magnitude among the finite samples. */
    float peak = 0.0f;
    /** NaN and infinite samples: a broken render, which a peak cannot show (std::max drops NaN). */
    std::uint64_t nonFinite = 0;
};

/** Takes `count` samples of one of the bus's channels into its peak and its count of non-finite samples. */
void MeasureSamples(RenderedBus& bus, const float* samples, int count);

/** Prints each bus's peak, and the count of its non-finite samples when it has any. False, with a message
    naming the buses concerned, when any bus holds a non-finite sample. */
bool ReportBuses(const std::vector<RenderedBus>& buses, std::ostream& out, std::string& error);

/** The first channel of a rendered WAV file and its rate; no samples when the file cannot be read. */
struct RenderedChannel
{
    std::vector<float> samples;
    double sampleRate = 0.0;
};
RenderedChannel ReadFirstChannel(const std::string& wavPath);

/** The CPU time a render's blocks took, without the loading and preparing before them: a whole process's
    count carries those too, and on a machine whose kernel prepares fresh memory lazily the pages a large
    program's samples fill cost a different time from run to run. */
struct RenderCpu
{
    /** The rendering thread's, from the first block to the last, less the host's writing of the files. */
    double renderThreadSeconds = 0.0;
    /** The process's other threads' over the same span: the plug-in's streaming thread reading a streamed
        program's samples, whose work is its voices' cost. */
    double otherThreadsSeconds = 0.0;
    /** The page faults the rendering thread took over that span: memory the blocks touched for the first time,
        which a kernel that prepares fresh memory lazily makes dear. */
    std::int64_t renderThreadPageFaults = 0;
};

/** Renders the events through the prepared instance, block by block, and writes every active output bus to
    "<folder>/<nn>-<bus name>.wav" (32-bit float). False with a message when a block or a file failed, or
    when the events and the tail last longer than options.maxSeconds (then nothing is written). With sent,
    the MIDI messages the plug-in sent to the host, at their absolute samples; with cpu, what the blocks cost. */
bool RenderEvents(Vst3Instance& instance, const std::vector<TimedMidi>& events, const RenderOptions& options,
                  std::vector<RenderedBus>& buses, std::string& error, std::vector<TimedMidi>* sent = nullptr,
                  RenderCpu* cpu = nullptr);

/** The MIDI messages among a block's output events (notes, controllers, pressure, pitch bend, program
    changes), placed after the block's first sample. */
void AppendSentMidi(const std::vector<Steinberg::Vst::Event>& output, std::int64_t blockStart,
                    std::vector<TimedMidi>& sent);

/** Writes the messages as a standard MIDI file (one track, 960 ticks per quarter note) at the options'
    tempo and sample rate, beside the file first and then moved over it. False with a message on failure. */
bool WriteMidiFile(const std::string& path, const std::vector<TimedMidi>& events, const RenderOptions& options,
                   std::string& error);
} // namespace vyr::host
