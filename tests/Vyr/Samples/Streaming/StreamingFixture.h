#pragma once

// A running streaming engine over sample files that the tests write into a folder of their own, with a
// gate that can hold the streaming thread inside one read, so tests can queue commands behind it.

#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/VolumeTestSupport.h"
#include "Vyr/Samples/SampleFixtures.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Streaming/StreamedSample.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace vyr::test
{
/** Holds whichever streaming read touches a file named "gate*" until Open. */
class StreamingGate
{
  public:
    static StreamingGate& Instance();
    void Close() { open_.store(false); entered_.store(false); }
    void Open() { open_.store(true); }
    /** Yields until the streaming thread waits at the gate. */
    void WaitUntilEntered() const;
    void Pass();

  private:
    std::atomic<bool> open_{true};
    std::atomic<bool> entered_{false};
};

class StreamingTest : public ::testing::Test
{
  protected:
    StreamingTest();
    ~StreamingTest() override;

    StreamingEngine& Engine() { return *StreamingEngine::Get(); }
    /** A 16-bit WAV of a ramp; returns its path. */
    Path WriteRamp(const std::string& name, uint32_t channels, uint32_t frames, uint32_t rate = 44100);
    /** The streamed sample of a file through the pool's own path (a private reference). */
    std::shared_ptr<StreamedSample> Stream(const Path& path);
    /** Yields until every posted command has been served. */
    void WaitUntilIdle();
    /** Asks for the block at position through a pooled request, waits for it and returns the request. */
    BlockRequestRef ReadPooled(const std::shared_ptr<StreamedSample>& sample, uint64_t position, int32_t streamId);

    ScratchFolder folder_;
    std::shared_ptr<NativeFS> root_ = std::make_shared<NativeFS>("/", Path("/"), Volume::MediaFixedDisk);
    ScopedMount mount_{root_};
    Volume::DefaultLoaders savedLoaders_;
    std::vector<std::unique_ptr<SampleRef>> references_;
};

/** True while a thread of this process is named name. */
bool ProcessHasThreadNamed(const std::string& name);
} // namespace vyr::test
