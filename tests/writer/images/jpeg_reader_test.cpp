// The JPEG reader over files made with ImageMagick at test time: the kinds
// it passes through (checked with qpdf, pdfimages and pdftoppm), the
// resolutions it reads, its options, and damaged files, which fail cleanly.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/damage.h"
#include "support/memory_doc.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "support/writer_errors.h"
#include "writer/core/context.h"

using sheaf_test::command_line;
using sheaf_test::MemoryDoc;
using sheaf_test::read_file;
using sheaf_test::run_program;
using sheaf_test::write_file;
using sheaf_test::WriterErrors;

namespace {

// A big-endian 16-bit value as two bytes.
std::string be16(unsigned v) {
  // Shifting right by 8 takes the high byte first; for example, 0x3ED becomes the bytes 0x03 then
  // 0xED.
  return std::string{(char)(v >> 8), (char)(v & 0xFF)};
}

// A marker segment: FF code, length, payload.
std::string segment(int code, const std::string& payload) {
  // The length field counts its own two bytes plus the payload, but not the FF and code bytes; for
  // example, a 14-byte payload gets a length of 16.
  return std::string{(char)0xFF, (char)code} + be16((unsigned)payload.size() + 2) + payload;
}

// The offset of the first marker FF code at or after from, or npos.
size_t find_marker(const std::string& jpeg, int code, size_t from = 0) {
  // This is a plain byte search, not a walk over segments, so it returns the first FF-code pair
  // anywhere from from onward.
  return jpeg.find(std::string{(char)0xFF, (char)code}, from);
}

// The file with bytes inserted right after its start-of-image marker.
std::string after_soi(const std::string& jpeg, const std::string& bytes) {
  // The first two bytes are the FF D8 start-of-image marker, so the new bytes come before every
  // segment of the file.
  return jpeg.substr(0, 2) + bytes + jpeg.substr(2);
}

// The file with bytes inserted before its first quantization table (after
// its application segments).
std::string before_tables(const std::string& jpeg, const std::string& bytes) {
  // The segment lands after the file's application segments, such as JFIF, and ahead of the
  // tables, so a Photoshop segment put here is read after them.
  size_t at = find_marker(jpeg, 0xDB);
  return jpeg.substr(0, at) + bytes + jpeg.substr(at);
}

// A Photoshop segment payload holding the given resource blocks.
std::string photoshop(const std::string& blocks) {
  // The explicit length of 14 keeps the terminating NUL of the signature, which a plain C string
  // constructor would drop.
  return std::string("Photoshop 3.0\0", 14) + blocks;
}

// A resolution resource block: 16.16 fixed-point x and y.
std::string resolution_block(unsigned x_int, unsigned x_frac, unsigned y_int) {
  // Sixteen bytes of data: x as integer and fraction words, two unit words of 1, then y with a
  // zero fraction and two unit words of 1. For example, (150, 0x8000) gives 150.5, the x
  // resolution photoshop.jpg is expected to report.
  std::string data =
      be16(x_int) + be16(x_frac) + be16(1) + be16(1) + be16(y_int) + be16(0) + be16(1) + be16(1);
  // The block is the 8BIM signature, resource ID 0x3ED, an empty name (a zero length byte plus a
  // pad byte), a four-byte size of 16, then the data: 28 bytes in all.
  return std::string("8BIM") + be16(0x3ED) + std::string(2, '\0') + std::string("\0\0\0\x10", 4) +
         data;
}

}  // namespace

class JpegReader : public ::testing::Test {
 protected:
  // The folder and path are static, so every test in the suite shares the fixtures built once in
  // SetUpTestSuite.
  static std::unique_ptr<sheaf_test::TempFolder> folder;
  static std::string dir;

  // The fixtures, made once for the whole suite.
  static void SetUpTestSuite() {
    folder = std::make_unique<sheaf_test::TempFolder>();
    dir = folder->path();
    // Each recipe pairs a fixture name with convert arguments. The density settings give the
    // expected resolutions: 300 pixels per inch, 100 per centimetre (read back as 254), and 1x2
    // with undefined units (read back as -1 and -2).
    const std::pair<const char*, const char*> recipes[] = {
        {"gray.jpg", "-size 64x48 gradient:white-black -type Grayscale"},
        {"rgb.jpg", "-size 64x48 -seed 5 plasma: -density 300 -units PixelsPerInch"},
        {"cmyk.jpg", "-size 64x48 gradient:cyan-yellow -colorspace CMYK"},
        {"progressive.jpg",
         "-size 64x48 -seed 5 plasma: -interlace JPEG -density 100 -units PixelsPerCentimeter"},
        {"aspect.jpg",
         "-size 64x48 gradient:white-black -type Grayscale -density 1x2 -units "
         "Undefined"},
    };
    // ASSERT inside a static void function only returns from SetUpTestSuite, so a failed recipe
    // leaves the later fixtures unmade and the tests that read them fail.
    for (const auto& r : recipes)
      ASSERT_EQ(run_program(command_line({"convert"}, r.second, {fixture(r.first)})).exit_status, 0)
          << r.first;
    std::string gray = read_file(fixture("gray.jpg"));
    // The first resource (ID 0x404) has the name "abc" with a length byte, four bytes in all so
    // the name stays even, and one data byte 'x' padded with a zero. The reader must skip this
    // resource by its sizes to reach the resolution block after it.
    write_file(fixture("photoshop.jpg"),
               before_tables(gray, segment(0xED, photoshop(std::string("8BIM") + be16(0x404) +
                                                           std::string("\x03"
                                                                       "abc",
                                                                       4) +
                                                           std::string("\0\0\0\x01x\0", 6) +
                                                           resolution_block(150, 0x8000, 72)))));
    // The CMYK file without its Adobe segment.
    std::string cmyk = read_file(fixture("cmyk.jpg"));
    size_t app14 = find_marker(cmyk, 0xEE);
    ASSERT_NE(app14, std::string::npos);
    // The big-endian length sits just after the FF EE pair.
    size_t length = (unsigned char)cmyk[app14 + 2] << 8 | (unsigned char)cmyk[app14 + 3];
    // Dropping 2 + length bytes from the marker removes the FF EE pair and the whole segment,
    // leaving a CMYK file that the kinds test expects not to be inverted.
    write_file(fixture("cmyk-plain.jpg"), cmyk.substr(0, app14) + cmyk.substr(app14 + 2 + length));
  }
  // Resetting the pointer destroys the temporary folder and every fixture in it.
  static void TearDownTestSuite() { folder.reset(); }
  static std::string fixture(const std::string& name) { return dir + "/" + name; }

  // Opens a JPEG made of bytes in a fresh in-memory document of the given
  // version; gives the index and keeps the entry's values.
  struct Opened {
    // The index stays -1 and entry stays value-initialised when the open fails.
    int32_t index = -1;
    PdwImageEntry entry{};
    std::string written;
  };
  // page is passed as the last argument of pdw_open_image; the option tests use it as the index of
  // a mask or colour space.
  Opened open_bytes(const std::string& bytes, const char* options = "", int32_t page = 0,
                    int32_t version = 14) {
    // Every call overwrites the same case.jpg.
    std::string path = fixture("case.jpg");
    write_file(path, bytes);
    MemoryDoc doc;
    pdw_set_version(doc.ctx, version);
    // The mark is taken after the version is set, so written holds only what the open itself
    // emitted.
    size_t mark = doc.mark();
    Opened o;
    o.index = pdw_open_image(doc.ctx, "jpeg", path.c_str(), options, page);
    // The entry is copied before the document ends, while the context still holds it.
    if (o.index >= 0) o.entry = doc.ctx->images.entries[o.index];
    o.written = doc.since(mark);
    // The document ends whole, with the page that every document needs.
    pdw_begin_page(doc.ctx, 100, 100, 0);
    pdw_end_page(doc.ctx);
    EXPECT_EQ(pdw_end_document(doc.ctx), 1);
    return o;
  }
};

std::unique_ptr<sheaf_test::TempFolder> JpegReader::folder;
std::string JpegReader::dir;

TEST_F(JpegReader, KindsArePassedThroughUnchanged) {
  struct Case {
    const char* file;
    const char* color;
    int components;
    float x_resolution, y_resolution;
    bool inverted;
  };
  // The cases are in page order. pdfimages lists and extracts images in that order, so cases[i]
  // lines up with the i-th listed row and with back-%03zu.jpg.
  const Case cases[] = {
      {"gray.jpg", "gray", 1, -1, -1, false},
      {"rgb.jpg", "rgb", 3, 300, 300, false},
      {"cmyk.jpg", "cmyk", 4, 0, 0, true},
      {"cmyk-plain.jpg", "cmyk", 4, 0, 0, false},
      {"progressive.jpg", "rgb", 3, 254, 254, false},
      {"aspect.jpg", "gray", 1, -1, -2, false},
      {"photoshop.jpg", "gray", 1, 150.5f, 72, false},
  };
  std::string out = fixture("kinds.pdf");
  PdwContext* ctx = pdw_create_file(out.c_str(), 14);
  ASSERT_NE(ctx, nullptr);
  for (const Case& c : cases) {
    int32_t index = pdw_open_image_file(ctx, PDW_IMAGE_TYPE_JPEG, fixture(c.file).c_str());
    ASSERT_GE(index, 0) << c.file;
    EXPECT_FLOAT_EQ(pdw_image_value(ctx, index, PDW_IMAGE_VALUE_X_RESOLUTION), c.x_resolution)
        << c.file;
    EXPECT_FLOAT_EQ(pdw_image_value(ctx, index, PDW_IMAGE_VALUE_Y_RESOLUTION), c.y_resolution)
        << c.file;
    // The invert flag is read straight from the context's image table, since no image value
    // reports it.
    EXPECT_EQ(ctx->images.entries[index].invert, c.inverted ? 1 : 0) << c.file;
    pdw_begin_page(ctx, 64, 48, 0);
    pdw_place_image(ctx, index, 0, 0, 1);
    pdw_end_page(ctx);
    pdw_close_image(ctx, index);
  }
  ASSERT_EQ(pdw_finish_file(ctx), 1);
  std::string message;
  EXPECT_TRUE(sheaf_test::check_pdf(out, (int)(sizeof cases / sizeof cases[0]), &message))
      << message;
  EXPECT_EQ(run_program({"qpdf", "--check", out}).exit_status, 0);

  sheaf_test::ProgramResult listed = run_program({"pdfimages", "-list", out});
  ASSERT_EQ(listed.exit_status, 0);
  const std::string& list = listed.out;
  std::istringstream lines(list);
  std::string line;
  // The two lines skipped here are the header and the dashed rule of pdfimages -list.
  std::getline(lines, line);
  std::getline(lines, line);
  for (const Case& c : cases) {
    ASSERT_TRUE(std::getline(lines, line)) << list;
    std::istringstream row(line);
    std::string page, num, type, width, height, color, comp, bpc, enc;
    row >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc;
    EXPECT_EQ(width + "x" + height, "64x48") << c.file;
    EXPECT_EQ(color, c.color) << c.file;
    EXPECT_EQ(comp, std::to_string(c.components)) << c.file;
    EXPECT_EQ(bpc + " " + enc, "8 jpeg") << c.file;
  }
  // With -j, pdfimages writes JPEG-encoded streams as .jpg files named from the prefix, numbered
  // from 000.
  ASSERT_EQ(run_program({"pdfimages", "-j", out, fixture("back")}).exit_status, 0);
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    char name[32];
    snprintf(name, sizeof name, "back-%03zu.jpg", i);
    // Byte-for-byte equality with the source shows that each stream is the file itself, not a
    // re-encoding.
    EXPECT_TRUE(read_file(fixture(name)) == read_file(fixture(cases[i].file))) << cases[i].file;
  }
  // Only the Adobe CMYK file is inverted.
  std::string text = read_file(out);
  // The whole PDF holds just one /Decode array, the inverted one; the trailing space keeps the
  // match to the complete array.
  size_t first = text.find("/Decode [1 0 1 0 1 0 1 0] ");
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(text.find("/Decode", first + 1), std::string::npos);
}

TEST_F(JpegReader, CmykRendersWithItsOwnColours) {
  std::string out = fixture("cmyk.pdf");
  PdwContext* ctx = pdw_create_file(out.c_str(), 14);
  ASSERT_NE(ctx, nullptr);
  int32_t index = pdw_open_image_file(ctx, PDW_IMAGE_TYPE_JPEG, fixture("cmyk.jpg").c_str());
  pdw_begin_page(ctx, 64, 48, 0);
  pdw_place_image(ctx, index, 0, 0, 1);
  pdw_end_page(ctx);
  ASSERT_EQ(pdw_finish_file(ctx), 1);
  // Both sides in CMYK: poppler renders to a CMYK JPEG, convert gives the
  // samples of both files.
  ASSERT_EQ(
      run_program({"pdftoppm", "-r", "72", "-jpegcmyk", "-singlefile", out, fixture("rendered")})
          .exit_status,
      0);
  ASSERT_EQ(run_program({"convert", fixture("rendered.jpg"), "-depth", "8",
                         "cmyk:" + fixture("rendered.cmyk")})
                .exit_status,
            0);
  ASSERT_EQ(
      run_program({"convert", fixture("cmyk.jpg"), "-depth", "8", "cmyk:" + fixture("source.cmyk")})
          .exit_status,
      0);
  std::string rendered = read_file(fixture("rendered.cmyk"));
  std::string source = read_file(fixture("source.cmyk"));
  // 64 × 48 pixels × 4 samples is 12288 bytes of raw CMYK.
  ASSERT_EQ(rendered.size(), 64u * 48 * 4);
  ASSERT_EQ(source.size(), rendered.size());
  int worst = 0;
  // The loop takes the largest difference over every sample. The limit of 16 out of 255 absorbs
  // the loss from re-encoding the rendered page as JPEG.
  for (size_t i = 0; i < source.size(); i++)
    worst = std::max(worst, std::abs((unsigned char)source[i] - (unsigned char)rendered[i]));
  EXPECT_LE(worst, 16);
}

// A progressive JPEG raises the document's version to PDF 1.3; a header
// already taken from memory that says less refuses it (code 3).
TEST_F(JpegReader, ProgressiveNeedsPdf13) {
  struct Row {
    const char* file;
    int version;
    bool header_taken;
    bool opened;
    int version_after;
  } rows[] = {
      {"progressive.jpg", 12, false, true, 13}, {"progressive.jpg", 10, false, true, 13},
      {"progressive.jpg", 14, false, true, 14}, {"progressive.jpg", 12, true, false, 12},
      {"progressive.jpg", 13, true, true, 13},  {"gray.jpg", 12, true, true, 12},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.file) + ", version " + std::to_string(row.version) +
                 (row.header_taken ? ", header taken" : ""));
    MemoryDoc doc;
    pdw_set_version(doc.ctx, row.version);
    // Once the header has been taken, the version can no longer be raised, so a progressive file
    // at 1.2 is refused and the version stays 12.
    if (row.header_taken) doc.take();
    WriterErrors errors;
    int32_t index = pdw_open_image(doc.ctx, "jpeg", fixture(row.file).c_str(), "", 0);
    EXPECT_EQ(index >= 0, row.opened) << index;
    // A version below 1.3 is raised to 13 (from 12 and from 10 alike), and 14 is left as it is.
    EXPECT_EQ(doc.ctx->version, row.version_after);
    EXPECT_EQ(errors.reports().size(), row.opened ? 0u : 1u);
    EXPECT_EQ(errors.count(PDW_ERR_STATE), row.opened ? 0 : 1);
    pdw_close_image(doc.ctx, index);
  }
}

TEST_F(JpegReader, DataStartAtTheImageAndRunToTheFileEnd) {
  const std::string gray = read_file(fixture("gray.jpg"));
  const std::string tail = "bytes after the end";
  // Up to 768 junk bytes before the start-of-image marker are accepted; 769 and 800 are refused.
  for (size_t header : {0, 128, 768, 769, 800}) {
    Opened o = open_bytes(std::string(header, 'h') + gray + tail);
    if (header > 768) {
      EXPECT_EQ(o.index, -1) << header;
      continue;
    }
    ASSERT_EQ(o.index, 0) << header;
    // reader_state[0] records where the JPEG data begin, which is the count of junk bytes.
    EXPECT_EQ(o.entry.reader_state[0], (int64_t)header);
    size_t body = o.written.find("stream\r\n");
    ASSERT_NE(body, std::string::npos);
    // "stream\r\n" is 8 bytes. The stream body is the JPEG plus everything after its end marker up
    // to the file end, followed by the "\r" before endstream.
    EXPECT_EQ(o.written.substr(body + 8, gray.size() + tail.size() + 1), gray + tail + "\r")
        << header;
  }
}

TEST_F(JpegReader, OptionsAreCheckedAndTaken) {
  WriterErrors errors;
  const std::string gray = read_file(fixture("gray.jpg"));
  // "masked" is accepted as an option, and so is the mask option with -1, which names no mask.
  EXPECT_EQ(open_bytes(gray, "masked").index, 0);
  EXPECT_EQ(open_bytes(gray, PDW_IMAGE_OPTION_MASK, -1).index, 0);
  EXPECT_EQ(errors.count(PDW_ERR_RANGE), 0);
  // Each of the four refusals from here adds one PDW_ERR_RANGE report. Index 0 names no image in a
  // fresh document; a stencil needs one-bit data; the keyword is case-sensitive; and no separation
  // has been added.
  EXPECT_EQ(open_bytes(gray, PDW_IMAGE_OPTION_MASK, 0).index, -1);
  EXPECT_EQ(open_bytes(gray, PDW_IMAGE_OPTION_STENCIL).index, -1);
  EXPECT_EQ(open_bytes(gray, "Masked").index, -1);
  EXPECT_EQ(open_bytes(gray, PDW_IMAGE_OPTION_SEPARATION, 0).index, -1);
  EXPECT_EQ(errors.count(PDW_ERR_RANGE), 4);

  // A gray image as tints of a separation; an RGB one cannot be.
  std::string path = fixture("case.jpg");
  for (const char* name : {"gray.jpg", "rgb.jpg"}) {
    write_file(path, read_file(fixture(name)));
    MemoryDoc doc;
    // The separation becomes colour space 0, the index that the open's last argument then names.
    ASSERT_EQ(pdw_add_colorspace(doc.ctx, PDW_COLORSPACE_SEPARATION, "Ink"), 0);
    size_t mark = doc.mark();
    int32_t index = pdw_open_image(doc.ctx, "jpeg", path.c_str(), PDW_IMAGE_OPTION_SEPARATION, 0);
    if (std::string(name) == "rgb.jpg") {
      EXPECT_EQ(index, -1);
      continue;
    }
    ASSERT_EQ(index, 0);
    std::string object = doc.since(mark);
    EXPECT_NE(
        object.find("/ColorSpace " + std::to_string(doc.ctx->colors.spaces[0].number) + " 0 R "),
        std::string::npos)
        << object;
    // Decode [1 0] reverses the gray samples, so white samples become a tint of 0, which is no
    // ink.
    EXPECT_NE(object.find("/Decode [1 0] "), std::string::npos) << object;
  }
}

TEST_F(JpegReader, DamagedFilesFailCleanly) {
  const std::string gray = read_file(fixture("gray.jpg"));
  size_t sof = find_marker(gray, 0xC0);
  size_t sos = find_marker(gray, 0xDA);
  ASSERT_NE(sof, std::string::npos);
  ASSERT_NE(sos, std::string::npos);
  // The scan header ends 2 + its length bytes after the FF DA marker.
  size_t scan_header_end =
      sos + 2 + ((unsigned char)gray[sos + 2] << 8 | (unsigned char)gray[sos + 3]);

  // Truncated anywhere: a file without a whole scan header fails; one cut
  // inside its coded data still opens.
  {
    MemoryDoc doc;
    std::string path = fixture("cut.jpg");
    // Every prefix is tried, from the empty file up to one byte short of the whole.
    for (size_t length = 0; length < gray.size(); length++) {
      write_file(path, gray.substr(0, length));
      int32_t index = pdw_open_image(doc.ctx, "jpeg", path.c_str(), "", 0);
      EXPECT_EQ(index, length < scan_header_end ? -1 : 0) << length;
      pdw_close_image(doc.ctx, index);
      size_t n = 0;
      // Draining the pending output after each open keeps the one document's buffer from growing
      // across the loop.
      pdw_output_data(doc.ctx, &n);
      pdw_output_consume(doc.ctx, n);
    }
  }

  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string twelve_bits = gray;
  // sof + 4 is the sample precision byte, after the FF C0 pair and the two length bytes.
  twelve_bits[sof + 4] = 12;
  std::vector<Case> cases = {
      {"12-bit samples", twelve_bits},
      {"APP13 length 0", after_soi(gray, std::string("\xFF\xED\x00\x00", 4))},
      {"APP13 length 1", after_soi(gray, std::string("\xFF\xED\x00\x01", 4))},
      {"APP13 past the file end",
       after_soi(gray, std::string("\xFF\xED\xFF\xF0", 4) + photoshop("8BIM"))},
      {"end of image before the frame", after_soi(gray, std::string("\xFF\xD9", 2))},
      {"no start of image", gray.substr(2)},
  };
  // These markers are the lossless, differential and arithmetic-coded frame types of the JPEG
  // standard; baseline (C0) and progressive (C2) are not among them.
  for (int code : {0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF}) {
    std::string refused = gray;
    // sof + 1 is the code byte of the frame marker.
    refused[sof + 1] = (char)code;
    cases.push_back({"refused frame type", refused});
  }
  for (const Case& c : cases) EXPECT_EQ(open_bytes(c.bytes).index, -1) << c.name;

  // Random damage anywhere: a clean failure or an open, never a crash.
  unsigned seed = 23;
  for (int round = 0; round < 40; round++) {
    std::string damaged = gray;
    sheaf_test::corrupt_bytes(damaged, seed, 4);
    // The result is not checked; the open only has to return.
    open_bytes(damaged);
  }
}

TEST_F(JpegReader, SegmentsAreSkippedByTheirLength) {
  const std::string gray = read_file(fixture("gray.jpg"));
  // A long Adobe segment whose data look like a 1 x 1 frame header.
  std::string fake_frame = std::string("\xFF\xC0\x00\x0B\x08\x00\x01\x00\x01\x01\x01\x11\x00", 13);
  std::string adobe = std::string("Adobe\0\x64\0\0\0\0\x01", 12) + std::string(300, 'x') +
                      fake_frame + std::string(20, 'y');
  Opened o = open_bytes(after_soi(gray, segment(0xEE, adobe)));
  ASSERT_EQ(o.index, 0);
  EXPECT_EQ(o.entry.width, 64);
  EXPECT_EQ(o.entry.height, 48);

  // Photoshop resources whose name or size run past the segment are not
  // read: the image opens with the resolution of the JFIF segment before
  // them (an aspect ratio of 1).
  const std::string bad_blocks[] = {
      std::string("8BIM") + be16(0x3ED) + "\xFF" + "ab",
      std::string("8BIM") + be16(0x3ED) + std::string("\0\0\xFF\xFF\xFF\xF0", 6) + "ab",
      std::string("8BIM") + be16(0x3ED) + std::string("\0\0\0\0\0\x20", 6) +
          resolution_block(300, 0, 300).substr(12),
  };
  for (const std::string& blocks : bad_blocks) {
    Opened p = open_bytes(before_tables(gray, segment(0xED, photoshop(blocks))));
    ASSERT_EQ(p.index, 0);
    EXPECT_EQ(p.entry.x_resolution, -1);
    EXPECT_EQ(p.entry.y_resolution, -1);
  }
  // A later segment overrides an earlier one's resolution.
  Opened q = open_bytes(after_soi(read_file(fixture("rgb.jpg")),
                                  segment(0xED, photoshop(resolution_block(96, 0, 48)))));
  ASSERT_EQ(q.index, 0);
  EXPECT_EQ(q.entry.x_resolution, 300);
}
