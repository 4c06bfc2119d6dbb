#pragma once

#include <cstdint>
#include <memory>

namespace vyr
{
class Plugin;

/*  The plug-in's Vst3StateReport: what its VST3 component answers when a host or the component wrapper
    asks whether the last state was refused (Plugin::GetLastStateError). Kept out of the plug-in's header so
    that only this file sees the SDK.

    The interface object lives as long as the plug-in: its VST3 reference count is not its owner, as the
    component that hands it out lives as long as the plug-in too. Threads: as Vst3StateReport. */
class PluginStateReport
{
  public:
    explicit PluginStateReport(const Plugin& plugin);
    ~PluginStateReport();

    PluginStateReport(const PluginStateReport&) = delete;
    PluginStateReport& operator=(const PluginStateReport&) = delete;

    /** A query of JUCE's VST3 component (juce::VST3ClientExtensions::queryIAudioProcessor): kResultOk with
        the interface when `iid` names Vst3StateReport, otherwise kNoInterface, so that JUCE answers. */
    std::int32_t Query(const char* iid, void** object);

  private:
    class Interface;
    std::unique_ptr<Interface> report;
};
} // namespace vyr
