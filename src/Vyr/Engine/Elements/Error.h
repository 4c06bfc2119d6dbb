#pragma once

#include "Vyr/Utils/String.h"

#include <memory>
#include <string>

namespace vyr
{
/*  A problem met by an element (a sample that cannot be found, a script that fails), on its way to the
    error listeners. Elements create it with new and hand it to AddError; it travels up the tree, each level
    putting its own name in front of the source, and the engine keeps it until UpdateErrors delivers it on
    the message thread.

    Threads: made on the reporting thread; afterwards used by one thread at a time. */
class Error
{
  public:
    /** Source: the path of the reporter as built so far (empty when the user interface reports it). Detail:
        the message or the path concerned. Context: the short title ("Sample Not Found"). */
    Error(const String& source, const String& detail, const String& context);
    virtual ~Error();

    Error(const Error&) = default;
    Error& operator=(const Error&) = default;

    const String& GetSource() const noexcept { return source; }
    void SetSource(const String& text) { source = text; }
    const String& GetDetail() const noexcept { return detail; }
    const String& GetContext() const noexcept { return context; }

    /** Bytes the reporter attaches for readers that know the error (a sample slot, an oscillator slot); may
        hold zero bytes, so it is a byte string rather than a text. Null when none is attached. */
    const std::shared_ptr<const std::string>& GetAttachment() const noexcept { return attachment; }
    void SetAttachment(std::shared_ptr<const std::string> bytes) { attachment = std::move(bytes); }

  private:
    String source;
    String detail;
    String context;
    std::shared_ptr<const std::string> attachment;
};
} // namespace vyr
