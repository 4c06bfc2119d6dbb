// ".env" point lists dropped on the envelope editor: a refused document says why; an accepted one writes an
// envelope within its ranges, whatever its shape codes and numbers.
#include "support/EnvelopeImportFuzzing.h"

#include "Vyr/UI/EnvelopeEditor/EnvelopeFileReaders.h"
#include "Vyr/UI/EnvelopeEditor/EnvelopeImportWriters.h"

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

namespace EnvelopeEnvFileFuzzing
{
void Run(const std::uint8_t* data, std::size_t size)
{
    vyr::String error;
    const auto points = vyr::ParseEnvText(reinterpret_cast<const char*>(data), size, error);
    if (!points)
    {
        if (error.IsEmpty())
            vyr::fuzz::Fail("a point list was refused without a reason");
        return;
    }
    vyr::MultiEnvelope& envelope = vyr::fuzz::ImportTarget();
    vyr::ApplyEnvFile(*points, envelope);
    vyr::fuzz::CheckImportedEnvelope(envelope);
}

std::string Hex(float value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", std::bit_cast<std::uint32_t>(value));
    return text;
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    // One list per shape code the writer knows, and one it does not.
    for (const int code : {0, 3, 7, 11, 14, 18, 19, 20, 21, 99})
    {
        std::string text = "<ENV>";
        for (int i = 0; i < 4; ++i)
            text += "<p t=\"" + Hex(0.01f * static_cast<float>(i)) + "\" l=\"" + Hex(0.25f * static_cast<float>(i)) +
                    "\" c=\"" + Hex(0.6f) + "\" s=\"" + std::to_string(code) + "\"/>";
        seeds.push_back(text + "</ENV>");
    }
    seeds.emplace_back("<ENV/>");
    return seeds;
}
} // namespace EnvelopeEnvFileFuzzing

VYR_FUZZ_TARGET(EnvelopeEnvFile, EnvelopeEnvFileFuzzing::Run, EnvelopeEnvFileFuzzing::Seeds)
