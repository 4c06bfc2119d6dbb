#pragma once

#include <array>
#include <cstddef>

namespace vyr
{
/** Sub-sample phases per sample of the correction tables. */
constexpr int kBlepPhases = 64;
/** Samples a correction spans: the tables' last row only serves the interpolation of the one before. */
constexpr int kBlepSamples = 32;
/** Entries of each table: 33 rows of 64 phases. */
constexpr std::size_t kBlepTableSize = 2112;
/** Table entry of the naive discontinuity that the corrections cancel: two samples after the event. */
constexpr int kBlepNaiveOffset = 128;

/*  The band-limited oscillator core's correction tables, constant data made offline by
    tools/BlepTables/GenerateBlepTables.cpp (entry i lies i/64 samples after the event):
    a minimum-phase band-limited step rising from 0 to 1, its running sum (table units), and the
    minimum-phase band-limited impulse it integrates, with a peak of 1. Constant initialised data: ready
    before any thread reads it. */
extern const std::array<double, kBlepTableSize> kBlepStepTable;
extern const std::array<double, kBlepTableSize> kBlepRampTable;
extern const std::array<double, kBlepTableSize> kBlepImpulseTable;
} // namespace vyr
