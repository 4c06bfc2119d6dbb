#pragma once

// Shared by the envelope editor's tests: an engine of its own holding the envelopes under test at the root
// ("/Env" and so on), its engine proxy, the editor opened on a path, and mouse events with a drag origin.

#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Modulation/MultiPointEnvelope.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeView.h"
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeViewContent.h"
#include "Vyr/Utils/Trackable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace tzr::test
{
struct EnvelopeStepValues
{
    float duration;
    float level;
    float curve = 0.0f;
};

class MultiEnvelopeEditorRig
{
  public:
    MultiEnvelopeEditorRig()
    {
        vyr::AsyncParameterChannel::Open();
        vyr::Engine::RegisterParameters();
        vyr::RegisterModulationElementTypes();
        engine = std::make_shared<vyr::Engine>();
        proxy = std::make_unique<vyr::EngineProxy>(nullptr, engine.get(), true);
        proxy->ParameterGestureBegin.Connect(&gestures, &GestureCount::OnBegin);
        proxy->ParameterGestureEnd.Connect(&gestures, &GestureCount::OnEnd);
    }
    ~MultiEnvelopeEditorRig()
    {
        views.clear();
        proxy.reset();
        engine.reset();
        vyr::AsyncParameterChannel::DeliverPending();
    }

    template <typename T> T& Add(const char* name)
    {
        auto* element = new T(vyr::String(name));
        engine->AdoptChild(element);
        return *element;
    }

    /** The editor on path, sized as the element's maker sizes it unless told otherwise. */
    vyr::MultiEnvelopeView& Open(const char* path, int width = 400, int height = 120)
    {
        views.push_back(std::make_unique<vyr::MultiEnvelopeView>(*proxy, vyr::String(path)));
        views.back()->setSize(width, height);
        return *views.back();
    }

    /** The points, without loop or release. */
    static void SetSteps(vyr::MultiPointEnvelope& envelope, const std::vector<EnvelopeStepValues>& steps)
    {
        const vyr::ScopedRecursiveLock lock(envelope.GetLock());
        envelope.ClearPoints();
        envelope.ClearLoopAndRelease();
        for (const EnvelopeStepValues& step : steps)
            envelope.AddPoint(step.duration, step.level, step.curve);
    }

    static std::vector<float> Durations(const vyr::MultiEnvelopeViewContent& content)
    {
        std::vector<float> durations;
        for (int i = 0; i < content.GetNumSteps(); ++i)
            durations.push_back(content.GetDuration(i));
        return durations;
    }
    static std::vector<float> ElementDurations(const vyr::MultiPointEnvelope& envelope)
    {
        std::vector<float> durations;
        for (std::uint32_t i = 0; i < envelope.GetPoints().Size(); ++i)
            durations.push_back(envelope.GetPoints()[i].time);
        return durations;
    }

    struct GestureCount : vyr::Trackable
    {
        void OnBegin(const vyr::Element&, unsigned) { ++begun; }
        void OnEnd(vyr::Element&, unsigned) { ++ended; }
        int begun = 0;
        int ended = 0;
    };

    std::shared_ptr<vyr::Engine> engine;
    std::unique_ptr<vyr::EngineProxy> proxy;
    GestureCount gestures;
    std::vector<std::unique_ptr<vyr::MultiEnvelopeView>> views;
};

/** A mouse event on component at `at`, pressed at `down`, with the given modifiers (buttons included). */
inline juce::MouseEvent EnvelopeMouse(juce::Component& component, juce::ModifierKeys mods,
                                      juce::Point<float> at, juce::Point<float> down)
{
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, &component, &component, now, down, now, 1, at != down);
}
inline juce::MouseEvent EnvelopeMouse(juce::Component& component, juce::ModifierKeys mods,
                                      juce::Point<float> at)
{
    return EnvelopeMouse(component, mods, at, at);
}
} // namespace tzr::test
