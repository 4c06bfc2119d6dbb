#pragma once

#include "Vyr/Utils/String.h"

namespace vyr
{
class Element;

/*  Turns a parameter's value into the text a widget shows and a typed text back into a value, one overload
    per value type. The element whose parameter is shown is passed so that a formatter can consult its other
    parameters; the defaults ignore it. Widgets own the formatter they are given.

    Threads: message thread. */
class ParamValueFormatter
{
  public:
    virtual ~ParamValueFormatter() = default;

    virtual String ValueToText(const Element* element, float value);
    virtual String ValueToText(const Element* element, int value);
    virtual String ValueToText(const Element* element, bool value);
    virtual String ValueToText(const Element* element, const String& value);

    /** Each writes out whatever the parse gives, and answers whether the text was a value. */
    virtual bool TextToValue(const Element* element, const String& text, float& out);
    virtual bool TextToValue(const Element* element, const String& text, int& out);
    /** A whole number, true when not 0 ("true" is no number and fails). */
    virtual bool TextToValue(const Element* element, const String& text, bool& out);
    virtual bool TextToValue(const Element* element, const String& text, String& out);
};

/*  Checks a value a widget is about to apply and may correct it in place (answering true when it did). The
    defaults change nothing. Widgets own the validator they are given.

    Threads: message thread. */
class ParamValueValidator
{
  public:
    virtual ~ParamValueValidator() = default;

    virtual bool Validate(const Element* element, float& value);
    virtual bool Validate(const Element* element, int& value);
    virtual bool Validate(const Element* element, bool& value);
};
} // namespace vyr
