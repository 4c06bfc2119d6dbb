// The convolver through its own entry: what it plays is the impulse response it loaded, without latency; loads
// and rebuilds never stall or dry the audio thread.

#include "Vyr/Effects/Reverbs/Convolver.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/ElementExtras.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/Error.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleRef.h"
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/ImpulseFiles.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

namespace
{
using vyr::Convolver;
using vyr::Path;
using vyr::String;
using vyr::test::effects::DecayingNoise;
using vyr::test::effects::EffectHarness;
using vyr::test::effects::WriteImpulseWav;

// Sets the normalising choice first and waits for any rebuild it starts, so that no such rebuild
// overlaps the load that follows. The tests use the result at once, without waiting again.
std::shared_ptr<Convolver> ConvolverLoaded(const std::string& file, bool normalise = false)
{
    vyr::RegisterEffectElementTypes();
    vyr::test::effects::EnableImpulseFiles();
    auto convolver = std::make_shared<Convolver>();
    convolver->SetNormalizePower(normalise);
    convolver->WaitForRebuild();
    convolver->LoadImpulseResponse(Path(String(file.c_str())));
    return convolver;
}

// An impulse at sample 0 makes the output equal to the impulse response itself. The length must be
// at least 1.
std::vector<float> ConvolverUnitImpulse(std::size_t length)
{
    std::vector<float> x(length, 0.0f);
    x[0] = 1.0f;
    return x;
}

TEST(Convolver, EngineChoiceFollowsTheResponseLengthAndTheBlockSize)
{
    // The pairs lie on both sides of each limit: 2048 and 8192 samples are the first lengths with
    // a larger head. The order is a power of two, so 6, 7 and 8 stand for heads of 64, 128 and 256
    // samples.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> heads = {
        {2047, 6}, {2048, 7}, {8191, 7}, {8192, 8}, {32767, 8}};
    for (const auto& [length, order] : heads)
        EXPECT_EQ(vyr::ConvolverHeadOrder(length), order) << length;
    // The thread partition is a power of two that does not exceed a large block: 4095 gives 2^11 =
    // 2048 and 4096 gives 2^12 = 4096.
    EXPECT_EQ(vyr::ConvolverThreadOrder(4095), 11u);
    EXPECT_EQ(vyr::ConvolverThreadOrder(4096), 12u);

    // Below 32768 samples the partitions stay at the head's 256; from there on they grow up to the thread
    // partition (2048 for blocks of 512, 4096 for blocks of 4096), and what lies beyond twice the largest
    // partition (65536 samples) runs on a worker.
    struct EngineCase
    {
        std::uint32_t length;
        std::uint32_t block;
        std::uint32_t largestPartition;
        std::size_t threads;
    };
    const EngineCase engines[] = {
        {32767, 512, 256, 0}, {32768, 512, 2048, 0}, {32768, 4096, 4096, 0}, {70000, 512, 32768, 1}};
    // The plan is judged by length alone, so silence will do. One buffer serves as both filters
    // and is as long as the longest case, which keeps each c.length within it.
    std::vector<float> response(70000, 0.0f);
    const float* filters[2] = {response.data(), response.data()};
    for (const EngineCase& c : engines)
    {
        auto engine = vyr::MakeConvolverEngine(2, c.length, filters, c.block, false);
        std::uint32_t largest = 0;
        for (const vyr::ConvolutionSegment& segment : engine->GetPlan())
            largest = std::max(largest, segment.block);
        EXPECT_EQ(engine->GetPlan().front().length, 256u) << c.length << " samples, blocks of " << c.block;
        EXPECT_EQ(largest, c.largestPartition) << c.length << " samples, blocks of " << c.block;
        EXPECT_EQ(engine->CountThreads(), c.threads) << c.length << " samples, blocks of " << c.block;
    }
}

TEST(Convolver, AnImpulseComesOutAsTheResponseFromSampleZeroOnEveryChannel)
{
    const std::vector<float> left = DecayingNoise(6000, 800.0f, 41);
    const std::vector<float> right = DecayingNoise(6000, 800.0f, 42);
    auto convolver = ConvolverLoaded(WriteImpulseWav("conv-stereo.wav", {left, right}, 48000));
    EffectHarness harness(convolver);
    // A block of 1 and one of 33 never line up with the power-of-two partitions, while 512 spans
    // whole ones. The response must come out the same, starting at sample 0, in all three.
    for (std::uint32_t block : {1u, 33u, 512u})
    {
        const auto out = harness.Run({ConvolverUnitImpulse(8000)}, block);
        for (std::size_t i = 0; i < 6000; ++i)
        {
            ASSERT_NEAR(out[0][i], left[i], 1e-5f) << "blocks of " << block << ", sample " << i;
            ASSERT_NEAR(out[1][i], right[i], 1e-5f) << "blocks of " << block << ", sample " << i;
        }
        // The harness carries on with the same convolver, so 8000 samples of silence flush the
        // 6000-sample response before the next block size sends its impulse.
        harness.RunSilence(8000, 512);
    }
}

TEST(Convolver, AMonoResponseFeedsBothSidesAndDryOneWetZeroIsTheInput)
{
    const std::vector<float> mono = DecayingNoise(3000, 400.0f, 43);
    auto convolver = ConvolverLoaded(WriteImpulseWav("conv-mono.wav", {mono}, 48000));
    EffectHarness harness(convolver);
    const auto out = harness.Run({ConvolverUnitImpulse(4000)}, 64);
    for (std::size_t i = 0; i < 3000; ++i)
    {
        ASSERT_NEAR(out[0][i], mono[i], 1e-5f);
        // The two sides must be identical and not merely close, since both come from the one
        // response channel.
        ASSERT_EQ(out[0][i], out[1][i]);
    }
    // Lets the 3000-sample response ring out, so that the wet path is empty when the levels
    // change.
    harness.RunSilence(4000);
    convolver->SetParameter(Convolver::GetDryId(), 1.0f);
    convolver->SetParameter(Convolver::GetWetId(), 0.0f);
    // With a decay of 1e9 samples the noise keeps practically the same level throughout, so it
    // serves as steady input. With wet at 0 and dry at 1 it must come back bit for bit.
    const std::vector<float> input = DecayingNoise(2000, 1e9f, 44);
    const auto dry = harness.Run({input}, 100);
    for (std::size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ(dry[0][i], input[i]);
}

TEST(Convolver, NormalisedResponsesHaveUnitEnergyPerChannel)
{
    const std::vector<float> mono = DecayingNoise(3000, 400.0f, 45);
    auto convolver = ConvolverLoaded(WriteImpulseWav("conv-normalise.wav", {mono}, 48000), true);
    EffectHarness harness(convolver);
    // The response to a unit impulse is the loaded response, so the sum of its squares is the
    // energy that normalising should bring to 1. The 4000 samples cover all 3000 of it.
    const auto out = harness.Run({ConvolverUnitImpulse(4000)}, 128);
    double energy = 0.0;
    for (float v : out[0])
        energy += static_cast<double>(v) * v;
    EXPECT_NEAR(energy, 1.0, 1e-3);
    // The tail is the length of the response in samples, whatever the level it was scaled to.
    EXPECT_EQ(convolver->GetTailLength(harness.Context()), 3000);
}

TEST(Convolver, AMissingFileReportsSampleNotFoundAndKeepsTheOldSound)
{
    const std::vector<float> mono = DecayingNoise(2000, 300.0f, 46);
    auto convolver = ConvolverLoaded(WriteImpulseWav("conv-kept.wav", {mono}, 48000));
    EffectHarness harness(convolver);
    const std::string missing = (std::filesystem::temp_directory_path() / "vyr-no-such-impulse.wav").string();
    convolver->LoadImpulseResponse(Path(String(missing.c_str())));
    ASSERT_NE(convolver->GetExtrasIfAny(), nullptr);
    // back() on an empty list is undefined, so the test has to stop here if no error was kept.
    ASSERT_FALSE(convolver->GetExtrasIfAny()->keptErrors.empty());
    const vyr::Error& error = *convolver->GetExtrasIfAny()->keptErrors.back();
    // Context and detail are joined with a bar, so one comparison checks both texts character for
    // character, including the path that was asked for.
    EXPECT_EQ(std::string(error.GetContext().CStr()) + "|" + error.GetDetail().CStr(),
              "Sample Not Found|Unable to load the convolution reverb data from'" + missing + "'");
    const auto out = harness.Run({ConvolverUnitImpulse(2500)}, 64);
    EXPECT_NEAR(out[0][1000], mono[1000], 1e-5f) << "the previous response still plays";
}

TEST(Convolver, AnEditOfTheSamplePlaysTheEditedResponse)
{
    const std::vector<float> mono = DecayingNoise(1000, 200.0f, 52);
    auto convolver = ConvolverLoaded(WriteImpulseWav("conv-edited.wav", {mono}, 48000));
    EffectHarness harness(convolver);
    vyr::SampleRef* sample = convolver->GetBinding().GetSample();
    ASSERT_NE(sample, nullptr);
    ASSERT_NE(sample->GetMemorySample(), nullptr);
    // The sample editor's way: new frames, then the modification signal.
    std::vector<float> halved(mono);
    for (float& v : halved)
        v *= 0.5f;
    sample->GetMemorySample()->WriteFrames(0, halved.data(), static_cast<std::uint32_t>(halved.size()));
    sample->modificationSignal.Emit(sample, vyr::Sample::SampleModification{});
    // No wait comes between the signal and this run, and the very first samples must already
    // follow the halved response.
    const auto out = harness.Run({ConvolverUnitImpulse(1200)}, 64);
    for (std::size_t i = 0; i < 1000; ++i)
        ASSERT_NEAR(out[0][i], halved[i], 1e-5f) << i;
}

TEST(Convolver, ALoaderHoldingTheLockNeverStallsARenderCall)
{
    auto convolver = ConvolverLoaded(WriteImpulseWav("conv-locked.wav", {DecayingNoise(4000, 500.0f, 47)}, 48000));
    EffectHarness harness(convolver);
    // A run before the timing starts keeps the work of the first blocks out of the measured times.
    harness.Run({DecayingNoise(4096, 1e9f, 48)}, 512);
    const std::vector<float> block = DecayingNoise(512, 1e9f, 49);
    // Takes the slowest of 20 blocks and not the average, because a single block that waited for
    // the lock would be lost among 19 quick ones.
    auto worstOf20 = [&]
    {
        double worst = 0.0;
        for (int i = 0; i < 20; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            harness.Run({block}, 512);
            worst = std::max(
                worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        return worst;
    };
    // A block that waited for the lock would take most of the 500 ms hold; half of it tells the two apart even
    // on a loaded or instrumented machine.
    const double limit = 250.0;
    std::atomic<bool> held{false};
    std::thread loader(
        [&]
        {
            // The lock has to be held by another thread. It is recursive, so a hold by the thread
            // that renders would let the render call straight in and prove nothing.
            vyr::ScopedRecursiveLock hold(convolver->GetLock());
            held.store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        });
    // Timing may begin only once the lock is really held; otherwise the blocks could all finish
    // before the loader thread had started.
    while (!held.load())
        std::this_thread::yield();
    const double worst = worstOf20();
    // The thread is joined before the result is checked, since destroying a thread that is still
    // joinable ends the program.
    loader.join();
    EXPECT_LT(worst, limit) << "milliseconds for one block while a loader holds the lock";
}

TEST(Convolver, ARebuildKeepsTheOldResponsePlayingInRealTimeAndIsWaitedForOffline)
{
    const std::vector<float> mono = DecayingNoise(3000, 400.0f, 50);
    auto convolver = ConvolverLoaded(WriteImpulseWav("conv-rebuild.wav", {mono}, 48000));
    EffectHarness harness(convolver);
    harness.Run({ConvolverUnitImpulse(64)}, 64);
    // Offline: the block after the change already plays the normalised response.
    harness.Context().offline = true;
    convolver->SetNormalizePower(true);
    const auto offline = harness.Run({ConvolverUnitImpulse(4000)}, 64);
    double energy = 0.0;
    for (float v : offline[0])
        energy += static_cast<double>(v) * v;
    // What is left of the first impulse's tail would add to this sum, so an energy of 1 also means
    // that the new response starts without it.
    EXPECT_NEAR(energy, 1.0, 1e-3);
    harness.RunSilence(4000);

    // Real time: whatever the update thread is doing, a block is never passed dry.
    harness.Context().offline = false;
    convolver->SetNormalizePower(false);
    const auto live = harness.Run({ConvolverUnitImpulse(64)}, 64);
    EXPECT_EQ(live[0][0] == 0.0f, false);
    // Either response is right here: the rebuild may or may not have finished when the block runs,
    // so sample 0 may match the plain response or the normalised one from the offline run.
    EXPECT_TRUE(std::fabs(live[0][0] - mono[0]) < 1e-5f || std::fabs(live[0][0] - offline[0][0]) < 1e-5f);
    // A dry impulse is 0 from sample 1 on, so a value there can only come from the convolution.
    EXPECT_NE(live[0][1], 0.0f) << "the impulse was convolved, not passed through";
}

TEST(Convolver, ARelativeSamplePathResolvesAgainstTheDocumentFolder)
{
    const std::string file = WriteImpulseWav("conv-relative.wav", {DecayingNoise(1000, 100.0f, 51)}, 48000);
    auto convolver = ConvolverLoaded(file);
    tinyxml2::XMLDocument document;
    vyr::ElementIOContext saving;
    saving.makePathsRelative = true;
    // The reference is the folder that holds the file, and loading below uses the same folder as
    // its base. The relative path finds its way back only if the two agree.
    saving.referencePath = Path(String(std::filesystem::path(file).parent_path().string().c_str()));
    convolver->SaveState(&document, saving);
    const tinyxml2::XMLElement* node = document.FirstChildElement();
    ASSERT_NE(node, nullptr);
    const std::string stored = node->Attribute("SamplePath");
    EXPECT_FALSE(Path(String(stored.c_str())).IsAbsolute()) << stored;

    auto loaded = std::make_shared<Convolver>();
    vyr::ElementLoadContext loading;
    loading.baseFolder = saving.referencePath;
    // A second convolver does the loading, so the path it reports can come only from the saved
    // element and the base folder.
    ASSERT_TRUE(loaded->LoadState(node, loading, vyr::DocumentFormat::current));
    EXPECT_EQ(std::string(loaded->GetSamplePath().CStr()), file);
    EXPECT_EQ(loaded->GetKeptErrorCount(), 0u);
}
} // namespace

namespace
{
TEST(Convolver, ATrueStereoPairOfFilesCarriesEachInputThroughItsOwnResponses)
{
    const std::vector<float> leftToLeft = DecayingNoise(2000, 300.0f, 61);
    const std::vector<float> leftToRight = DecayingNoise(2000, 300.0f, 62);
    const std::vector<float> rightToLeft = DecayingNoise(2000, 300.0f, 63);
    const std::vector<float> rightToRight = DecayingNoise(2000, 300.0f, 64);
    // Each file belongs to one input, and its two channels lead to the left and the right output.
    // The first file carries the left input and the second the right.
    const std::string leftFile = WriteImpulseWav("conv-ts.L.wav", {leftToLeft, leftToRight}, 48000);
    WriteImpulseWav("conv-ts.R.wav", {rightToLeft, rightToRight}, 48000);
    // Both file names go into one path, each after an asterisk, behind a folder named once. The
    // two files must therefore lie in the same folder, which is taken here from the first.
    const std::string split = std::filesystem::path(leftFile).parent_path().string() + "/*conv-ts.L.wav*conv-ts.R.wav";
    auto convolver = ConvolverLoaded(split);
    ASSERT_EQ(convolver->GetKeptErrorCount(), 0u);
    ASSERT_NE(convolver->GetBinding().GetData(), nullptr);
    EXPECT_TRUE(convolver->GetBinding().GetData()->trueStereo);

    EffectHarness harness(convolver);
    std::vector<float> leftIn(6000, 0.0f);
    std::vector<float> rightIn(6000, 0.0f);
    // The impulses are 3000 samples apart and the responses only 2000 long, so they never overlap:
    // 0 to 1999 belongs to the left input, 2000 to 2999 must be silent, and 3000 to 4999 belongs
    // to the right input.
    leftIn[0] = 1.0f;
    rightIn[3000] = 1.0f;
    const auto out = harness.Run({leftIn, rightIn}, 128);
    // Stops at 5000 = 3000 + 2000, so that i - 3000 never goes beyond the last sample, 1999, of
    // the right input's responses.
    for (std::size_t i = 0; i < 5000; ++i)
    {
        const float fromLeftL = i < 2000 ? leftToLeft[i] : 0.0f;
        const float fromLeftR = i < 2000 ? leftToRight[i] : 0.0f;
        const float fromRightL = i >= 3000 ? rightToLeft[i - 3000] : 0.0f;
        const float fromRightR = i >= 3000 ? rightToRight[i - 3000] : 0.0f;
        ASSERT_NEAR(out[0][i], fromLeftL + fromRightL, 1e-5f) << i;
        ASSERT_NEAR(out[1][i], fromLeftR + fromRightR, 1e-5f) << i;
    }
}
} // namespace
