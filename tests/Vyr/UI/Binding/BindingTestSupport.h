#pragma once

// Shared by the binding tests. The test thread is the message thread (the fixture makes the message
// manager on it); other threads play the audio and worker threads. Queued parameter notifications are
// delivered by the test (DeliverPending, as the channel's timer would); timers and asynchronous updates run
// when the test pumps JUCE's message loop.

#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/Elements/ElementTestSupport.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/UI/Binding/EngineProxy.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace juce
{
// The Linux message loop's single step (JUCE's own; modal loops are off, so runDispatchLoopUntil is absent).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace vyr::test
{
/** Runs the message loop until done() holds or the time is up; answers done(). */
inline bool PumpMessagesUntil(const std::function<bool()>& done,
                              std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline)
    {
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

/** Runs the message loop for a while, handling whatever comes. */
inline void PumpMessagesFor(std::chrono::milliseconds duration)
{
    PumpMessagesUntil([] { return false; }, duration);
}

/** What a view is told through its two binding callbacks, with an optional action run inside the element
    callback (to register, unregister or edit the tree from there). */
struct RecordingView
{
    struct Bound
    {
        String path;
        Element* element;
    };
    struct Changed
    {
        String path;
        const Element* element;
        unsigned int id;
        std::thread::id thread;
    };

    void OnElement(const String& path, Element* element)
    {
        bound.push_back({path, element});
        if (onElement)
            onElement(element);
    }
    void OnParameter(const String& path, const Element& element, unsigned int id)
    {
        changed.push_back({path, &element, id, std::this_thread::get_id()});
        if (onParameter)
            onParameter();
    }

    EngineProxy::ElementCallback ElementCallback() { return {this, &RecordingView::OnElement}; }
    EngineProxy::ParameterCallback ParameterCallback() { return {this, &RecordingView::OnParameter}; }

    std::vector<Element*> Elements() const
    {
        std::vector<Element*> elements;
        for (const Bound& entry : bound)
            elements.push_back(entry.element);
        return elements;
    }
    Element* Last() const { return bound.empty() ? nullptr : bound.back().element; }

    std::vector<Bound> bound;
    std::vector<Changed> changed;
    std::function<void(Element*)> onElement;
    std::function<void()> onParameter;
};

/** An engine with an engine proxy on it (no plug-in object), torn down in the plug-in's order: the proxy
    goes before its engine. */
class BindingTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        juce::MessageManager::getInstance();
        ASSERT_TRUE(AsyncParameterChannel::Open());
        AsyncParameterChannel::DeliverPending();
        Engine::RegisterParameters();
        ProbeIds::Get();
        engine = std::make_shared<Engine>();
        proxy = std::make_unique<EngineProxy>(nullptr, engine.get(), true);
    }

    void TearDown() override
    {
        AsyncParameterChannel::DeliverPending();
        proxy.reset();
        engine.reset();
        AsyncParameterChannel::DeliverPending();
    }

    void Bind(RecordingView& view, const String& path)
    {
        proxy->AddElementBoundListener(path, view.ElementCallback());
    }
    void Unbind(RecordingView& view, const String& path)
    {
        proxy->RemoveElementBoundListener(path, view.ElementCallback());
    }
    void BindParameter(RecordingView& view, const String& path, unsigned int id)
    {
        proxy->AddParameterChangeListener(path, id, view.ElementCallback(), view.ParameterCallback());
    }
    void UnbindParameter(RecordingView& view, const String& path, unsigned int id)
    {
        proxy->RemoveParameterChangeListener(path, id, view.ElementCallback(), view.ParameterCallback());
    }

    template <typename Work> static void OnOtherThread(Work work)
    {
        std::thread thread(work);
        thread.join();
    }

    std::shared_ptr<Engine> engine;
    std::unique_ptr<EngineProxy> proxy;
};

/** Counts the Destroyed signals of the elements it watches. */
struct DeathWatch : Trackable
{
    void Watch(Element& element) { element.GetSignals().Destroyed.Connect(this, &DeathWatch::OnDestroyed); }
    void OnDestroyed(Element* element) { dead.push_back(element); }
    std::vector<Element*> dead;
};
} // namespace vyr::test
