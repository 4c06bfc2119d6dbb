#pragma once

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Runtime/HostParameterKey.h"
#include "Vyr/Utils/Trackable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>

namespace vyr
{
class EngineProxy;

/*  One of the plug-in's host-automation parameters: "Host Automation %1" until bound to an element
    parameter by its key (element path and parameter name).

    Values from the host (setValue, on the audio thread or the host's thread) are only stored; the plug-in
    hands them to the bound element at the start of its next block as a deferred set, which the element
    applies at its own next apply step. Changes made in the engine reach the host from the message thread
    (ReportEngineValue): when the engine proxy reports a change of the bound parameter at the key's path, and
    on the plug-in's timer. A value the element holds because the host set it is never reported back.

    Gestures: the user interface brackets an edit with the engine proxy's gesture signals; when the pair
    (element, parameter id) is this binding's, the host hears the begin and end of a change gesture.

    Lifetime: the binding holds its target element by a shared pointer, set and dropped only while the
    plug-in's target lock is held, so the audio thread never reaches an element that died. When the tree
    lets go of the element (a program load replaced it) the binding is the element's last owner: the
    plug-in sees that (IsTargetOrphaned) and finds the new element by the key's path.

    Threads: as each section says; the key and display name are guarded for readers on any thread but the
    audio thread. */
class ExportedPluginParameter final : public juce::AudioProcessorParameter, public Trackable
{
  public:
    /** What the binding drives: the element, its parameter id and the parameter's value type (Float, Int
        or Bool). */
    struct Target
    {
        ElementPtr element;
        ParameterId id = 0;
        ParameterType type = ParameterType::NotRegistered;
    };

    /** Host parameter `index` (0-based), named after index + 1. */
    explicit ExportedPluginParameter(int index);

    int GetIndex() const noexcept { return index; }

    // ---- Binding (any thread but the audio thread) --------------------------------------------------------

    bool IsBound() const;
    HostParameterKey GetKey() const;
    /** Bound: the stored display name, else the bound parameter's registered display name; unbound: the
        host parameter's own name. */
    String GetDisplayName() const;
    /** Records the key; the target is set separately (SwapTarget). */
    void Bind(const HostParameterKey& key, const String& displayName);
    void Unbind();

    // ---- Target (callers hold the plug-in's target lock) --------------------------------------------

    /** Installs the new target and hands back the old one, which the caller releases after letting go of
        the lock (it may be the element's last reference). */
    Target SwapTarget(Target target);
    /** Makes the host's value the loaded one without telling the host: a state load, after which the host
        reads every parameter's value itself (the VST3 controller's setComponentState). The engine is not
        told either, since it holds the value already. */
    void TakeLoadedValue(float normalised) noexcept;
    /** True when the target element exists and nothing but this binding holds it any more. Threads: any
        but the audio thread. */
    bool IsTargetOrphaned() const;
    Element* GetTargetElement() const noexcept { return target.element.get(); }
    /** The bound parameter's id; 0 without a target. Threads: any but the audio thread. */
    ParameterId GetTargetId() const;

    /** The element's parameter for the key, when it names one that automation can drive (float, int or
        bool). Threads: message thread, the element's tree locked or not yet live. */
    static Target Resolve(Element& element, const String& parameterName);
    /** The target's value as a normalised position; false without a target or while a deferred set waits.
        Threads: not the audio thread while another thread may swap the target. */
    static bool ReadNormalised(const Target& target, float& normalised);

    // ---- Audio thread (the plug-in's target lock held) ---------------------------------------------

    /** Hands a value that came from the host since the last block to the target as a deferred set. */
    void ApplyPendingValue() noexcept;

    // ---- Message thread
    // ------------------------------------------------------------------------------------

    /** Reads the target's current value and tells the host when it moved since the last report, no host
        value waits and the element does not simply hold the host's value. */
    void ReportEngineValue();

    /** Connects to the proxy's gesture signals (null: lets go of the proxy, ending a gesture still open).
        The proxy must outlive the attachment. */
    void AttachProxy(EngineProxy* newProxy);
    /** Makes the proxy registration follow the binding: the proxy then reports changes of the bound
        parameter at the key's path. */
    void UpdateProxyRegistration();
    /** True between the host's begin and end of a gesture started by the user interface. */
    bool IsGestureOpen() const noexcept { return gestureElement != nullptr; }

    // ---- juce::AudioProcessorParameter --------------------------------------------------------------------

    float getValue() const override;
    void setValue(float newValue) override;
    float getDefaultValue() const override { return 0.0f; }
    juce::String getName(int maximumStringLength) const override;
    juce::String getLabel() const override { return {}; }
    juce::String getText(float normalisedValue, int maximumStringLength) const override;
    float getValueForText(const juce::String& text) const override;
    bool isAutomatable() const override { return true; }

  private:
    /** Whether the target holds the value the host's position stands for (callers hold targetMutex). */
    bool HoldsHostValue(float hostPosition) const;
    /** The host's value with the count of the host's sets so far, in one word. */
    static std::uint64_t PackHostValue(std::uint32_t serial, float position) noexcept;
    static std::uint32_t SerialOf(std::uint64_t packed) noexcept;
    static float PositionOf(std::uint64_t packed) noexcept;
    /** Replaces the position and keeps the count; false when the word is no longer `expected`. */
    bool ReplacePosition(std::uint64_t expected, float position) noexcept;

    void OnGestureBegin(const Element& element, unsigned int id);
    void OnGestureEnd(Element& element, unsigned int id);
    void OnBoundElement(const String& path, Element* element);
    void OnBoundParameterChanged(const String& path, const Element& element, unsigned int id);
    void RemoveProxyRegistration();

    const int index;
    mutable std::mutex keyMutex;
    HostParameterKey key;
    String displayName;

    Target target;
    // Guards `target` for the readers outside the audio thread (text, reports); the audio thread reads it
    // only under the plug-in's target lock, which every swap holds too.
    mutable std::mutex targetMutex;

    // The host's position and the count of its sets, in one word, so that a reader gets a position with
    // the set it came from, and a report replaces the position only when no host set came in meanwhile
    // (the host's newer value is never overwritten by the engine's older one). The audio thread copies the
    // count into appliedSerial once the value went to the element. While they differ, the engine's value
    // is older than the host's and is not reported.
    std::atomic<std::uint64_t> hostValue{0};
    std::atomic<std::uint32_t> appliedSerial{0};

    // Message thread only.
    EngineProxy* proxy = nullptr;
    String registeredPath;
    ParameterId registeredId = 0;
    // The pair the open gesture began with (none while no gesture is open): its end may come after the
    // binding moved on.
    const Element* gestureElement = nullptr;
    unsigned int gestureId = 0;
};
} // namespace vyr
