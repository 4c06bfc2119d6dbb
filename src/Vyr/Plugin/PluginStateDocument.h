#pragma once

#include "Vyr/Engine/Elements/Error.h"
#include "Vyr/Engine/Runtime/HostParameterKey.h"
#include "Vyr/Utils/String.h"

#include <string>
#include <vector>

namespace vyr
{
class Engine;

/** One host-parameter binding as the plug-in state records it. */
struct HostParameterBindingRecord
{
    int index = 0;
    HostParameterKey key;
    String displayName;

    bool operator==(const HostParameterBindingRecord& other) const
    {
        return index == other.index && key == other.key && displayName == other.displayName;
    }
};

/*  The XML inside the plug-in state: the engine's document (root "VYR4", the engine's node with the multi
    below it, the volumes it needs) with one more child of the root, "HostAutomation", holding a "Binding" per bound host parameter
    (attributes "index", "path", "parameter" and, when set, "displayName").

    Threads: the message thread (or the thread the host saves and restores on); the caller holds the
    engine's lock while the engine is live. */
class PluginStateDocument
{
  public:
    /** The state's XML text for the engine and the bindings. */
    static std::string Write(Engine& engine, const std::vector<HostParameterBindingRecord>& bindings);

    /** Loads the XML into a fresh engine and reads the bindings (entries with an index outside the host
        parameters, or without a path or parameter, are skipped). False with a message when the text is not
        well-formed or the engine refused its document; the engine is then to be discarded. An accepted
        document's problems (a sample not found) are copied into `problems` and stay queued on the engine. */
    static bool Read(const std::string& xml, Engine& engine,
                     std::vector<HostParameterBindingRecord>& bindings, String& error,
                     std::vector<Error>& problems);
};
} // namespace vyr
