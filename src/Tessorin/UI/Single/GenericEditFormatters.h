#pragma once

#include "Vyr/UI/Widgets/ParamValueFormatter.h"

namespace tzr
{
/** The edit page's filter name: the menu's item text for the filter's display type and "Mode". */
class FilterTypeFormatter : public vyr::ParamValueFormatter
{
  public:
    using vyr::ParamValueFormatter::ValueToText;
    vyr::String ValueToText(const vyr::Element* element, const vyr::String& value) override;
};

/** Semitones of pitch bend as a whole number. */
class PitchBendFormatter : public vyr::ParamValueFormatter
{
  public:
    using vyr::ParamValueFormatter::ValueToText;
    vyr::String ValueToText(const vyr::Element* element, float value) override;
};

/** The part's tuning, as the base formats numbers. */
class TuningFormatter : public vyr::ParamValueFormatter
{
};
} // namespace tzr

#include "Vyr/UI/Widgets/ParamLabel.h"

namespace tzr
{
/*  The edit page's filter type label: "DisplayType" through FilterTypeFormatter, shown again when the
    filter's "Mode" changes, since the text depends on both (each filter class registers its own "Mode").

    Threads: message thread. */
class FilterTypeLabel : public vyr::ParamLabel
{
  public:
    explicit FilterTypeLabel(vyr::EngineProxy& proxy);
    void ParameterChanged(const vyr::String& path, const vyr::Element& element, unsigned id) override;

  protected:
    void ElementChanged(const vyr::ElementChange& change) override;

  private:
    vyr::ParameterId modeId = 0;
    bool binding = false;
};
} // namespace tzr
