// Loading a program file of about 1 MB from a native disk through the volume's loader, as a part gets it:
// the plain document (read twice by design: once by the converters' test for the older sampler's format,
// once as the document, and opened by every converter between) and the same document zipped. The peer is
// the document loader alone on the plain file: what the loader adds around it is the difference. A 200 MB
// sample offered to the same loader costs about what the sample builder alone does (BM_LargeSample*).
// Run: ./vyr_bench --benchmark_filter=ProgramLoad
#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/Import/ProgramConverters.h"
#include "Vyr/Import/VolumeElementLoader.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Oscillators/MinBlepGenerator.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Samples/VolumeSampleReaders.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
constexpr std::size_t kTargetBytes = 1 << 20;

struct Files
{
    std::shared_ptr<vyr::NativeFS> volume;
    std::string folder;
    std::size_t documentBytes = 0;

    ~Files()
    {
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
};

/** A program of keygroups, each with an oscillator and an envelope on its gain, grown to about 1 MB. */
std::vector<char> MakeDocument()
{
    vyr::Engine::RegisterParameters();
    vyr::RegisterModulationElementTypes();
    vyr::RegisterOscillatorElementTypes();
    vyr::RegisterSynthElementTypes();
    auto program = std::make_shared<vyr::Program>();
    auto* layer = new vyr::Layer(vyr::String("Layer 1"));
    program->AddLayer(layer);
    std::vector<char> bytes;
    for (int k = 0;; ++k)
    {
        auto* keygroup = new vyr::Keygroup(vyr::String("Keygroup %1").Arg(k + 1));
        layer->AddKeygroup(keygroup);
        keygroup->AddOscillator(std::make_shared<vyr::MinBlepGenerator>(vyr::String("Osc")));
        keygroup->AddControlSignalSource(vyr::DAHDSR::CreateDefault(vyr::String("Amp. Env")).release());
        vyr::ModulationRequest request;
        request.name = "AmpEnvMod";
        request.parameterId = vyr::Keygroup::GetGainId();
        request.source = "Amp. Env";
        keygroup->AddConnection(request, true);
        if (k % 50 != 49)
            continue;
        vyr::ElementIOContext context;
        vyr::SaveElementDocument(*program, bytes, context);
        if (bytes.size() >= kTargetBytes)
            return bytes;
    }
}

const Files& GetFiles()
{
    static const Files files = []
    {
        Files made;
        const auto folder =
            std::filesystem::temp_directory_path() / ("vyr-program-load-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        made.folder = folder.string();
        const std::vector<char> document = MakeDocument();
        made.documentBytes = document.size();
        const juce::File plain(juce::String(made.folder + "/Big.vyrp"));
        plain.replaceWithData(document.data(), document.size());
        juce::ZipFile::Builder builder;
        builder.addEntry(new juce::MemoryInputStream(document.data(), document.size(), true), 6, "Big.vyrp",
                         juce::Time());
        juce::FileOutputStream out(juce::File(juce::String(made.folder + "/Zipped.vyrp")));
        builder.writeToStream(out, nullptr);
        // A 200 MB sample, sparse on disk: a WAV header of 16-bit stereo at 44.1 kHz, then silence.
        {
            constexpr std::uint32_t kDataBytes = 200u << 20;
            const auto le32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
            const auto le16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
            const std::string header = "RIFF" + le32(36 + kDataBytes) + "WAVEfmt " + le32(16) + le16(1) + le16(2) +
                                       le32(44100) + le32(44100 * 4) + le16(4) + le16(16) + "data" + le32(kDataBytes);
            const juce::File sample(juce::String(made.folder + "/Big.wav"));
            sample.replaceWithData(header.data(), header.size());
            std::filesystem::resize_file(made.folder + "/Big.wav", header.size() + kDataBytes);
        }
        made.volume = std::make_shared<vyr::NativeFS>(vyr::String("ProgramLoadBench"), vyr::Path(made.folder.c_str()),
                                                      vyr::Volume::MediaFixedDisk);
        vyr::VFSHolder::GetInstance()->Mount(made.volume);
        return made;
    }();
    return files;
}

void LoadThroughTheVolume(benchmark::State& state, const char* file)
{
    const Files& files = GetFiles();
    for (auto _ : state)
    {
        std::shared_ptr<vyr::Element> program = vyr::LoadVolumeElement(*files.volume, vyr::Path(file), true, nullptr);
        if (program == nullptr)
        {
            state.SkipWithError("the program did not load");
            return;
        }
        benchmark::DoNotOptimize(program.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(files.documentBytes));
}

void BM_ProgramLoadPlain(benchmark::State& state)
{
    LoadThroughTheVolume(state, "Big.vyrp");
}

void BM_ProgramLoadZipped(benchmark::State& state)
{
    LoadThroughTheVolume(state, "Zipped.vyrp");
}

/** The peer: the document loader alone, one read of the plain file. */
void BM_ProgramLoadDocumentOnly(benchmark::State& state)
{
    const Files& files = GetFiles();
    const vyr::Path path((files.folder + "/Big.vyrp").c_str());
    for (auto _ : state)
    {
        std::shared_ptr<vyr::Element> program = vyr::ElementFactory::Instance().Create(vyr::String("Program"));
        vyr::ElementLoadContext context;
        if (!vyr::LoadElementFromFile(*program, path, context))
        {
            state.SkipWithError("the document did not load");
            return;
        }
        benchmark::DoNotOptimize(program.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(files.documentBytes));
}
/** A 200 MB sample offered to the loader: the converters before the sample builder look at its first bytes
    only, so the whole load costs about what the builder alone does (BM_LargeSampleBuilderOnly). */
void BM_LargeSampleLoad(benchmark::State& state)
{
    const Files& files = GetFiles();
    vyr::InstallVolumeSampleReaders();
    for (auto _ : state)
    {
        std::shared_ptr<vyr::Element> program = vyr::LoadVolumeElement(*files.volume, vyr::Path("Big.wav"), true, nullptr);
        if (program == nullptr)
        {
            state.SkipWithError("the sample did not load as a program");
            return;
        }
        benchmark::DoNotOptimize(program.get());
    }
}

/** The peer: the sample builder alone on the same file. */
void BM_LargeSampleBuilderOnly(benchmark::State& state)
{
    const Files& files = GetFiles();
    vyr::InstallVolumeSampleReaders();
    const vyr::Path path((files.folder + "/Big.wav").c_str());
    for (auto _ : state)
    {
        std::shared_ptr<vyr::Element> program = vyr::BuildProgramForSample(path);
        if (program == nullptr)
        {
            state.SkipWithError("the builder made nothing");
            return;
        }
        benchmark::DoNotOptimize(program.get());
    }
}
} // namespace

BENCHMARK(BM_LargeSampleBuilderOnly)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LargeSampleLoad)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ProgramLoadDocumentOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramLoadPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramLoadZipped)->Unit(benchmark::kMillisecond);
