// The TIFF reader over files made at test time with ImageMagick and
// libtiff's tools: each kind comes out of pdfimages pixel for pixel as
// convert reads the source, with the filter, strips and colour space
// expected; pages of a multi-page file; the decode parameters of fax data;
// refused kinds; damaged files, which fail cleanly; the bound of libtiff's
// blocks; each of libtiff's allocations refused in turn.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/image_samples.h"
#include "support/memory_doc.h"
#include "support/image_reader_suite.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "support/writer_errors.h"
#include "writer/core/context.h"

using sheaf_test::command_line;
using sheaf_test::MemoryDoc;
using sheaf_test::ProgramResult;
using sheaf_test::read_file;
using sheaf_test::refusing_environment;
using sheaf_test::run_program;
using sheaf_test::TempFolder;
using sheaf_test::write_file;
using sheaf_test::WriterErrors;

namespace {

// One row of pdfimages -list.
struct ListedImage {
  int page = 0;
  std::string size;   // "WxH"
  std::string color;  // gray, rgb, cmyk, index
  std::string bits;
  std::string encoding;  // ccitt, image, ...
};

// The rows of pdfimages -list for pdf.
std::vector<ListedImage> listed_images(const std::string& pdf) {
  std::string list;
  std::vector<ListedImage> rows;
  sheaf_test::ProgramResult run = run_program({"pdfimages", "-list", pdf});
  list = run.out;
  if (run.exit_status != 0) return rows;
  std::istringstream lines(list);
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::istringstream row(line);
    ListedImage r;
    std::string num, type, width, height, comp;
    row >> r.page >> num >> type >> width >> height >> r.color >> comp >> r.bits >> r.encoding;
    r.size = width + "x" + height;
    rows.push_back(r);
  }
  return rows;
}

// Little-endian values of a file's bytes.
uint32_t le16(const std::string& b, size_t at) {
  return (uint32_t)(unsigned char)b[at] | (uint32_t)(unsigned char)b[at + 1] << 8;
}
uint32_t le32(const std::string& b, size_t at) {
  return le16(b, at) | le16(b, at + 2) << 16;
}

// Where the values of tag begin in the first directory of a little-endian
// classic TIFF file (inside the entry when they fit in 4 bytes), or npos.
size_t tag_values(const std::string& tiff, unsigned tag) {
  static const size_t kTypeSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  size_t dir = le32(tiff, 4);
  for (size_t i = 0, n = le16(tiff, dir); i < n; i++) {
    size_t entry = dir + 2 + 12 * i;
    if (le16(tiff, entry) != tag) continue;
    unsigned type = le16(tiff, entry + 2);
    size_t bytes = (type < 13 ? kTypeSizes[type] : 1) * le32(tiff, entry + 4);
    return bytes <= 4 ? entry + 8 : le32(tiff, entry + 8);
  }
  return std::string::npos;
}

// libtiff's function through which the writer reached the fault of a
// sanitizer's report: that of the last frame in libtiff before the first
// frame in writer/ ("" when there is none).
std::string libtiff_entry_of_fault(const std::string& report) {
  std::istringstream lines(report);
  std::string line, entry;
  while (std::getline(lines, line)) {
    if (line.find("/writer/") != std::string::npos) return entry;
    size_t in = line.find(" in ");
    if (in != std::string::npos && line.find("libtiff.so") != std::string::npos)
      entry = line.substr(in + 4, line.find(' ', in + 4) - (in + 4));
  }
  return "";
}

// The writer's reports among a run's standard error: its lines that begin
// with a code (tests/tools/image_page.c), apart from the sanitizers' lines.
std::string writer_reports(const std::string& err) {
  std::istringstream lines(err);
  std::string line, reports;
  while (std::getline(lines, line))
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') reports += line + "\n";
  return reports;
}

// A run of tests/tools/image_page.c that places the TIFF file's page (0: the
// first, without the page option) on a page of out.pdf in folder, with
// libtiff's allocations counted and its refused-th one refused (none for 0);
// with count_path, their number and the size of the largest block asked for
// are written there.
ProgramResult run_image_page(const std::string& folder, const std::string& file, int page,
                             long refused, const std::string& count_path = "") {
  std::vector<std::string> argv = {SHEAF_IMAGE_PAGE, folder + "/out.pdf", "tiff", file};
  if (page) argv.push_back(std::to_string(page));
  return run_program(argv, refusing_environment(refused, count_path, false, "libtiff.so"));
}

}  // namespace

class TiffReader : public sheaf_test::ImageReaderSuite {
 protected:
  // The fixtures, made once for the whole suite: a bilevel drawing, an RGB
  // plasma and their variants.
  static void SetUpTestSuite() {
    make_folder("tiff", ".tif");
    // Bilevel drawings: ImageMagick writes them uncompressed and min-is-black
    // (fast), turned min-is-white here, and tiffcp compresses them. One
    // convert writes each group of files.
    const std::string bilevel =
        " xc:black -fill white -draw 'rectangle 10,3 200,9' -draw 'circle 150,12 158,17' -alpha "
        "off -colorspace gray -depth 1 -compress None ";
    auto variant = [](const std::string& options, const std::string& file) {
      return " ( +clone " + options + " -write @" + file + " +delete )";
    };
    const std::vector<std::vector<std::string>> commands = {
        fixture_command("convert -respect-parentheses ( -size 1728x20" + bilevel +
                        "-write @plain-1728.tif +delete ) ( -size 2048x20" + bilevel +
                        "-write @plain-2048.tif +delete ) -size 300x20" + bilevel +
                        "@min-is-black.tif"),
        fixture_command("convert -respect-parentheses -size 40x24 -seed 3 plasma: -depth 8" +
                        variant("+dither -colors 16 -compress LZW", "palette.tif") +
                        variant("-colorspace CMYK -compress LZW", "cmyk.tif") +
                        variant("-colorspace gray -compress LZW", "gray.tif") +
                        variant("-alpha set -channel A -evaluate set 50% +channel -compress LZW",
                                "rgba-lzw.tif") +
                        " @rgb.tif"),
        fixture_command("tiffset -s 262 0 @plain-1728.tif"),
        fixture_command("tiffset -s 262 0 @plain-2048.tif"),
        fixture_command("tiffcp -c g4 @plain-1728.tif @g4-1728.tif"),
        fixture_command("tiffcp -c g4 @plain-2048.tif @g4-2048.tif"),
        fixture_command("cp @min-is-black.tif @bilevel.tif"),
        fixture_command("tiffset -s 262 0 @bilevel.tif"),
        fixture_command("tiffcp -c g4 @bilevel.tif @small-g4.tif"),
        fixture_command("tiffcp -c g3:1d @bilevel.tif @g3-1d.tif"),
        fixture_command("tiffcp -c g3:2d @bilevel.tif @g3-2d.tif"),
        fixture_command("tiffcp -c g3:2d:fill @bilevel.tif @g3-2d-fill.tif"),
        fixture_command("tiffcp -c g4 @min-is-black.tif @g4-min-is-black.tif"),
        fixture_command("tiffcp -c g3:1d @min-is-black.tif @g3-min-is-black.tif"),
        fixture_command("tiffcp -f lsb2msb -c g4 -r 8 @bilevel.tif @g4-fill-order-2.tif"),
        fixture_command("tiffcp -c lzw:2 @rgb.tif @lzw-predictor.tif"),
        fixture_command("tiffcp -c zip @rgb.tif @deflate.tif"),
        fixture_command("tiffcp -c packbits @rgb.tif @packbits.tif"),
        fixture_command("tiffcp -c lzw -r 10 @rgb.tif @three-strips.tif"),
        fixture_command("tiffcp -p separate -c none @cmyk.tif @cmyk-planar.tif"),
        fixture_command("tiffcp -t -w 16 -l 16 -c g4 @bilevel.tif @g4-tiled.tif"),
        fixture_command("tiffcp -t -w 16 -l 16 -c packbits @rgb.tif @packbits-tiled.tif"),
        fixture_command("tiffcp -t -w 16 -l 16 -c lzw @rgb.tif @lzw-tiled.tif"),
        // Gray read as min-is-white, passed through and decoded.
        fixture_command("cp @gray.tif @min-is-white.tif"),
        fixture_command("tiffset -s 262 0 @min-is-white.tif"),
        fixture_command("tiffcp -c none @min-is-white.tif @min-is-white-plain.tif"),
        fixture_command("tiffcp @small-g4.tif @lzw-predictor.tif @palette.tif @three-pages.tif"),
        fixture_command("tiffcp -c jpeg @rgb.tif @jpeg.tif"),
        // A page that compresses well, decoded (separate planes are never
        // passed through) from three strips of 4 MiB that take about 64 KiB
        // each in the file.
        fixture_command("convert -size 2048x2048 xc:rgb(200,100,50) -depth 8 -type TrueColor "
                        "-compress Zip @flat.tif"),
        fixture_command("tiffcp -p separate -c packbits -r 2048 @flat.tif @flat-planes.tif"),
    };
    sheaf_test::ProgramResult made = sheaf_test::run_in_turn(commands);
    ASSERT_EQ(made.exit_status, 0) << made.err;
  }

  // A copy of the fixture source as the fixture name, with each tag (its
  // number) set to its value by tiffset. Result the copy's path, or "" when a
  // tool failed.
  static std::string retagged(const std::string& source, const std::string& name,
                              const std::vector<std::pair<std::string, std::string>>& tags) {
    const std::string path = fixture(name);
    std::vector<std::vector<std::string>> commands = {{"cp", fixture(source), path}};
    for (const auto& tag : tags) commands.push_back({"tiffset", "-s", tag.first, tag.second, path});
    return sheaf_test::run_in_turn(commands).exit_status == 0 ? path : "";
  }
};

TEST_F(TiffReader, KindsComeOutPixelForPixel) {
  struct Case {
    const char* file;
    int strips;
    const char* color;
    const char* bits;
    const char* encoding;
  };
  // CMYK last: those pages are compared in CMYK, the others in RGB.
  const Case cases[] = {
      {"g4-1728.tif", 1, "gray", "1", "ccitt"},
      {"g4-2048.tif", 1, "gray", "1", "ccitt"},
      {"g3-1d.tif", 1, "gray", "1", "ccitt"},
      {"g3-2d.tif", 1, "gray", "1", "ccitt"},
      {"g3-2d-fill.tif", 1, "gray", "1", "ccitt"},
      {"g4-min-is-black.tif", 1, "gray", "1", "ccitt"},
      {"g3-min-is-black.tif", 1, "gray", "1", "ccitt"},
      {"g4-fill-order-2.tif", 3, "gray", "1", "ccitt"},
      {"bilevel.tif", 1, "gray", "8", "image"},
      {"g4-tiled.tif", 1, "gray", "8", "image"},
      {"packbits-tiled.tif", 1, "rgb", "8", "image"},
      {"lzw-predictor.tif", 1, "rgb", "8", "image"},
      {"deflate.tif", 1, "rgb", "8", "image"},
      {"packbits.tif", 1, "rgb", "8", "image"},
      {"three-strips.tif", 3, "rgb", "8", "image"},
      {"palette.tif", 1, "index", "4", "image"},
      {"rgb.tif", 1, "rgb", "8", "image"},
      {"min-is-white.tif", 1, "gray", "8", "image"},
      {"min-is-white-plain.tif", 1, "gray", "8", "image"},
      {"cmyk.tif", 1, "cmyk", "8", "image"},
      {"cmyk-planar.tif", 1, "cmyk", "8", "image"},
  };
  const int pages = (int)(sizeof cases / sizeof cases[0]);
  const int first_cmyk = pages - 1;
  std::string out = fixture("kinds.pdf");
  PdwContext* ctx = pdw_create_file(out.c_str(), 14);
  ASSERT_NE(ctx, nullptr);
  int32_t bands_before = 0;
  std::vector<size_t> pixels;
  for (const Case& c : cases) {
    int32_t index = pdw_open_image_file(ctx, PDW_IMAGE_TYPE_TIFF, fixture(c.file).c_str());
    ASSERT_GE(index, 0) << c.file;
    // The entry keeps its first band's XObject.
    EXPECT_EQ(ctx->images.entries[index].xobject, bands_before) << c.file;
    EXPECT_EQ(ctx->images.entries[index].band_count, c.strips) << c.file;
    bands_before += c.strips;
    float w = pdw_get_image_size(ctx, 1, index), h = pdw_get_image_size(ctx, 2, index);
    pixels.push_back((size_t)w * (size_t)h);
    pdw_begin_page(ctx, w, h, 0);
    pdw_place_image(ctx, index, 0, 0, 1);
    pdw_end_page(ctx);
    pdw_close_image(ctx, index);
  }
  ASSERT_EQ(pdw_finish_file(ctx), 1);
  std::string message;
  EXPECT_TRUE(sheaf_test::check_pdf(out, pages, &message)) << message;
  EXPECT_EQ(run_program({"qpdf", "--check", out}).exit_status, 0);

  std::vector<ListedImage> listed = listed_images(out);
  for (int page = 1; page <= pages; page++) {
    const Case& c = cases[page - 1];
    int strips = 0;
    for (const ListedImage& r : listed) {
      if (r.page != page) continue;
      strips++;
      EXPECT_EQ(r.color + " " + r.bits + " " + r.encoding,
                std::string(c.color) + " " + c.bits + " " + c.encoding)
          << c.file;
    }
    EXPECT_EQ(strips, c.strips) << c.file;
  }

  // The samples of all pages, in RGB up to the CMYK pages, then in CMYK.
  for (int cmyk = 0; cmyk < 2; cmyk++) {
    int first = cmyk ? first_cmyk : 1, last = cmyk ? pages : first_cmyk - 1;
    const char* kind = cmyk ? "cmyk" : "rgb";
    std::vector<std::string> sources;
    for (int page = first; page <= last; page++) sources.push_back(fixture(cases[page - 1].file));
    std::string want = sheaf_test::file_samples(sources, kind, fixture(kind + std::string(".raw")));
    std::string got = sheaf_test::pdf_image_samples(out, first, last, dir, kind);
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(got.size(), want.size()) << kind;
    size_t at = 0, channels = cmyk ? 4 : 3;
    for (int page = first; page <= last; page++) {
      size_t n = pixels[page - 1] * channels;
      EXPECT_TRUE(got.compare(at, n, want, at, n) == 0) << cases[page - 1].file;
      at += n;
    }
  }
}

TEST_F(TiffReader, DecodeParametersAndPalettes) {
  struct Case {
    const char* file;
    const char* parameters;
  };
  const Case cases[] = {
      {"g4-1728.tif", "/DecodeParms <</K -1 /Rows 20 >> "},
      {"g4-2048.tif", "/DecodeParms <</K -1 /Columns 2048 /Rows 20 >> "},
      {"g3-1d.tif", "/DecodeParms <</Columns 300 /Rows 20 >> "},
      {"g3-2d.tif", "/DecodeParms <</K 1 /Columns 300 /Rows 20 >> "},
      {"g3-2d-fill.tif", "/DecodeParms <</K 1 /EncodedByteAlign true /Columns 300 /Rows 20 >> "},
      {"g3-min-is-black.tif", "/DecodeParms <</BlackIs1 true /Columns 300 /Rows 20 >> "},
      {"g4-min-is-black.tif", "/DecodeParms <</K -1 /BlackIs1 true /Columns 300 /Rows 20 >> "},
      {"g4-fill-order-2.tif", "/DecodeParms <</K -1 /Columns 300 /Rows 4 >> "},
      {"lzw-predictor.tif", "/DecodeParms <</Predictor 2 /Columns 40 /Colors 3 >> "},
  };
  for (const Case& c : cases) {
    sheaf_test::OpenedImage o = open_file(fixture(c.file));
    ASSERT_EQ(o.index, 0) << c.file;
    EXPECT_NE(o.written.find(c.parameters), std::string::npos) << c.file << "\n" << o.written;
  }
  // The last of three strips of 8 rows holds the last 4.
  sheaf_test::OpenedImage strips = open_file(fixture("g4-fill-order-2.tif"));
  EXPECT_EQ(strips.entry.band_rows, 8);
  EXPECT_EQ(strips.entry.height, 20);
  // Min-is-white gray passed through is inverted by its decode array;
  // decoded, it is not inverted again.
  EXPECT_NE(open_file(fixture("min-is-white.tif")).written.find("/Decode [1 0] "),
            std::string::npos);
  EXPECT_EQ(open_file(fixture("min-is-white-plain.tif")).written.find("/Decode"),
            std::string::npos);

  // A colour map of 16-bit values is scaled to bytes; one whose values all
  // lie below 256 is taken as it is.
  std::string palette = read_file(fixture("palette.tif"));
  size_t map = tag_values(palette, 320);
  ASSERT_NE(map, std::string::npos);
  sheaf_test::OpenedImage wide = open_bytes(palette);
  ASSERT_EQ(wide.index, 0);
  EXPECT_EQ(wide.entry.palette_count, 16);
  EXPECT_EQ(wide.entry.palette[3], le16(palette, map + 2) * 255 / 65535);
  for (size_t i = 0; i < 48; i++) palette.replace(map + 2 * i, 2, std::string{(char)(i * 5), 0});
  sheaf_test::OpenedImage narrow = open_bytes(palette);
  ASSERT_EQ(narrow.index, 0);
  // Red, green and blue follow one another in the map, and per entry in
  // the palette.
  EXPECT_EQ(narrow.entry.palette[3 * 2 + 0], 2 * 5);
  EXPECT_EQ(narrow.entry.palette[3 * 2 + 1], (16 + 2) * 5);
  EXPECT_EQ(narrow.entry.palette[3 * 2 + 2], (32 + 2) * 5);
}

TEST_F(TiffReader, PagesOfAMultiPageFile) {
  std::string path = fixture("three-pages.tif");
  EXPECT_EQ(open_file(path).entry.width, 300);
  EXPECT_EQ(open_file(path, PDW_IMAGE_OPTION_PAGE, 1).entry.width, 300);
  sheaf_test::OpenedImage second = open_file(path, PDW_IMAGE_OPTION_PAGE, 2);
  ASSERT_EQ(second.index, 0);
  EXPECT_EQ(second.entry.width, 40);
  EXPECT_EQ(second.entry.filter, PDW_FILTER_LZW);
  EXPECT_EQ(open_file(path, PDW_IMAGE_OPTION_PAGE, 3).entry.color_kind, PDW_IMAGE_INDEXED);
  for (int32_t page : {4, 0, -1}) {
    sheaf_test::OpenedImage o = open_file(path, PDW_IMAGE_OPTION_PAGE, page);
    EXPECT_EQ(o.index, -1) << page;
    EXPECT_EQ(o.written, "") << page;
  }
  // Through the public entry.
  MemoryDoc doc;
  EXPECT_EQ(pdw_open_image_page(doc.ctx, PDW_IMAGE_TYPE_TIFF, path.c_str(), 2), 0);
  EXPECT_EQ(doc.ctx->images.entries[0].width, 40);
  EXPECT_EQ(pdw_open_image_page(doc.ctx, PDW_IMAGE_TYPE_TIFF, path.c_str(), 4), -1);
}

TEST_F(TiffReader, ResolutionsAndOptions) {
  std::string path = fixture("res.tif");
  ASSERT_EQ(run_program({"cp", fixture("small-g4.tif"), path}).exit_status, 0);
  const struct {
    const char* unit;
    float x, y;
  } units[] = {{"2", 200, 100}, {"3", 508, 254}, {"1", -200, -100}};
  ASSERT_EQ(sheaf_test::run_in_turn(
                {{"tiffset", "-s", "282", "200", path}, {"tiffset", "-s", "283", "100", path}})
                .exit_status,
            0);
  for (const auto& u : units) {
    ASSERT_EQ(run_program({"tiffset", "-s", "296", u.unit, path}).exit_status, 0);
    sheaf_test::OpenedImage o = open_file(path);
    EXPECT_FLOAT_EQ(o.entry.x_resolution, u.x) << u.unit;
    EXPECT_FLOAT_EQ(o.entry.y_resolution, u.y) << u.unit;
  }

  WriterErrors errors;
  // A one-bit image passed through can be a stencil mask; 8-bit RGB cannot.
  sheaf_test::OpenedImage stencil = open_file(fixture("small-g4.tif"), PDW_IMAGE_OPTION_STENCIL);
  ASSERT_EQ(stencil.index, 0);
  EXPECT_NE(stencil.written.find("/ImageMask true "), std::string::npos);
  EXPECT_EQ(open_file(fixture("rgb.tif"), PDW_IMAGE_OPTION_STENCIL).index, -1);
  sheaf_test::OpenedImage inverted = open_file(fixture("small-g4.tif"), PDW_IMAGE_OPTION_INVERT);
  EXPECT_NE(inverted.written.find("/Decode [1 0] "), std::string::npos);
  EXPECT_EQ(open_file(fixture("rgb.tif"), "masked").index, 0);
  EXPECT_EQ(open_file(fixture("rgb.tif"), PDW_IMAGE_OPTION_MASK, -1).index, 0);
  EXPECT_EQ(errors.count(PDW_ERR_RANGE), 1);
  EXPECT_EQ(open_file(fixture("rgb.tif"), "Page").index, -1);
  EXPECT_EQ(open_file(fixture("rgb.tif"), PDW_IMAGE_OPTION_MASK, 0).index, -1);
  EXPECT_EQ(errors.count(PDW_ERR_RANGE), 3);

  // A stencil mask masks a single-strip image, not one of three strips.
  MemoryDoc doc;
  int32_t mask = pdw_open_image(doc.ctx, "tiff", fixture("bilevel.tif").c_str(), "", 0);
  int32_t g4 =
      pdw_open_image(doc.ctx, "tiff", fixture("small-g4.tif").c_str(), PDW_IMAGE_OPTION_STENCIL, 0);
  ASSERT_EQ(mask, 0);
  ASSERT_EQ(g4, 1);
  EXPECT_EQ(pdw_open_image(doc.ctx, "tiff", fixture("rgb.tif").c_str(), PDW_IMAGE_OPTION_MASK, g4),
            2);
  EXPECT_EQ(doc.ctx->images.entries[2].mask_image, g4);
  EXPECT_EQ(pdw_open_image(doc.ctx, "tiff", fixture("three-strips.tif").c_str(),
                           PDW_IMAGE_OPTION_MASK, g4),
            -1);
  EXPECT_EQ(
      pdw_open_image(doc.ctx, "tiff", fixture("rgb.tif").c_str(), PDW_IMAGE_OPTION_MASK, mask), -1);
}

TEST_F(TiffReader, TilesAndExtraSamplesAreRefusedOrDecoded) {
  // LZW and Deflate tiles are refused (fax and PackBits tiles are decoded).
  EXPECT_EQ(open_file(fixture("lzw-tiled.tif")).index, -1);
  std::string deflate = fixture("deflate-tiled.tif");
  ASSERT_EQ(run_program(
                {"tiffcp", "-t", "-w", "16", "-l", "16", "-c", "zip", fixture("rgb.tif"), deflate})
                .exit_status,
            0);
  EXPECT_EQ(open_file(deflate).index, -1);
  // LZW data with an extra sample are refused, also when the file does not
  // name it (libtiff then names the fourth sample an extra sample itself).
  EXPECT_EQ(open_file(fixture("rgba-lzw.tif")).index, -1);
  std::string untagged = fixture("rgba-untagged.tif");
  std::string bytes = read_file(fixture("rgba-lzw.tif"));
  size_t tag = bytes.find(std::string("\x52\x01\x03\x00\x01\x00\x00\x00", 8));
  ASSERT_NE(tag, std::string::npos);
  bytes[tag + 4] = 0;  // an ExtraSamples tag of no values
  write_file(untagged, bytes);
  EXPECT_EQ(open_file(untagged).index, -1);
  // Uncompressed or PackBits data are decoded as RGB, the fourth sample
  // dropped (never passed through as three components).
  std::string plain = fixture("rgba-plain.tif"), packbits = fixture("rgba-packbits.tif");
  ASSERT_EQ(run_program({"tiffcp", "-c", "none", fixture("rgba-lzw.tif"), plain}).exit_status, 0);
  ASSERT_EQ(
      run_program({"tiffcp", "-c", "packbits", fixture("rgba-lzw.tif"), packbits}).exit_status, 0);
  std::string out = fixture("rgba.pdf");
  PdwContext* ctx = pdw_create_file(out.c_str(), 14);
  ASSERT_NE(ctx, nullptr);
  for (const std::string& path : {plain, packbits}) {
    int32_t index = pdw_open_image_file(ctx, PDW_IMAGE_TYPE_TIFF, path.c_str());
    ASSERT_GE(index, 0) << path;
    EXPECT_EQ(ctx->images.entries[index].pass_through, 0);
    EXPECT_EQ(ctx->images.entries[index].components, 3);
    pdw_begin_page(ctx, 40, 24, 0);
    pdw_place_image(ctx, index, 0, 0, 1);
    pdw_end_page(ctx);
  }
  ASSERT_EQ(pdw_finish_file(ctx), 1);
  EXPECT_EQ(run_program({"qpdf", "--check", out}).exit_status, 0);
  std::string rgb = fixture("rgb.tif");
  std::string want = sheaf_test::file_samples({rgb, rgb}, "rgb", fixture("rgba.raw"));
  EXPECT_TRUE(sheaf_test::pdf_image_samples(out, 1, 2, dir, "rgb") == want);
}

TEST_F(TiffReader, DamagedFilesFailCleanly) {
  WriterErrors errors;
  // A strip that lies past the end of the file fails the open before
  // anything is written.
  std::string cut = read_file(fixture("three-strips.tif"));
  size_t offsets = tag_values(cut, 273);
  ASSERT_NE(offsets, std::string::npos);
  cut.replace(offsets + 8, 4, std::string("\xF0\xFF\xFF\x7F", 4));
  sheaf_test::OpenedImage o = open_bytes(cut);
  EXPECT_EQ(o.index, -1);
  EXPECT_EQ(o.written, "");
  // A size whose samples would not fit in memory fails before any
  // allocation.
  std::string huge = retagged("rgb.tif", "huge.tif", {{"256", "16000000"}, {"257", "16000000"}});
  ASSERT_NE(huge, "");
  EXPECT_EQ(open_file(huge).index, -1);

  // Truncated before the end of their directory (which follows the data):
  // a clean failure; truncated later or damaged at random: a clean failure
  // or an open.
  for (const char* name : {"g4-fill-order-2.tif", "palette.tif", "cmyk-planar.tif"}) {
    const std::string whole = read_file(fixture(name));
    size_t dir = le32(whole, 4), dir_end = dir + 2 + 12 * le16(whole, dir);
    open_damaged(whole, name, dir_end, 40, 24, 30);
  }
  // A file that is no TIFF at all.
  EXPECT_EQ(open_bytes("II*\0 not a tiff").index, -1);
  EXPECT_EQ(errors.count(PDW_ERR_IO), 0);
  // A missing file is said to be missing.
  EXPECT_EQ(open_file(fixture("missing.tif")).index, -1);
  EXPECT_TRUE(errors.has(PDW_ERR_IO, "cannot open image " + fixture("missing.tif")));
}

TEST_F(TiffReader, LibtiffsBlocksAreBoundedByTheFileAndItsPage) {
  TempFolder out;
  // The run over a file and the largest block that libtiff asked the system
  // for in it.
  auto run_counted = [&](const std::string& path, size_t* largest) {
    ProgramResult run = run_image_page(out.path(), path, 0, 0, out / "count");
    std::istringstream count(read_file(out / "count"));
    long calls = 0;
    *largest = 0;
    count >> calls >> *largest;
    EXPECT_GT(calls, 0) << path;
    return run;
  };
  // Three planes that compress well (4 MiB each decoded, about 64 KiB in the
  // file) decoded at once: far above what the file's size allows libtiff,
  // within what the page's size does. The page comes out whole.
  size_t largest = 0;
  ProgramResult flat = run_counted(fixture("flat-planes.tif"), &largest);
  ASSERT_EQ(flat.exit_status, 0) << flat.messages();
  EXPECT_GE(largest, (size_t)3 << 22);
  std::string want;
  for (int i = 0; i < 2048 * 2048; i++) want += "\xC8\x64\x32";
  EXPECT_TRUE(sheaf_test::pdf_image_samples(out / "out.pdf", 1, 1, dir, "rgb") == want);

  // A file whose tiles are far larger than its image (2048 by 2048 pixels
  // for an image of 40 by 24), as tiffcp writes one: libtiff decodes a whole
  // tile, and the page comes out whole.
  const std::string big_tiles = fixture("big-tiles.tif");
  ProgramResult made = run_program({"tiffcp", "-c", "packbits", "-t", "-w", "2048", "-l", "2048",
                                    fixture("rgb.tif"), big_tiles});
  ASSERT_EQ(made.exit_status, 0) << made.messages();
  ProgramResult placed = run_counted(big_tiles, &largest);
  EXPECT_EQ(placed.exit_status, 0) << placed.messages();

  // Tiles that the file declares beyond any bound (32768 by 32768 pixels,
  // 3 GiB decoded, for an image of 40 by 24): the image is refused as
  // damaged, and libtiff never asks for a tile's block.
  std::string huge =
      retagged("packbits-tiled.tif", "huge-tile.tif", {{"322", "32768"}, {"323", "32768"}});
  ASSERT_NE(huge, "");
  ProgramResult refused = run_counted(huge, &largest);
  EXPECT_EQ(refused.exit_status, 1) << refused.messages();
  EXPECT_EQ(writer_reports(refused.err), "10 image %s: a damaged TIFF: %s\n");
  EXPECT_LT(largest, (size_t)1 << 20);
}

// Each of libtiff's own allocations refused in turn, in a C program of its
// own (tests/tools/image_page.c) that places a page of a TIFF file, with an
// allocator preloaded (tests/tools/refuse_allocation.cpp) that refuses the
// N-th call from libtiff's code, for every N up to what the whole run makes.
// libtiff's blocks do not come through the writer's memory callbacks; the
// reader sees a refusal by errno. Each run ends as the run with nothing
// refused (the image placed in a whole file, or the same report), or fails
// the image as memory that cannot be had (code 1, nothing else reported):
// never with a fault in the reader's use of a handle that a refusal left
// without what libtiff could not store. Left to libtiff (writer/pdw.h says
// so): its own fault inside its open, its directory read or its close, after
// a refusal of the block that its list of tag definitions grows into when a
// codec adds its own, or of its list of tag values.
struct RefusedRun {
  const char* file;
  int page;  // 0: the first, without the page option
};

void PrintTo(const RefusedRun& run, std::ostream* out) {
  *out << run.file << " page " << run.page;
}

class TiffReaderMeetsRefusedMemory : public TiffReader,
                                     public ::testing::WithParamInterface<RefusedRun> {};

TEST_P(TiffReaderMeetsRefusedMemory, EachOfLibtiffsAllocations) {
  // A run ended by a fault writes no core file.
  struct rlimit no_core = {0, 0};
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
  const RefusedRun& c = GetParam();
  TempFolder out;
  const std::string file = fixture(c.file);
  const ProgramResult clean = run_image_page(out.path(), file, c.page, 0, out / "count");
  // Nothing refused: the image is placed in a whole file, or refused as a
  // kind that the reader does not take (code 10).
  std::string message;
  if (clean.exit_status == 0) {
    ASSERT_TRUE(sheaf_test::check_pdf(out / "out.pdf", 1, &message)) << message;
  } else {
    ASSERT_EQ(clean.exit_status, 1) << clean.messages();
    ASSERT_EQ(writer_reports(clean.err).rfind("10 ", 0), 0u) << clean.messages();
  }
  const long count = std::atol(read_file(out / "count").c_str());
  ASSERT_GT(count, 10) << "libtiff's allocations were not counted";

  int memory_failures = 0;
  for (long n = 1; n <= count; ++n) {
    ProgramResult run = run_image_page(out.path(), file, c.page, n);
    const std::string what = std::string(c.file) + ": libtiff's allocation " + std::to_string(n) +
                             " of " + std::to_string(count) + " refused:\n" + run.messages();
    bool fault = run.end_signal != 0;
    for (const char* report : {"Sanitizer", "runtime error"})
      if (run.err.find(report) != std::string::npos) fault = true;
    if (fault) {
      const std::string entry = libtiff_entry_of_fault(run.err);
      EXPECT_TRUE(entry == "TIFFFdOpenExt" || entry == "TIFFClientOpenExt" ||
                  entry == "TIFFSetDirectory" || entry == "TIFFClose")
          << "a fault reached through \"" << entry << "\"\n"
          << what;
    } else if (run.exit_status == 1 && writer_reports(run.err) == "1 no memory for image %s\n") {
      ++memory_failures;
    } else {
      EXPECT_EQ(run.exit_status, clean.exit_status) << what;
      EXPECT_EQ(writer_reports(run.err), writer_reports(clean.err)) << what;
      if (run.exit_status == 0) {
        EXPECT_TRUE(sheaf_test::check_pdf(out / "out.pdf", 1, &message)) << message << what;
      }
    }
  }
  // The allocator did refuse: most runs cannot go on without the block.
  EXPECT_GT(memory_failures, count / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, TiffReaderMeetsRefusedMemory,
    ::testing::Values(RefusedRun{"small-g4.tif", 0}, RefusedRun{"g3-2d.tif", 0},
                      RefusedRun{"g4-tiled.tif", 0}, RefusedRun{"packbits-tiled.tif", 0},
                      RefusedRun{"three-strips.tif", 0}, RefusedRun{"deflate.tif", 0},
                      RefusedRun{"jpeg.tif", 0}, RefusedRun{"palette.tif", 0},
                      RefusedRun{"cmyk.tif", 0}, RefusedRun{"cmyk-planar.tif", 0},
                      RefusedRun{"min-is-white-plain.tif", 0}, RefusedRun{"three-pages.tif", 3},
                      RefusedRun{"flat-planes.tif", 0}),
    [](const ::testing::TestParamInfo<RefusedRun>& info) {
      std::string name = info.param.file;
      name = name.substr(0, name.find('.'));
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return info.param.page ? name + "_page_" + std::to_string(info.param.page) : name;
    });
