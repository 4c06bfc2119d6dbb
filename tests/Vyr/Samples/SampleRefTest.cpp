/*
 * Exercises the pool of shared sample references and the lock that guards sample data. The pool
 * fixture writes WAV files to a scratch folder, mounts a native volume over "/" and swaps the
 * default reader factory, so an acquired path goes through the usual loading route unless its file
 * name starts with "huge". The pool tests pair an acquisition with a release in the same mode and
 * then look the path up again or read the volume's use count to see whether anything was left
 * behind. The lock tests drive SampleDataLock directly, with a second thread wherever a reader
 * meets a writer, because a refused read must return at once instead of waiting.
 */
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/VolumeTestSupport.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleFixtures.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Streaming/StreamedSample.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"
#include "Vyr/Samples/VolumeSampleReaders.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

using namespace vyr;
using namespace vyr::test;

namespace
{
/** Describes a long sample but cannot decode it: memory runs out. */
class HugeReader : public SampleReader
{
  public:
    HugeReader() : SampleReader(KindLibSndFile, Path("huge.wav"), nullptr, 0, false) {}
    // Throwing here imitates an allocation failure in the middle of a load; Acquire is expected to
    // turn it into a reference that is not loaded.
    MemorySample* LoadIntoMemory() override { throw std::bad_alloc(); }
    // The description itself is readable, so a streamed load can succeed: 2 channels x 2^30 frames
    // x 2 bytes is 4 GiB of sample data.
    SampleInfo ReadInfo() override { return SampleInfo(SampleInfo::FormatWav, 2, 1u << 30, 16, 44100.0f); }
    void Seek(uint64_t) override {}
    uint32_t ReadFrames(void*, uint32_t, int64_t) override { return 0; }
    uint32_t ReadFramesPlanar(void* const*, uint32_t, int64_t) override { return 0; }
};

class SamplePool : public ::testing::Test
{
  protected:
    SamplePool()
    {
        // The readers are installed before the loaders are saved, so the destructor puts back the
        // set as it stands after installation and undoes only the factory replaced below.
        InstallVolumeSampleReaders();
        saved_ = Volume::GetDefaultLoaders();
        Volume::DefaultLoaders loaders = saved_;
        // The choice rests on the file name alone, so a "huge" sample needs no file on disk.
        loaders.createSampleReader = [](Volume& volume, const Path& localPath) -> std::shared_ptr<SampleReader> {
            if (localPath.GetFileName().StartsWith("huge"))
                return std::make_shared<HugeReader>();
            return CreateVolumeSampleReader(volume, localPath);
        };
        Volume::SetDefaultLoaders(loaders);
    }
    ~SamplePool() override { Volume::SetDefaultLoaders(saved_); }

    // The returned path is the same absolute string the file was written under, which the volume
    // mounted at "/" resolves.
    Path Write(const std::string& name, uint32_t channels = 2, uint32_t frames = 3000)
    {
        WriteFile(folder_.File(name), BuildWav(channels, frames, 44100, Ramp(frames, channels), {}));
        return Path(folder_.File(name).c_str());
    }

    ScratchFolder folder_;
    // root_ is declared before mount_ because the mount is built from it; on destruction the mount
    // goes first, then this pointer, then the scratch folder.
    std::shared_ptr<NativeFS> root_ = std::make_shared<NativeFS>("/", Path("/"), Volume::MediaFixedDisk);
    ScopedMount mount_{root_};
    Volume::DefaultLoaders saved_;
};
} // namespace

// Both acquisitions use one mode, so the reference counts two memory users while the volume is
// counted once.
TEST_F(SamplePool, TwoAcquisitionsShareOneReferenceUntilTheLastRelease)
{
    const Path path = Write("shared.wav");
    SampleRef* first = SampleRef::Acquire(path, SampleRef::kInMemory);
    SampleRef* second = SampleRef::Acquire(path, SampleRef::kInMemory);
    ASSERT_EQ(first, second);
    EXPECT_TRUE(first->IsLoaded());
    EXPECT_EQ(first->GetMemoryUsers(), 2);
    EXPECT_EQ(first->GetInfo().frames, 3000u);
    // 2 channels x 3000 frames x 2 bytes is 12,000 bytes, about 0.0114 when divided by 1048576;
    // the second user adds nothing.
    EXPECT_FLOAT_EQ(first->GetMemoryUsage(), 2 * 3000 * 2 / 1048576.0f);
    EXPECT_EQ(root_->GetUseCount(), 1);
    SampleRef::Release(first, SampleRef::kInMemory);
    EXPECT_EQ(SampleRef::FindPooled(path), second);
    SampleRef::Release(second, SampleRef::kInMemory);
    // After the last release both pointers are dead, so the pool is asked by path.
    EXPECT_EQ(SampleRef::FindPooled(path), nullptr);
    EXPECT_EQ(root_->GetUseCount(), 0);
}

// Only the pointers are compared, so the test also holds on a file system that ignores case, where
// the second Write replaces the first file.
TEST_F(SamplePool, PathsDifferingInCaseAreTwoReferences)
{
    const Path lower = Write("case.wav");
    const Path upper = Write("CASE.wav");
    SampleRef* a = SampleRef::Acquire(lower, SampleRef::kInMemory);
    SampleRef* b = SampleRef::Acquire(upper, SampleRef::kInMemory);
    EXPECT_NE(a, b);
    SampleRef::Release(a, SampleRef::kInMemory);
    SampleRef::Release(b, SampleRef::kInMemory);
}

// A failed load still yields a counted reference, not null, and the caller must release it like a
// loaded one.
TEST_F(SamplePool, MissingFilesSlicesAndSamplesTooLargeForMemoryStayNotLoaded)
{
    // The whole file exists, so the slice name below is not refused merely because its base file
    // is absent.
    Write("loop.wav");
    for (const char* name : {"missing.wav", "3?loop.wav", "huge.wav"})
    {
        const Path path(folder_.File(name).c_str());
        // Declared outside the assertion so that the pointer assigned inside the macro can be used
        // and released afterwards.
        SampleRef* reference = nullptr;
        EXPECT_NO_THROW(reference = SampleRef::Acquire(path, SampleRef::kInMemory)) << name;
        ASSERT_NE(reference, nullptr);
        EXPECT_FALSE(reference->IsLoaded()) << name;
        EXPECT_EQ(reference->GetMemoryUsers(), 1) << name;
        EXPECT_EQ(reference->GetMemorySample(), nullptr);
        SampleRef::Release(reference, SampleRef::kInMemory);
        EXPECT_EQ(SampleRef::FindPooled(path), nullptr);
        EXPECT_EQ(root_->GetUseCount(), 0) << name;
    }
}

TEST_F(SamplePool, SplitNamesSkipEmptyPieces)
{
    Write("a.wav", 1, 500);
    Write("b.wav", 1, 500);
    // The leading star and the doubled star produce empty pieces; dropping them leaves a.wav and
    // b.wav.
    SampleRef* split = SampleRef::Acquire(Path(folder_.File("*a.wav**b.wav").c_str()), SampleRef::kInMemory);
    EXPECT_TRUE(split->IsSplit());
    ASSERT_TRUE(split->IsLoaded());
    // The two mono files lie side by side as channels: 1 + 1 channels, and still 500 frames rather
    // than 1000.
    EXPECT_EQ(split->GetInfo().channels, 2u);
    EXPECT_EQ(split->GetInfo().frames, 500u);
    SampleRef::Release(split, SampleRef::kInMemory);
}

// The fallback changes where the data lives but not how the user is counted: it remains a
// streaming user and must be released as one.
TEST_F(SamplePool, WithoutAnEngineAStreamedLoadIsMadeInMemory)
{
    // This relies on the other tests having given back the engines they acquired.
    ASSERT_EQ(StreamingEngine::Get(), nullptr);
    const Path path = Write("noengine.wav");
    SampleRef* reference = SampleRef::Acquire(path, SampleRef::kStreamed);
    ASSERT_TRUE(reference->IsLoaded());
    EXPECT_EQ(reference->GetStreamedSample(), nullptr);
    ASSERT_NE(reference->GetMemorySample(), nullptr);
    EXPECT_EQ(reference->GetStreamingUsers(), 1);
    SampleRef::Release(reference, SampleRef::kStreamed);
    EXPECT_EQ(root_->GetUseCount(), 0);
}

TEST_F(SamplePool, BothModesReportTheMemorySampleAndCountTheVolumeOnce)
{
    // The engine is acquired before the streamed load and released after the last reference, so it
    // outlives the streamed sample.
    StreamingEngine::Acquire();
    const Path path = Write("both.wav", 2, 20000);
    SampleRef* streamed = SampleRef::Acquire(path, SampleRef::kStreamed);
    ASSERT_TRUE(streamed->IsLoaded());
    ASSERT_NE(streamed->GetStreamedSample(), nullptr);
    EXPECT_EQ(streamed->GetMemoryUsage(), 0.0f);
    EXPECT_EQ(streamed->GetStreamedSample()->GetBlockFrames(), 4096u);
    streamed->GetStreamedSample()->GetInfo().rootKey = 33; // tells the two descriptions apart
    SampleRef* both = SampleRef::Acquire(path, SampleRef::kInMemory);
    ASSERT_EQ(both, streamed);
    // The addresses are compared: once a memory sample exists, GetInfo hands out that sample's own
    // description and not the streamed one marked above.
    EXPECT_EQ(&both->GetInfo(), &both->GetMemorySample()->GetInfo());
    EXPECT_NE(both->GetInfo().rootKey, 33);
    EXPECT_EQ(root_->GetUseCount(), 1);
    SampleRef::Release(both, SampleRef::kInMemory);
    // The volume use belongs to the reference and not to a mode, so dropping the memory mode
    // leaves it at 1 until the streamed user goes too.
    EXPECT_EQ(root_->GetUseCount(), 1);
    EXPECT_EQ(streamed->GetMemorySample(), nullptr);
    SampleRef::Release(streamed, SampleRef::kStreamed);
    EXPECT_EQ(root_->GetUseCount(), 0);
    StreamingEngine::Release();
}

TEST_F(SamplePool, AFailedSecondModeStillReturnsTheVolumeCounterToZero)
{
    StreamingEngine::Acquire();
    // Streams (the description reads) but cannot be decoded into memory.
    const Path path(folder_.File("huge.wav").c_str());
    SampleRef* streamed = SampleRef::Acquire(path, SampleRef::kStreamed);
    ASSERT_TRUE(streamed->IsLoaded());
    EXPECT_EQ(root_->GetUseCount(), 1);
    SampleRef* memory = SampleRef::Acquire(path, SampleRef::kInMemory);
    // The failed memory load makes the reference report not loaded although its streamed load had
    // succeeded; both acquisitions still need their own release.
    EXPECT_FALSE(memory->IsLoaded());
    SampleRef::Release(memory, SampleRef::kInMemory);
    SampleRef::Release(streamed, SampleRef::kStreamed);
    EXPECT_EQ(root_->GetUseCount(), 0);
    StreamingEngine::Release();
}

TEST_F(SamplePool, SignalsForwardEditsAndAnnounceDestruction)
{
    // The listener is declared before the reference is acquired and outlives its release, since
    // the destruction signal calls into it.
    struct Listener : Trackable
    {
        void OnModified(SampleRef*, Sample::SampleModification modification) { kinds.push_back(modification.kind); }
        void OnDestroyed(SampleRef* reference) { destroyed = reference; }
        std::vector<int> kinds;
        SampleRef* destroyed = nullptr;
    } listener;
    SampleRef* reference = SampleRef::Acquire(Write("edit.wav"), SampleRef::kInMemory);
    reference->modificationSignal.Connect(&listener, &Listener::OnModified);
    reference->destructionSignal.Connect(&listener, &Listener::OnDestroyed);
    Sample::SampleModification modification;
    modification.kind = 1;
    // The edit is emitted on the memory sample, not on the reference, so the listener hears of it
    // only if the reference passes it on.
    reference->GetMemorySample()->modified.Emit(reference->GetMemorySample(), modification);
    EXPECT_EQ(listener.kinds, std::vector<int>{1});
    // Forwarding an edit leaves the version alone; BumpVersion is what raises it.
    EXPECT_EQ(reference->GetVersion(), 0);
    reference->BumpVersion();
    EXPECT_EQ(reference->GetVersion(), 1);
    SampleRef::Release(reference, SampleRef::kInMemory);
    // The reference is gone by now, so the recorded pointer may be compared but not followed.
    EXPECT_EQ(listener.destroyed, reference);
}

TEST(SampleDataLock, AReadAttemptNeverWaitsNorAllocatesAndFailsDuringAnEdit)
{
    SampleDataLock lock;
    {
        // The check covers the read calls only; starting a thread allocates and therefore stays
        // outside this block.
        ScopedAllocationCheck noAllocation;
        ASSERT_TRUE(lock.TryEnterRead());
        // Reads nest on one thread, and two successful entries need two exits before a writer can
        // get in.
        ASSERT_TRUE(lock.TryEnterRead());
        lock.ExitRead();
        lock.ExitRead();
    }
    lock.EnterWrite();
    std::atomic<bool> refused{false};
    std::thread reader([&] {
        ScopedSampleDataTryRead attempt(lock);
        refused = !attempt.IsLocked();
    });
    // The join also proves that the attempt does not wait: the write lock is released only after
    // it, so a blocking reader would hang the test here.
    reader.join();
    EXPECT_TRUE(refused);
    lock.ExitWrite();
    ScopedSampleDataTryRead after(lock);
    EXPECT_TRUE(after.IsLocked());
}

TEST(SampleDataLock, APinHoldsWithoutAllocatingAndIsRefusedDuringAnEditAndCounted)
{
    SampleDataLock lock;
    SampleDataLock::Pin pin;
    lock.AddPin(pin);
    // Adding a pin again must change nothing: two holds still count as two readers below, and a
    // single RemovePin ends the registration.
    lock.AddPin(pin);
    {
        ScopedAllocationCheck noAllocation;
        ASSERT_TRUE(pin.TryHold(lock));
        ASSERT_TRUE(pin.TryHold(lock)) << "a hold inside a hold";
        EXPECT_EQ(lock.GetReaderCount(), 2u);
        pin.Release();
        pin.Release();
    }
    EXPECT_EQ(lock.GetReaderCount(), 0u);
    // Taken while nobody writes, so the comparison after EnterWrite shows that the serial has
    // already moved when the writer gets in.
    const std::uint32_t serial = lock.GetWriteSerial();
    lock.EnterWrite();
    EXPECT_NE(lock.GetWriteSerial(), serial) << "a write raises the serial before it changes anything";
    std::atomic<bool> refused{false};
    std::thread reader([&] { refused = !pin.TryHold(lock); });
    reader.join();
    EXPECT_TRUE(refused);
    EXPECT_FALSE(pin.IsHeld()) << "a refused hold leaves nothing held";
    lock.ExitWrite();
    EXPECT_TRUE(pin.TryHold(lock));
    pin.Release();

    // A hold from before a write keeps the serial it found until it lets go: what it read under that serial
    // (the data's address) stays true for it, and the write's change comes after.
    ASSERT_TRUE(pin.TryHold(lock));
    const std::uint32_t held = lock.GetWriteSerial();
    std::atomic<bool> written{false};
    std::thread writer(
        [&]
        {
            lock.EnterWrite();
            written = true;
            lock.ExitWrite();
        });
    // The pause gives the writer time to reach EnterWrite. If it has not got that far, the two
    // checks below hold anyway, so a slow machine cannot fail the test.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(written.load()) << "the writer waits for the pin";
    EXPECT_EQ(lock.GetWriteSerial(), held) << "a waiting write leaves the serial of a reader inside";
    // The pin must be let go before the join, because the writer cannot finish while it is held.
    pin.Release();
    writer.join();
    EXPECT_NE(lock.GetWriteSerial(), held);
    lock.RemovePin(pin);
}

TEST(SampleDataLock, NoPinnedOrCountedReaderSeesAWriteUnderWayWhilePinsComeAndGo)
{
    // The writer replaces the data whole (a new buffer of another size, the old one freed) or rewrites it in
    // place in two halves with a yield between; every value of one version is the same, so a reader inside
    // during a write would see two.
    SampleDataLock lock;
    std::vector<int> data(16384, 0);
    std::atomic<bool> running{true};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    // Call this only inside a successful hold. A torn read returns early and is not counted in
    // reads; front() is valid because data keeps at least 8192 values.
    auto check = [&]
    {
        const int first = data.front();
        for (const int value : data)
            if (value != first)
            {
                torn.fetch_add(1);
                return;
            }
        reads.fetch_add(1);
    };
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back(
            [&]
            {
                // Each thread its own pin, added and taken off again and again while the writer writes.
                while (running.load())
                {
                    SampleDataLock::Pin pin;
                    lock.AddPin(pin);
                    for (int i = 0; i < 50; ++i)
                        if (pin.TryHold(lock))
                        {
                            check();
                            pin.Release();
                        }
                    lock.RemovePin(pin);
                }
            });
    readers.emplace_back(
        [&]
        {
            while (running.load())
            {
                ScopedSampleDataTryRead attempt(lock);
                if (attempt.IsLocked())
                    check();
            }
        });
    // Runs at least 2000 rounds, then goes on until 100 whole reads were made; the cap of 100,000
    // ends the test even if the readers are starved.
    for (int round = 1; round <= 2000 || (reads.load() < 100 && round < 100000); ++round)
    {
        // The lock is held for one round and given up at its end, also on the path that leaves
        // through continue.
        ScopedSampleDataWrite hold(lock);
        if (round % 2 == 0)
        {
            // Sizes run from 8192 to 16384 values: round 2 gives 8192 + 1024 x 2 = 10240. A reader
            // still inside would be walking the freed buffer.
            data = std::vector<int>(static_cast<std::size_t>(8192 + 1024 * (round % 9)), round);
            continue;
        }
        const auto half = data.begin() + static_cast<std::ptrdiff_t>(data.size() / 2);
        std::fill(data.begin(), half, round);
        std::this_thread::yield();
        std::fill(half, data.end(), round);
    }
    // The readers loop until this flag falls, so it must be cleared before they are joined.
    running = false;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GE(reads.load(), 100);
    EXPECT_EQ(lock.GetReaderCount(), 0u);
}
