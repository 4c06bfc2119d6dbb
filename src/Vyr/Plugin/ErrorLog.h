#pragma once

#include "Vyr/Engine/Elements/Error.h"
#include "Vyr/Engine/Elements/ErrorListener.h"
#include "Vyr/Utils/String.h"

#include <juce_events/juce_events.h>

#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

namespace vyr
{
/*  The instance's record of what went wrong: every error its engines deliver (the editor's error panel shows
    it) and the problems of a state it loaded. Each error is also written to the host's log as
    "<product>: <context>: <detail>", so a host without an open editor, or a command-line host, still tells of
    it. The record keeps the newest kKept errors and counts all of them since it was last cleared; a change
    is announced asynchronously to the change listeners on the message thread.

    Threads: ErrorReported on the message thread (the engine proxy delivers there); Add, Clear and the
    queries on any thread but the audio thread. */
class ErrorLog : public ErrorListener, public juce::ChangeBroadcaster
{
  public:
    struct Entry
    {
        String source;
        String detail;
        String context;
    };

    /** A year of a busy session's errors would not fit a menu; the newest ones are what a user acts on. */
    static constexpr std::size_t kKept = 100;

    explicit ErrorLog(const String& productName);

    void ErrorReported(Error* error) override;
    /** Logs the error and keeps a copy. */
    void Add(const Error& error);
    /** Logs now an error that the engine will deliver later (a loaded state's problems, queued again for
        the user interface): its delivery is kept without a second log line. */
    void LogAhead(const Error& error);
    /** As LogAhead for an error some record of this process has logged already: no log line at all. */
    void KeepWithoutLogging(const Error& error);
    /** Forgets every error, and the ones logged ahead. */
    void Clear();

    /** Oldest first; at most kKept. */
    std::vector<Entry> GetEntries() const;
    /** Errors since the last Clear, including those no longer kept. */
    std::size_t GetCount() const;

  private:
    void Log(const Error& error) const;
    void Keep(const Error& error);

    const String productName;
    mutable std::mutex mutex;
    std::deque<Entry> entries;
    std::vector<Entry> loggedAhead;
    std::size_t count = 0;
};
} // namespace vyr
