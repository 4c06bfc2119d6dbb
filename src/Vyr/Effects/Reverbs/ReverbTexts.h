#pragma once

// The texts the algorithmic reverbs share: multipliers ("x 1.00"), room sizes ("20.00 m") and a decay time
// shown in seconds for the element's current room size. Threads: any (display and typing).

#include "Vyr/Engine/Parameters/ParameterTypes.h"
#include "Vyr/Utils/String.h"

namespace vyr
{
class ParameterOwner;

namespace reverbtexts
{
/** "x " and the value with two decimals. */
String FormatMultiplier(ParameterOwner*, const float& value);
/** A text beginning with "x " is read from its third character, any other whole; true when it all reads. */
bool ParseMultiplier(ParameterOwner*, const String& text, float& value);
/** The value with two decimals and " m". */
String FormatRoom(ParameterOwner*, const float& value);
/** The owner's room size (parameter roomId) in metres; 20 without an element or for a size not above 0. */
float CurrentRoom(ParameterOwner* owner, ParameterId roomId);
/** A decay multiplier as the seconds it lasts in a room: value x 0.1 x room, two decimals, " s". */
String FormatDecaySeconds(float value, float room);
/** A bare number of seconds back to the multiplier for the room, held to 0.1..10; false for other text. */
bool ParseDecaySeconds(const String& text, float room, float& value);
} // namespace reverbtexts
} // namespace vyr
