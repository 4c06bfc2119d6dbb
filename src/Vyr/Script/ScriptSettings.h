#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace vyr
{
/*  The limits and names the script runtime reads, with the values the product uses. Each may be changed at
    any time (tests shorten the budgets); a Lua state reads the memory ceiling when it is made and the
    budgets at every call.

    Threads: any. */
struct ScriptSettings
{
    /** Longest a script may run in one block's callbacks on the audio thread before it fails. */
    std::atomic<double> blockBudgetSeconds{0.050};
    /** Longest a main chunk, a load callback or a save callback may run, off the audio thread. */
    std::atomic<double> loadBudgetSeconds{10.0};
    /** Most memory one script's pool may take from the system, in bytes. */
    std::atomic<std::size_t> memoryCeilingBytes{64u << 20};
    /** Longest a block of an offline render waits for the command worker before it goes on; what has not
        completed by then is delivered in a later block. */
    std::atomic<double> offlineCommandWaitSeconds{2.0};
    /** Most tracks and events per track a script's new MIDI sequence may have. */
    std::atomic<std::size_t> maxMidiTracks{128};
    std::atomic<std::size_t> maxMidiEventsPerTrack{1000000};

    /** The process's settings. */
    static ScriptSettings& Get();

    /** The prefix that older sound-bank volume names carried (three characters): a script path on such a
        volume name is found on the volume of the name without it. */
    static std::string GetLegacyVolumePrefix();
    static void SetLegacyVolumePrefix(const std::string& prefix);

    /** The folder named after the product under which the script log file lies. */
    static std::string GetProductFolderName();
    static void SetProductFolderName(const std::string& name);
};
} // namespace vyr
