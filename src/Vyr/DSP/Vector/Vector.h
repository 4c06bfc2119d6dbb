#pragma once

// The vector layer: the functions through which the engine clears, copies, scales, mixes, clamps,
// converts and (de)interleaves buffers, and the flush-to-zero guard of the audio block.

#include "Vyr/DSP/Vector/FlushToZero.h"
#include "Vyr/DSP/Vector/Int16Conversion.h"
#include "Vyr/DSP/Vector/Int32Conversion.h"
#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorElementwise.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/DSP/Vector/VectorHadamard.h"
#include "Vyr/DSP/Vector/VectorInterleave.h"
#include "Vyr/DSP/Vector/VectorLibrary.h"
