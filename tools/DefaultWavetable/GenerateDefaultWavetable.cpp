// Offline generator of the wavetable a new wavetable oscillator plays: one pure sine cycle of 2048 samples,
// written as a mono 32-bit float WAV file.
//
//   vyr_default_wavetable <resource folder>
//
// writes "<resource folder>/resource/waveforms/Zezuva Dererezu/ReriD pure 1.wav". Run it again after changing
// the cycle and commit the file it writes.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <resource folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder =
        std::filesystem::path(argv[1]) / "resource" / "waveforms" / "Zezuva Dererezu";
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "ReriD pure 1.wav").string();

    constexpr int kLength = 2048;
    std::vector<float> cycle(kLength);
    for (int i = 0; i < kLength; ++i)
        cycle[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(2.0 * M_PI * i / kLength));

    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    if (out == nullptr)
    {
        std::fprintf(stderr, "cannot write %s: %s\n", file.c_str(), sf_strerror(nullptr));
        return 1;
    }
    const sf_count_t written = sf_writef_float(out, cycle.data(), kLength);
    sf_close(out);
    return written == kLength ? 0 : 1;
}
