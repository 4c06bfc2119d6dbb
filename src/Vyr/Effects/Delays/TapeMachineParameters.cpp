/*
 * Puts the four-head tape machine's parameters into the process-wide registry once and remembers
 * the id each one was given. A builder turns each row of RegisterParameters into a description,
 * registers it and appends its id and name to two parallel file-level lists. GetIds and
 * GetIdByName read those lists without a lock, so registration has to finish before other threads
 * call them. Row order is index order in the id list, so moving or inserting a row changes what an
 * index means.
 */
#include "Vyr/Effects/Delays/TapeMachineParameters.h"

#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Parameters/TempoDivision.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace vyr
{
namespace
{
TapeMachineParameterIds tapeMachineIds{};
std::vector<std::string> tapeMachineNames;
std::once_flag tapeMachineRegistered;

// How a float's range is spread over its control. The rows that choose Log all start above 0, as a
// logarithm needs.
enum class Scale
{
    Linear,
    Log
};

// Lives for one registration pass: next counts from 0 in each new builder, while the lists it
// fills last for the process.
class SetBuilder
{
  public:
    void Float(const std::string& name, const std::string& display, ParameterRange range, float defaultValue,
               ParameterUnit unit, Scale scale = Scale::Linear,
               ParameterDescription<float>::Formatter format = nullptr,
               ParameterDescription<float>::Parser parse = nullptr)
    {
        ParameterDescription<float> d(String(name.c_str()), range, unit, nullptr, defaultValue);
        d.displayName = String(display.c_str());
        if (scale == Scale::Log)
            d.SetLogMapper(range, 0.0f);
        d.valueToText = std::move(format);
        d.textToValue = std::move(parse);
        Keep(name, ParameterRegistry::Instance().Register(d));
    }
    void Int(const std::string& name, const std::string& display, IntParameterRange range, std::int32_t value,
             std::vector<const char*> labels, ParameterDescription<std::int32_t>::Formatter format = nullptr,
             ParameterDescription<std::int32_t>::Parser parse = nullptr)
    {
        ParameterDescription<std::int32_t> d(String(name.c_str()), value, range);
        d.displayName = String(display.c_str());
        if (!labels.empty())
        {
            // An entry's value is its place in the list, so labels must stand in value order and
            // match the range: {0, 3} takes four.
            for (std::size_t i = 0; i < labels.size(); ++i)
                d.entries.push_back(ParameterEntry{static_cast<std::int32_t>(i), String(labels[i])});
            d.setupEnum();
        }
        // Replaced only when given, so a labelled parameter keeps the text conversion its
        // description already has.
        if (format)
            d.valueToText = std::move(format);
        if (parse)
            d.textToValue = std::move(parse);
        Keep(name, ParameterRegistry::Instance().Register(d));
    }
    void Bool(const std::string& name, const std::string& display, bool value)
    {
        ParameterDescription<bool> d(String(name.c_str()), value);
        d.displayName = String(display.c_str());
        Keep(name, ParameterRegistry::Instance().Register(d));
    }

  private:
    void Keep(const std::string& name, ParameterId id)
    {
        // Ids past the array's 53 places are dropped while their names are still stored, so the
        // count in the header has to grow with the rows for GetIdByName to reach new ones.
        if (next < kTapeMachineParameterCount)
            tapeMachineIds[next++] = id;
        tapeMachineNames.push_back(name);
    }
    std::size_t next = 0;
};

String FormatMultiplier(ParameterOwner*, const float& value)
{
    // The longest finite float needs 46 bytes: "x ", a sign, 39 digits, a point, two decimals and
    // the terminator.
    char text[48];
    std::snprintf(text, sizeof text, "x %.2f", static_cast<double>(value));
    return String(text);
}

// Accepts what FormatMultiplier writes as well as a bare number: "x 2.50" and "2.50" both give
// 2.5.
bool ParseMultiplier(ParameterOwner*, const String& text, float& value)
{
    const std::string typed = text.ToStdString();
    // Searching back from position 0 tests the start only. The prefix includes the space, so
    // "x2.5" goes to ToFloat whole.
    const std::string number = typed.rfind("x ", 0) == 0 ? typed.substr(2) : typed;
    bool ok = false;
    value = String(number.c_str()).ToFloat(&ok);
    return ok;
}

String FormatDivision(ParameterOwner*, const std::int32_t& value)
{
    return TempoDivisionName(value);
}

// Text that names no division returns false and leaves value as it was.
bool ParseDivision(ParameterOwner*, const String& text, std::int32_t& value)
{
    bool found = false;
    const std::int32_t division = TempoDivisionFromText(text, &found);
    if (found)
        value = division;
    return found;
}
} // namespace

void TapeDelayProcessor::RegisterParameters()
{
    // Later calls return without registering again, and one that arrives during the first waits
    // for it to finish.
    std::call_once(
        tapeMachineRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            SetBuilder b;
            const auto percent = ParameterUnit::PercentNormalized;
            const ParameterRange unit{0.0f, 1.0f};
            b.Float("MagneticHardness", "Magnetic Hardness", unit, 1.0f, percent);
            b.Float("Hysteresis", "Magnetic Resistance", unit, 0.0f, percent);
            b.Float("NoiseGain", "Noise Gain", {-80.0f, -20.0f}, -80.0f, ParameterUnit::Decibels);
            b.Float("Spacing", "Spacing", unit, 0.0f, percent);
            b.Float("Thickness", "Thickness", unit, 0.0f, percent);
            b.Float("Azimuth", "Azimuth", unit, 0.0f, percent);
            b.Float("TrackWidthRatio", "Width", unit, 0.8f, percent);
            b.Float("Speed", "Tape Speed", {0.0f, 1.3f}, 1.0f, percent);
            b.Float("WowMod", "Wow Depth", unit, 0.0f, percent);
            b.Float("WowRate", "Wow Rate", {0.1f, 5.0f}, 0.1f, ParameterUnit::Hertz, Scale::Log);
            b.Float("FlutterMod", "Flutter Depth", unit, 0.0f, percent);
            b.Float("FlutterRate", "Flutter Rate", {5.0f, 100.0f}, 5.0f, ParameterUnit::Hertz, Scale::Log);
            b.Float("NoiseMod", "Random Depth", unit, 0.0f, percent);
            b.Float("NoiseRate", "Random Rate", {0.1f, 100.0f}, 10.0f, ParameterUnit::Hertz, Scale::Log);
            // Each head adds four rows, so head h starts at index 14 + 4 x (h - 1): head 3's Delay
            // is entry 22, and Feedback follows the heads at 30.
            for (int h = 1; h <= 4; ++h)
            {
                const std::string n = std::to_string(h);
                // The defaults space the heads evenly at 0.25, 0.5, 0.75 and 1 second.
                b.Float("Delay" + n, "Delay " + n, {0.01f, 4.0f}, 0.25f * static_cast<float>(h),
                        ParameterUnit::Seconds, Scale::Log);
                b.Float("DelaySync" + n, "Delay " + n + " Sync", {1.0f, 16.0f}, static_cast<float>(h),
                        ParameterUnit::Generic);
                b.Float("Level" + n, "Level " + n, unit, h == 1 ? 1.0f : 0.0f, percent);
                b.Float("Pan" + n, "Pan " + n, {-1.0f, 1.0f}, 0.0f, ParameterUnit::Pan);
            }
            b.Float("Feedback", "Feedback", {0.0f, 1.1f}, 0.2f, percent);
            b.Float("InputGain", "Input Gain", {-40.0f, 40.0f}, 0.0f, ParameterUnit::Decibels);
            b.Float("OutputGain", "Output Gain", {-40.0f, 40.0f}, 0.0f, ParameterUnit::Decibels);
            b.Float("Mix", "Mix", unit, 0.3f, percent);
            b.Bool("ApplyPlayheadFilter", "Apply Playback Filter", true);
            const std::vector<const char*> reduction = {"None", "Basic PreEmphasis", "Type A", "Type B"};
            b.Int("NoiseReductionEncoder", "Noise Reduction Encoder", {0, 3}, 0, reduction);
            b.Int("NoiseReductionDecoder", "Noise Reduction Decoder", {0, 3}, 0, reduction);
            // Values count from 0, so "Head 1" is value 0 and the default 4 is "Last".
            b.Int("FeedbackHead", "Feedback Head", {0, 4}, 4,
                  {"Head 1", "Head 2", "Head 3", "Head 4", "Last"});
            b.Float("Multiplier", "Multiplier", {0.1f, 10.0f}, 1.0f, ParameterUnit::Generic, Scale::Log,
                    &FormatMultiplier, &ParseMultiplier);
            // No labels are passed, so no entries are built, and the two division functions turn
            // its 30 values into text and back.
            b.Int("MultiplierSync", "Multiplier Sync", {0, 29}, 22, {}, &FormatDivision, &ParseDivision);
            b.Bool("PingPongMode", "Ping-Pong Mode", false);
            b.Float("Spread", "Stereo Spread", {-1.0f, 1.0f}, -1.0f, ParameterUnit::Pan);
            b.Bool("NRLink", "Link NR Encoder and Decoder", true);
            b.Bool("ApplyRecordHead", "Apply Tape Simulation", true);
            b.Bool("ApplyTransport", "Apply Transport Modulations", true);
            b.Float("Drive", "Drive", {0.0f, 40.0f}, 0.0f, ParameterUnit::Decibels);
            b.Bool("NoiseSync", "Random Channel Unsync", false);
            b.Float("DegradeDepth", "Demagnetization Depth", unit, 0.0f, percent);
            b.Float("DegradeRate", "Demagnetization Rate", {5.0f, 50.0f}, 10.0f, ParameterUnit::Hertz,
                    Scale::Log);
            b.Bool("ApplyNoiseGate", "Apply Noise Gate", true);
            b.Bool("ApplyCompander", "Apply Compander", false);
            b.Bool("ApplyFeedbackCompensation", "Compensate Feedback", true);
            b.Float("OutputPad", "Output Pad", {-15.0f, 15.0f}, 0.0f, ParameterUnit::Decibels);
        });
}

const TapeMachineParameterIds& TapeDelayProcessor::GetIds() noexcept
{
    return tapeMachineIds;
}

// Compares whole names, case included, and the first match wins. The second bound keeps i inside
// the id array should more names than ids be stored. Before registration the name list is empty
// and the answer is 0.
ParameterId TapeDelayProcessor::GetIdByName(const char* name) noexcept
{
    for (std::size_t i = 0; i < tapeMachineNames.size() && i < kTapeMachineParameterCount; ++i)
        if (tapeMachineNames[i] == name)
            return tapeMachineIds[i];
    return 0;
}
} // namespace vyr
