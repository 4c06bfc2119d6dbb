#pragma once

// The slot lines live with the mixing code, which draws a gain's lines as it mixes.
#include "Vyr/DSP/SlotLines.h"
