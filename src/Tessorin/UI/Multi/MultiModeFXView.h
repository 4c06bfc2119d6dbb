#pragma once

#include "Vyr/UI/Views/ElementView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vyr
{
class EngineProxy;
class TzrTabbedEffectsEditor;
} // namespace vyr

namespace tzr
{
/*  The effects area of the multi mode page: a tabbed rack of the selected part's program ("PRESET", left
    out while the program is locked or missing), the selected part, the two aux buses and the master. It
    follows "/vyr/Selected Part/Program" and builds a new rack whenever the element there changes; only the
    current tab's index survives a rebuild.

    Threads: message thread. */
class MultiModeFXView : public juce::Component, public vyr::SimpleElementView
{
  public:
    static constexpr const char* kProgramPath = "/vyr/Selected Part/Program";
    static constexpr const char* kBackgroundImage = "resource/images/backgrounds/_bkg_720x209.png";

    explicit MultiModeFXView(vyr::EngineProxy& proxy);
    ~MultiModeFXView() override;

    /** A new rack for the element now followed, on the remembered tab (the first when it is gone). */
    void Rebuild();
    vyr::TzrTabbedEffectsEditor* GetRack() const noexcept { return rack.get(); }

    void paint(juce::Graphics& g) override;
    void resized() override;

  protected:
    void ElementChanged(const vyr::ElementChange& change) override;

  private:
    std::unique_ptr<vyr::TzrTabbedEffectsEditor> rack;
    int rememberedTab = 0;
};
} // namespace tzr
