#pragma once

#include "Vyr/UI/Widgets/ParamValueFormatter.h"

namespace tzr
{
/** The loop's Key box: a note number as its name with the octave (60 is "C3"); typed text reads as a number. */
class BaseNoteFormatter : public vyr::ParamValueFormatter
{
  public:
    using vyr::ParamValueFormatter::ValueToText;
    vyr::String ValueToText(const vyr::Element* element, int value) override;
};
} // namespace tzr
