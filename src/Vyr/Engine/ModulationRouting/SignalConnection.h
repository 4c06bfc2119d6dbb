#pragma once

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/ModulationRouting/ModulationRoutingEpoch.h"
#include "Vyr/Engine/ModulationRouting/SignalConnectionState.h"

#include <cstdint>
#include <limits>
#include <memory>

namespace vyr
{
class ControlSignalMapper;
class ControlSignalSource;
class ElementParamEnvelope;

/*  Carries a modulation source's signal to one parameter: an owned child of the parameter's modulation
    holder, named by the connection's name ("SignalConnection %1" when generated). It knows its source by a
    path ("Source") relative to the holder's owning element; a path starting with "@" names a source that the
    tree may make on demand (a MIDI controller, pitch bend). Binding the path attaches the connection to the
    source; removing the connection detaches it.

    Modes: "Modulation" (0), in which the holder combines the source with the parameter's value through the
    parameter's modulation type, and "Edition" (1), in which the source writes the value itself as a user
    edit would.

    Parameters: "Source" (text), "Ratio" (float, modulatable by further connections, kept per render state),
    "Mapper" (text: a ControlSignalMapper found from the owning element up), "Inverted", "Offset" (added by
    Edition connections) and "Bypass". In a document the node also carries "Mode" ("Modulation" or "Edition")
    and the parameter's name in "Destination" ("ModulationDestination" with a leading ">" in the legacy
    format, whose source attribute is "ModulationSource").

    Threads: made, bound, saved, loaded and removed on the message thread or under the owner's lock; voice,
    note and render calls on the audio thread. */
class SignalConnection final : public Element
{
  public:
    /** Flag byte. */
    static constexpr std::uint8_t kEditionMode = 0x01;
    static constexpr std::uint8_t kBypass = 0x04;
    static constexpr std::uint8_t kInverted = 0x08;
    /** Written when its element is saved. */
    static constexpr std::uint8_t kSaved = 0x10;

    /** Registers "Source", "Ratio", "Mapper", "Inverted" and "Offset" once per process, in this order.
        Threads: start-up (ProcessingElement::RegisterParameters calls it in the fixed order). */
    static void RegisterParameters();
    static ParameterId GetSourceId() noexcept;
    static ParameterId GetRatioId() noexcept;
    static ParameterId GetMapperId() noexcept;
    static ParameterId GetInvertedId() noexcept;
    static ParameterId GetOffsetId() noexcept;

    /** Mode 0 is "Modulation", any other "Edition". Nothing is bound yet (ResolveSource). */
    SignalConnection(const String& connectionName, ElementParamEnvelope* destination, const String& sourcePath,
                     std::uint32_t mode, float ratio, bool saved, const String& mapperName, bool inverted);
    /** Detaches from its source. */
    ~SignalConnection() override;

    std::uint8_t GetFlags() const noexcept { return flags; }
    /** 0 "Modulation", 1 "Edition". */
    std::uint32_t GetConnectionMode() const noexcept { return flags & kEditionMode; }
    /** The prototype's "Bypass"; renders read their own state's. */
    bool IsBypassed() const noexcept { return (flags & kBypass) != 0; }
    bool IsInverted() const noexcept { return (flags & kInverted) != 0; }
    bool IsSaved() const noexcept { return (flags & kSaved) != 0; }

    ElementParamEnvelope* GetDestination() const noexcept { return destination; }
    const String& GetSourcePath() const noexcept { return sourcePath; }
    /** The bound source, null while the path is unresolved. */
    ControlSignalSource* GetSource() const noexcept { return source; }
    const String& GetMapperName() const noexcept { return mapperName; }
    /** The mapper found when the source was bound; null when none is named, none was found, or it has been
        removed since (mappers change only while the audio thread is locked out). */
    ControlSignalMapper* GetMapper() const noexcept { return mapperOwner.expired() ? nullptr : mapper; }
    /** Whether a mapper was bound (it may have gone since): no weak-pointer check. */
    bool MayMap() const noexcept { return mapper != nullptr; }
    /** The prototype's "Ratio". */
    float GetRatio() const;
    float GetOffset() const noexcept { return offset; }
    /** The holder of "Ratio": its evaluation gives the ratio of a render. */
    ElementParamEnvelope* GetRatioHolder() const noexcept { return ratioHolder; }

    /** The "Ratio" and "Bypass" of a render state of a connection: read per voice and block, so inline. */
    static float GetRatio(const ElementState* state) noexcept
    {
        return state != nullptr ? static_cast<const SignalConnectionState*>(state)->ratio : 0.0f;
    }
    static bool IsBypassed(const ElementState* state) noexcept
    {
        return state != nullptr && static_cast<const SignalConnectionState*>(state)->bypassed;
    }

    /** Looks the source path up from the destination's owning element, letting the tree make an "@" source
        (under the owner's lock when lock is set), finds the mapper, and attaches to the source. A path that
        names no modulation source is reported when report is set (a document being loaded may name sources
        it has not read yet). True when a source is bound. */
    bool ResolveSource(bool lock, bool report = true);
    /** Detaches from the source and forgets it. */
    void DetachSource();
    /** Forgets the source without telling it (the source is going). */
    void ForgetSource() noexcept
    {
        source = nullptr;
        MoveModulationRoutingEpoch();
    }

    /** Records the value an Edition render is about to write; false when it is the one written last, which
        the destination already holds. Threads: audio. */
    bool TakeEditionValue(float value) noexcept;

    // Passed on to the source when it plays per voice (audio thread).
    void StartVoice(RenderContext& context, const Event& event) override;
    /** The source starts `offset` samples into its run (a release-triggered voice's held time). */
    void StartVoice(RenderContext& context, const Event& event, int offset);
    void NoteOn(RenderContext& context, const Event& event) override;
    void NoteOff(RenderContext& context, const Event& event) override;

    /** A connection loaded before its source binds now, quietly (the owner drops it when it stays unbound). */
    void PostLoad() override;
    /** The element's node, with "Destination" (or the legacy "ModulationDestination"). */
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    void SaveAttributes(tinyxml2::XMLElement* node, int& version) override;
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

    /** The mode a node asks for: "Edition" gives 1, anything else 0. */
    static std::uint32_t ReadMode(const tinyxml2::XMLElement* node);

  private:
    void FindMapper();
    String GetSourceValue() const { return sourcePath; }
    void SetSourceValue(const String& path);
    String GetMapperValue() const { return mapperName; }
    void SetMapperValue(const String& name);
    bool GetInvertedValue() const { return IsInverted(); }
    void SetInvertedValue(bool inverted);
    float GetOffsetValue() const { return offset; }
    void SetOffsetValue(float value) { offset = value; }
    float GetRatioValue(ElementState* state) const { return GetRatio(state); }
    void SetRatioValue(ElementState* state, float value);
    bool GetBypassValue(ElementState* state) const { return IsBypassed(state); }
    void SetBypassValue(ElementState* state, bool bypass);

    ElementParamEnvelope* destination;
    /** The "Ratio" binding, owned by the element's parameter list for the element's life. */
    ParameterInfo<float>* ratioInfo = nullptr;
    /** Its holder, made with the binding and kept as long. */
    ElementParamEnvelope* ratioHolder = nullptr;
    ControlSignalSource* source = nullptr;
    ControlSignalMapper* mapper = nullptr;
    std::weak_ptr<Element> mapperOwner;
    String sourcePath;
    String mapperName;
    float offset = 0.0f;
    float lastEditionValue = std::numeric_limits<float>::quiet_NaN();
    bool hasEditionValue = false;
    std::uint8_t flags = 0;
};
} // namespace vyr
