#pragma once

#include "Vyr/Utils/String.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace vyr
{
/** A named value an element carries besides its parameters (a view's choice, a script's note). It counts as
    set when it has a text; only persistent properties are saved with the element. A plain value. */
class ElementProperty
{
  public:
    /** Unset, not persistent. */
    ElementProperty() = default;
    explicit ElementProperty(String value, bool isPersistent = false)
        : text(std::move(value)), persistent(isPersistent)
    {
    }

    bool IsSet() const noexcept { return text.has_value(); }
    bool IsPersistent() const noexcept { return persistent; }
    const std::optional<String>& GetText() const noexcept { return text; }

    /** The text when set, else the default. */
    String GetString(const String& defaultValue) const { return text ? *text : defaultValue; }
    /** The text as a base-10 integer when set (0 when it does not parse), else the default. */
    std::int32_t GetInt(std::int32_t defaultValue) const { return text ? text->ToInt() : defaultValue; }
    /** When set, whether the text is an integer above 0; else the default. */
    bool GetBool(bool defaultValue) const { return text ? text->ToInt() > 0 : defaultValue; }

    friend bool operator==(const ElementProperty&, const ElementProperty&) = default;

  private:
    std::optional<String> text;
    bool persistent = false;
};
} // namespace vyr
