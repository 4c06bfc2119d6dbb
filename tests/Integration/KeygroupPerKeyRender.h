#pragma once

// The demo multi with one single-key keygroup per key, each on its own output, rendered through the bundle
// at a host tempo: when each key sounds is read from its output alone.

#include "BundleTestSupport.h"
#include "HostRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace vyr::host
{
/** The demo multi synced to the host, with this release, keygroup k answering keys[k] alone on "Out k+2";
    `processors` go into the program's event chain. */
inline std::vector<std::uint8_t> KeygroupPerKeyState(const std::vector<int>& keys, const std::string& releaseTime,
                                                     const std::string& processors)
{
    std::ifstream file(VYR_DEMO_STATE, std::ios::binary);
    std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto replaceFirst = [&xml](const std::string& from, const std::string& to, std::size_t at = 0)
    {
        const std::size_t place = xml.find(from, at);
        EXPECT_NE(place, std::string::npos) << from;
        if (place != std::string::npos)
            xml.replace(place, from.size(), to);
        return place;
    };
    replaceFirst("SyncToHost=\"0\"", "SyncToHost=\"1\"");
    replaceFirst("ReleaseTime=\"0.40000001\"", "ReleaseTime=\"" + releaseTime + "\"");
    const std::size_t begin = xml.find("<Keygroup ");
    const std::string closing = "</Keygroup>";
    const std::size_t end = xml.find(closing, begin) + closing.size();
    const std::string keygroup = xml.substr(begin, end - begin);
    std::string keygroups;
    for (std::size_t k = 0; k < keys.size(); ++k)
    {
        std::string copy = keygroup;
        const std::string key = std::to_string(keys[k]);
        const auto set = [&copy](const std::string& from, const std::string& to)
        {
            const std::size_t place = copy.find(from);
            EXPECT_NE(place, std::string::npos) << from;
            copy.replace(place, from.size(), to);
        };
        set("Name=\"Keygroup 1\"", "Name=\"Keygroup " + key + "\"");
        set("OutputName=\"\"", "OutputName=\"$Engine/Out " + std::to_string(k + 2) + "\"");
        set("LowKey=\"0\"", "LowKey=\"" + key + "\"");
        set("HighKey=\"127\"", "HighKey=\"" + key + "\"");
        keygroups += copy;
    }
    xml.replace(begin, end - begin, keygroups);
    replaceFirst("<Layers>", "<EventProcessors>" + processors + "</EventProcessors><Layers>", xml.find("<Program "));
    return std::vector<std::uint8_t>(xml.begin(), xml.end());
}

/** One stretch of sound of a key: from its first to its last non-zero sample. */
struct KeySound
{
    std::int64_t start = 0;
    std::int64_t end = 0;
    int key = 0;
    bool operator<(const KeySound& other) const { return start < other.start || (start == other.start && key < other.key); }
};

/** Every stretch of sound on the keys' outputs over `length` samples, a new one after more than `gap` silent
    samples, in time order. */
inline std::vector<KeySound> RenderKeySounds(Vst3Instance& instance, const std::vector<int>& keys,
                                             const std::vector<TimedMidi>& midi, double tempo, std::int64_t length,
                                             std::int64_t gap = 1000)
{
    std::string error;
    EXPECT_TRUE(instance.Prepare(kSampleRate, kBlockSize, true, true, error)) << error;
    Transport transport;
    transport.tempo = tempo;
    std::vector<KeySound> sounds;
    std::vector<std::int64_t> open(keys.size(), -1);
    for (std::int64_t start = 0; start < length; start += kBlockSize)
    {
        std::vector<MidiMessage> messages;
        for (const TimedMidi& event : midi)
            if (event.sample >= start && event.sample < start + kBlockSize)
            {
                MidiMessage message = event.message;
                message.offset = static_cast<int>(event.sample - start);
                messages.push_back(message);
            }
        EXPECT_TRUE(instance.Process(kBlockSize, messages, transport));
        for (std::size_t k = 0; k < keys.size(); ++k)
        {
            const int bus = static_cast<int>(k) + 1;
            if (!instance.IsOutputActive(bus))
                continue;
            const float* samples = instance.GetOutput(bus, 0);
            for (int i = 0; i < kBlockSize; ++i)
            {
                if (samples[i] == 0.0f)
                    continue;
                if (open[k] < 0 || start + i - sounds[static_cast<std::size_t>(open[k])].end > gap)
                {
                    open[k] = static_cast<std::int64_t>(sounds.size());
                    sounds.push_back(KeySound{start + i, start + i, keys[k]});
                }
                sounds[static_cast<std::size_t>(open[k])].end = start + i;
            }
        }
    }
    std::sort(sounds.begin(), sounds.end());
    return sounds;
}
} // namespace vyr::host
