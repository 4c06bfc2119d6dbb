#include "Vyr/Plugin/ErrorLog.h"

#include <algorithm>

namespace vyr
{
namespace
{
bool SameError(const ErrorLog::Entry& entry, const Error& error)
{
    return entry.detail == error.GetDetail() && entry.context == error.GetContext() &&
           entry.source == error.GetSource();
}
} // namespace

ErrorLog::ErrorLog(const String& product) : productName(product) {}

void ErrorLog::ErrorReported(Error* error)
{
    if (error == nullptr)
        return;
    bool logged = false;
    {
        std::lock_guard<std::mutex> guard(mutex);
        const auto ahead = std::find_if(loggedAhead.begin(), loggedAhead.end(),
                                        [error](const Entry& entry) { return SameError(entry, *error); });
        logged = ahead != loggedAhead.end();
        if (logged)
            loggedAhead.erase(ahead);
    }
    if (!logged)
        Log(*error);
    Keep(*error);
}

void ErrorLog::Add(const Error& error)
{
    Log(error);
    Keep(error);
}

void ErrorLog::LogAhead(const Error& error)
{
    Log(error);
    KeepWithoutLogging(error);
}

void ErrorLog::KeepWithoutLogging(const Error& error)
{
    std::lock_guard<std::mutex> guard(mutex);
    loggedAhead.push_back({error.GetSource(), error.GetDetail(), error.GetContext()});
}

void ErrorLog::Clear()
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        loggedAhead.clear();
        if (count == 0)
            return;
        entries.clear();
        count = 0;
    }
    sendChangeMessage();
}

std::vector<ErrorLog::Entry> ErrorLog::GetEntries() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return std::vector<Entry>(entries.begin(), entries.end());
}

std::size_t ErrorLog::GetCount() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return count;
}

void ErrorLog::Log(const Error& error) const
{
    juce::Logger::writeToLog(productName.ToJuceString() + ": " + error.GetContext().ToJuceString() + ": " +
                             error.GetDetail().ToJuceString());
}

void ErrorLog::Keep(const Error& error)
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        entries.push_back({error.GetSource(), error.GetDetail(), error.GetContext()});
        if (entries.size() > kKept)
            entries.pop_front();
        ++count;
    }
    sendChangeMessage();
}
} // namespace vyr
