#pragma once

#include "Vyr/Engine/Elements/ElementTypeInfo.h"

#include <cstdint>
#include <optional>
#include <span>

namespace vyr
{
/** One built-in element type as the factory registers it. */
struct ElementTypeRow
{
    const char* typeName;
    /** Null: the type name is shown. */
    const char* displayName;
    ElementKind kind;
    int32_t category;
    bool hidden = false;
};

/** A name that older documents use for a type that now has another. */
struct ElementAliasRow
{
    const char* legacyName;
    const char* typeName;
};

/** The engine's element types in registration order. Type names are document tags: never rename one.
    Threads: any (constant data). */
std::span<const ElementTypeRow> ElementTypeRows() noexcept;

/** The legacy names and the current type names they load as. Threads: any (constant data). */
std::span<const ElementAliasRow> ElementAliasRows() noexcept;

// What the creators of a few types need to know of the name they were asked for. These live with the table
// because the legacy names come from it; the element classes' creators call them.

/** The chorus/flanger mode for its creator's requested name: 0 (chorus) for "AnalogChorus" and "Chorus2",
    1 (flanger) for "AnalogFlanger" and "Flanger2", none for any other name (the creator then makes nothing).
    Threads: any. */
std::optional<int32_t> ChorusFlangerModeForName(const String& requestedName);

/** The compressor/gate type for its creator's requested name: 0 for "Compressor", 1 for "Gate", none for
    any other name. Threads: any. */
std::optional<int32_t> CompGateTypeForName(const String& requestedName);

/** The "Mode" a drive created under a legacy name starts with: 0 (Analog) for "AnalogDrive", 1 (Mild) for
    "MildDrive", 2 (Strong) for "StrongDrive"; none (keep the default) for "Drive" and any other name.
    Threads: any. */
std::optional<int32_t> DriveModeForName(const String& requestedName);

/** The wavetable a new "WaveTableOscillator" loads. */
inline constexpr const char* kDefaultWavetablePath =
    "$Resource/resource/waveforms/Zezuva Dererezu/ReriD pure 1.wav";

/** "SamplePlayback" elements are found by this name, so its creator names them at once. */
inline constexpr const char* kSamplePlaybackElementName = "SamplePlayback";
} // namespace vyr
