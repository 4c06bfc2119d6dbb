#pragma once

#include "Vyr/Utils/Signal.h"
#include "Vyr/Utils/SignalSlotsMap.h"
#include "Vyr/Utils/String.h"
#include "Vyr/Utils/Trackable.h"

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace vyr
{
class PreferencesDomainStore;

/** Typed preferences (text, 32-bit integer, boolean, 32-bit float) under string keys in one preferences
    domain of the current user. Nothing is cached: every getter asks the domain's process-wide table with
    the caller's key and default, so every store object of one domain sees the others' writes at once.
    Every setter announces its key through keyChanged, also when the value did not change.

    Stored forms: a text as its bytes up to the first zero byte (a null text as the empty text); an
    integer as a number; a boolean as the number 1 or 0 (so it reads back as an integer, and any non-zero
    number reads as true); a float as a block of its 4 bytes in the machine's order. A getter returns its
    default when the key is absent or holds another kind of value. A text of 0 or more than 1,000,000 bytes
    reads as a null string; a float block of 0 or more than 1,000,000 bytes gives the default, and one
    shorter than 4 bytes is read as if filled up with zero bytes.

    The domain's file is merged soon after writes and when the store object is destroyed.

    Threads: getters and setters on any thread but the audio thread; keyChanged's slots run on the
    setter's thread, so connecting, disconnecting and writing a watched key belong on one thread (the
    message thread). */
class ConfigFile
{
  public:
    /** Texts and float blocks longer than this are not read back. */
    static constexpr uint32_t kMaxStoredLength = 1000000;

    /** Works on the process-wide table of the domain; touches no file yet. */
    explicit ConfigFile(const String& domain);
    /** Works on the given table (a table of its own, for tools and tests). */
    explicit ConfigFile(std::shared_ptr<PreferencesDomainStore> store);
    /** Merges the domain with its file, then disconnects keyChanged's slots. */
    ~ConfigFile();

    ConfigFile(const ConfigFile&) = delete;
    ConfigFile& operator=(const ConfigFile&) = delete;

    const String& GetDomain() const noexcept { return domain_; }

    String GetString(const String& key, const String& defaultValue) const;
    void SetString(const String& key, const String& value);
    int GetInt(const String& key, int defaultValue) const;
    void SetInt(const String& key, int value);
    int GetInteger(const String& key, int defaultValue) const { return GetInt(key, defaultValue); }
    void SetInteger(const String& key, int value) { SetInt(key, value); }
    bool GetBool(const String& key, bool defaultValue) const;
    void SetBool(const String& key, bool value);
    float GetFloat(const String& key, float defaultValue) const;
    void SetFloat(const String& key, float value);

    /** Merges the domain with its file now; false when the file could not be locked, read or written
        (the writes stay waiting for the next merge). */
    bool Synchronize();

    /** Emitted with the key after every write. */
    SignalN<dummy_mutex, const String&> keyChanged;

    template <typename T> class Value;

  private:
    void Announce(const String& key);

    String domain_;
    std::shared_ptr<PreferencesDomainStore> store_;
};

/** One key with its default, bound to a store: reads and writes go through the store's accessors, and
    the callback runs with the new value whenever the key is written through any holder or directly on
    the same store object. The store must outlive the holder.

    Threads: the thread that writes the store's watched keys (the message thread). */
template <typename T> class ConfigFile::Value : public Trackable
{
    static_assert(std::is_same_v<T, int> || std::is_same_v<T, bool> || std::is_same_v<T, float> ||
                      std::is_same_v<T, String>,
                  "preferences hold int, bool, float or String values");

  public:
    using Callback = std::function<void(const T&)>;

    Value(ConfigFile& store, const String& key, T defaultValue, Callback onChange = {})
        : store_(store), key_(key), default_(std::move(defaultValue)), onChange_(std::move(onChange))
    {
        store_.keyChanged.Connect(this, &Value::OnKeyChanged);
    }

    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;

    T Get() const
    {
        if constexpr (std::is_same_v<T, int>)
            return store_.GetInt(key_, default_);
        else if constexpr (std::is_same_v<T, bool>)
            return store_.GetBool(key_, default_);
        else if constexpr (std::is_same_v<T, float>)
            return store_.GetFloat(key_, default_);
        else
            return store_.GetString(key_, default_);
    }

    void Set(const T& value)
    {
        if constexpr (std::is_same_v<T, int>)
            store_.SetInt(key_, value);
        else if constexpr (std::is_same_v<T, bool>)
            store_.SetBool(key_, value);
        else if constexpr (std::is_same_v<T, float>)
            store_.SetFloat(key_, value);
        else
            store_.SetString(key_, value);
    }

    const String& GetKey() const noexcept { return key_; }
    const T& GetDefault() const noexcept { return default_; }

  private:
    void OnKeyChanged(const String& key)
    {
        if (onChange_ && key == key_)
            onChange_(Get());
    }

    ConfigFile& store_;
    String key_;
    T default_;
    Callback onChange_;
};
} // namespace vyr
