#include "Vyr/Engine/Runtime/RenderContext.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementState.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"

#include <cassert>
#include <cmath>

namespace vyr
{
namespace
{
/** A jump of more than this many quarter notes from the expected position is a locate. */
constexpr double kJumpTolerance = 1.0;

/** Quarter notes from `position` to the next multiple of `length` (0 on one). */
double BeatsToNext(double position, double length) noexcept
{
    if (!(length > 0.0))
        return 0.0;
    const double next = std::ceil(position / length) * length;
    return next - position;
}
} // namespace

RenderContext::RenderContext()
    : pools{MemoryPool(kScratchPoolSize, &MemoryPool::AcquireOnHugePages, &MemoryPool::ReleaseOnHugePages),
            MemoryPool(kSourcePoolSize, &MemoryPool::AcquireOnHugePages, &MemoryPool::ReleaseOnHugePages),
            MemoryPool(kVoiceScratchPoolSize, &MemoryPool::AcquireOnHugePages, &MemoryPool::ReleaseOnHugePages)}
{
    hostEvents.reserve(kHostEventCapacity);
}

RenderContext::~RenderContext() = default;

void RenderContext::BeginBlock() noexcept
{
    pools[0].Rewind();
    pools[1].Rewind();
    subBlockOffset = 0;
    hostEvents.clear();
    if (!transportJustSet)
        positionJump = false;
    transportJustSet = false;
}

void RenderContext::EndBlock(std::uint32_t frames) noexcept
{
    runningSampleCount += frames;
    ++blockCounter;
    const double beats = sampleRate > 0.0f ? frames * static_cast<double>(tempo) / (60.0 * sampleRate) : 0.0;
    beatPosition += beats;
    expectedPosition = transportState == 1 ? songPosition + beats : songPosition;
    subBlockOffset = 0;
}

void RenderContext::SetHostTransport(const HostTransport& transport) noexcept
{
    const std::int32_t newState = transport.playing ? 1 : 0;
    positionJump = newState != transportState || std::abs(transport.position - expectedPosition) > kJumpTolerance;
    transportJustSet = true;

    transportState = newState;
    recording = transport.recording;
    songPosition = transport.position;
    beatBase = transport.position;
    if (transport.tempo > 0.0)
        tempo = static_cast<float>(transport.tempo);
    if (transport.numerator > 0 && transport.denominator > 0)
    {
        numerator = transport.numerator;
        denominator = transport.denominator;
    }
    hostLooping = transport.looping;
    loopStart = transport.loopStart;
    loopEnd = transport.loopEnd;

    const double samplesPerBeat = tempo > 0.0f ? 60.0 * sampleRate / tempo : 0.0;
    const double barLength = numerator * 4.0 / denominator;
    samplesToNextBeat = BeatsToNext(songPosition, 1.0) * samplesPerBeat;
    samplesToNextBar = BeatsToNext(songPosition, barLength) * samplesPerBeat;
}

ElementState* RenderContext::GetElementState(Element& element)
{
    if (currentVoice == nullptr || !element.IsPerVoice())
        return element.GetLiveState();
    if (ElementState* state = currentVoice->FindElementState(element))
        return state;
    // A state the voice's start left for later is made as that start would have made it.
    if (ElementState* state = element.MakeDeferredVoiceState(*currentVoice))
        return state;
    // First use in this voice: a snapshot of the current values, living as long as the voice.
    ElementState* state = element.MakeStateSnapshot(currentVoice->GetArena());
    if (state == nullptr)
        return element.GetLiveState();
    state->SetRevision(element.GetStateRevision());
    if (!currentVoice->AddElementState(element, state))
    {
        MemoryPool::Destroy(state);
        return element.GetLiveState();
    }
    return state;
}

MemoryPool& RenderContext::GetVoiceArena() noexcept
{
    assert(currentVoice != nullptr);
    return currentVoice->GetArena();
}

bool RenderContext::AddVoiceItem(Element& element, ElementState* state) noexcept
{
    return currentVoice != nullptr && currentVoice->AddElementState(element, state);
}

bool RenderContext::SendToHost(const Event& event) noexcept
{
    if (hostEvents.size() >= kHostEventCapacity)
    {
        ++droppedHostEvents;
        return false;
    }
    hostEvents.push_back(event);
    return true;
}
} // namespace vyr
