// JUCE's shutdown at the end of the test program: the parameter channel, JUCE's timer thread and the
// message manager go before the process exits.
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

namespace
{
class JuceShutdown : public ::testing::Environment
{
  public:
    void TearDown() override
    {
        juce::DeletedAtShutdown::deleteAll();
        juce::MessageManager::deleteInstance();
    }
};

[[maybe_unused]] ::testing::Environment* const juceShutdown =
    ::testing::AddGlobalTestEnvironment(new JuceShutdown);
} // namespace
