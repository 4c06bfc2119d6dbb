#pragma once

#include "Vyr/Utils/String.h"

namespace vyr
{
/** Thrown by sample readers and writers for data they cannot read or write. A plain record on purpose:
    loaders catch it by type and treat the sample as not loaded, reporting the message. */
class SampleException
{
  public:
    explicit SampleException(const String& text) : message(text) {}

    const String& GetMessage() const noexcept { return message; }

    String message;
};
} // namespace vyr
