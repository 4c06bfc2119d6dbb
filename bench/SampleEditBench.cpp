// The sample editor's edits on a 10-minute stereo 44.1 kHz float sample, through the editor's own path (its
// history, the data lock, the saved copy for undo), against std::copy over the same range in the same run:
// memory-bound edits (reverse, normalise, silence, each fade) and each undo run at no less than half the copy's
// speed. BM_SampleEdit/<op>/0 times the edit, /1 its undo, once the sample has been edited before (the history
// reuses its copies' memory); BM_SampleEditFirst the first edit, into fresh memory. "bytes_per_second" counts
// the range once, as the copy's does.
//
// "Apply DSP" over 60 s against the same effect's block processing of those frames in the effect kit's rig
// (the layer insert, in the rig's largest blocks, 512): BM_ApplyFx/<label> costs at most 1.2x BM_ApplyFxKitPeer/<label>, and
// its "locked_ms" counter (the write lock held to put the result in) stays under 10 ms, less than one
// 512-sample block at 48 kHz. Run: ./vyr_bench --benchmark_filter='SampleEdit|ApplyFx'

#include "support/EffectKit/EffectCatalog.h"

#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/SampleDataLock.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/UI/SampleEditor/SampleEditor.h"
#include "Vyr/UI/SampleEditor/SampleRenderCommands.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr uint32_t kEditBenchFrames = 10u * 60u * 44100u;
constexpr uint32_t kApplyFxBenchFrames = 60u * 44100u;
constexpr uint32_t kEditBenchChannels = 2;

/** A stereo float sample of noise-like values, made for each benchmark (edits change it). */
std::unique_ptr<vyr::SampleRef> EditBenchSample(uint32_t frames)
{
    const vyr::SampleInfo info(vyr::SampleInfo::FormatWav, kEditBenchChannels, frames, 32, 44100.0f);
    const std::size_t values = std::size_t{kEditBenchChannels} * (std::size_t{frames} + 3);
    auto* data = static_cast<float*>(std::malloc(sizeof(float) * values));
    uint32_t seed = 106;
    for (std::size_t i = 0; i < values; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        data[i] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    return std::make_unique<vyr::SampleRef>(new vyr::MemorySampleImpl<float>(info, data));
}

double SecondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void SetRangeBytes(benchmark::State& state, uint32_t frames)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * frames * kEditBenchChannels *
                            static_cast<int64_t>(sizeof(float)));
}

void BM_SampleEditCopyPeer(benchmark::State& state)
{
    std::unique_ptr<vyr::SampleRef> sample = EditBenchSample(kEditBenchFrames);
    auto& memory = static_cast<vyr::MemorySampleImpl<float>&>(*sample->GetMemorySample());
    // The interleaved frames as the sample holds them (after its guard frame), and a destination as large.
    const float* source = memory.GetData() + kEditBenchChannels;
    std::vector<float> destination(std::size_t{kEditBenchFrames} * kEditBenchChannels);
    for (auto _ : state)
    {
        std::copy(source, source + destination.size(), destination.data());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    SetRangeBytes(state, kEditBenchFrames);
}
BENCHMARK(BM_SampleEditCopyPeer)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SampleEdit(benchmark::State& state)
{
    const auto operation = static_cast<int32_t>(state.range(0));
    const bool timingUndo = state.range(1) != 0;
    std::unique_ptr<vyr::SampleRef> sample = EditBenchSample(kEditBenchFrames);
    vyr::SampleEditor editor;
    // Edits after the first on a sample: its history hands the undone copy's buffer on (the first edit's
    // fresh memory is BM_SampleEditFirst's).
    editor.ApplyOperation(*sample, operation, 0, kEditBenchFrames);
    editor.Undo(*sample);
    for (auto _ : state)
    {
        const double edit =
            SecondsOf([&] { editor.ApplyOperation(*sample, operation, 0, kEditBenchFrames); });
        const double undo = SecondsOf([&] { editor.Undo(*sample); });
        state.SetIterationTime(timingUndo ? undo : edit);
    }
    SetRangeBytes(state, kEditBenchFrames);
}
BENCHMARK(BM_SampleEdit)
    ->ArgNames({"op", "undo"})
    ->ArgsProduct({{vyr::SampleEditor::Silence, vyr::SampleEditor::FadeIn, vyr::SampleEditor::FadeOut,
                    vyr::SampleEditor::Normalize, vyr::SampleEditor::Reverse},
                   {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

/** The first edit of a sample, whose undo copy lands in fresh memory (page faults and the system's zeroing of
    each page; reported, no bound). */
void BM_SampleEditFirst(benchmark::State& state)
{
    const auto operation = static_cast<int32_t>(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<vyr::SampleRef> sample = EditBenchSample(kEditBenchFrames);
        vyr::SampleEditor editor;
        state.ResumeTiming();
        editor.ApplyOperation(*sample, operation, 0, kEditBenchFrames);
        state.PauseTiming();
        sample.reset();
        state.ResumeTiming();
    }
    SetRangeBytes(state, kEditBenchFrames);
}
BENCHMARK(BM_SampleEditFirst)
    ->ArgName("op")
    ->Arg(vyr::SampleEditor::Silence)
    ->Arg(vyr::SampleEditor::Normalize)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

/** The catalog rows measured: a delay, a compressor and an equaliser. */
const char* const kApplyFxRows[] = {"StereoDelay", "CompExp", "ParametricEQ"};

const vyr::test::effects::EffectCase* ApplyFxRow(int index)
{
    static const std::vector<vyr::test::effects::EffectCase> catalog = vyr::test::effects::EffectCatalog();
    for (const auto& row : catalog)
        if (row.label == kApplyFxRows[index])
            return &row;
    return nullptr;
}

void BM_ApplyFx(benchmark::State& state)
{
    const vyr::test::effects::EffectCase* row = ApplyFxRow(static_cast<int>(state.range(0)));
    if (row == nullptr)
    {
        state.SkipWithError("no such catalog row");
        return;
    }
    state.SetLabel(row->label);
    std::unique_ptr<vyr::SampleRef> sample = EditBenchSample(kApplyFxBenchFrames);
    double lockedMs = 0.0;
    for (auto _ : state)
    {
        // The wave editor makes the effect when its menu item is chosen, before the parameter dialog.
        state.PauseTiming();
        auto effect = std::dynamic_pointer_cast<vyr::ProcessingElement>(
            vyr::test::effects::MakeEffect(row->type, row->options));
        state.ResumeTiming();
        vyr::SampleApplyDSPCommand command(sample.get(), effect, 0, kApplyFxBenchFrames);
        command.PrepareOutsideLock();
        // What the editor holds the write lock for: putting the rendered frames in.
        const double locked = SecondsOf(
            [&]
            {
                vyr::ScopedSampleDataWrite hold(sample->dataLock);
                command.Execute();
            });
        lockedMs = std::max(lockedMs, locked * 1000.0);
    }
    state.counters["locked_ms"] = lockedMs;
    state.counters["per_frame"] =
        benchmark::Counter(kApplyFxBenchFrames, benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_ApplyFx)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ApplyFxKitPeer(benchmark::State& state)
{
    const vyr::test::effects::EffectCase* row = ApplyFxRow(static_cast<int>(state.range(0)));
    if (row == nullptr)
    {
        state.SkipWithError("no such catalog row");
        return;
    }
    state.SetLabel(row->label);
    // The rig's largest block.
    constexpr uint32_t kBlock = vyr::test::effects::EffectRig::kMaxBlock;
    vyr::test::effects::EffectRig rig(vyr::test::effects::Placement::Insert, 44100.0f);
    rig.SetLooping(true);
    rig.Insert(vyr::test::effects::MakeEffect(row->type, row->options));
    rig.SetSignal(60, vyr::test::effects::Noise(48000, 60, 0.5f));
    rig.RenderBlock(kBlock, {vyr::test::effects::NoteOnAt(0, 60).event});
    for (auto _ : state)
        for (uint32_t done = 0; done < kApplyFxBenchFrames; done += kBlock)
            rig.RenderBlock(kBlock, {});
    state.counters["per_frame"] =
        benchmark::Counter(kApplyFxBenchFrames, benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_ApplyFxKitPeer)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
