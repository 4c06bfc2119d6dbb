#pragma once

// Shared by the widget tests: a probe element with parameters whose ranges and texts the product's own
// elements do not have (an option list from 2 to 5, texts with separators and sub-menu paths), hung under
// the engine root at "/WidgetProbe", and a recorder of the engine proxy's gesture signals.

#include "Editor/EditorTestSupport.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/Utils/Trackable.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tzr::test
{
inline constexpr const char* kWidgetProbePath = "/WidgetProbe";

/** The probe's ids, registered once per process after the product's own. */
struct WidgetProbeIds
{
    vyr::ParameterId choice = 0;  // int, options "Two" .. "Five" for 2 .. 5
    vyr::ParameterId dashed = 0;  // int 0 .. 4: "--", "One", "--", "Two", "Three"
    vyr::ParameterId grouped = 0; // int 0 .. 4: "A/B", "A/C", "A/B", "Keys/Organ", "Keys/--"
    vyr::ParameterId steps = 0;   // int 0 .. 5, step 1
    vyr::ParameterId level = 0;   // float 0 .. 1, step 0.01
    vyr::ParameterId flag = 0;    // bool
    vyr::ParameterId text = 0;    // text

    static const WidgetProbeIds& Get()
    {
        static const WidgetProbeIds ids = Register();
        return ids;
    }

  private:
    static vyr::ParameterId RegisterOptions(const char* name,
                                            std::vector<std::pair<int, const char*>> options)
    {
        vyr::ParameterDescription<std::int32_t> description(name, options.front().first,
                                                            vyr::IntParameterRange{0, 0},
                                                            vyr::ParameterUnit::Generic, false, true);
        for (const auto& [value, text] : options)
            description.entries.push_back({value, vyr::String(text)});
        description.setupEnum();
        return vyr::ParameterRegistry::Instance().Register(description);
    }

    static WidgetProbeIds Register()
    {
        vyr::ParameterRegistry& registry = vyr::ParameterRegistry::Instance();
        WidgetProbeIds ids;
        ids.choice = RegisterOptions("ProbeChoice", {{2, "Two"}, {3, "Three"}, {4, "Four"}, {5, "Five"}});
        ids.dashed =
            RegisterOptions("ProbeDashed", {{0, "--"}, {1, "One"}, {2, "--"}, {3, "Two"}, {4, "Three"}});
        ids.grouped = RegisterOptions(
            "ProbeGrouped", {{0, "A/B"}, {1, "A/C"}, {2, "A/B"}, {3, "Keys/Organ"}, {4, "Keys/--"}});
        ids.steps = registry.Add(vyr::ParameterDescription<std::int32_t>(
            "ProbeSteps", 0, vyr::IntParameterRange{0, 5}, vyr::ParameterUnit::Generic, false, true));
        ids.level = registry.Add(
            vyr::ParameterDescription<float>("ProbeLevel", vyr::ParameterRange{0.0f, 1.0f},
                                             vyr::ParameterUnit::Generic, nullptr, 0.0f, false, true));
        ids.flag = registry.Add(vyr::ParameterDescription<bool>("ProbeFlag", false, false, true));
        ids.text = registry.Add(
            vyr::ParameterDescription<vyr::String>("ProbeText", vyr::String("none"), false, true));
        return ids;
    }
};

/** An element holding the probe parameters in itself (no states: nothing renders it). */
class WidgetProbeElement : public vyr::Element
{
  public:
    WidgetProbeElement() : vyr::Element("WidgetProbe", "WidgetProbe")
    {
        const WidgetProbeIds& ids = WidgetProbeIds::Get();
        std::vector<std::unique_ptr<vyr::ParameterInfoBase>> infos;
        infos.push_back(std::make_unique<vyr::ParameterInfo<std::int32_t>>(
            ids.choice, this, &WidgetProbeElement::GetChoice, &WidgetProbeElement::SetChoice));
        infos.push_back(std::make_unique<vyr::ParameterInfo<std::int32_t>>(
            ids.dashed, this, &WidgetProbeElement::GetDashed, &WidgetProbeElement::SetDashed));
        infos.push_back(std::make_unique<vyr::ParameterInfo<std::int32_t>>(
            ids.grouped, this, &WidgetProbeElement::GetGrouped, &WidgetProbeElement::SetGrouped));
        infos.push_back(std::make_unique<vyr::ParameterInfo<std::int32_t>>(
            ids.steps, this, &WidgetProbeElement::GetSteps, &WidgetProbeElement::SetSteps));
        infos.push_back(std::make_unique<vyr::ParameterInfo<float>>(
            ids.level, this, &WidgetProbeElement::GetLevel, &WidgetProbeElement::SetLevel));
        infos.push_back(std::make_unique<vyr::ParameterInfo<bool>>(
            ids.flag, this, &WidgetProbeElement::GetFlag, &WidgetProbeElement::SetFlag));
        infos.push_back(std::make_unique<vyr::ParameterInfo<vyr::String>>(
            ids.text, this, &WidgetProbeElement::GetText, &WidgetProbeElement::SetText));
        AddParameterInfos(std::move(infos));
    }

    std::int32_t GetChoice() const { return choice; }
    void SetChoice(std::int32_t value) { choice = value; }
    std::int32_t GetDashed() const { return dashed; }
    void SetDashed(std::int32_t value) { dashed = value; }
    std::int32_t GetGrouped() const { return grouped; }
    void SetGrouped(std::int32_t value) { grouped = value; }
    std::int32_t GetSteps() const { return steps; }
    void SetSteps(std::int32_t value) { steps = value; }
    float GetLevel() const { return level; }
    void SetLevel(float value) { level = value; }
    bool GetFlag() const { return flag; }
    void SetFlag(bool value) { flag = value; }
    vyr::String GetText() const { return text; }
    void SetText(const vyr::String& value) { text = value; }

    std::int32_t choice = 2, dashed = 0, grouped = 0, steps = 0;
    float level = 0.0f;
    bool flag = false;
    vyr::String text{"none"};
};

/** Hangs a probe under the product's engine root; it goes with the engine. */
inline WidgetProbeElement& AddWidgetProbe(Tessorin& product)
{
    auto* probe = new WidgetProbeElement();
    product.GetEngine()->AdoptChild(probe);
    return *probe;
}

/** The engine proxy's gesture signals and the writes seen between them, in order. */
struct WidgetGestureLog : vyr::Trackable
{
    /** Each entry ends with what probe answers at that moment (the parameter's value, say). */
    void OnBegin(const vyr::Element&, unsigned)
    {
        entries.push_back("begin " + (probe ? probe() : std::string()));
    }
    void OnEnd(vyr::Element&, unsigned) { entries.push_back("end " + (probe ? probe() : std::string())); }
    std::function<std::string()> probe;
    void Listen(vyr::EngineProxy& proxy)
    {
        proxy.ParameterGestureBegin.Connect(this, &WidgetGestureLog::OnBegin);
        proxy.ParameterGestureEnd.Connect(this, &WidgetGestureLog::OnEnd);
    }
    std::vector<std::string> entries;
};

/** A mouse event on component at (x, y) with the given modifiers (buttons included). */
inline juce::MouseEvent WidgetMouseEvent(juce::Component& component, juce::ModifierKeys mods, float x = 2.0f,
                                         float y = 2.0f)
{
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {x, y}, mods, 0.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, &component, &component, now, {x, y}, now, 1, false);
}
} // namespace tzr::test

namespace tzr::test
{
/*  A real window on the (virtual) display holding the widgets under test, so that clicks go through the
    peer and JUCE's mouse sources exactly as a user's do: isMouseButtonDown, hover and release all hold. */
class WidgetTestWindow
{
  public:
    explicit WidgetTestWindow(int width = 500, int height = 300)
    {
        window.setSize(width, height);
        window.addToDesktop(0);
        window.setVisible(true);
    }
    ~WidgetTestWindow()
    {
        window.removeAllChildren();
        window.removeFromDesktop();
    }

    void Add(juce::Component& component, juce::Rectangle<int> bounds)
    {
        window.addAndMakeVisible(component);
        component.setBounds(bounds);
    }

    /** Presses the buttons of mods at the target's local point. */
    void Press(juce::Component& target, juce::ModifierKeys mods, juce::Point<int> local = {4, 4})
    {
        Send(target, mods, local);
    }
    /** Releases every button at the target's local point, keeping the keyboard modifiers of mods. */
    void Release(juce::Component& target, juce::ModifierKeys mods = {}, juce::Point<int> local = {4, 4})
    {
        Send(target, mods.withoutMouseButtons(), local);
    }
    void Click(juce::Component& target, juce::ModifierKeys mods, juce::Point<int> local = {4, 4})
    {
        Press(target, mods, local);
        Release(target, mods, local);
    }

    juce::Component window;

  private:
    void Send(juce::Component& target, juce::ModifierKeys mods, juce::Point<int> local)
    {
        juce::ComponentPeer* peer = window.getPeer();
        if (peer == nullptr)
            return;
        const juce::Point<float> position = window.getLocalPoint(&target, local).toFloat();
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position, mods,
                               juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, ++eventTime);
    }

    juce::int64 eventTime = juce::Time::currentTimeMillis();
};
} // namespace tzr::test
