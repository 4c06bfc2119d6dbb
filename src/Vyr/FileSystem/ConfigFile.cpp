/*
 * Converts between the callers' types and the stored kinds Text, Number and Data, and leaves the
 * storage itself to the shared domain table. Getters check the kind before they read, so a key
 * last written as another kind gives the default instead of a misread value. Setters write to the
 * table first and then announce the key; reaching the file is left to Synchronize and the table.
 */
#include "Vyr/FileSystem/ConfigFile.h"

#include "Vyr/FileSystem/PreferencesDomainStore.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace vyr
{
namespace
{
/** Domains, keys and texts are stored as their bytes up to the first zero byte. */
std::string BytesOf(const String& text)
{
    return std::string(text.CStr());
}
} // namespace

ConfigFile::ConfigFile(const String& domain)
    : domain_(domain), store_(PreferencesDomainStore::ForDomain(BytesOf(domain)))
{
}

// The store must not be null. domain_ is declared before store_, so the domain is read before the
// pointer is moved away; swapping the two members would dereference an emptied pointer.
ConfigFile::ConfigFile(std::shared_ptr<PreferencesDomainStore> store)
    : domain_(String(store->GetDomain())), store_(std::move(store))
{
}

ConfigFile::~ConfigFile()
{
    // A failed merge goes unreported here, so a caller that needs the result calls Synchronize
    // before destroying the object.
    store_->Synchronize();
}

String ConfigFile::GetString(const String& key, const String& defaultValue) const
{
    const std::optional<PreferencesValue> value = store_->Get(BytesOf(key));
    if (!value || value->kind != PreferencesValue::Kind::Text)
        return defaultValue;
    const std::string& bytes = value->bytes;
    if (bytes.empty() || bytes.size() > kMaxStoredLength)
        return String();
    return String(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
}

void ConfigFile::SetString(const String& key, const String& value)
{
    store_->Set(BytesOf(key), PreferencesValue::Text(BytesOf(value)));
    // Announced after the write, so a slot that reads the key back, as Value does, gets the new
    // value.
    Announce(key);
}

int ConfigFile::GetInt(const String& key, int defaultValue) const
{
    const std::optional<PreferencesValue> value = store_->Get(BytesOf(key));
    if (!value || value->kind != PreferencesValue::Kind::Number)
        return defaultValue;
    return value->number;
}

void ConfigFile::SetInt(const String& key, int value)
{
    store_->Set(BytesOf(key), PreferencesValue::Number(value));
    Announce(key);
}

bool ConfigFile::GetBool(const String& key, bool defaultValue) const
{
    const std::optional<PreferencesValue> value = store_->Get(BytesOf(key));
    if (!value || value->kind != PreferencesValue::Kind::Number)
        return defaultValue;
    return value->number != 0;
}

void ConfigFile::SetBool(const String& key, bool value)
{
    store_->Set(BytesOf(key), PreferencesValue::Number(value ? 1 : 0));
    Announce(key);
}

float ConfigFile::GetFloat(const String& key, float defaultValue) const
{
    const std::optional<PreferencesValue> value = store_->Get(BytesOf(key));
    if (!value || value->kind != PreferencesValue::Kind::Data)
        return defaultValue;
    const std::string& bytes = value->bytes;
    if (bytes.empty() || bytes.size() > kMaxStoredLength)
        return defaultValue;
    // A shorter block reads as if filled up with zero bytes.
    unsigned char buffer[sizeof(float)] = {};
    // At most 4 bytes are copied: a 2-byte block fills buffer[0] and buffer[1] and leaves zeros
    // behind them, and the tail of a longer block is ignored.
    std::memcpy(buffer, bytes.data(), std::min(bytes.size(), sizeof(buffer)));
    float result = 0.0f;
    // The bytes are copied into a real float because reading the buffer through a float pointer
    // would break the aliasing rules.
    std::memcpy(&result, buffer, sizeof(result));
    return result;
}

void ConfigFile::SetFloat(const String& key, float value)
{
    // Sized up front, since memcpy does not lengthen a string. The block must not pass through
    // BytesOf: 1.0f contains two zero bytes and would be cut at the first.
    std::string bytes(sizeof(value), '\0');
    std::memcpy(bytes.data(), &value, sizeof(value));
    store_->Set(BytesOf(key), PreferencesValue::Data(std::move(bytes)));
    Announce(key);
}

bool ConfigFile::Synchronize()
{
    return store_->Synchronize();
}

void ConfigFile::Announce(const String& key)
{
    keyChanged.Emit(key);
}
} // namespace vyr
