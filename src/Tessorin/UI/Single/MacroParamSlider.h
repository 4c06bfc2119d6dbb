#pragma once

#include "Vyr/UI/Widgets/ParamSlider.h"

namespace tzr
{
/*  A macro's knob: a rotary parameter slider drawn as a dark knob with a blue value arc, which also follows
    the macro's "Bipolar" so that the arc starts at the middle and a double-click resets to 0.5.

    Threads: message thread. */
class MacroParamSlider : public vyr::ParamSlider
{
  public:
    MacroParamSlider(vyr::EngineProxy& proxy, const vyr::String& path, unsigned id);

    bool IsBipolar() const noexcept { return bipolar; }
    /** Where the value arc starts, as a proportion of the track. */
    virtual double GetOriginProportion();

    void paint(juce::Graphics& g) override;

  protected:
    void ElementChanged(const vyr::ElementChange& change) override;
    void BoolParameterChanged(const vyr::ParameterChange<bool>& change) override;

  private:
    bool bipolar = false;
};
} // namespace tzr
