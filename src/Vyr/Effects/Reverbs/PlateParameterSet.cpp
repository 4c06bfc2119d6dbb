#include "Vyr/Effects/Reverbs/ReverbParameterSets.h"
#include "Vyr/Effects/Reverbs/ReverbSetDescriptions.h"
#include "Vyr/Engine/Parameters/ConformalMapper.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace vyr
{
namespace
{
using reverbsets::FloatSpec;

constexpr ParameterRange kArea{0.6f, 6.0f};
constexpr ParameterRange kAspectRatio{0.05f, 20.0f};

// 666.6666870117188 is the float nearest 2000/3, kept as that double.
constexpr std::array<PlateMaterial, 5> kMaterials = {{
    {"Steel", "", 2e11, 5e-4, 7850, 0.3, 0.0030448, 2.67e-4, 1, 4500, 100000},
    {"Gold", "Au", 7.9e10, 1.8e-5, 19300, 0.4, 0.004727, 0.00127, 50, 666.6666870117188, 8000},
    {"Silver", "Ag", 8.3e10, 2.5e-5, 10490, 0.37, 0.008403, 0.001679, 30, 666.6666870117188, 8000},
    {"Titanium", "Ti", 1.16e11, 5e-4, 4506, 0.32, 0.002523, 8.97e-5, 1, 4500, 100000},
    {"Aluminium", "Al", 7e10, 1e-5, 2700, 0.35, 0.009975, 9.76e-4, 30, 4500, 100000},
}};
constexpr std::array<PlateQuality, 6> kQualities = {{{"Low", 3000},
                                                    {"Medium", 6000},
                                                    {"High", 9000},
                                                    {"Very High", 12000},
                                                    {"Pristine", 15000},
                                                    {"Insane", 20000}}};

std::vector<ParameterId> plateIds;
std::vector<const char*> plateNames;
std::once_flag plateRegistered;

void Keep(const char* name, ParameterId id)
{
    plateNames.push_back(name);
    plateIds.push_back(id);
}

/** The text of band i: the octave around 1000 x 2^(i - 6) Hz, band 0 the lowest, band 11 the highest. */
String BandText(int i)
{
    if (i == 0)
        return String("0");
    if (i == 11)
        return String("20k");
    const auto f = static_cast<int>(1000.0f * std::exp2(static_cast<float>(i - 6)));
    return f > 999 ? String("%1k").Arg(String::FromInt(f / 1000)) : String::FromInt(f);
}

enum class Text
{
    unit,
    decay,
    multiplier,
    frequency,
    percentScaled,
    percentUnscaled,
    twoDecimals,
    whole
};

void SetText(ParameterDescription<float>& d, Text text)
{
    switch (text)
    {
    case Text::unit:
        return;
    case Text::decay:
        d.valueToText = [](ParameterOwner*, const float& v) { return FormatPlateDecay(v); };
        d.textToValue = [](ParameterOwner*, const String& t, float& v) { return ParsePlateDecay(t, v); };
        return;
    case Text::multiplier:
        d.valueToText = [](ParameterOwner*, const float& v) { return FormatPlateMultiplier(v); };
        d.textToValue = [](ParameterOwner*, const String& t, float& v) { return ParsePlateMultiplier(t, v); };
        return;
    case Text::frequency:
        d.valueToText = [](ParameterOwner*, const float& v) { return FormatPlateFrequency(v); };
        return;
    case Text::percentScaled:
        d.valueToText = [](ParameterOwner*, const float& v) { return FormatPlatePercent(v * 100.0f); };
        return;
    case Text::percentUnscaled:
        d.valueToText = [](ParameterOwner*, const float& v) { return FormatPlatePercent(v); };
        return;
    case Text::twoDecimals:
        d.valueToText = [](ParameterOwner*, const float& v) { return String::FromFloat(v, 2); };
        return;
    case Text::whole:
        d.valueToText = [](ParameterOwner*, const float& v) { return String::FromFloat(v, 0); };
        return;
    }
}

enum class Map
{
    linear,
    log,
    conformal
};

struct PlateFloat
{
    const char* name;
    const char* display;
    ParameterRange range;
    float value;
    ParameterUnit unit;
    Text text;
    Map map;
    float shape; // the log mapper's offset or the conformal mapper's midpoint
    bool smoothed;
    const char* help;
};

void AddFloat(const PlateFloat& p)
{
    auto d = reverbsets::Describe(
        FloatSpec{p.name, p.display, p.range, p.value, p.unit, false, 0.0f, p.smoothed, p.help});
    if (p.map == Map::log)
        d.SetMapper(std::make_shared<LogMapper>(p.range, p.shape));
    else if (p.map == Map::conformal)
        d.SetMapper(std::make_shared<ConformalMapper>(p.range, p.shape));
    SetText(d, p.text);
    Keep(p.name, reverbsets::Add(d));
}

void AddSwitch(const char* name, const char* display, bool value, const char* help, bool persistent = true)
{
    ParameterDescription<bool> d(name, value);
    d.displayName = display;
    if (help != nullptr)
        d.helpText = help;
    d.valueToText = [](ParameterOwner*, const bool& on) { return String(on ? "on" : "off"); };
    if (!persistent)
        d.SetFlag(ParameterFlag::serialize, false);
    Keep(name, ParameterRegistry::Instance().Add(d));
}

void AddChoice(const char* name, std::int32_t value, std::int32_t last, String (*format)(std::int32_t),
               const char* help)
{
    ParameterDescription<std::int32_t> d(name, value, IntParameterRange{0, last}, ParameterUnit::Generic);
    d.displayName = name;
    d.helpText = help;
    d.valueToText = [format](ParameterOwner*, const std::int32_t& v) { return format(v); };
    Keep(name, ParameterRegistry::Instance().Add(d));
}

String PercentText(const char* format, float value, int decimals)
{
    return String(format).Arg(String::FromFloat(value, decimals));
}
} // namespace

const std::array<PlateMaterial, 5>& GetPlateMaterials() noexcept
{
    return kMaterials;
}

const std::array<PlateQuality, 6>& GetPlateQualities() noexcept
{
    return kQualities;
}

String FormatPlateDecay(float v)
{
    if (v < 1.0f)
        return String("%1 ms").Arg(String::FromFloat(v * 1000.0f, 0));
    if (v < 10.0f)
        return String("%1 s").Arg(String::FromFloat(v, 2));
    if (v < 100.0f)
        return String("%1 s").Arg(String::FromFloat(v, 1));
    const double n = std::floor(static_cast<double>(v) + 0.5);
    if (n > 9999.0)
        return String("+oo");
    return String("%1 s").Arg(String::FromFloat(static_cast<float>(n), 0));
}

bool ParsePlateDecay(const String& text, float& seconds)
{
    bool ok = false;
    float read = 0.0f;
    if (text.Contains("ms"))
    {
        read = text.Replace(String("ms"), String()).ToFloat(&ok) * 0.001f;
    }
    else if (text.Contains("s"))
    {
        read = text.Replace(String("s"), String()).ToFloat(&ok);
    }
    else if (text.Contains("oo"))
    {
        read = 10000.0f;
        ok = true;
    }
    else
    {
        read = text.ToFloat(&ok);
    }
    if (ok)
        seconds = read;
    return ok;
}

String FormatPlateMultiplier(float v)
{
    if (!(v > 0.0f))
        return String("None");
    if (v >= 1.0f)
        return String("x %1").Arg(String::FromFloat(v, 2));
    return String("/ %1").Arg(String::FromFloat(1.0f / v, 2));
}

bool ParsePlateMultiplier(const String& text, float& value)
{
    bool ok = false;
    float read = 0.0f;
    if (text.Contains("None"))
    {
        read = 0.0f;
        ok = true;
    }
    else if (text.Contains("/ "))
    {
        const float n = text.Replace(String("/ "), String()).ToFloat(&ok);
        ok = ok && n != 0.0f;
        read = ok ? 1.0f / n : 0.0f;
    }
    else if (text.Contains("x "))
    {
        read = text.Replace(String("x "), String()).ToFloat(&ok);
    }
    else
    {
        read = text.ToFloat(&ok);
    }
    if (ok)
        value = read;
    return ok;
}

String FormatPlateFrequency(float hertz)
{
    if (hertz < 1000.0f)
        return String("%1 Hz").Arg(String::FromFloat(hertz, 0));
    return String("%1 kHz").Arg(String::FromFloat(hertz * 0.001f, 2));
}

String FormatPlatePercent(float p)
{
    if (p == 0.0f || p == 1.0f)
        return PercentText("%1 %", p, 0);
    return PercentText("%1 %", p, p >= 10.0f ? 1 : 2);
}

String FormatPlateQuality(std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= kQualities.size())
        return String("Unknown");
    return String(kQualities[static_cast<std::size_t>(index)].name);
}

String FormatPlateMaterial(std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= kMaterials.size())
        return String("Unknown");
    return String(kMaterials[static_cast<std::size_t>(index)].symbol);
}

void RegisterPlateParameters()
{
    std::call_once(
        plateRegistered,
        []
        {
            static const char* const kDecayNames[12] = {"BandDecay0", "BandDecay1", "BandDecay2",  "BandDecay3",
                                                        "BandDecay4", "BandDecay5", "BandDecay6",  "BandDecay7",
                                                        "BandDecay8", "BandDecay9", "BandDecay10", "BandDecay11"};
            static const char* const kGainNames[12] = {"BandGain0", "BandGain1", "BandGain2",  "BandGain3",
                                                       "BandGain4", "BandGain5", "BandGain6",  "BandGain7",
                                                       "BandGain8", "BandGain9", "BandGain10", "BandGain11"};
            const ParameterRange bandDecay{0.1f, 10000.0f};
            for (int i = 0; i < 12; ++i)
            {
                auto d = reverbsets::Describe(
                    FloatSpec{kDecayNames[i], "", bandDecay, 10000.0f, ParameterUnit::Seconds, false, 0.0f, false});
                d.displayName = String("Decay %1").Arg(BandText(i));
                d.SetMapper(std::make_shared<ConformalMapper>(bandDecay, 4.0f));
                SetText(d, Text::decay);
                Keep(kDecayNames[i], reverbsets::Add(d));
            }
            for (int i = 0; i < 12; ++i)
            {
                auto d = reverbsets::Describe(
                    FloatSpec{kGainNames[i], "", {-40.0f, 20.0f}, 0.0f, ParameterUnit::Decibels, false, 0.0f, false});
                d.displayName = String("Gain %1").Arg(BandText(i));
                Keep(kGainNames[i], reverbsets::Add(d));
            }
            const ParameterUnit plain = ParameterUnit::Generic;
            const ParameterUnit percent = ParameterUnit::PercentNormalized;
            const ParameterUnit hertz = ParameterUnit::Hertz;
            const ParameterUnit dB = ParameterUnit::Decibels;
            const auto mic = [&](const char* name, const char* display, float value)
            { AddFloat({name, display, {0.0f, 1.0f}, value, percent, Text::unit, Map::linear, 0.0f, false, nullptr}); };

            AddFloat({"PreDelay", "Pre Delay", {0.0f, 1000.0f}, 0.0f, ParameterUnit::MilliSeconds, Text::unit,
                      Map::log, 1.0f, false, "Changes the reverb's predelay time"});
            AddFloat({"Decay", "Decay", {0.2f, 10000.0f}, 2.0f, ParameterUnit::Seconds, Text::decay, Map::conformal,
                      4.0f, false, "Changes the decay time using the plate's damper"});
            AddFloat({"ThermalDampMult", "Friction Damp Mult", {0.0f, 10.0f}, 1.0f, plain, Text::multiplier,
                      Map::conformal, 1.0f, false, "Changes the viscoelastic damp relatively"});
            AddFloat({"ThermalFreqMult", "Friction Freq Mult", {0.01f, 100.0f}, 1.0f, plain, Text::multiplier,
                      Map::log, 0.0f, false, "Changes the viscoelastic damp frequency relatively"});
            AddFloat({"Fmin", "Fmin", {0.0f, 200.0f}, 0.0f, hertz, Text::frequency, Map::log, 10.0f, false, nullptr});
            AddFloat({"Fmax", "Fmax", {5000.0f, 20000.0f}, 20000.0f, hertz, Text::frequency, Map::log, 0.0f, false,
                      nullptr});
            AddFloat({"ModesCutoff", "Modes Cutoff", {4000.0f, 20000.0f}, 20000.0f, hertz, Text::frequency, Map::log,
                      0.0f, false, nullptr});
            AddFloat({"ModeTruncationThreshold", "Mode Threshold", {-100.0f, 0.0f}, -60.0f, dB, Text::unit,
                      Map::linear, 0.0f, false, nullptr});
            AddChoice("Quality", 1, 5, FormatPlateQuality,
                      "Changes the maximum number of modes used for simulation (and CPU cost)");
            AddChoice("Material", 0, 4, FormatPlateMaterial,
                      "Changes the plate's material (it also affects its damping properties)");
            AddFloat({"Area", "Area", kArea, 2.0f, plain, Text::twoDecimals, Map::log, 0.0f, false,
                      "Changes the plate's area (proportional to modal density)"});
            AddFloat({"AspectRatio", "Aspect Ratio", kAspectRatio, 2.0f, plain, Text::unit, Map::log, 0.0f, false,
                      "Changes the plate's aspect ratio"});
            AddFloat({"Tension", "Tension", {0.0f, 2000.0f}, 1.0f, plain, Text::whole, Map::log, 100.0f, false,
                      "Changes the Plate's tension in Newton"});
            AddFloat({"Gain", "Reverb Gain", {-20.0f, 20.0f}, 0.0f, dB, Text::unit, Map::linear, 0.0f, true,
                      "Changes the reverbs output gain"});
            AddFloat({"StereoWidth", "Stereo Width", {0.0f, 1.0f}, 1.0f, plain, Text::percentScaled, Map::linear,
                      0.0f, true, "Changes the reverb's perceived stereo width"});
            AddFloat({"Mix", "Mix", {0.0f, 1.0f}, 0.3f, plain, Text::percentScaled, Map::linear, 0.0f, true,
                      "Changes the ratio between dry and wet signals"});
            mic("LeftMicrophoneX", "Left Mic. X", 0.1f);
            mic("LeftMicrophoneY", "Left Mic. Y", 0.55f);
            mic("RightMicrophoneX", "Right Mic. X", 0.84f);
            mic("RightMicrophoneY", "Right Mic. Y", 0.55f);
            mic("LeftInputX", "Left In. X", 0.41f);
            mic("LeftInputY", "Left In. Y", 0.585f);
            mic("RightInputX", "Right In. X", 0.59f);
            mic("RightInputY", "Right In. Y", 0.585f);
            for (const auto& [name, display] : {std::pair{"ViscousDamp", "Friction Damp"},
                                                std::pair{"PorousDamp", "Damper Depth"},
                                                std::pair{"RadiationDamp", "Air damp"}})
                AddFloat({name, display, {0.0f, 1.0f}, 1.0f, plain, Text::percentScaled, Map::linear, 0.0f, false,
                          nullptr});
            AddFloat({"RadiationFreqMult", "Air Freq Mult", {0.01f, 100.0f}, 1.0f, plain, Text::multiplier, Map::log,
                      0.0f, false, "Changes the Radiation damping frequency relatively"});
            AddFloat({"RadiationMult", "Air Damp Mult", {0.0f, 10.0f}, 1.0f, plain, Text::multiplier, Map::conformal,
                      1.0f, false, "Changes the Radiation damping depth relatively"});
            AddFloat({"PorousFreq", "Damper Freq", {100.0f, 10000.0f}, 1000.0f, hertz, Text::frequency, Map::log,
                      0.0f, false, "Changes the Damper frequency"});
            AddFloat({"BandDamp", "BandDamp", {0.0f, 1.0f}, 1.0f, plain, Text::percentScaled, Map::linear, 0.0f,
                      false, nullptr});
            AddFloat({"Anisotropy", "Anisotropy", {0.0f, 1.0f}, 0.2f, ParameterUnit::Percent, Text::percentUnscaled,
                      Map::linear, 0.0f, false, "Slightly perturbes the plate's modes frequencies"});
            AddFloat({"Modulation", "Modulation", {0.0f, 1.0f}, 0.0f, plain, Text::percentScaled, Map::linear, 0.0f,
                      false, "Adds modulation to the modes frequencies"});
            AddSwitch("EnablePorousDamp", "Enable Damper", true, "Enable the plate's Damper");
            AddSwitch("EnableViscousDamp", "Enable Friction Damp", true, "Enable the plate's viscoelastic damp");
            AddSwitch("EnableRadiationDamp", "Enable Air Damp", true, "Enable the plate's air radiation damp");
            AddSwitch("EnableBandDamp", "Enable Band Decay", true, "Enable the plate's octave band damp");
            AddSwitch("EnableEQ", "Enable EQ", true, "Enable the plate's octave band EQ");
            AddSwitch("EnableLowcut", "Enable Lowcut", true, "Enable the plate's low cut");
            AddFloat({"Drive", "Drive", {0.0f, 1.0f}, 0.0f, plain, Text::percentScaled, Map::linear, 0.0f, true,
                      "Changes the plate input gain drive"});
            AddFloat({"LowCutGain", "Lowcut Gain", {-40.0f, 0.0f}, 0.0f, dB, Text::unit, Map::linear, 0.0f, true,
                      "Reduces the reverb's low frequency content"});
            AddFloat({"LowCutFreq", "Lowcut Freq", {10.0f, 200.0f}, 50.0f, hertz, Text::frequency, Map::log, 0.0f,
                      true, "Changes the Plate's Low cut frequency"});
            AddSwitch("GeometryLock", "GeometryLock", false, nullptr, false);
            AddSwitch("EnableDecayCompensation", "Decay Compensation", true, nullptr, false);
            AddSwitch("EnableSpatialAA", "Spatial Antialiasing", false, nullptr, false);
        });
}

const std::vector<ParameterId>& GetPlateParameterIds() noexcept
{
    return plateIds;
}

ParameterId GetPlateParameterId(const char* name) noexcept
{
    for (std::size_t i = 0; i < plateNames.size(); ++i)
        if (std::strcmp(plateNames[i], name) == 0)
            return plateIds[i];
    return 0;
}
} // namespace vyr
