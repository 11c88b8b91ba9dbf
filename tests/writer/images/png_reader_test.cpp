// The PNG reader over files made with ImageMagick and files written here
// chunk by chunk: every kind comes out of pdfimages pixel for pixel as
// convert reads the source (16-bit samples as their high bytes), passed
// through as the file's own IDAT data or decoded; transparency as a
// colour-key mask; resolution; options; damaged files, which fail cleanly.
#include <gtest/gtest.h>
#include <zlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/image_reader_suite.h"
#include "support/image_samples.h"
#include "support/memory_doc.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "support/writer_errors.h"
#include "writer/core/context.h"

using sheaf_test::MemoryDoc;
using sheaf_test::read_file;
using sheaf_test::run_program;
using sheaf_test::write_file;
using sheaf_test::WriterErrors;

namespace {

const std::string kSignature("\x89PNG\r\n\x1A\n", 8);

// One chunk of a PNG file.
struct Chunk {
  std::string type;
  std::string data;
};

std::string be32(uint32_t v) {
  return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
}

uint32_t read_be32(const std::string& b, size_t at) {
  return (uint32_t)(unsigned char)b[at] << 24 | (uint32_t)(unsigned char)b[at + 1] << 16 |
         (uint32_t)(unsigned char)b[at + 2] << 8 | (uint32_t)(unsigned char)b[at + 3];
}

// The chunks of a well-formed file, in their order.
std::vector<Chunk> chunks_of(const std::string& png) {
  std::vector<Chunk> chunks;
  for (size_t at = kSignature.size(); at + 12 <= png.size();) {
    uint32_t length = read_be32(png, at);
    chunks.push_back({png.substr(at + 4, 4), png.substr(at + 8, length)});
    at += 12 + length;
  }
  return chunks;
}

// The file of the chunks, each with its CRC.
std::string png_of(const std::vector<Chunk>& chunks) {
  std::string out = kSignature;
  for (const Chunk& c : chunks) {
    std::string body = c.type + c.data;
    uint32_t crc = (uint32_t)crc32(0, (const Bytef*)body.data(), (uInt)body.size());
    out += be32((uint32_t)c.data.size()) + body + be32(crc);
  }
  return out;
}

// The data of the file's IDAT chunks, one after the other.
std::string idat_data(const std::vector<Chunk>& chunks) {
  std::string data;
  for (const Chunk& c : chunks)
    if (c.type == "IDAT") data += c.data;
  return data;
}

// The chunks with the IDAT data cut into chunks of piece bytes, a chunk of
// no data among them.
std::vector<Chunk> split_idat(const std::vector<Chunk>& chunks, size_t piece) {
  std::vector<Chunk> out;
  for (const Chunk& c : chunks) {
    if (c.type == "IEND") {
      std::string data = idat_data(chunks);
      for (size_t at = 0; at < data.size(); at += piece) {
        out.push_back({"IDAT", data.substr(at, piece)});
        if (at == piece) out.push_back({"IDAT", ""});
      }
    }
    if (c.type != "IDAT") out.push_back(c);
  }
  return out;
}

// A file of the header's values and the rows (each a filter byte of 0 and
// its samples), the extra chunks between the header and the data.
std::string made_png(int width, int height, int depth, int color_type, const std::string& rows,
                     const std::vector<Chunk>& extra = {}) {
  std::string header =
      be32(width) + be32(height) + (char)depth + (char)color_type + '\0' + '\0' + '\0';
  std::vector<Chunk> chunks = {{"IHDR", header}};
  chunks.insert(chunks.end(), extra.begin(), extra.end());
  uLongf size = compressBound((uLong)rows.size());
  std::string data(size, '\0');
  compress((Bytef*)&data[0], &size, (const Bytef*)rows.data(), (uLong)rows.size());
  data.resize(size);
  chunks.push_back({"IDAT", data});
  chunks.push_back({"IEND", ""});
  return png_of(chunks);
}

// The object number of the first image pdfimages lists in pdf, or -1.
int first_image_object(const std::string& pdf) {
  sheaf_test::ProgramResult listed = run_program({"pdfimages", "-list", pdf});
  if (listed.exit_status != 0) return -1;
  std::string line;
  std::istringstream lines(listed.out);
  std::getline(lines, line);
  std::getline(lines, line);
  if (!std::getline(lines, line)) return -1;
  std::istringstream row(line);
  std::string field;
  for (int i = 0; i < 11 && row >> field; i++) {
  }
  return std::atoi(field.c_str());
}

}  // namespace

class PngReader : public sheaf_test::ImageReaderSuite {
 protected:
  // Files made with ImageMagick, once for the whole suite: an RGB plasma and
  // its variants, a 16-bit plasma, a bilevel drawing.
  static void SetUpTestSuite() {
    make_folder("png", ".png");
    sheaf_test::ProgramResult made = run_program(fixture_command(
        "convert -respect-parentheses -size 48x32 -seed 3 plasma: -depth 8 "
        "( +clone -interlace PNG -write PNG24:@interlaced.png +delete ) "
        "( +clone -alpha set -channel A -evaluate set 50% +channel -write PNG32:@rgba.png "
        "+delete ) "
        "( +clone -colorspace gray -define png:color-type=0 -define png:bit-depth=8 -write "
        "@gray.png -alpha set -channel A -evaluate set 50% +channel -define png:color-type=4 "
        "-write @gray-alpha.png +delete ) "
        "( +clone +dither -colors 16 -define png:bit-depth=4 -write PNG8:@palette.png "
        "-interlace PNG -write PNG8:@palette-interlaced.png +delete ) "
        "( -size 48x32 -seed 5 plasma: -depth 16 -write PNG48:@rgb16.png -colorspace gray "
        "-define png:color-type=0 -write @gray16.png +delete ) "
        "( -size 48x32 xc:white -fill black +antialias -draw 'circle 24,16 24,4' -colorspace "
        "gray -define png:color-type=0 -define png:bit-depth=1 -write @bilevel.png +delete ) "
        "PNG24:@rgb.png"));
    ASSERT_EQ(made.exit_status, 0) << made.err;
    std::string colour = sheaf_test::pixel_colour(fixture("palette.png"), 5, 5);
    ASSERT_NE(colour, "");
    made = run_program({"convert", fixture("palette.png"), "-transparent", colour,
                        "PNG8:" + fixture("transparent.png")});
    ASSERT_EQ(made.exit_status, 0) << made.err;
    // The RGB file's data in chunks of 100 bytes.
    write_file(fixture("chunked.png"),
               png_of(split_idat(chunks_of(read_file(fixture("rgb.png"))), 100)));
  }
};

TEST_F(PngReader, KindsComeOutPixelForPixel) {
  struct Case {
    const char* file;
    int pass_through;
    const char* listed;  // colour, bits
    const char* source;  // whose samples the image's are, when not its own
  };
  // The 16-bit files last: their samples are compared with the sources' high
  // bytes.
  const Case cases[] = {
      {"rgb.png", 1, "rgb 3 8", nullptr},
      {"chunked.png", 1, "rgb 3 8", nullptr},
      {"gray.png", 1, "gray 1 8", nullptr},
      {"bilevel.png", 1, "gray 1 1", nullptr},
      {"palette.png", 1, "index 1 4", nullptr},
      {"transparent.png", 1, "index 1 8", nullptr},
      {"interlaced.png", 0, "rgb 3 8", nullptr},
      {"palette-interlaced.png", 0, "index 1 4", nullptr},
      {"rgba.png", 0, "rgb 3 8", "rgb.png"},
      {"gray-alpha.png", 0, "gray 1 8", "gray.png"},
      {"rgb16.png", 0, "rgb 3 8", nullptr},
      {"gray16.png", 0, "gray 1 8", nullptr},
  };
  const int pages = (int)(sizeof cases / sizeof cases[0]), first_wide = pages - 1;
  std::string out = fixture("kinds.pdf");
  PdwContext* ctx = pdw_create_file(out.c_str(), 14);
  ASSERT_NE(ctx, nullptr);
  for (const Case& c : cases) {
    int32_t index = pdw_open_image_file(ctx, PDW_IMAGE_TYPE_PNG, fixture(c.file).c_str());
    ASSERT_GE(index, 0) << c.file;
    EXPECT_EQ(ctx->images.entries[index].pass_through, c.pass_through) << c.file;
    pdw_begin_page(ctx, 48, 32, 0);
    pdw_place_image(ctx, index, 0, 0, 1);
    pdw_end_page(ctx);
    pdw_close_image(ctx, index);
  }
  ASSERT_EQ(pdw_finish_file(ctx), 1);
  std::string message;
  EXPECT_TRUE(sheaf_test::check_pdf(out, pages, &message)) << message;
  EXPECT_EQ(run_program({"qpdf", "--check", out}).exit_status, 0);

  // The passed-through RGB image names the PNG predictor.
  sheaf_test::ProgramResult shown =
      run_program({"qpdf", "--show-object=" + std::to_string(first_image_object(out)), out});
  ASSERT_EQ(shown.exit_status, 0);
  const std::string& object = shown.out;
  EXPECT_NE(object.find("/Filter /FlateDecode"), std::string::npos) << object;
  EXPECT_NE(object.find("/DecodeParms << /Colors 3 /Columns 48 /Predictor 15 >>"),
            std::string::npos)
      << object;

  sheaf_test::ProgramResult listed = run_program({"pdfimages", "-list", out});
  ASSERT_EQ(listed.exit_status, 0);
  const std::string& list = listed.out;
  std::string line;
  std::istringstream lines(list);
  std::getline(lines, line);
  std::getline(lines, line);
  for (const Case& c : cases) {
    ASSERT_TRUE(std::getline(lines, line)) << list;
    std::istringstream row(line);
    std::string page, num, type, width, height, color, comp, bits;
    row >> page >> num >> type >> width >> height >> color >> comp >> bits;
    EXPECT_EQ(color + " " + comp + " " + bits, c.listed) << c.file;
    EXPECT_EQ(width + "x" + height, "48x32") << c.file;
  }

  std::vector<std::string> sources;
  for (int page = 1; page < first_wide; page++) {
    const Case& c = cases[page - 1];
    sources.push_back(fixture(c.source ? c.source : c.file));
  }
  std::string want = sheaf_test::file_samples(sources, "rgb", fixture("want.raw"));
  std::string wide;
  ASSERT_EQ(run_program({"convert", fixture("rgb16.png"), fixture("gray16.png"), "-depth", "16",
                         "-endian", "MSB", "rgb:" + fixture("wide.raw")})
                .exit_status,
            0);
  wide = read_file(fixture("wide.raw"));
  for (size_t i = 0; i < wide.size(); i += 2) want += wide[i];
  std::string got = sheaf_test::pdf_image_samples(out, 1, pages, dir, "rgb");
  const size_t n = 48 * 32 * 3;
  ASSERT_EQ(want.size(), n * pages);
  ASSERT_EQ(got.size(), want.size());
  for (int page = 1; page <= pages; page++)
    EXPECT_TRUE(got.compare((page - 1) * n, n, want, (page - 1) * n, n) == 0)
        << cases[page - 1].file;
}

TEST_F(PngReader, PassedThroughDataAreTheIdatData) {
  // Chunked with a chunk of no data after the first: the stream is every
  // chunk's data, without their headers and CRCs.
  std::string chunked = read_file(fixture("chunked.png"));
  sheaf_test::OpenedImage o = open_bytes(chunked);
  ASSERT_EQ(o.index, 0);
  EXPECT_EQ(sheaf_test::first_stream(o.written), idat_data(chunks_of(chunked)));
  EXPECT_NE(o.written.find("/Filter /FlateDecode /DecodeParms <</Predictor 15 /Columns 48 "
                           "/Colors 3 >> "),
            std::string::npos)
      << o.written.substr(0, 300);
  sheaf_test::OpenedImage bilevel = open_file(fixture("bilevel.png"));
  EXPECT_NE(
      bilevel.written.find("/DecodeParms <</Predictor 15 /Columns 48 /BitsPerComponent 1 >> "),
      std::string::npos);
  // Data that end early fail the open, and nothing is written.
  std::vector<Chunk> chunks = chunks_of(chunked);
  std::vector<Chunk> short_data;
  for (const Chunk& c : chunks)
    if (c.type != "IDAT" || short_data.back().type != "IDAT" || c.data.empty())
      short_data.push_back(c);
  sheaf_test::OpenedImage cut = open_bytes(png_of(short_data));
  EXPECT_EQ(cut.index, -1);
  EXPECT_EQ(cut.written, "");
}

TEST_F(PngReader, TransparencyBecomesAColourKey) {
  // ImageMagick's transparent colour, found in its palette's alphas.
  std::string alphas;
  for (const Chunk& c : chunks_of(read_file(fixture("transparent.png"))))
    if (c.type == "tRNS") alphas = c.data;
  size_t transparent = 0;
  while (transparent < alphas.size() && (unsigned char)alphas[transparent] >= 0x80) transparent++;
  ASSERT_LT(transparent, alphas.size());
  std::string mask =
      "/Mask [" + std::to_string(transparent) + " " + std::to_string(transparent) + "] ";
  EXPECT_NE(open_file(fixture("transparent.png")).written.find(mask), std::string::npos);

  const std::string palette("\0\0\0\xFF\0\0\0\xFF\0\0\0\xFF\xFF\xFF\xFF", 15);
  const std::string indexes("\0\0\x01\x02", 4);
  struct Case {
    int width;
    int depth;
    int color_type;
    std::string rows;
    std::vector<Chunk> extra;
    const char* mask;  // nullptr: none
  };
  const Case cases[] = {
      // The first index less than half opaque.
      {3,
       8,
       3,
       indexes,
       {{"PLTE", palette}, {"tRNS", std::string("\xFF\xFF\x80\x7F\0", 5)}},
       "/Mask [3 3] "},
      {3, 8, 3, indexes, {{"PLTE", palette}, {"tRNS", "\x80\x80\x80\x80\x80"}}, nullptr},
      // A 16-bit key is reduced to its high byte, as the samples are.
      {2, 16, 0, std::string("\0\x12\x34\x56\x78", 5), {{"tRNS", "\x12\x34"}}, "/Mask [18 18] "},
      {1,
       8,
       2,
       std::string("\0\x0A\x14\x1E", 4),
       {{"tRNS", std::string("\0\x0A\0\x14\0\x1E", 6)}},
       "/Mask [10 10 20 20 30 30] "},
      {1,
       16,
       2,
       std::string(7, '\0'),
       {{"tRNS", "\x0A\x01\x14\x02\x1E\x03"}},
       "/Mask [10 10 20 20 30 30] "},
      // A key no sample of the depth can have.
      {1, 2, 0, std::string("\0\x40", 2), {{"tRNS", std::string("\0\x04", 2)}}, nullptr},
  };
  for (const Case& c : cases) {
    std::string png = made_png(c.width, 1, c.depth, c.color_type, c.rows, c.extra);
    sheaf_test::OpenedImage o = open_bytes(png);
    ASSERT_EQ(o.index, 0) << c.depth << " " << c.color_type;
    if (c.mask)
      EXPECT_NE(o.written.find(c.mask), std::string::npos) << c.mask << o.written;
    else
      EXPECT_EQ(o.written.find("/Mask"), std::string::npos) << o.written;
  }

  // The colour-key keyword turns it round: no mask, or a key of zeros.
  EXPECT_EQ(open_file(fixture("transparent.png"), PDW_IMAGE_OPTION_COLOR_KEY).written.find("/Mask"),
            std::string::npos);
  EXPECT_NE(open_file(fixture("rgb.png"), PDW_IMAGE_OPTION_COLOR_KEY)
                .written.find("/Mask [0 0 0 0 0 0] "),
            std::string::npos);
  EXPECT_EQ(open_file(fixture("rgb.png")).written.find("/Mask"), std::string::npos);
}

TEST_F(PngReader, SixteenBitSamplesKeepTheirHighBytes) {
  // Gray 0x1234 and 0xF0F0 with four unused low bits (sBIT 12) and 0x1234
  // transparent: the samples are the high bytes, unshifted, and the first
  // pixel shows the page through.
  std::string png = made_png(2, 1, 16, 0, std::string("\0\x12\x34\xF0\xF0", 5),
                             {{"sBIT", "\x0C"}, {"tRNS", "\x12\x34"}});
  std::string path = fixture("sixteen.png");
  write_file(path, png);
  MemoryDoc doc;
  pdw_set_deflate_level(doc.ctx, 0);
  size_t mark = doc.mark();
  ASSERT_EQ(pdw_open_image(doc.ctx, "png", path.c_str(), "", 0), 0);
  EXPECT_EQ(sheaf_test::first_stream(doc.since(mark)), "\x12\xF0");

  std::string out = fixture("sixteen.pdf");
  PdwContext* ctx = pdw_create_file(out.c_str(), 14);
  ASSERT_NE(ctx, nullptr);
  int32_t index = pdw_open_image_file(ctx, PDW_IMAGE_TYPE_PNG, path.c_str());
  ASSERT_EQ(index, 0);
  pdw_begin_page(ctx, 20, 10, 0);
  pdw_set_rgb(ctx, "fill", 0, 0, 0);
  pdw_rect(ctx, 0, 0, 20, 10);
  pdw_fill_path(ctx);
  pdw_place_image(ctx, index, 0, 0, 10);
  pdw_end_page(ctx);
  ASSERT_EQ(pdw_finish_file(ctx), 1);
  ASSERT_EQ(run_program({"pdftoppm", "-r", "72", "-gray", out, fixture("sixteen")}).exit_status, 0);
  std::string pgm = read_file(fixture("sixteen-1.pgm"));
  std::string header = "P5\n20 10\n255\n";
  ASSERT_EQ(pgm.size(), header.size() + 200);
  EXPECT_EQ((unsigned char)pgm[header.size() + 5 * 20 + 5], 0);      // the black page
  EXPECT_EQ((unsigned char)pgm[header.size() + 5 * 20 + 15], 0xF0);  // the second pixel
}

TEST_F(PngReader, ResolutionAndOptions) {
  const std::string row("\0\x80", 2);
  struct Case {
    std::string phys;
    float x, y;
  };
  const Case cases[] = {
      {be32(3780) + be32(3780) + '\x01', 96.012f, 96.012f},
      {be32(3780) + be32(7560) + '\x01', 96.012f, 192.024f},
      {be32(1) + be32(2) + '\0', -1, -2},
  };
  for (const Case& c : cases) {
    sheaf_test::OpenedImage o = open_bytes(made_png(1, 1, 8, 0, row, {{"pHYs", c.phys}}));
    ASSERT_EQ(o.index, 0);
    EXPECT_FLOAT_EQ(o.entry.x_resolution, c.x);
    EXPECT_FLOAT_EQ(o.entry.y_resolution, c.y);
  }
  sheaf_test::OpenedImage plain = open_bytes(made_png(1, 1, 8, 0, row));
  EXPECT_EQ(plain.entry.x_resolution, 0);
  EXPECT_EQ(plain.entry.y_resolution, 0);

  WriterErrors errors;
  // A one-bit gray image can be a stencil mask; RGB cannot.
  sheaf_test::OpenedImage stencil = open_file(fixture("bilevel.png"), PDW_IMAGE_OPTION_STENCIL);
  ASSERT_EQ(stencil.index, 0);
  EXPECT_NE(stencil.written.find("/ImageMask true "), std::string::npos);
  EXPECT_EQ(open_file(fixture("rgb.png"), PDW_IMAGE_OPTION_STENCIL).index, -1);
  EXPECT_EQ(open_file(fixture("rgb.png"), "masked").index, 0);
  EXPECT_EQ(open_file(fixture("rgb.png"), PDW_IMAGE_OPTION_MASK, -1).index, 0);
  EXPECT_EQ(errors.count(PDW_ERR_RANGE), 1);
  EXPECT_EQ(open_file(fixture("rgb.png"), "other").index, -1);
  EXPECT_EQ(open_file(fixture("rgb.png"), PDW_IMAGE_OPTION_MASK, 0).index, -1);
  EXPECT_EQ(open_file(fixture("rgb.png"), PDW_IMAGE_OPTION_SEPARATION, 0).index, -1);
  EXPECT_EQ(errors.count(PDW_ERR_RANGE), 4);

  // A stencil mask masks an image opened after it.
  MemoryDoc doc;
  int32_t mask =
      pdw_open_image(doc.ctx, "png", fixture("bilevel.png").c_str(), PDW_IMAGE_OPTION_STENCIL, 0);
  ASSERT_EQ(mask, 0);
  EXPECT_EQ(pdw_open_image(doc.ctx, "png", fixture("rgb.png").c_str(), PDW_IMAGE_OPTION_MASK, mask),
            1);
  EXPECT_EQ(doc.ctx->images.entries[1].mask_image, mask);
}

// The ancillary chunks that the reader takes nothing from are passed over
// unread, every one of them: even before the header, where libpng refuses
// each chunk that it reads, the file is read as without the chunk.
TEST_F(PngReader, ChunksItDoesNotUseAreSkipped) {
  const std::vector<Chunk> chunks = chunks_of(read_file(fixture("rgb.png")));
  const sheaf_test::OpenedImage plain = open_bytes(png_of(chunks));
  ASSERT_EQ(plain.index, 0);
  for (const char* type : {"bKGD", "cHRM", "eXIf", "gAMA", "hIST", "iCCP", "iTXt", "oFFs", "pCAL",
                           "sBIT", "sCAL", "sPLT", "sRGB", "sTER", "tEXt", "tIME", "zTXt"}) {
    std::vector<Chunk> first = chunks;
    first.insert(first.begin(), {type, std::string("not what the chunk holds", 24)});
    sheaf_test::OpenedImage o = open_bytes(png_of(first));
    EXPECT_EQ(o.index, 0) << type;
    EXPECT_EQ(o.written, plain.written) << type;
  }
}

TEST_F(PngReader, DamagedFilesFailCleanly) {
  for (const char* name : {"rgb.png", "interlaced.png"}) {
    const std::string whole = read_file(fixture(name));
    // Cut anywhere before the image data end: refused (the chunks after
    // them are not read). Damaged at random, and the same bytes with every
    // CRC right, so that libpng reads the damage.
    size_t idat = whole.rfind("IDAT");
    size_t data_end = idat + 8 + read_be32(whole, idat - 4);
    open_damaged(whole, name, data_end, 50, 25, 40, [](const std::string& damaged) {
      std::vector<Chunk> chunks = chunks_of(damaged);
      return chunks.empty() || chunks[0].type != "IHDR" ? "" : png_of(chunks);
    });
  }
  // A chunk longer than the file, and a header of a very large image.
  std::vector<Chunk> chunks = chunks_of(read_file(fixture("rgb.png")));
  std::string long_chunk = png_of(chunks);
  size_t idat = long_chunk.find("IDAT");
  long_chunk.replace(idat - 4, 4, be32(0x7FFFFFF0));
  EXPECT_EQ(open_bytes(long_chunk).index, -1);
  for (int interlaced = 0; interlaced < 2; interlaced++) {
    chunks[0].data =
        be32(1000000) + be32(1000000) + std::string("\x08\x02\0\0", 4) + (char)interlaced;
    sheaf_test::OpenedImage huge = open_bytes(png_of(chunks));
    EXPECT_EQ(huge.index, -1);
    EXPECT_EQ(huge.written, "");
  }
  // A chunk between two IDAT chunks, which PNG does not allow: refused with
  // the reason, whether the data before it are part of the image or all of
  // it.
  const std::vector<Chunk> pieces = chunks_of(read_file(fixture("chunked.png")));
  std::vector<Chunk> whole_then_idat = chunks_of(read_file(fixture("rgb.png")));
  whole_then_idat.insert(whole_then_idat.end() - 1, {{"tEXt", "a\0b"}, {"IDAT", ""}});
  std::vector<Chunk> between = pieces;
  for (size_t k = 0; k < between.size(); ++k) {
    if (between[k].type == "IDAT") {
      between.insert(between.begin() + static_cast<long>(k) + 1, {"tEXt", "a\0b"});
      break;
    }
  }
  for (const std::vector<Chunk>& order : {between, whole_then_idat}) {
    WriterErrors errors;
    sheaf_test::OpenedImage o = open_bytes(png_of(order));
    EXPECT_EQ(o.index, -1);
    EXPECT_EQ(o.written, "");
    EXPECT_TRUE(
        errors.has(PDW_ERR_FORMAT, "a PNG chunk between two IDAT chunks: " + fixture("case.png")));
    EXPECT_EQ(errors.count(PDW_ERR_FORMAT), 1);
  }
  EXPECT_EQ(open_bytes(png_of(pieces)).index, 0);
  EXPECT_EQ(open_file(fixture("missing.png")).index, -1);
  EXPECT_EQ(open_bytes(kSignature).index, -1);
  EXPECT_EQ(open_bytes("GIF89a").index, -1);
}

namespace {

// The largest block that refusing_alloc hands out.
size_t largest_block = 0;

// Allocates blocks up to largest_block bytes and refuses larger ones.
void* refusing_alloc(PdwContext* ctx, size_t size, const char* text) {
  return size > largest_block ? nullptr : pdw_default_alloc(ctx, size, text);
}

}  // namespace

// Memory that cannot be had for the decoded rows, or for libpng's own row
// buffer, is reported as such (code 1), not as damaged data.
TEST_F(PngReader, AllocationFailuresAreReportedAsSuch) {
  struct Case {
    const char* what;
    int width, height;
    size_t largest;
  } kCases[] = {
      {"the decoded rows", 2000, 1000, (size_t)1 << 20},
      {"libpng's row buffer", 300000, 2, (size_t)100 << 10},
  };
  const std::string file = fixture("memory.png");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Grey with alpha: decoded, not passed through.
    std::string rows;
    for (int y = 0; y < c.height; y++) rows += '\0' + std::string((size_t)c.width * 2, '\x7f');
    write_file(file, made_png(c.width, c.height, 8, 4, rows));
    largest_block = SIZE_MAX;
    PdwContext* ctx =
        pdw_new_ex(nullptr, refusing_alloc, pdw_default_realloc, pdw_default_free, nullptr);
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(pdw_open_output(ctx, nullptr), 1);
    largest_block = c.largest;
    WriterErrors errors;
    EXPECT_EQ(pdw_open_image(ctx, "png", file.c_str(), "", 0), PDW_NO_INDEX);
    EXPECT_TRUE(errors.has(PDW_ERR_RESOURCE, "image " + file + ": no memory to read the PNG"))
        << testing::PrintToString(errors.reports());
    EXPECT_EQ(errors.count(PDW_ERR_FORMAT), 0);
    size_t n = 0;
    pdw_output_data(ctx, &n);
    pdw_output_consume(ctx, n);
    pdw_delete(ctx);
  }
  // With memory enough, the same file opens.
  EXPECT_EQ(open_file(file).index, 0);
}
