#pragma once

// A VST3 interface of the plug-in's own on its audio component: whether the last state the processor was
// given was refused, and why. JUCE's VST3 wrapper answers setState with success whatever the processor made
// of the data, so the component wrapper (Vst3BlockSplitter) asks this to fail setState itself, and a host
// that knows the interface (the headless host) asks it for the message. Only the SDK's headers: the host
// includes it too.

#pragma GCC diagnostic push
// The SDK's interfaces have no virtual destructors: objects are released, never deleted through them.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

#include "pluginterfaces/base/funknown.h"

namespace vyr
{
class Vst3StateReport : public Steinberg::FUnknown
{
  public:
    /** kResultTrue when the last state was refused, its message copied into `text` (UTF-8, cut to `size`
        bytes with the closing null; `text` may be null when `size` is 0); kResultFalse when it loaded or
        none was given. JUCE gives the processor no empty state: after setState fails on one, this still
        tells of the state before. Threads: the host's message thread, as setState. */
    virtual Steinberg::tresult PLUGIN_API GetStateError(Steinberg::char8* text, Steinberg::int32 size) = 0;
};

/** The interface's id, for queryInterface. */
inline constexpr Steinberg::TUID kVst3StateReportIid =
    INLINE_UID(0x963975CD, 0x38CA4CC7, 0xA52BC9AF, 0x700C035B);
} // namespace vyr

#pragma GCC diagnostic pop
