#pragma once

// Parsed once for all the benchmarks: the headers nearly every benchmark file reads first.
#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
