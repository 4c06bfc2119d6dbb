#pragma once

// Shared by the envelope import tests: ".env" point lists as the format writes them.

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tzr::test
{
/** A single-precision number's 32 bits as eight hexadecimal digits, as ".env" attributes hold them. */
inline std::string EnvFloatHex(float value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", std::bit_cast<std::uint32_t>(value));
    return text;
}

struct EnvListPoint
{
    float time;
    float level;
    float shape;
    int code;
};

/** A point list under `root` (normally "ENV"). */
inline std::string EnvListText(const std::vector<EnvListPoint>& points, const char* root = "ENV")
{
    std::string text = std::string("<") + root + ">";
    for (const EnvListPoint& p : points)
        text += "<p t=\"" + EnvFloatHex(p.time) + "\" l=\"" + EnvFloatHex(p.level) + "\" c=\"" + EnvFloatHex(p.shape) +
                "\" s=\"" + std::to_string(p.code) + "\"/>";
    return text + "</" + root + ">";
}
} // namespace tzr::test
