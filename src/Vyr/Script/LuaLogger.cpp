/*
 * Gathers log text under one lock and moves it to the console text in batches: logMessage appends
 * and requests an asynchronous update, whose handler calls Flush.
 */
#include "Vyr/Script/LuaLogger.h"

namespace vyr
{
LuaLogger::~LuaLogger()
{
    // An update still queued must not reach a logger that is being destroyed.
    cancelPendingUpdate();
}

void LuaLogger::logMessage(const juce::String& message)
{
    {
        const juce::ScopedLock guard(lock);
        pendingText += message;
    }
    // Without a message manager the text stays pending until Flush is called.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        triggerAsyncUpdate();
}

void LuaLogger::Clear()
{
    const juce::ScopedLock guard(lock);
    pendingText.clear();
    consoleText.clear();
}

void LuaLogger::Flush()
{
    const juce::ScopedLock guard(lock);
    consoleText += pendingText;
    pendingText.clear();
}

juce::String LuaLogger::GetText() const
{
    const juce::ScopedLock guard(lock);
    return consoleText;
}

void LuaLogger::handleAsyncUpdate()
{
    Flush();
}
} // namespace vyr
