/*
 * Shows a number as a note name, clamped first to 0..127: 130 reads as 127.
 */
#include "Tessorin/UI/Single/BaseNoteFormatter.h"

#include "Vyr/Utils/NoteNames.h"

#include <algorithm>

namespace tzr
{
vyr::String BaseNoteFormatter::ValueToText(const vyr::Element*, int value)
{
    return vyr::GetNoteName(static_cast<unsigned>(std::clamp(value, 0, 127)), true);
}
} // namespace tzr
