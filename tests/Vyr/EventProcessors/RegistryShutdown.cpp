// The process-wide volume registry, which the step sequencer's MIDI export resolves its path through, goes
// with JUCE's shutdown-time objects, as it does when a host unloads the plug-in; the test program shuts them
// down once all tests ran, before its statics are destroyed.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace
{
class EventProcessorsJuceShutdown : public ::testing::Environment
{
  public:
    void TearDown() override { juce::DeletedAtShutdown::deleteAll(); }
};

[[maybe_unused]] ::testing::Environment* const eventProcessorsJuceShutdown =
    ::testing::AddGlobalTestEnvironment(new EventProcessorsJuceShutdown);
} // namespace
