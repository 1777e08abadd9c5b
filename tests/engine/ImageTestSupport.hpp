#pragma once

// Pictures for the image tests, written by libpng and libjpeg in the test
// itself, and the hostile files the decoders must refuse.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace imagetest {

enum class Interlace { None, Adam7 };

// A gradient, so that every row differs and filters and compression work.
inline std::string encodePng(std::uint32_t width, std::uint32_t height,
                             int colorType = PNG_COLOR_TYPE_RGB, int bitDepth = 8,
                             Interlace interlace = Interlace::None) {
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write the picture";
        return {};
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t length) {
            static_cast<std::string*>(png_get_io_ptr(p))
                ->append(reinterpret_cast<const char*>(data), length);
        },
        nullptr);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, width, height, bitDepth, colorType,
                 interlace == Interlace::Adam7 ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[256];
        for (int i = 0; i < 256; ++i) {
            palette[i] = {static_cast<png_byte>(i), static_cast<png_byte>(255 - i),
                          static_cast<png_byte>(i * 7)};
        }
        png_set_PLTE(png, info, palette, 1 << bitDepth);
    }
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    row.resize(png_get_rowbytes(png, info));
    for (int pass = 0; pass < passes; ++pass) {
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::size_t x = 0; x < row.size(); ++x) {
                row[x] = static_cast<png_byte>(x * 3 + y * 5);
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// How a JPEG is written, as flags; 0 is 4:2:0 colour, baseline.
enum JpegLook : unsigned {
    kColour = 0,
    kGrey = 1u << 0,
    kProgressive = 1u << 1,
    kFullChroma = 1u << 2, // 4:4:4 instead of the usual 4:2:0
};

struct JpegWriteErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// scans: a progressive scan script of its own; empty: libjpeg's.
inline std::string encodeJpeg(std::uint32_t width, std::uint32_t height, unsigned look = kColour,
                              int quality = 90, std::vector<jpeg_scan_info> scans = {}) {
    const bool grey = (look & kGrey) != 0;
    jpeg_compress_struct cinfo{};
    JpegWriteErrors errors{};
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = [](j_common_ptr c) {
        std::longjmp(reinterpret_cast<JpegWriteErrors*>(c->err)->jump, 1);
    };
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    std::vector<JSAMPLE> row;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(out);
        ADD_FAILURE() << "libjpeg could not write the picture";
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if ((look & kFullChroma) != 0) {
        cinfo.comp_info[0].h_samp_factor = 1;
        cinfo.comp_info[0].v_samp_factor = 1;
    }
    if ((look & kProgressive) != 0) {
        jpeg_simple_progression(&cinfo);
    }
    if (!scans.empty()) {
        cinfo.scan_info = scans.data();
        cinfo.num_scans = static_cast<int>(scans.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    row.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(cinfo.input_components));
    while (cinfo.next_scanline < cinfo.image_height) {
        for (std::size_t x = 0; x < row.size(); ++x) {
            row[x] = static_cast<JSAMPLE>(x * 3 + cinfo.next_scanline * 5);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::string bytes(reinterpret_cast<const char*>(out), outSize);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return bytes;
}

inline std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) {
        out += static_cast<char>(v);
    }
    return out;
}

inline std::string bigEndian32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// One chunk with its length and checksum.
inline std::string pngChunk(const std::string& type, const std::string& data) {
    const std::string typed = type + data;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())));
    return bigEndian32(static_cast<std::uint32_t>(data.size())) + typed + bigEndian32(crc);
}

// A well-formed signature and header claiming `width` × `height` RGBA, then
// `rest` (the pixel data a reader that trusts the header would make room for).
inline std::string pngClaiming(std::uint32_t width, std::uint32_t height,
                               const std::string& rest = "") {
    const std::string header =
        bigEndian32(width) + bigEndian32(height) + std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + rest;
}

// The start of an image data stream: a few rows' worth of compressed zeros.
inline std::string idatFragment() {
    const std::string zeros(4096, '\0');
    std::vector<Bytef> packed(compressBound(static_cast<uLong>(zeros.size())));
    uLongf packedSize = static_cast<uLongf>(packed.size());
    compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(zeros.data()),
             static_cast<uLong>(zeros.size()));
    return pngChunk("IDAT",
                    std::string(reinterpret_cast<const char*>(packed.data()), packedSize / 2));
}

// Where the first marker `marker` (its 0xFF byte) starts; npos when absent.
inline std::size_t jpegMarkerAt(const std::string& jpeg, unsigned char marker) {
    for (std::size_t at = 2; at + 1 < jpeg.size(); ++at) {
        if (static_cast<unsigned char>(jpeg[at]) == 0xFF &&
            static_cast<unsigned char>(jpeg[at + 1]) == marker) {
            return at;
        }
    }
    return std::string::npos;
}

// A real JPEG whose frame header now claims `width` × `height`.
inline std::string jpegClaiming(std::uint16_t width, std::uint16_t height) {
    std::string jpeg = encodeJpeg(16, 16);
    const std::size_t frame = jpegMarkerAt(jpeg, 0xC0);
    if (frame == std::string::npos) {
        ADD_FAILURE() << "no frame header";
        return jpeg;
    }
    jpeg[frame + 5] = static_cast<char>(height >> 8);
    jpeg[frame + 6] = static_cast<char>(height);
    jpeg[frame + 7] = static_cast<char>(width >> 8);
    jpeg[frame + 8] = static_cast<char>(width);
    return jpeg;
}

// The hostile files of the decoder fault: each must be refused whole.
//
// A Huffman table segment whose counts run past the 256 values a table has.
inline std::string jpegOverlongHuffmanTable() {
    return bytes({0xFF, 0xD8, 0xFF, 0xC4, 0x01, 0xD9, 0x10, 0xFF, 0xD9});
}

// A start, a frame header of 16 × 16 grey and the end: no image data at all.
inline std::string jpegFrameWithoutData() {
    return bytes({0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x10, 0x00, 0x10, 0x01, 0x01,
                  0x11, 0x00, 0xFF, 0xD9});
}

// A real JPEG with two stray bytes before its frame header.
inline std::string jpegStrayBytesBeforeFrame() {
    std::string jpeg = encodeJpeg(16, 16);
    const std::size_t frame = jpegMarkerAt(jpeg, 0xC0);
    if (frame == std::string::npos) {
        ADD_FAILURE() << "no frame header";
        return jpeg;
    }
    return jpeg.insert(frame, "\x12\x34");
}

// 8192 × 8192 claimed by a file of a few dozen bytes.
inline std::string pngHugeClaim() {
    return pngClaiming(8192, 8192, idatFragment());
}

inline std::string pngTruncated() {
    const std::string png = encodePng(64, 64);
    return png.substr(0, png.size() * 2 / 3);
}

} // namespace imagetest
