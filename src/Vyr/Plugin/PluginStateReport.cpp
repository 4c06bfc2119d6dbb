/*
 * Answers the VST3 query for the state report with one object bound to the plug-in. Query hands it
 * out for that id alone, and the caller then reads the last error through GetStateError, which
 * fetches the text from the plug-in on each call. The counting calls change nothing, so a release
 * never deletes it.
 */
#include "Vyr/Plugin/PluginStateReport.h"

#include "Vyr/Plugin/Plugin.h"
#include "Vyr/Plugin/Vst3StateReport.h"

#include <algorithm>
#include <cstring>

using namespace Steinberg;

namespace vyr
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class PluginStateReport::Interface final : public Vst3StateReport
{
  public:
    explicit Interface(const Plugin& owner) : plugin(owner) {}

    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override
    {
        if (object == nullptr)
            return kInvalidArgument;
        // The raw id: FUnknown::iid is defined only where the SDK's sources are compiled (the bundle).
        if (FUnknownPrivate::iidEqual(iid, FUnknown_iid) ||
            FUnknownPrivate::iidEqual(iid, kVst3StateReportIid))
        {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API GetStateError(char8* text, int32 size) override
    {
        const String error = plugin.GetLastStateError();
        if (text != nullptr && size > 0)
        {
            // Cuts the text to leave room for the closing zero: with a size of 8, a message of 20
            // characters gives 7 and the zero.
            const std::size_t length =
                std::min(std::strlen(error.CStr()), static_cast<std::size_t>(size) - 1);
            std::memcpy(text, error.CStr(), length);
            text[length] = 0;
        }
        return error.IsEmpty() ? kResultFalse : kResultTrue;
    }

  private:
    const Plugin& plugin;
};
#pragma GCC diagnostic pop

PluginStateReport::PluginStateReport(const Plugin& plugin) : report(std::make_unique<Interface>(plugin)) {}

// Defined here because unique_ptr needs the complete Interface to delete it.
PluginStateReport::~PluginStateReport() = default;

std::int32_t PluginStateReport::Query(const char* iid, void** object)
{
    if (object == nullptr || !FUnknownPrivate::iidEqual(iid, kVst3StateReportIid))
        return kNoInterface;
    *object = static_cast<Vst3StateReport*>(report.get());
    return kResultOk;
}
} // namespace vyr
