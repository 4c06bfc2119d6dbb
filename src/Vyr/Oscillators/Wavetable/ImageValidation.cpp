#include "Vyr/Oscillators/Wavetable/ImageValidation.h"

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Utils/InputStream.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <jpeglib.h>
#include <png.h>

namespace vyr
{
namespace
{
// Everything the decoders touch after setjmp lives in these records, made before it: longjmp leaves
// automatic objects modified after setjmp indeterminate.

struct PngTrial
{
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    std::vector<png_byte> row;
};

void ReadPngBytes(png_structp png, png_bytep out, png_size_t length)
{
    auto* trial = static_cast<PngTrial*>(png_get_io_ptr(png));
    // JUCE's reader leaves a short read's bytes undefined: a file that runs out is refused here.
    if (length > trial->size - trial->at)
        png_error(png, "the file ends early");
    std::memcpy(out, trial->data + trial->at, length);
    trial->at += length;
}

void StopPng(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void IgnorePngWarning(png_structp, png_const_charp) {}

/** Header, transforms, every row of every pass and the end, as JUCE's PNG loader reads them. */
bool ReadPngThrough(png_structp png, png_infop info, PngTrial& trial)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_read_fn(png, &trial, ReadPngBytes);
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE || bitDepth < 8)
        png_set_expand(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0)
        png_set_expand(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // JUCE's rows hold four bytes a pixel, whatever the transforms made.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4)
        return false;
    trial.row.resize(png_get_rowbytes(png, info));
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, trial.row.data(), nullptr);
    png_read_end(png, info);
    return true;
}

bool IsDecodablePng(const std::vector<std::uint8_t>& bytes)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, StopPng, IgnorePngWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    PngTrial trial;
    trial.data = bytes.data();
    trial.size = bytes.size();
    const bool decoded = info != nullptr && ReadPngThrough(png, info, trial);
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    return decoded;
}

struct JpegTrial
{
    jpeg_decompress_struct decoder{};
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    std::jmp_buf stop{};
    JSAMPARRAY line = nullptr;
};

void StopJpeg(j_common_ptr decoder)
{
    std::longjmp(static_cast<JpegTrial*>(decoder->client_data)->stop, 1);
}

void IgnoreJpegMessage(j_common_ptr, int) {}
void IgnoreJpegOutput(j_common_ptr) {}
void NoJpegAction(j_decompress_ptr) {}

/** JUCE's source hands over the whole file at once; asking for more suspends the decoder. */
boolean SuspendJpeg(j_decompress_ptr)
{
    return FALSE;
}

void SkipJpeg(j_decompress_ptr decoder, long count)
{
    jpeg_source_mgr& source = *decoder->src;
    const std::size_t skipped =
        count <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(count), source.bytes_in_buffer);
    source.next_input_byte += skipped;
    source.bytes_in_buffer -= skipped;
}

/** Header, RGB output and every scanline, as JUCE's JPEG loader reads them; a suspension (the data ran
    out) fails as an error does. */
bool ReadJpegThrough(JpegTrial& trial, const std::vector<std::uint8_t>& bytes)
{
    if (setjmp(trial.stop) != 0)
        return false;
    jpeg_decompress_struct& decoder = trial.decoder;
    jpeg_create_decompress(&decoder);
    decoder.client_data = &trial;
    trial.source.init_source = NoJpegAction;
    trial.source.fill_input_buffer = SuspendJpeg;
    trial.source.skip_input_data = SkipJpeg;
    trial.source.resync_to_restart = jpeg_resync_to_restart;
    trial.source.term_source = NoJpegAction;
    trial.source.next_input_byte = bytes.data();
    trial.source.bytes_in_buffer = bytes.size();
    decoder.src = &trial.source;
    if (jpeg_read_header(&decoder, TRUE) != JPEG_HEADER_OK)
        return false;
    jpeg_calc_output_dimensions(&decoder);
    decoder.out_color_space = JCS_RGB;
    trial.line = (*decoder.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&decoder), JPOOL_IMAGE,
                                              decoder.output_width * 3, 1);
    if (!jpeg_start_decompress(&decoder))
        return false;
    while (decoder.output_scanline < decoder.output_height)
        if (jpeg_read_scanlines(&decoder, trial.line, 1) != 1)
            return false;
    return jpeg_finish_decompress(&decoder) == TRUE;
}

bool IsDecodableJpeg(const std::vector<std::uint8_t>& bytes)
{
    // JUCE's loader takes nothing of 16 bytes or fewer.
    if (bytes.size() <= 16)
        return false;
    JpegTrial trial;
    trial.decoder.err = jpeg_std_error(&trial.errors);
    trial.errors.error_exit = StopJpeg;
    trial.errors.emit_message = IgnoreJpegMessage;
    trial.errors.output_message = IgnoreJpegOutput;
    trial.decoder.client_data = &trial;
    const bool decoded = ReadJpegThrough(trial, bytes);
    jpeg_destroy_decompress(&trial.decoder);
    return decoded;
}
} // namespace

bool IsDecodableImage(ImageKind kind, const std::vector<std::uint8_t>& bytes)
{
    return kind == ImageKind::Png ? IsDecodablePng(bytes) : IsDecodableJpeg(bytes);
}

bool IsSafeForJuceDecoders(const std::vector<std::uint8_t>& bytes, std::uint32_t maxSide,
                           std::uint64_t maxPixels)
{
    const std::optional<ImageHeader> header = ReadImageHeader(bytes.data(), bytes.size());
    if (!header.has_value())
    {
        // The signatures JUCE's two decoders claim a file by: such a file without a readable header is
        // damaged.
        const bool png =
            bytes.size() >= 4 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G';
        const bool jpeg = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
        return !png && !jpeg;
    }
    return header->width > 0 && header->height > 0 && header->width <= maxSide && header->height <= maxSide &&
           static_cast<std::uint64_t>(header->width) * header->height <= maxPixels &&
           IsDecodableImage(header->kind, bytes);
}

bool ReadPictureFile(const Path& path, std::int64_t maxBytes, std::vector<std::uint8_t>& bytes)
{
    std::unique_ptr<InputStream> stream = path.CreateInputStream();
    if (stream == nullptr)
        return false;
    const std::int64_t length = stream->GetLength();
    if (length <= 0 || length > maxBytes || !stream->Seek(0))
        return false;
    bytes.resize(static_cast<std::size_t>(length));
    // Streams of some volumes hand a large read over in pieces.
    std::size_t at = 0;
    while (at < bytes.size())
    {
        const int got = stream->Read(bytes.data() + at, static_cast<int>(bytes.size() - at));
        if (got <= 0)
            return false;
        at += static_cast<std::size_t>(got);
    }
    return true;
}
} // namespace vyr
