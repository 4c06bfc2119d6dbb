#pragma once

// A widget's colour by its id as Lua member functions: one getter and setter pair per colour a class binds.

#include "Vyr/Script/ScriptUI/Widget.h"
#include "Vyr/Utils/String.h"

#include <cstdint>

namespace vyr::ScriptUI
{
template <std::int32_t Id> String GetColour(Widget& widget)
{
    return widget.GetColour(Id);
}
template <std::int32_t Id> void SetColour(Widget& widget, const String& text)
{
    widget.SetColour(Id, text);
}
} // namespace vyr::ScriptUI
