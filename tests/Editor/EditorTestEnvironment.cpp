// JUCE's GUI for the whole suite: made before the first test, shut down after the last, as a host does for
// a plug-in (the shared look-and-feel goes with JUCE's shutdown). The resource archive is the installed
// bundle's, as the plug-in finds it, so that every test draws with the same fonts and icons whatever ran first.
#include "Vyr/FileSystem/NativeResourceManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include "support/XErrorTolerance.h"

#include <memory>

namespace juce
{
// The Linux message loop's single step (JUCE's own; modal loops are off).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
class EditorJuceEnvironment : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        vyr::test::TolerateXErrors();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        vyr::NativeResourceManager::GetInstance()->SetArchiveFile(
            juce::File(VYR_PLUGIN_BUNDLE).getChildFile("Contents/Resources/resource.zip"));
    }
    void TearDown() override
    {
        // A dialog a test answered is deleted by a posted message: deliver what is pending while JUCE still
        // runs, so that no window outlives the timer thread its peer stops at shutdown.
        for (int pending = 0; pending < 10000 && juce::dispatchNextMessageOnSystemQueue(true); ++pending)
        {
        }
        gui.reset();
    }

  private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

[[maybe_unused]] ::testing::Environment* const editorJuceEnvironment =
    ::testing::AddGlobalTestEnvironment(new EditorJuceEnvironment);
} // namespace
