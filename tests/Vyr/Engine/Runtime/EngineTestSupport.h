#pragma once

// Processing elements for the engine tests: one that records what it is given (events, sub-blocks), with
// one float parameter of its own, and an event processor that shifts notes.

#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Runtime/EventProcessor.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace vyr::test
{
/** Holds a lock on a thread of its own, `depth` times, until Release or destruction. */
class LockHolder
{
  public:
    explicit LockHolder(RecursiveLock& lock, int depth = 1)
        : thread([this, &lock, depth] {
              for (int i = 0; i < depth; ++i)
                  lock.Lock();
              held.set_value();
              release.get_future().wait();
              for (int i = 0; i < depth; ++i)
                  lock.Unlock();
          })
    {
        held.get_future().wait();
    }
    ~LockHolder() { Release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    void Release()
    {
        if (!thread.joinable())
            return;
        release.set_value();
        thread.join();
    }

  private:
    std::promise<void> held;
    std::promise<void> release;
    std::thread thread;
};

/** The engine units' parameters, and the recorder's "Level", registered once per test process. */
inline ParameterId RegisterEngineTestParameters()
{
    static ParameterId levelId = [] {
        Engine::RegisterParameters();
        ParameterDescription<float> level("Level", ParameterRange{0.0f, 1.0f}, ParameterUnit::Generic, nullptr, 0.5f);
        level.SetFlag(ParameterFlag::modulatable, false);
        return ParameterRegistry::Instance().Register(level);
    }();
    return levelId;
}

struct RecorderState : ProcessingElementState
{
    using ProcessingElementState::ProcessingElementState;
    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

    float level = 0.5f;
};

/** Records its sub-blocks (length and the state's offset) and every event it handles. */
class RecordingElement : public ProcessingElement
{
  public:
    struct SubBlock
    {
        std::uint32_t offset;
        std::uint32_t frames;
        bool operator==(const SubBlock&) const = default;
    };

    explicit RecordingElement(const String& elementName = "Recorder", bool processWhenBypassed = false)
        : ProcessingElement("Recorder", elementName), whenBypassed(processWhenBypassed)
    {
        SetStates(new RecorderState(this), new RecorderState(this));
        std::vector<std::unique_ptr<ParameterInfoBase>> infos;
        infos.push_back(std::make_unique<ParameterInfo<float>>(RegisterEngineTestParameters(), this,
                                                               &RecordingElement::GetLevel,
                                                               &RecordingElement::SetLevel));
        AddParameterInfos(std::move(infos));
        // Reserved up front: recording must not allocate on the audio thread.
        subBlocks.reserve(1024);
        events.reserve(1024);
    }

    void ProcessSubBlock(RenderContext&, ProcessingElementState& state, std::uint32_t frames) override
    {
        subBlocks.push_back({state.subBlockOffset, frames});
    }

    void HandleEvent(RenderContext& context, const Event& event) override
    {
        ProcessingElement::HandleEvent(context, event);
        events.push_back(event);
    }

    bool ProcessesWhenBypassed() const override { return whenBypassed; }

    using ProcessingElement::SetFiltersEvents;
    using ProcessingElement::SetReceivesEvents;

    float GetLevel(ElementState* state) const { return static_cast<RecorderState*>(state)->level; }
    void SetLevel(ElementState* state, float value) { static_cast<RecorderState*>(state)->level = value; }
    float GetLiveLevel() const { return static_cast<RecorderState*>(GetLiveState())->level; }
    float GetPrototypeLevel() const { return static_cast<RecorderState*>(GetPrototypeState())->level; }

    std::vector<SubBlock> subBlocks;
    std::vector<Event> events;

  private:
    bool whenBypassed;
};

/** Moves every note by `shift` keys and records the keys it saw. */
class TransposingProcessor : public EventProcessor
{
  public:
    TransposingProcessor(const String& elementName, int keyShift) : EventProcessor("Transposer", elementName), shift(keyShift)
    {
    }

    void DoProcessEvents(RenderContext&, EventList& list, std::uint32_t) override
    {
        for (Event& event : list)
            if (event.IsNote())
            {
                seen.push_back(event.data1);
                event.data1 += shift;
            }
    }

    int shift;
    std::vector<int> seen;
};

inline Event NoteOn(std::int64_t time, int key, int velocity = 100)
{
    return Event(time, 144, 0, 0, key, velocity);
}

inline Event NoteOff(std::int64_t time, int key, int velocity = 0)
{
    return Event(time, 128, 0, 0, key, velocity);
}

/** A float parameter event for the element (null: whoever receives it). */
inline Event FloatParameterEvent(ParameterId id, float value, Element* target, bool forVoice = false)
{
    Event event = Event::Make(EventType::SetFloatParameter, 0);
    event.data1 = static_cast<std::int32_t>(id);
    event.data2 = forVoice ? Event::kParameterOfVoice : Event::kParameterOfElement;
    event.parameter.target = target;
    event.parameter.floatValue = value;
    return event;
}
} // namespace vyr::test
