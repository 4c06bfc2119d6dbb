#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vyr
{
class EngineProxy;
}

namespace tzr
{
/*  The main area's page in the "Single" view: one program information panel filling it for the page's
    whole life; everything that changes happens inside that panel.

    Threads: message thread. */
class SingleModeView : public juce::Component
{
  public:
    explicit SingleModeView(vyr::EngineProxy& proxy);
    ~SingleModeView() override;

    juce::Component& GetPage() noexcept { return *page; }

    void resized() override;

  private:
    vyr::EngineProxy& engineProxy;
    std::unique_ptr<juce::Component> page;
};
} // namespace tzr
