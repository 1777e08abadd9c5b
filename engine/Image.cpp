#include "engine/Image.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

// Both decoders report errors by longjmp. The functions that set the jump
// point (decodePng, decodeJpeg) hold only plain values, so that a jump out of
// the library skips no destructor; whatever owns memory lives in their callers.

namespace engine {

namespace {

constexpr std::uint64_t kMaxPixels = Image::kMaxPixelBytes / 4;
// The chunks still read besides the pixels (the palette, transparency) are
// small; nothing may unpack past this.
constexpr png_alloc_size_t kMaxPngChunkBytes = png_alloc_size_t{1} << 20;
// The widest row libpng hands over: 16-bit RGBA at the widest allowed side.
constexpr std::size_t kMaxPngRowBytes = std::size_t{Image::kMaxSide} * 8;
// A progressive JPEG keeps all its coefficients while its scans arrive; it
// may not hold more than a decoded picture would.
constexpr long kMaxJpegMemory = static_cast<long>(Image::kMaxPixelBytes);
// Each scan of a progressive JPEG is a pass over the whole picture, and
// nothing stops a file from repeating them; real encoders write about ten.
constexpr int kMaxJpegScans = 500;

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool isPng(const std::string& bytes) {
    return bytes.size() >= 8 && std::equal(kPngSignature, kPngSignature + 8,
                                           reinterpret_cast<const unsigned char*>(bytes.data()));
}

bool isJpeg(const std::string& bytes) {
    return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8 &&
           static_cast<unsigned char>(bytes[2]) == 0xFF;
}

Image::Inspection refused(std::string reason) {
    return {std::nullopt, std::move(reason)};
}

Image::Inspection accepted(std::uint32_t width, std::uint32_t height) {
    return {Size(static_cast<float>(width), static_cast<float>(height)), std::string()};
}

// Writes the refusal of a picture that claims too much into `out`; false
// when the size is within both limits.
bool tooLarge(std::uint32_t width, std::uint32_t height, char* out, std::size_t capacity) {
    if (width > Image::kMaxSide || height > Image::kMaxSide) {
        std::snprintf(out, capacity, "%u x %u is over %u on a side", width, height,
                      Image::kMaxSide);
        return true;
    }
    if (std::uint64_t{width} * height > kMaxPixels) {
        std::snprintf(out, capacity, "%u x %u is over %zu MiB of pixels", width, height,
                      Image::kMaxPixelBytes >> 20);
        return true;
    }
    return false;
}

// [PNG] -----------------------------------------------------------------------

struct PngSource {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    char error[160] = {};
    char warning[160] = {}; // the last one; libpng explains some errors in one
};

void pngRead(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (source->size - source->at < length) {
        png_error(png, "cut short");
    }
    std::memcpy(out, source->data + source->at, length);
    source->at += length;
}

[[noreturn]] void pngError(png_structp png, png_const_charp message) {
    auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
    std::snprintf(source->error, sizeof source->error, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are about ancillary chunks (an odd colour profile, a bad text
// chunk), which lose no pixel; they only explain a later error.
void pngWarning(png_structp png, png_const_charp message) {
    auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
    std::snprintf(source->warning, sizeof source->warning, "%s", message);
}

// Reads every row of every pass into the one row buffer, then the chunks up
// to the end of the file. With `pixels`, the rows go there instead, as RGBA
// of 8 bits a channel whatever the file holds; the vector is the caller's, so
// that a jump out of libpng leaves it to its owner.
bool decodePng(png_structp png, png_infop* info, png_bytep row, png_uint_32* width,
               png_uint_32* height, std::vector<std::uint8_t>* pixels) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    *info = png_create_info_struct(png);
    if (*info == nullptr) {
        png_error(png, "out of memory");
    }
    png_set_user_limits(png, Image::kMaxSide, Image::kMaxSide);
    png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
    // Texts and colour profiles say nothing about the pixels, and libpng
    // would keep every one unpacked until the end: they are skipped unread.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, *info);
    *width = png_get_image_width(png, *info);
    *height = png_get_image_height(png, *info);
    char claim[96];
    if (tooLarge(*width, *height, claim, sizeof claim)) {
        png_error(png, claim);
    }
    if (pixels != nullptr) {
        // Palettes, grey of fewer bits and a transparent colour become
        // 8-bit channels; then colour, then an opaque alpha where none is.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, *info);
    if (png_get_rowbytes(png, *info) > kMaxPngRowBytes) {
        png_error(png, "row longer than any allowed");
    }
    const std::size_t stride = std::size_t{*width} * 4;
    if (pixels != nullptr) {
        if (png_get_rowbytes(png, *info) != stride) {
            png_error(png, "rows not of four bytes a pixel");
        }
        pixels->assign(stride * *height, 0);
    }
    // Each pass of an interlaced picture fills its own pixels of the same
    // rows, so the passes must land on the picture's own rows.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < *height; ++y) {
            png_read_row(png, pixels != nullptr ? pixels->data() + stride * y : row, nullptr);
        }
    }
    png_read_end(png, nullptr);
    return true;
}

Image::Inspection inspectPng(const std::string& bytes, std::vector<std::uint8_t>* pixels) {
    PngSource source;
    source.data = reinterpret_cast<const unsigned char*>(bytes.data());
    source.size = bytes.size();
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, &pngError, &pngWarning);
    if (png == nullptr) {
        return refused("PNG: cannot start the decoder");
    }
    png_set_read_fn(png, &source, &pngRead);
    std::vector<png_byte> row(kMaxPngRowBytes);
    png_infop info = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    const bool decoded = decodePng(png, &info, row.data(), &width, &height, pixels);
    png_destroy_read_struct(&png, &info, nullptr);
    if (decoded) {
        return accepted(width, height);
    }
    std::string reason = std::string("PNG: ") + source.error;
    if (source.warning[0] != '\0') {
        reason += std::string(" (last warning: ") + source.warning + ")";
    }
    return refused(std::move(reason));
}

// [JPEG] ----------------------------------------------------------------------

struct JpegErrors {
    jpeg_error_mgr manager; // first: libjpeg hands back its address
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

struct JpegProgress {
    jpeg_progress_mgr manager; // first: libjpeg hands back its address
    JpegErrors* errors;
};

JpegErrors* errorsOf(j_common_ptr cinfo) {
    return reinterpret_cast<JpegErrors*>(cinfo->err);
}

[[noreturn]] void jpegErrorExit(j_common_ptr cinfo) {
    JpegErrors* errors = errorsOf(cinfo);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

// libjpeg reports damaged data (cut short, stray bytes, bad codes) as a
// warning and goes on with grey in place of the lost pixels; such a picture
// does not decode completely, so the first warning ends the check. Only
// warnings about metadata, which lose no pixel, let it go on.
void jpegMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) {
        return; // tracing
    }
    const int code = cinfo->err->msg_code;
    if (code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM) {
        return;
    }
    jpegErrorExit(cinfo);
}

void jpegSilence(j_common_ptr /*cinfo*/) {}

void jpegProgress(j_common_ptr cinfo) {
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompress->input_scan_number <= kMaxJpegScans) {
        return;
    }
    JpegErrors* errors = reinterpret_cast<JpegProgress*>(cinfo->progress)->errors;
    std::snprintf(errors->message, sizeof errors->message, "more than %d scans", kMaxJpegScans);
    std::longjmp(errors->jump, 1);
}

// Reads every scan line into one row from the decoder's own pool; with
// `pixels`, into the caller's vector as RGBA instead.
bool decodeJpeg(j_decompress_ptr cinfo, JpegErrors* errors, JpegProgress* progress,
                const std::string* bytes, JDIMENSION* width, JDIMENSION* height,
                std::vector<std::uint8_t>* pixels) {
    if (setjmp(errors->jump)) {
        return false;
    }
    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = kMaxJpegMemory;
    cinfo->progress = &progress->manager;
    jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char*>(bytes->data()),
                 static_cast<unsigned long>(bytes->size()));
    jpeg_read_header(cinfo, TRUE);
    *width = cinfo->image_width;
    *height = cinfo->image_height;
    if (tooLarge(*width, *height, errors->message, sizeof errors->message)) {
        return false;
    }
    if (pixels != nullptr) {
        // Ink separations have no colour of their own to show.
        if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) {
            std::snprintf(errors->message, sizeof errors->message, "CMYK is not shown");
            return false;
        }
        cinfo->out_color_space = JCS_EXT_RGBA;
    }
    jpeg_start_decompress(cinfo);
    if (pixels != nullptr) {
        if (cinfo->output_components != 4 || cinfo->output_width != *width ||
            cinfo->output_height != *height) {
            std::snprintf(errors->message, sizeof errors->message, "no RGBA output");
            return false;
        }
        const std::size_t stride = std::size_t{*width} * 4;
        pixels->assign(stride * *height, 0);
        while (cinfo->output_scanline < cinfo->output_height) {
            JSAMPROW at = pixels->data() + stride * cinfo->output_scanline;
            jpeg_read_scanlines(cinfo, &at, 1);
        }
        jpeg_finish_decompress(cinfo);
        return true;
    }
    JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
        cinfo->output_width * static_cast<JDIMENSION>(cinfo->output_components), 1);
    while (cinfo->output_scanline < cinfo->output_height) {
        jpeg_read_scanlines(cinfo, row, 1);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

Image::Inspection inspectJpeg(const std::string& bytes, std::vector<std::uint8_t>* pixels) {
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
        return refused("JPEG: too long");
    }
    JpegErrors errors{};
    jpeg_decompress_struct cinfo{};
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = &jpegErrorExit;
    errors.manager.emit_message = &jpegMessage;
    errors.manager.output_message = &jpegSilence;
    JpegProgress progress{};
    progress.manager.progress_monitor = &jpegProgress;
    progress.errors = &errors;
    JDIMENSION width = 0;
    JDIMENSION height = 0;
    const bool decoded = decodeJpeg(&cinfo, &errors, &progress, &bytes, &width, &height, pixels);
    jpeg_destroy_decompress(&cinfo);
    if (decoded) {
        return accepted(width, height);
    }
    return refused(std::string("JPEG: ") + errors.message);
}

Image::Inspection inspectAny(const std::string& bytes, std::vector<std::uint8_t>* pixels) {
    if (isPng(bytes)) {
        return inspectPng(bytes, pixels);
    }
    if (isJpeg(bytes)) {
        return inspectJpeg(bytes, pixels);
    }
    return refused("neither a PNG nor a JPEG");
}

} // namespace

Image::Inspection Image::inspect(const std::string& bytes) {
    return inspectAny(bytes, nullptr);
}

std::optional<Image::Pixels> Image::decode(const std::string& bytes, std::string* refusal) {
    Pixels out;
    Inspection inspection = inspectAny(bytes, &out.rgba);
    if (!inspection.size) {
        if (refusal != nullptr) {
            *refusal = std::move(inspection.refusal);
        }
        return std::nullopt;
    }
    out.width = static_cast<unsigned>(inspection.size->width);
    out.height = static_cast<unsigned>(inspection.size->height);
    return out;
}

std::optional<Size> Image::sizeOfData(const std::string& bytes) {
    return inspect(bytes).size;
}

std::optional<Size> Image::sizeOfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return sizeOfData(bytes);
}

bool Image::isDecodable(const std::string& bytes) {
    return inspect(bytes).isDecodable();
}

} // namespace engine
