#pragma once

// Parsed once for all the libraries (see vyr_precompile_library_headers): JUCE's core, which nearly every
// source file reads through the utilities, and the standard headers most files use.
#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
