#include "Vyr/Engine/Elements/ElementThreads.h"

#include <juce_events/juce_events.h>

#include <thread>

namespace vyr
{
namespace
{
// Static initialisation runs on the thread that loads the program (or the plug-in library).
const std::thread::id initialisingThread = std::this_thread::get_id();
} // namespace

bool IsElementOwnerThread() noexcept
{
    if (juce::MessageManager* messageManager = juce::MessageManager::getInstanceWithoutCreating())
        return messageManager->isThisTheMessageThread();
    return std::this_thread::get_id() == initialisingThread;
}
} // namespace vyr
