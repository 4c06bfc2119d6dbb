// What tests of this program make in the test process itself and JUCE keeps until its shut-down (the volume
// registry a bank writer or the loader uses): this program never shuts JUCE down, so it goes when the tests end.
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

namespace
{
class IntegrationEnvironment : public ::testing::Environment
{
  public:
    void TearDown() override { juce::DeletedAtShutdown::deleteAll(); }
};

[[maybe_unused]] ::testing::Environment* const integrationEnvironment =
    ::testing::AddGlobalTestEnvironment(new IntegrationEnvironment);
} // namespace
