#pragma once

// Rendering a standard MIDI file through an instance, one WAV file per output bus.

#include "Vst3Plugin.h"

#include <string>
#include <vector>

namespace vyr::host
{
/** A MIDI channel message at an absolute sample position. */
struct TimedMidi
{
    std::int64_t sample = 0;
    MidiMessage message;
};

/** Reads the file's channel messages from every track, ordered by time, placed at a fixed tempo (tempo
    changes in the file are not followed). False with a message for a file that cannot be read. */
bool ReadMidiFile(const std::string& path, double sampleRate, double tempo, std::vector<TimedMidi>& events,
                  std::string& error);

struct RenderOptions
{
    std::string outputFolder;
    double sampleRate = 48000.0;
    int blockSize = 512;
    double tempo = 120.0;
    /** Rendered after the last event, for release tails. */
    double tailSeconds = 1.0;
};

struct RenderedBus
{
    std::string name;
    std::string file;
    float peak = 0.0f;
};

/** Renders the events through the prepared instance, block by block, and writes every active output bus to
    "<folder>/<nn>-<bus name>.wav" (32-bit float). False with a message when a block or a file failed. */
bool RenderEvents(Vst3Instance& instance, const std::vector<TimedMidi>& events, const RenderOptions& options,
                  std::vector<RenderedBus>& buses, std::string& error);
} // namespace vyr::host
