#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace vyr
{
/** One stored preference: a text, a 32-bit number (integers and booleans alike) or a block of bytes
    (floats). The three kinds mirror what a per-user preferences domain can hold; a getter that meets
    another kind than it reads takes its default.

    Threads: a plain value. */
struct PreferencesValue
{
    enum class Kind : uint8_t
    {
        Text,
        Number,
        Data,
    };

    Kind kind = Kind::Number;
    int32_t number = 0;
    /** The bytes of a text or of a data block. */
    std::string bytes;

    static PreferencesValue Text(std::string text) { return {Kind::Text, 0, std::move(text)}; }
    static PreferencesValue Number(int32_t value) { return {Kind::Number, value, {}}; }
    static PreferencesValue Data(std::string data) { return {Kind::Data, 0, std::move(data)}; }

    bool operator==(const PreferencesValue& other) const = default;
};

/** The values of one domain by key (keys are byte strings, compared byte-wise). */
using PreferencesTable = std::map<std::string, PreferencesValue>;
} // namespace vyr
