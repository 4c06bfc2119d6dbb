#pragma once

// Parsed once per test suite (see vyr_precompile_test_headers): the headers nearly every test file reads first.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#if __has_include(<juce_core/juce_core.h>)
#include <juce_core/juce_core.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
