#include "Vyr/DSP/Convolution/UniformPartConvWrapper.h"

#include "Vyr/DSP/Vector/Vector.h"

namespace vyr
{
UniformPartConvWrapper::UniformPartConvWrapper(std::unique_ptr<UniformPartConv> partConv, bool thread)
    : juce::Thread("ConvolutionWorkerThread"), kernel(std::move(partConv)), useThread(thread)
{
    const std::uint32_t channels = kernel->GetNumChannels();
    buffers.assign(channels, std::vector<float>(kernel->GetBlockSize(), 0.0f));
    for (auto& buffer : buffers)
        bufferPointers.push_back(buffer.data());
    // A worker that cannot start leaves the segment inline: late, but never lost.
    if (useThread && !startThread())
        useThread = false;
}

UniformPartConvWrapper::~UniformPartConvWrapper()
{
    if (isThreadRunning())
    {
        WaitForJob();
        stopThread(-1);
    }
}

void UniformPartConvWrapper::run()
{
    workerState.exchange(1);
    while (wait(-1) && !threadShouldExit())
    {
        workerState.exchange(2);
        kernel->Process(bufferPointers.data());
        workerState.exchange(1);
        doneEvent.signal();
    }
    workerState.exchange(0);
}

void UniformPartConvWrapper::WaitForJob() noexcept
{
    if (jobPending)
    {
        doneEvent.wait(-1);
        jobPending = false;
    }
}

void UniformPartConvWrapper::HandOver(const float* const* inputs, float* const* outputs) noexcept
{
    const std::uint32_t B = kernel->GetBlockSize();
    if (useThread)
    {
        WaitForJob();
        for (std::size_t c = 0; c < buffers.size(); ++c)
        {
            VecAddInPlace(B, buffers[c].data(), outputs[c]);
            VecCopy(B, inputs[c], buffers[c].data());
        }
        jobPending = true;
        notify();
        return;
    }
    for (std::size_t c = 0; c < buffers.size(); ++c)
        VecCopy(B, inputs[c], buffers[c].data());
    kernel->Process(bufferPointers.data());
    for (std::size_t c = 0; c < buffers.size(); ++c)
        VecAddInPlace(B, buffers[c].data(), outputs[c]);
}

void UniformPartConvWrapper::Reset() noexcept
{
    WaitForJob();
    kernel->Reset();
    for (auto& buffer : buffers)
        VecZero(buffer.size(), buffer.data());
}
} // namespace vyr
