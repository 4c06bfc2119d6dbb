/*
 * Turns typed key constants into stored key names and passes them to the matching typed getter or
 * setter of a ConfigFile. Read and Write both build the name with KeyName, so a value is found
 * again only when both are given the same context. A key's store member is not consulted here: the
 * caller must pass the ConfigFile the key belongs to.
 */
#include "Vyr/FileSystem/PreferencesKeys.h"

#include "Vyr/FileSystem/ConfigFile.h"

#include <juce_core/juce_core.h>

namespace vyr::prefs
{
String KeyName(const char* name, const char* context)
{
    const String text(name);
    // Tested before the placeholder: ".results.nameWidth" with "LibraryBrowser" gives
    // "LibraryBrowser.results.nameWidth", and a "%1" in such a name would stay unfilled.
    if (text.StartsWith(String(".")))
        return String(context) + text;
    if (text.Contains("%1"))
        return text.Arg(context);
    return text;
}

String DefaultOf(const TextKey& key)
{
    // The flag wins over defaultValue, which is "" for kLastMultiDir.
    if (key.defaultIsHomeFolder)
        return String(juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFullPathName());
    return String(key.defaultValue);
}

int Read(const ConfigFile* store, const IntKey& key, const char* context)
{
    return store != nullptr ? store->GetInt(KeyName(key.name, context), key.defaultValue) : key.defaultValue;
}

bool Read(const ConfigFile* store, const BoolKey& key, const char* context)
{
    return store != nullptr ? store->GetBool(KeyName(key.name, context), key.defaultValue) : key.defaultValue;
}

float Read(const ConfigFile* store, const FloatKey& key, const char* context)
{
    return store != nullptr ? store->GetFloat(KeyName(key.name, context), key.defaultValue) : key.defaultValue;
}

String Read(const ConfigFile* store, const TextKey& key, const char* context)
{
    // Worked out before the store is asked, because GetString needs the fallback as an argument.
    const String defaultValue = DefaultOf(key);
    return store != nullptr ? store->GetString(KeyName(key.name, context), defaultValue) : defaultValue;
}

void Write(ConfigFile& store, const IntKey& key, int value, const char* context)
{
    store.SetInt(KeyName(key.name, context), value);
}

void Write(ConfigFile& store, const BoolKey& key, bool value, const char* context)
{
    store.SetBool(KeyName(key.name, context), value);
}

void Write(ConfigFile& store, const FloatKey& key, float value, const char* context)
{
    store.SetFloat(KeyName(key.name, context), value);
}

void Write(ConfigFile& store, const TextKey& key, const String& value, const char* context)
{
    store.SetString(KeyName(key.name, context), value);
}

String MakeDomain(const String& makerPrefix, const String& product, const String& pluginFormat)
{
    // Built in two steps so that the shared domain is a prefix of the instance one: "a.b" and
    // "VST3" give "a.b.VST3", an empty format leaves "a.b".
    const String domain = String("%1.%2").Arg(makerPrefix).Arg(product);
    return pluginFormat.IsEmpty() ? domain : String("%1.%2").Arg(domain).Arg(pluginFormat);
}
} // namespace vyr::prefs
