/*
 * Fixes a sample's streaming shape from its description and passes block requests on to the
 * streaming engine. The constructor derives the block length and the FLAC flag once, and later
 * calls read the stored values. Requests hand the engine a shared_ptr to the sample, so one not
 * owned by a shared_ptr cannot make them.
 */
#include "Vyr/Samples/Streaming/StreamedSample.h"

#include "Vyr/Samples/Streaming/StreamingEngine.h"

#include <algorithm>

namespace vyr
{
StreamedSample::StreamedSample(const SampleInfo& description, const Path& path, bool interleaved)
    : Sample(Sample::Streamed, description), path_(path), channels_(description.channels),
      length_(description.frames), sampleRate_(description.sampleRate), bits_(description.bitsPerSample),
      blockFrames_(ComputeBlockFrames(description)), interleaved_(interleaved),
      flac_(IsFlacStream(description))
{
}

bool StreamedSample::CanStream(const SampleInfo& description) noexcept
{
    return description.channels > 0 && description.channels <= kMaxStreamedChannels;
}

bool StreamedSample::IsFlacStream(const SampleInfo& description) noexcept
{
    if (description.format == SampleInfo::FormatFlac)
        return true;
    // A split sample is judged by its first part alone; the empty check must come before front().
    return description.format == SampleInfo::FormatMultiFile && !description.partFormats.empty() &&
           description.partFormats.front() == SampleInfo::FormatFlac;
}

uint64_t StreamedSample::ComputeBlockFrames(const SampleInfo& description) noexcept
{
    if (IsFlacStream(description))
        return 4096;
    const uint64_t channels = std::max<uint64_t>(description.channels, 1);
    // Stereo gets 8192 / 2 = 4096 frames at 16 bits and 2048 at 24; six channels at 24 bits get
    // 682, rounded down.
    const uint64_t values = description.bitsPerSample == 16 ? 8192 : 4096;
    // Past 4096 or 8192 channels the division gives 0, which would divide by zero further on.
    return std::max<uint64_t>(values / channels, 1);
}

void StreamedSample::RequestBlock(const BlockRequestRef& request, uint64_t position, int32_t streamId)
{
    // Without an engine the request is dropped silently, whereas TryRequestBlock returns false.
    if (StreamingEngine* engine = StreamingEngine::Get())
        engine->RequestBlock(shared_from_this(), request, position, streamId);
}

bool StreamedSample::TryRequestBlock(const BlockRequestRef& request, uint64_t position,
                                     int32_t streamId)
{
    StreamingEngine* engine = StreamingEngine::Get();
    return engine != nullptr && engine->TryRequestBlock(shared_from_this(), request, position, streamId);
}
} // namespace vyr
