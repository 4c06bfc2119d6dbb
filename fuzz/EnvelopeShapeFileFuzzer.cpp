// ".shp" shapes dropped on the envelope editor: a refused file says why; an accepted one, in either byte
// order, writes an envelope within its ranges, with a loop over its points.
#include "support/EnvelopeImportFuzzing.h"

#include "Vyr/UI/EnvelopeEditor/EnvelopeFileReaders.h"
#include "Vyr/UI/EnvelopeEditor/EnvelopeImportWriters.h"

#include <bit>
#include <string>
#include <vector>

namespace EnvelopeShapeFileFuzzing
{
void Run(const std::uint8_t* data, std::size_t size)
{
    // The same bytes are read in both byte orders. A refusal in one order moves on to the other
    // instead of ending the run.
    for (const bool swapped : {false, true})
    {
        vyr::String error;
        const std::optional<vyr::ShapeFile> shape = vyr::ParseShapeFile(data, size, swapped, error);
        if (!shape)
        {
            if (error.IsEmpty())
                vyr::fuzz::Fail("a shape file was refused without a reason");
            continue;
        }
        vyr::MultiEnvelope& envelope = vyr::fuzz::ImportTarget();
        vyr::ApplyShapeFile(*shape, envelope);
        vyr::fuzz::CheckImportedEnvelope(envelope);
        // The smallest seed, with a count of 0, has to give one step, and the seed with 63 has to
        // give 64.
        if (envelope.GetNumPoints() != shape->count + 1)
            vyr::fuzz::Fail("a shape of n points did not give n + 1 steps");
    }
}

// Lays out three tables of 64 doubles, 512 bytes each, low byte first whatever the host. Value k
// of a table starts at table * 512 + 8 * k, so entry 2 of the second table is at byte 528. The
// point count goes into the very last byte.
std::string Shape(int count, double curve, double level)
{
    std::string bytes(vyr::ShapeFile::kBytes, '\0');
    for (int k = 0; k < 64; ++k)
    {
        const double values[3] = {curve, 97.0 * (k + 1), level * k};
        for (int table = 0; table < 3; ++table)
        {
            const auto bits = std::bit_cast<std::uint64_t>(values[table]);
            for (int b = 0; b < 8; ++b)
                bytes[static_cast<std::size_t>(table * 512 + 8 * k + b)] = static_cast<char>((bits >> (8 * b)) & 0xFF);
        }
    }
    bytes.back() = static_cast<char>(count);
    return bytes;
}

std::vector<std::string> Seeds()
{
    // Counts 0 and 63 are the ends of the 64-entry tables; the last seed has a negative curve and
    // negative levels.
    return {Shape(0, 0.5, 0.0), Shape(3, 0.9, 40.0), Shape(63, 0.1, 3.5), Shape(5, -7.0, -900.0)};
}
} // namespace EnvelopeShapeFileFuzzing

VYR_FUZZ_TARGET(EnvelopeShapeFile, EnvelopeShapeFileFuzzing::Run, EnvelopeShapeFileFuzzing::Seeds)
