/*
 * Puts a real streaming engine under test control. The fixture swaps the default sample reader
 * loader for one that wraps files whose names start with "gate", and Seek on such a reader spins
 * while the shared gate is closed. A test closes the gate, starts a read, calls WaitUntilEntered,
 * queues further work and opens the gate again. The waits yield in a loop without a timeout, so a
 * condition that does not come true hangs the test.
 */
#include "StreamingFixture.h"

#include "Vyr/Samples/Streaming/StreamingClock.h"
#include "Vyr/Samples/VolumeSampleReaders.h"

#include <filesystem>
#include <fstream>
#include <thread>

namespace vyr::test
{
namespace
{
/** Passes everything through to the real reader; seeking a gated file waits at the gate first. */
class GatedReader : public SampleReader
{
  public:
    // The base is initialised before inner_, so inner still points to the reader when its kind and
    // path are taken, and the move comes last.
    explicit GatedReader(std::shared_ptr<SampleReader> inner)
        : SampleReader(inner->GetKind(), inner->GetPath(), nullptr, 0, false), inner_(std::move(inner))
    {
    }
    SampleInfo ReadInfo() override { return inner_->ReadInfo(); }
    void Seek(uint64_t frame) override
    {
        StreamingGate::Instance().Pass();
        inner_->Seek(frame);
    }
    uint32_t ReadFrames(void* destination, uint32_t frameCount, int64_t reserved) override
    {
        return inner_->ReadFrames(destination, frameCount, reserved);
    }
    uint32_t ReadFramesPlanar(void* const* channels, uint32_t frameCount, int64_t reserved) override
    {
        return inner_->ReadFramesPlanar(channels, frameCount, reserved);
    }

  private:
    std::shared_ptr<SampleReader> inner_;
};
} // namespace

StreamingGate& StreamingGate::Instance()
{
    static StreamingGate gate;
    return gate;
}

void StreamingGate::WaitUntilEntered() const
{
    while (!entered_.load())
        std::this_thread::yield();
}

void StreamingGate::Pass()
{
    // Set before the wait, so WaitUntilEntered returns while this thread is still held; after the
    // loop it would report a thread that has already left.
    entered_.store(true);
    while (!open_.load())
        std::this_thread::yield();
}

StreamingTest::StreamingTest()
{
    InstallVolumeSampleReaders();
    // Copied after the install, so the destructor puts back the volume readers without the gate
    // wrapper.
    savedLoaders_ = Volume::GetDefaultLoaders();
    Volume::DefaultLoaders loaders = savedLoaders_;
    loaders.createSampleReader = [](Volume& volume, const Path& localPath) -> std::shared_ptr<SampleReader> {
        std::shared_ptr<SampleReader> reader = CreateVolumeSampleReader(volume, localPath);
        // A null reader has to be returned as it is, because GatedReader's constructor
        // dereferences it.
        if (reader != nullptr && localPath.GetFileName().StartsWith("gate"))
            return std::make_shared<GatedReader>(reader);
        return reader;
    };
    Volume::SetDefaultLoaders(loaders);
    StreamingGate::Instance().Open();
    StreamingEngine::Acquire();
}

StreamingTest::~StreamingTest()
{
    // A thread spinning in Pass gets out only through an open gate, so this precedes the teardown.
    StreamingGate::Instance().Open();
    // As a member, references_ would otherwise be destroyed after this body, and so after the
    // engine was released.
    references_.clear();
    StreamingEngine::Release();
    Volume::SetDefaultLoaders(savedLoaders_);
}

Path StreamingTest::WriteRamp(const std::string& name, uint32_t channels, uint32_t frames, uint32_t rate)
{
    WriteFile(folder_.File(name), BuildWav(channels, frames, rate, Ramp(frames, channels), {}));
    return Path(folder_.File(name).c_str());
}

std::shared_ptr<StreamedSample> StreamingTest::Stream(const Path& path)
{
    // Kept until the fixture ends, so the sample's reference outlives this call.
    references_.push_back(std::make_unique<SampleRef>(path));
    SampleRef& reference = *references_.back();
    EXPECT_TRUE(reference.Load(SampleRef::kStreamed)) << std::string(path.ToString().View());
    return reference.GetStreamedSample();
}

void StreamingTest::WaitUntilIdle()
{
    while (!Engine().IsIdle())
        std::this_thread::yield();
}

BlockRequestRef StreamingTest::ReadPooled(const std::shared_ptr<StreamedSample>& sample, uint64_t position,
                                          int32_t streamId)
{
    BlockRequestRef request = Engine().TakeRequest();
    EXPECT_NE(request, nullptr);
    request->deadline = StreamingClock::Now();
    sample->RequestBlock(request, position, streamId);
    // Also ends when nobody else holds the request, so the caller must be ready for a null
    // GetDelivered.
    while (request->GetDelivered() == nullptr && !request->IsOnlyReference())
        std::this_thread::yield();
    return request;
}

bool ProcessHasThreadNamed(const std::string& name)
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        // Linux keeps at most 15 characters of a thread name, so a longer name finds no match.
        std::ifstream comm(task.path() / "comm");
        std::string line;
        std::getline(comm, line);
        if (line == name)
            return true;
    }
    return false;
}
} // namespace vyr::test
