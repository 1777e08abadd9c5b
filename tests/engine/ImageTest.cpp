/*
 * Checks the image decoder with PNG and JPEG data made in memory by the helpers of the test
 * support, from ordinary pictures to damaged files and false size claims. Most tables go through
 * expectVerdict(), which puts the same bytes to inspect(), sizeOfData(), isDecodable() and
 * decode() and demands one common answer. The pixels are compared in a test of their own, against
 * the formula the PNG encoder draws with. Further tests cover the limits on size and memory and
 * the reading from a file.
 */
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ImageTestSupport.hpp"
#include "engine/Image.hpp"
#include "tests/support/TempDir.hpp"

namespace {

using engine::Image;
using engine::Size;
using namespace imagetest;
using testsupport::TempDir;

// Every way of asking gives the same answer: a size only for whole pictures,
// and pixels of that size only for them.
void expectVerdict(const std::string& data, const std::optional<Size>& size,
                   const std::string& refusalPart) {
    const Image::Inspection inspection = Image::inspect(data);
    EXPECT_EQ(inspection.size, size);
    EXPECT_EQ(Image::sizeOfData(data), size);
    EXPECT_EQ(Image::isDecodable(data), size.has_value());
    std::string decodeRefusal;
    const auto decoded = Image::decode(data, &decodeRefusal);
    EXPECT_EQ(decoded.has_value(), size.has_value());
    // Both are tested so that a wrong verdict, already reported above, does not lead to reading an
    // empty optional.
    if (decoded && size) {
        EXPECT_EQ(decoded->width, static_cast<unsigned>(size->width));
        EXPECT_EQ(decoded->height, static_cast<unsigned>(size->height));
        // Four bytes a pixel. Widening the width first makes the product a size_t rather than a
        // 32-bit number.
        EXPECT_EQ(decoded->rgba.size(), std::size_t{decoded->width} * decoded->height * 4);
    } else if (!decoded) {
        // The caller of decode() must be told the same reason that inspect() gives.
        EXPECT_EQ(decodeRefusal, inspection.refusal);
    }
    if (size) {
        EXPECT_EQ(inspection.refusal, "");
    } else {
        // Asking for a certain reason keeps a row from passing because the data is broken in some
        // way it did not intend. For whole pictures the part is not looked at.
        EXPECT_NE(inspection.refusal.find(refusalPart), std::string::npos)
            << "refused for another reason: " << inspection.refusal;
    }
}

struct Whole {
    const char* reason;
    std::string data;
    Size size;
};

// A PNG with chunks that say nothing about its pixels before them: a
// compressed text and a colour profile that is garbage.
std::string pngWithAncillaryChunks() {
    const std::string png = encodePng(6, 6);
    // The signature takes 8 bytes and the IHDR chunk 25: length 4, type 4, data 13 and checksum 4.
    // IHDR has to stay the first chunk, so the additions go right behind it.
    const std::size_t afterHeader = 8 + 25;
    // The lengths 9 and 5 count the two zero bytes that end each literal, which would be lost
    // without them.
    return png.substr(0, afterHeader) +
           pngChunk("zTXt", std::string("Comment\0\0", 9) + "\x78\x9c\x03\x00\x00\x00\x00\x01") +
           pngChunk("iCCP", std::string("icc\0\0", 5) + "not a profile") + png.substr(afterHeader);
}

TEST(ImageTest, WholePicturesDecodeWithTheirSize) {
    std::string fillBytes = encodeJpeg(24, 8);
    // Puts three more 0xFF bytes at the frame marker. The size the decoder reports must not change
    // because of them.
    fillBytes.insert(jpegMarkerAt(fillBytes, 0xC0), "\xFF\xFF\xFF");
    const std::vector<Whole> rows = {
        {"png, 8-bit RGB", encodePng(3, 2), Size(3, 2)},
        {"png, RGBA", encodePng(17, 5, PNG_COLOR_TYPE_RGBA), Size(17, 5)},
        {"png, grey", encodePng(9, 30, PNG_COLOR_TYPE_GRAY), Size(9, 30)},
        {"png, grey with alpha", encodePng(8, 8, PNG_COLOR_TYPE_GRAY_ALPHA), Size(8, 8)},
        {"png, 1-bit grey", encodePng(13, 3, PNG_COLOR_TYPE_GRAY, 1), Size(13, 3)},
        {"png, palette", encodePng(40, 20, PNG_COLOR_TYPE_PALETTE), Size(40, 20)},
        {"png, 4-bit palette", encodePng(7, 7, PNG_COLOR_TYPE_PALETTE, 4), Size(7, 7)},
        {"png, 16-bit RGBA (the widest rows)", encodePng(33, 9, PNG_COLOR_TYPE_RGBA, 16),
         Size(33, 9)},
        {"png, interlaced: seven passes over the rows",
         encodePng(37, 23, PNG_COLOR_TYPE_RGB, 8, Interlace::Adam7), Size(37, 23)},
        {"png, interlaced and smaller than a pass",
         encodePng(1, 1, PNG_COLOR_TYPE_RGBA, 8, Interlace::Adam7), Size(1, 1)},
        {"png, the size of the largest ad", encodePng(1040, 800), Size(1040, 800)},
        {"png followed by bytes after its end", encodePng(4, 4) + "trailing", Size(4, 4)},
        {"png with a text and a broken colour profile, neither of them pixels",
         pngWithAncillaryChunks(), Size(6, 6)},
        {"jpeg, 4:2:0 colour with a JFIF segment first", encodeJpeg(5, 4), Size(5, 4)},
        {"jpeg, 4:4:4 colour", encodeJpeg(31, 17, kFullChroma), Size(31, 17)},
        {"jpeg, grey", encodeJpeg(16, 9, kGrey), Size(16, 9)},
        {"jpeg, progressive", encodeJpeg(50, 40, kProgressive), Size(50, 40)},
        {"jpeg, progressive grey", encodeJpeg(8, 64, kGrey | kProgressive), Size(8, 64)},
        {"jpeg, fill bytes before a marker, which the format allows", fillBytes, Size(24, 8)},
        {"jpeg, the size of the largest ad", encodeJpeg(1040, 800), Size(1040, 800)},
    };
    for (const Whole& row : rows) {
        SCOPED_TRACE(row.reason);
        expectVerdict(row.data, row.size, "");
    }
}

struct Decoded {
    const char* reason;
    std::string data;
    // The RGBA the picture holds at a pixel.
    std::function<std::array<int, 4>(int x, int y)> expected;
};

// encodePng's gradient: byte k of row y is 3k + 5y (mod 256).
int gradient(int k, int y) {
    // For k = 100 and y = 10 the sum is 350, which wraps to 94.
    return (k * 3 + y * 5) & 0xFF;
}

// Every kind of PNG comes out as 8-bit straight RGBA, the rows from the top
// and every pass of an interlaced picture in its place; a JPEG as its colours
// with an opaque alpha.
TEST(ImageTest, PicturesDecodeToStraightRgba) {
    // Each function works out a pixel from the encoder's row bytes, so what differs between rows
    // is how many bytes a pixel takes and how they become colours.
    const std::vector<Decoded> rows = {
        {"png, 8-bit RGB: opaque", encodePng(7, 5),
         [](int x, int y) {
             // Three bytes a pixel: x = 2 in row 1 starts at byte 6 and gives 23, 26 and 29.
             return std::array<int, 4>{gradient(x * 3, y), gradient(x * 3 + 1, y),
                                       gradient(x * 3 + 2, y), 255};
         }},
        {"png, RGBA: its alpha as it is", encodePng(6, 4, PNG_COLOR_TYPE_RGBA),
         [](int x, int y) {
             return std::array<int, 4>{gradient(x * 4, y), gradient(x * 4 + 1, y),
                                       gradient(x * 4 + 2, y), gradient(x * 4 + 3, y)};
         }},
        {"png, grey: the same in every colour", encodePng(9, 3, PNG_COLOR_TYPE_GRAY),
         [](int x, int y) {
             const int v = gradient(x, y);
             return std::array<int, 4>{v, v, v, 255};
         }},
        {"png, grey with alpha", encodePng(5, 5, PNG_COLOR_TYPE_GRAY_ALPHA),
         [](int x, int y) {
             const int v = gradient(x * 2, y);
             return std::array<int, 4>{v, v, v, gradient(x * 2 + 1, y)};
         }},
        {"png, 1-bit grey: black or white", encodePng(13, 3, PNG_COLOR_TYPE_GRAY, 1),
         [](int x, int y) {
             // Eight pixels share a byte, the leftmost in the highest bit. For x = 12 and y = 1,
             // byte 1 holds 8, and shifting by 7 - 4 = 3 leaves a 1, so the pixel is white.
             const int v = (gradient(x / 8, y) >> (7 - x % 8)) & 1 ? 255 : 0;
             return std::array<int, 4>{v, v, v, 255};
         }},
        {"png, palette: the colours it names", encodePng(11, 4, PNG_COLOR_TYPE_PALETTE),
         [](int x, int y) {
             // The byte is an index here, and the palette maps it to a colour: 40 becomes 40, 215
             // and 280 mod 256 = 24.
             const int i = gradient(x, y);
             return std::array<int, 4>{i, 255 - i, (i * 7) & 0xFF, 255};
         }},
        {"png, 16-bit RGBA: the high bytes", encodePng(4, 3, PNG_COLOR_TYPE_RGBA, 16),
         [](int x, int y) {
             // Eight bytes a pixel, two for each channel with the high one first, so the even
             // offsets are the bytes that survive.
             return std::array<int, 4>{gradient(x * 8, y), gradient(x * 8 + 2, y),
                                       gradient(x * 8 + 4, y), gradient(x * 8 + 6, y)};
         }},
        {"png, interlaced: every pass in its place",
         encodePng(37, 23, PNG_COLOR_TYPE_RGB, 8, Interlace::Adam7),
         [](int x, int y) {
             // The same formula as for the plain RGB picture: interlacing changes the order in the
             // file and must not change where a pixel ends up.
             return std::array<int, 4>{gradient(x * 3, y), gradient(x * 3 + 1, y),
                                       gradient(x * 3 + 2, y), 255};
         }},
    };
    for (const Decoded& row : rows) {
        SCOPED_TRACE(row.reason);
        const auto decoded = Image::decode(row.data);
        ASSERT_TRUE(decoded);
        for (unsigned y = 0; y < decoded->height; ++y)
            for (unsigned x = 0; x < decoded->width; ++x) {
                const std::size_t at = (std::size_t{y} * decoded->width + x) * 4;
                const std::array<int, 4> got = {decoded->rgba[at], decoded->rgba[at + 1],
                                                decoded->rgba[at + 2], decoded->rgba[at + 3]};
                // Stops at the first wrong pixel; a shifted row would otherwise report nearly
                // every one.
                ASSERT_EQ(got, row.expected(static_cast<int>(x), static_cast<int>(y)))
                    << "at " << x << ", " << y;
            }
    }
    // A JPEG is lossy: grey stays grey, and nothing lets the frame through.
    const auto grey = Image::decode(encodeJpeg(16, 9, kGrey));
    ASSERT_TRUE(grey);
    // One step a pixel. The grey level itself is not compared, as the compression may change it.
    for (std::size_t at = 0; at < grey->rgba.size(); at += 4) {
        EXPECT_EQ(grey->rgba[at], grey->rgba[at + 1]);
        EXPECT_EQ(grey->rgba[at], grey->rgba[at + 2]);
        EXPECT_EQ(grey->rgba[at + 3], 255);
    }
}

struct Refused {
    const char* reason;
    std::string data;
    const char* refusalPart; // what the refusal must name
};

// A progressive grey JPEG whose every coefficient arrives in eleven
// successive-approximation scans: 704 scans in all, each valid.
std::string jpegOfManyScans() {
    std::vector<jpeg_scan_info> scans;
    // Ss and Se bound the coefficients a scan carries; Ah and Al are the bit positions before and
    // after it. The component index stays 0, the single grey one.
    auto add = [&scans](int ss, int se, int ah, int al) {
        jpeg_scan_info scan{};
        scan.comps_in_scan = 1;
        scan.Ss = ss;
        scan.Se = se;
        scan.Ah = ah;
        scan.Al = al;
        scans.push_back(scan);
    };
    for (int k = 0; k < 64; ++k) {
        // The first scan of a coefficient leaves out its ten lowest bits, and each of the ten that
        // follow adds one, down to bit 0. That makes 11 scans for each of 64 coefficients, 704 in
        // all.
        add(k, k, 0, 10);
        for (int bit = 10; bit > 0; --bit) {
            add(k, k, bit, bit - 1);
        }
    }
    return encodeJpeg(16, 16, kGrey | kProgressive, 90, scans);
}

TEST(ImageTest, HostileAndBrokenBytesAreRefused) {
    const std::string png = encodePng(16, 16);
    const std::string jpeg = encodeJpeg(16, 16);
    std::string badCrc = png;
    // The last 12 bytes are the IEND chunk and the 4 before them the checksum of the image data.
    // Going back 20 therefore lands on the first of the last four data bytes, and the checksum no
    // longer fits.
    badCrc[png.size() - 20] ^= 0x55; // inside the image data chunk
    // Several of the expected parts are words from the messages of libpng and libjpeg, so a
    // library with other wording can fail a row although the data is still refused.
    const std::vector<Refused> rows = {
        // The files of the decoder fault.
        {"jpeg Huffman table counting past 256 values", jpegOverlongHuffmanTable(),
         "Premature end"},
        {"jpeg frame header and no image data", jpegFrameWithoutData(), "missing SOS"},
        {"jpeg with stray bytes before its frame header", jpegStrayBytesBeforeFrame(),
         "extraneous bytes"},
        {"png claiming 8192 x 8192 in a few dozen bytes", pngHugeClaim(), "user limit"},
        {"png cut short in its image data", pngTruncated(), "cut short"},
        // Damage of every other kind.
        {"png cut at the end of its image data", png.substr(0, png.size() - 20), "cut short"},
        {"png whose image data fails its checksum", badCrc, "IDAT"},
        {"png header only", pngClaiming(640, 960), "cut short"},
        {"png cut inside the header", png.substr(0, 20), "cut short"},
        {"png with zero width", pngClaiming(0, 5, idatFragment()), "zero"},
        {"png claiming 100000 x 100000", pngClaiming(100000, 100000, idatFragment()), "user limit"},
        {"png with image data that stops early",
         pngClaiming(64, 64, idatFragment()) + pngChunk("IEND", ""), "image data"},
        {"jpeg cut in half", jpeg.substr(0, jpeg.size() / 2), "Premature end"},
        {"jpeg without its end marker", jpeg.substr(0, jpeg.size() - 2), "Premature end"},
        {"jpeg header only", jpeg.substr(0, 40), "Premature end"},
        {"jpeg scan before any frame", bytes({0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x00, 0x00}),
         "SOS before SOF"},
        {"jpeg segment length past the end", bytes({0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xF0}),
         "Premature end"},
        {"jpeg frame header cut", bytes({0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00}),
         "Premature end"},
        {"progressive jpeg frame after fill bytes, then nothing",
         bytes({0xFF, 0xD8, 0xFF, 0xFF, 0xC2, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x20, 0x03}),
         "Premature end"},
        {"progressive jpeg of 704 scans, each a pass over the picture", jpegOfManyScans(),
         "more than 500 scans"},
        {"gif", std::string("GIF89a\x02\x00\x02\x00", 10), "neither"},
        {"html error page", "<html>404</html>", "neither"},
        {"empty", "", "neither"},
    };
    for (const Refused& row : rows) {
        SCOPED_TRACE(row.reason);
        expectVerdict(row.data, std::nullopt, row.refusalPart);
    }
}

struct Boundary {
    const char* reason;
    std::string data;
    // Empty when the picture must be refused, and refusalPart then names the limit.
    std::optional<Size> size;
    const char* refusalPart = "";
};

// Both limits hold: at most 4096 on a side and at most 32 MiB of pixels at
// four bytes each (8 Mi pixels). The refused rows carry no pixel data at all,
// or far too little for their claim, so a refusal that names the limit came
// from the header alone. Accepted rows are 1-bit grey so that they stay small.
TEST(ImageTest, SizeLimitsAreReadFromTheHeader) {
    // At four bytes a pixel, 2896 squared takes 33,547,264 bytes, just below the 33,554,432 of 32
    // MiB, and 2897 squared takes 33,570,436, just above. 4096 x 2048 hits the limit exactly and
    // is accepted, so the limit is inclusive.
    const std::vector<Boundary> rows = {
        {"the largest square within 32 MiB", encodePng(2896, 2896, PNG_COLOR_TYPE_GRAY, 1),
         Size(2896, 2896)},
        {"one more on each side passes 32 MiB", pngClaiming(2897, 2897, idatFragment()),
         std::nullopt, "MiB of pixels"},
        {"the widest side at exactly 32 MiB", encodePng(4096, 2048, PNG_COLOR_TYPE_GRAY, 1),
         Size(4096, 2048)},
        {"one row more than 32 MiB", pngClaiming(4096, 2049, idatFragment()), std::nullopt,
         "MiB of pixels"},
        {"a 4096 x 4096 header passes the side rule but not 32 MiB",
         pngClaiming(4096, 4096, idatFragment()), std::nullopt, "MiB of pixels"},
        {"the longest side allowed", encodePng(4096, 1, PNG_COLOR_TYPE_GRAY, 1), Size(4096, 1)},
        {"one column past the longest side", pngClaiming(4097, 1, idatFragment()), std::nullopt,
         "user limit"},
        {"one row past the longest side", pngClaiming(1, 4097, idatFragment()), std::nullopt,
         "user limit"},
        {"jpeg, the largest square within 32 MiB", encodeJpeg(2896, 2896, kGrey), Size(2896, 2896)},
        {"jpeg, one more on each side", jpegClaiming(2897, 2897), std::nullopt, "MiB of pixels"},
        {"jpeg, one column past the longest side", jpegClaiming(4097, 16), std::nullopt,
         "over 4096 on a side"},
        {"jpeg, the format's largest claim", jpegClaiming(65500, 65500), std::nullopt,
         "over 4096 on a side"},
    };
    for (const Boundary& row : rows) {
        SCOPED_TRACE(row.reason);
        expectVerdict(row.data, row.size, row.refusalPart);
    }
}

// A progressive JPEG holds all its coefficients until its last scan; the
// decoder may not take more memory for them than 32 MiB of pixels would.
TEST(ImageTest, ProgressiveJpegMemoryIsBounded) {
    // Full chroma is what makes the larger picture pass the bound. With colour planes halved on
    // both sides, 2896 x 2896 would need about 24 MiB of coefficients and would not test it.
    const unsigned look = kProgressive | kFullChroma;
    // 2048 x 2048 x 3 colours x 2 bytes: 24 MiB of coefficients.
    expectVerdict(encodeJpeg(2048, 2048, look, 50), Size(2048, 2048), "");
    // 2896 x 2896 x 3 x 2: 48 MiB, though the picture is within 32 MiB of pixels.
    expectVerdict(encodeJpeg(2896, 2896, look, 50), std::nullopt, "JPEG");
}

TEST(ImageTest, SizeOfFileReadsTheFile) {
    TempDir dir;
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // it is read below.
    std::ofstream(dir.file("icon.jpg"), std::ios::binary) << encodeJpeg(100, 50);
    std::ofstream(dir.file("cut.png"), std::ios::binary) << pngTruncated();
    EXPECT_EQ(Image::sizeOfFile(dir.file("icon.jpg")), Size(100, 50));
    EXPECT_EQ(Image::sizeOfFile(dir.file("cut.png")), std::nullopt);
    // A file that does not exist gives an empty result, the same as one that holds a broken
    // picture.
    EXPECT_EQ(Image::sizeOfFile(dir.file("missing.png")), std::nullopt);
}

} // namespace
