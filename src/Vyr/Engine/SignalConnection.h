#pragma once

#include "Vyr/Engine/Element.h"

#include <cstdint>

namespace vyr
{
class ElementParamEnvelope;

/*  Carries a modulation source's signal to one parameter: an owned child of the parameter's modulation
    holder, named by the connection's name ("SignalConnection %1" when generated). It knows its source by a
    path relative to the holder's owning element, resolved to the source element when it binds.

    Modes: "Modulation" (0), in which the holder combines the source with the parameter's value, and
    "Edition" (1), in which the source writes the value itself as a user edit would.

    Threads: made, bound and removed on the message thread or under the owner's lock; voice and note calls
    run on the audio thread. */
class SignalConnection : public Element
{
  public:
    /** Flag byte. */
    static constexpr std::uint8_t kEditionMode = 0x01;
    static constexpr std::uint8_t kBypass = 0x04;
    static constexpr std::uint8_t kInverted = 0x08;
    /** Written when its element is saved. */
    static constexpr std::uint8_t kSaved = 0x10;

    /** Mode 0 is "Modulation", any other "Edition". */
    SignalConnection(const String& connectionName, ElementParamEnvelope* destination, const String& sourcePath,
                     std::uint32_t mode, float ratio, bool saved, const String& mapperName, bool inverted);
    ~SignalConnection() override;

    std::uint8_t GetFlags() const noexcept { return flags; }
    /** 0 "Modulation", 1 "Edition". */
    std::uint32_t GetConnectionMode() const noexcept { return flags & kEditionMode; }
    bool IsBypassed() const noexcept { return (flags & kBypass) != 0; }
    bool IsInverted() const noexcept { return (flags & kInverted) != 0; }
    bool IsSaved() const noexcept { return (flags & kSaved) != 0; }

    ElementParamEnvelope* GetDestination() const noexcept { return destination; }
    const String& GetSourcePath() const noexcept { return sourcePath; }
    /** The bound source, null while the path is unresolved. */
    Element* GetSource() const noexcept { return source; }
    const String& GetMapperName() const noexcept { return mapperName; }
    float GetRatio() const noexcept { return ratio; }
    float GetOffset() const noexcept { return offset; }

    /** Looks the source path up from the destination's owning element; true when it found the source.
        With lock, the look-up runs under the owner's lock. */
    bool ResolveSource(bool lock);
    /** Forgets the source. */
    void DetachSource();

    // Passed on to a per-voice source (audio thread).
    void StartVoice(RenderContext& context, const Event& event) override;
    void NoteOn(RenderContext& context, const Event& event) override;
    void NoteOff(RenderContext& context, const Event& event) override;

    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;

  private:
    ElementParamEnvelope* destination;
    Element* source = nullptr;
    String sourcePath;
    String mapperName;
    float ratio;
    float offset = 0.0f;
    std::uint8_t flags = 0;
};
} // namespace vyr
