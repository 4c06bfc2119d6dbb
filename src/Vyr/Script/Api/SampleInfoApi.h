#pragma once

namespace vyr::lua
{
class ClassRegistration;
}

namespace vyr
{
/** Adds to the element class being registered what scripts read of an oscillator's sample: "purged",
    "sampleInfo" (the loaded sample's description, times in milliseconds; nothing while the oscillator or
    its sample is busy on another thread, without a loaded sample, or for a description without a usable
    rate), and of a loop-slicing oscillator's loop "numSlices", "lupexInfo" and "getSliceInfo(index)" (from
    1; nothing outside the slices or for a loop region of no length). Members only try locks, never wait. */
void AddSampleInfoMembers(lua::ClassRegistration& element);
} // namespace vyr
