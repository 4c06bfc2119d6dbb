// JUCE for the whole program: X errors answered as a host does (the tests open windows), and JUCE's shutdown
// at the end: the parameter channel, JUCE's timer thread and the message manager go before the process exits.
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include "support/XErrorTolerance.h"

namespace
{
class JuceShutdown : public ::testing::Environment
{
  public:
    void SetUp() override { vyr::test::TolerateXErrors(); }
    void TearDown() override
    {
        juce::DeletedAtShutdown::deleteAll();
        juce::MessageManager::deleteInstance();
    }
};

[[maybe_unused]] ::testing::Environment* const juceShutdown =
    ::testing::AddGlobalTestEnvironment(new JuceShutdown);
} // namespace
