// The LFO tables, the phase accumulator and the prime table.
#include "Vyr/DSP/LfoTables.h"
#include "Vyr/DSP/Primes.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
TEST(LfoTablesTest, IncrementsAndReads)
{
    vyr::dsp::LFOHelper lfo;
    EXPECT_EQ(lfo.increment, 97391u);
    lfo.SetSampleRate(48000.0f);
    EXPECT_EQ(lfo.increment, 89478u);
    lfo.SetFrequency(5.0f);
    EXPECT_EQ(lfo.increment, 447392u);
    EXPECT_FLOAT_EQ(lfo.ReadAt(1u << 30), 1.0f);
    EXPECT_FLOAT_EQ(vyr::GetLfoTable(vyr::LfoWaveform::Sine)[256], 1.7484555e-07f);
}

TEST(LfoTablesTest, UndefinedRatesCountAsStill)
{
    vyr::dsp::LFOHelper lfo;
    lfo.SetSampleRate(48000.0f);
    for (const float hertz :
         {-3.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    {
        lfo.SetFrequency(hertz);
        EXPECT_EQ(lfo.increment, 0u) << hertz;
    }
}

TEST(LfoTablesTest, ShapesAndGuardPoints)
{
    vyr::InitSineTables();
    EXPECT_EQ(vyr::GetLfoTable(vyr::LfoWaveform::Square)[127], 1.0f);
    EXPECT_EQ(vyr::GetLfoTable(vyr::LfoWaveform::Square)[128], -1.0f);
    EXPECT_EQ(vyr::GetLfoTable(vyr::LfoWaveform::Triangle)[64], 1.0f);
    EXPECT_EQ(vyr::GetLfoTable(vyr::LfoWaveform::Triangle)[192], -1.0f);
    EXPECT_EQ(vyr::GetLfoTable(vyr::LfoWaveform::RisingSaw)[0], -1.0f);
    EXPECT_EQ(vyr::GetLfoTable(vyr::LfoWaveform::RisingSaw)[256],
              vyr::GetLfoTable(vyr::LfoWaveform::RisingSaw)[255]);
}

TEST(PrimesTest, NextPrime)
{
    EXPECT_EQ(vyr::NextPrime(1000), 1009u);
    EXPECT_EQ(vyr::NextPrime(1009), 1009u);
    EXPECT_EQ(vyr::NextPrime(200000), 191999u);
    EXPECT_EQ(vyr::NextPrime(2), 3u);
    EXPECT_EQ(vyr::GetPrimeTableSize(), 17325u);
}
} // namespace
