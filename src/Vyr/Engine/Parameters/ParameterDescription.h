#pragma once

// The descriptions of all four value types.
#include "Vyr/Engine/Parameters/BoolParameterDescription.h"
#include "Vyr/Engine/Parameters/FloatParameterDescription.h"
#include "Vyr/Engine/Parameters/IntParameterDescription.h"
#include "Vyr/Engine/Parameters/StringParameterDescription.h"
