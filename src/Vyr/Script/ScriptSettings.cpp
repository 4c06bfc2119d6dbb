/*
 * Keeps the two text settings as file-local strings behind one mutex and hands them out as copies,
 * while the numeric settings are atomics inside the single instance Get returns.
 */
#include "Vyr/Script/ScriptSettings.h"

#include <mutex>

namespace vyr
{
namespace
{
// Guards both strings below. The getters return by value, so the copy is complete before the guard
// unlocks.
std::mutex textMutex;
std::string legacyVolumePrefix = "Vyr";
std::string productFolderName = "Tessorin";
} // namespace

ScriptSettings& ScriptSettings::Get()
{
    static ScriptSettings settings;
    return settings;
}

std::string ScriptSettings::GetLegacyVolumePrefix()
{
    std::lock_guard<std::mutex> guard(textMutex);
    return legacyVolumePrefix;
}

void ScriptSettings::SetLegacyVolumePrefix(const std::string& prefix)
{
    std::lock_guard<std::mutex> guard(textMutex);
    legacyVolumePrefix = prefix;
}

std::string ScriptSettings::GetProductFolderName()
{
    std::lock_guard<std::mutex> guard(textMutex);
    return productFolderName;
}

void ScriptSettings::SetProductFolderName(const std::string& name)
{
    std::lock_guard<std::mutex> guard(textMutex);
    productFolderName = name;
}
} // namespace vyr
