#include "Vyr/Effects/EQ/HardwareEqParameters.h"

#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <iterator>
#include <mutex>

namespace vyr
{
namespace
{
std::array<ParameterId, 8> pultecIds{};
std::array<ParameterId, 9> consoleEqIds{};
std::once_flag pultecRegistered;
std::once_flag consoleEqRegistered;

constexpr const char* kPultecLowFreqLabels[] = {"20Hz", "30Hz", "60Hz", "100Hz"};
constexpr const char* kPultecHiBoostLabels[] = {"3k", "4k", "5k", "8k", "10k", "12k", "16k"};
constexpr const char* kPultecHiCutLabels[] = {"5k", "10k", "20k"};

constexpr ParameterRange kConsoleLowMidRange{100.0f, 1500.0f};
constexpr ParameterRange kConsoleHighMidRange{1000.0f, 15000.0f};
constexpr ParameterRange kConsoleGainRange{-15.0f, 15.0f};

template <std::size_t N> String HardwareLabel(const char* const (&labels)[N], std::int32_t value)
{
    if (value < 0 || value >= static_cast<std::int32_t>(N))
        return String("Unknown");
    return String(labels[value]);
}

ParameterId RegisterPultecAmount(const char* name, const char* displayName, float defaultValue)
{
    ParameterDescription<float> description(name, {0.0f, 1.0f}, ParameterUnit::PercentNormalized, nullptr,
                                            defaultValue);
    description.displayName = displayName;
    return ParameterRegistry::Instance().Add(description);
}

ParameterId RegisterPultecSwitch(const char* name, const char* displayName, std::int32_t defaultValue,
                                 std::int32_t count, ParameterDescription<std::int32_t>::Formatter formatter)
{
    ParameterDescription<std::int32_t> description(name, defaultValue, IntParameterRange{0, count - 1});
    description.displayName = displayName;
    description.valueToText = std::move(formatter);
    return ParameterRegistry::Instance().Add(description);
}

ParameterId RegisterConsoleFrequency(const char* name, const char* displayName, const ParameterRange& range,
                                     float defaultValue)
{
    ParameterDescription<float> description(name, range, ParameterUnit::Hertz, nullptr, defaultValue);
    description.SetLogMapper(range);
    description.displayName = displayName;
    return ParameterRegistry::Instance().Add(description);
}

ParameterId RegisterConsoleGain(const char* name, const char* displayName)
{
    ParameterDescription<float> description(name, kConsoleGainRange, ParameterUnit::Decibels, nullptr, 0.0f);
    description.displayName = displayName;
    return ParameterRegistry::Instance().Add(description);
}

ParameterId RegisterConsoleSwitch(const char* name, const char* displayName)
{
    ParameterDescription<bool> description(name, false);
    description.displayName = displayName;
    return ParameterRegistry::Instance().Add(description);
}
} // namespace

void Pultec::RegisterParameters()
{
    std::call_once(
        pultecRegistered,
        []
        {
            auto& ids = pultecIds;
            ids[0] = RegisterPultecAmount("BoostHi", "High Boost", 0.0f);
            ids[1] = RegisterPultecSwitch("LowFreq", "Low Frequency", 2, 4, &Pultec::LowFreqToText);
            ids[2] = RegisterPultecAmount("CutLow", "Low Attenuation", 0.0f);
            ids[3] = RegisterPultecAmount("HiBoostQ", "Bandwidth", 1.0f);
            ids[4] = RegisterPultecAmount("CutHi", "High Attenuation", 0.0f);
            ids[5] = RegisterPultecSwitch("HiBoostFreq", "High Frequency", 6, 7, &Pultec::HiBoostFreqToText);
            ids[6] = RegisterPultecSwitch("HiCutFreq", "High Atten. Sel.", 1, 3, &Pultec::HiCutFreqToText);
            ids[7] = RegisterPultecAmount("BoostLow", "Low Boost", 0.0f);
        });
}

const std::array<ParameterId, 8>& Pultec::GetIds() noexcept
{
    return pultecIds;
}

String Pultec::LowFreqToText(ParameterOwner*, const std::int32_t& value)
{
    return HardwareLabel(kPultecLowFreqLabels, value);
}

String Pultec::HiBoostFreqToText(ParameterOwner*, const std::int32_t& value)
{
    return HardwareLabel(kPultecHiBoostLabels, value);
}

String Pultec::HiCutFreqToText(ParameterOwner*, const std::int32_t& value)
{
    return HardwareLabel(kPultecHiCutLabels, value);
}

void ConsoleEq::RegisterParameters()
{
    std::call_once(consoleEqRegistered,
                   []
                   {
                       auto& ids = consoleEqIds;
                       ids[0] = RegisterConsoleFrequency("FreqLowMid", "LMF", kConsoleLowMidRange, 500.0f);
                       ids[1] = RegisterConsoleFrequency("FreqHighMid", "HMF", kConsoleHighMidRange, 5000.0f);
                       ids[2] = RegisterConsoleGain("Low", "LOW");
                       ids[3] = RegisterConsoleGain("High", "HIGH");
                       ids[4] = RegisterConsoleGain("LowMid", "Low MID");
                       ids[5] = RegisterConsoleGain("HighMid", "HIGH MID");
                       ids[6] = RegisterConsoleSwitch("LowFreq", "LF SWITCH");
                       ids[7] = RegisterConsoleSwitch("HighFreq", "HF SWITCH");
                       ids[8] = RegisterConsoleSwitch("HP", "HP");
                   });
}

const std::array<ParameterId, 9>& ConsoleEq::GetIds() noexcept
{
    return consoleEqIds;
}
} // namespace vyr
