// The GIF reader over files made with ImageMagick and files written here
// code by code: pixel-equal images (codes repacked for PDF's LZW filter,
// or decoded when the table stays full past its clearing), transparency as
// a colour-key mask, the codes repacked bit for bit, the files refused, and
// damaged files, which fail cleanly.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/image_samples.h"
#include "support/image_reader_suite.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "support/writer_errors.h"
#include "writer/core/context.h"

using sheaf_test::read_file;
using sheaf_test::run_program;
using sheaf_test::write_file;
using sheaf_test::WriterErrors;

namespace {

// Codes packed as GIF packs them, from the least significant bit.
class GifCodes {
 public:
  void put(int code, int width) {
    bits_ |= (uint32_t)code << count_;
    count_ += width;
    while (count_ >= 8) {
      bytes_ += (char)(bits_ & 0xFF);
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  std::string finish() {
    if (count_ > 0) put(0, 8 - count_);
    return bytes_;
  }

 private:
  std::string bytes_;
  uint32_t bits_ = 0;
  int count_ = 0;
};

// The pixels compressed as a GIF encoder does with 8-bit codes. When the
// table is full the encoder clears it at once, or with deferred >= 0 goes
// on with that many codes that add nothing before it clears it.
std::string gif_lzw(const std::vector<unsigned char>& pixels, int deferred) {
  GifCodes out;
  std::map<int, int> table;
  int width = 9, next = 258, held = 0;
  out.put(256, width);
  int current = pixels[0];
  for (size_t i = 1; i < pixels.size(); i++) {
    int c = pixels[i];
    auto found = table.find(current * 256 + c);
    if (found != table.end()) {
      current = found->second;
      continue;
    }
    out.put(current, width);
    if (next < 4096) {
      table[current * 256 + c] = next++;
      if (next > 1 << width && width < 12) width++;
    } else if (deferred < 0 || held++ == deferred) {
      out.put(256, width);
      table.clear();
      width = 9;
      next = 258;
      held = 0;
    }
    current = c;
  }
  out.put(current, width);
  out.put(257, width);
  return out.finish();
}

// What a GIF file written here holds.
struct GifFile {
  int width = 2;
  int height = 1;
  int table_bits = 7;        // a colour table of 2 << table_bits entries
  bool local_table = false;  // in the image descriptor instead of the screen's
  int aspect = 0;
  std::vector<std::string> controls;  // data of graphic control blocks
  bool interlaced = false;
  int code_size = 8;
  std::string codes;
  size_t block = 255;  // sub-block size
};

// The bytes of the file.
std::string gif_bytes(const GifFile& g) {
  auto le16 = [](int v) { return std::string{(char)(v & 0xFF), (char)(v >> 8)}; };
  std::string table;
  for (int i = 0; i < 2 << g.table_bits; i++)
    table += std::string{(char)i, (char)(255 - i), (char)(i * 37)};
  int packed = 0x80 | g.table_bits;
  std::string out = "GIF89a" + le16(g.width) + le16(g.height) + (char)(g.local_table ? 0 : packed) +
                    '\0' + (char)g.aspect;
  if (!g.local_table) out += table;
  for (const std::string& control : g.controls)
    out += std::string("\x21\xF9") + (char)control.size() + control + '\0';
  out += '\x2C' + le16(0) + le16(0) + le16(g.width) + le16(g.height) +
         (char)((g.local_table ? packed : 0) | (g.interlaced ? 0x40 : 0));
  if (g.local_table) out += table;
  out += (char)g.code_size;
  for (size_t at = 0; at < g.codes.size(); at += g.block) {
    std::string piece = g.codes.substr(at, g.block);
    out += (char)piece.size() + piece;
  }
  return out + '\0' + '\x3B';
}

// A graphic control block's data naming transparent index, or none.
std::string control(int transparent) {
  return std::string{(char)(transparent >= 0 ? 1 : 0), 0, 0, (char)(transparent & 0xFF)};
}

// The codes given, packed at 9 bits.
std::string nine_bit_codes(const std::vector<int>& codes) {
  GifCodes out;
  for (int code : codes) out.put(code, 9);
  return out.finish();
}

}  // namespace

class GifReader : public sheaf_test::ImageReaderSuite {
 protected:
  // Files made with ImageMagick, once for the whole suite.
  static void SetUpTestSuite() {
    make_folder("gif", ".gif");
    // One convert writes the plasma's variants (without dithering, which
    // is slow); a second frame makes an animation.
    sheaf_test::ProgramResult made = sheaf_test::run_in_turn({
        fixture_command("convert -respect-parentheses -size 48x32 -seed 3 plasma: -depth 8 +dither "
                        "( +clone -colors 16 -write @colours-16.gif +delete ) "
                        "( +clone -colors 200 -interlace GIF -write @interlaced.gif +delete ) "
                        "( -size 48x32 -seed 4 plasma: -colors 200 -write @second-frame.gif "
                        "+delete ) -colors 200 @colours-200.gif"),
        fixture_command("convert @colours-200.gif @second-frame.gif @animated.gif"),
    });
    ASSERT_EQ(made.exit_status, 0) << made.err;
    std::string colour = sheaf_test::pixel_colour(fixture("colours-200.gif"), 5, 5);
    ASSERT_NE(colour, "");
    made = run_program({"convert", fixture("colours-200.gif"), "-transparent", colour,
                        fixture("transparent.gif")});
    ASSERT_EQ(made.exit_status, 0) << made.err;
  }
};

TEST_F(GifReader, ImagesComeOutPixelForPixel) {
  // Noise fills the code table within a few thousand pixels.
  std::vector<unsigned char> noise(96 * 64);
  uint32_t state = 25;
  for (unsigned char& p : noise) {
    state = state * 1103515245u + 12345u;
    p = (unsigned char)(state >> 16);
  }
  GifFile full;
  full.width = 96;
  full.height = 64;
  full.codes = gif_lzw(noise, -1);
  write_file(fixture("full-table.gif"), gif_bytes(full));
  GifFile deferred = full;
  deferred.codes = gif_lzw(noise, 400);
  write_file(fixture("deferred-clear.gif"), gif_bytes(deferred));

  struct Case {
    const char* file;
    int pass_through;
  };
  const Case cases[] = {
      {"colours-200.gif", 1}, {"animated.gif", 1},       {"transparent.gif", 1},
      {"full-table.gif", 1},  {"deferred-clear.gif", 0},
  };
  std::string out = fixture("kinds.pdf");
  PdwContext* ctx = pdw_create_file(out.c_str(), 14);
  ASSERT_NE(ctx, nullptr);
  for (const Case& c : cases) {
    int32_t index = pdw_open_image_file(ctx, PDW_IMAGE_TYPE_GIF, fixture(c.file).c_str());
    ASSERT_GE(index, 0) << c.file;
    EXPECT_EQ(ctx->images.entries[index].pass_through, c.pass_through) << c.file;
    float w = pdw_get_image_size(ctx, 1, index), h = pdw_get_image_size(ctx, 2, index);
    pdw_begin_page(ctx, w, h, 0);
    pdw_place_image(ctx, index, 0, 0, 1);
    pdw_end_page(ctx);
    pdw_close_image(ctx, index);
  }
  ASSERT_EQ(pdw_finish_file(ctx), 1);
  std::string message;
  EXPECT_TRUE(sheaf_test::check_pdf(out, 5, &message)) << message;
  EXPECT_EQ(run_program({"qpdf", "--check", out}).exit_status, 0);
  sheaf_test::ProgramResult listed = run_program({"pdfimages", "-list", out});
  ASSERT_EQ(listed.exit_status, 0);
  const std::string& list = listed.out;
  size_t indexed = 0;
  for (size_t at = 0; (at = list.find(" index   1   8  image ", at)) != std::string::npos; at++)
    indexed++;
  EXPECT_EQ(indexed, 5u) << list;

  // Convert's pixels (the first frame of the animation; transparent pixels
  // keep their colour); the written files' pixels are the noise's colours
  // in convert's eyes too.
  std::vector<std::string> sources;
  for (const Case& c : cases) sources.push_back(fixture(c.file));
  sources[1] += "[0]";
  std::string want = sheaf_test::file_samples(sources, "rgb", fixture("want.raw"));
  std::string colours;
  for (unsigned char p : noise) colours += std::string{(char)p, (char)(255 - p), (char)(p * 37)};
  ASSERT_EQ(want.size(), 48u * 32 * 3 * 3 + colours.size() * 2);
  EXPECT_TRUE(want.substr(48 * 32 * 3 * 3) == colours + colours);
  std::string got = sheaf_test::pdf_image_samples(out, 1, 5, dir, "rgb");
  ASSERT_EQ(got.size(), want.size());
  const size_t sizes[] = {48 * 32 * 3, 48 * 32 * 3, 48 * 32 * 3, 96 * 64 * 3, 96 * 64 * 3};
  size_t at = 0;
  for (size_t i = 0; i < 5; i++) {
    EXPECT_TRUE(got.compare(at, sizes[i], want, at, sizes[i]) == 0) << cases[i].file;
    at += sizes[i];
  }
}

TEST_F(GifReader, CodesAreRepackedForPdf) {
  // 256 65 66 257 in 9 bits, most significant bit first, the end code's
  // last bits padded to a byte; codes after the end code are not read.
  const std::string expected("\x80\x10\x48\x50\x10", 5);
  GifFile g;
  g.codes = nine_bit_codes({256, 65, 66, 257, 300, 301, 302});
  g.block = 1;  // codes split across sub-blocks
  sheaf_test::OpenedImage o = open_bytes(gif_bytes(g));
  ASSERT_EQ(o.index, 0);
  EXPECT_EQ(sheaf_test::first_stream(o.written), expected);
  EXPECT_NE(o.written.find("/Filter /LZWDecode /DecodeParms <</EarlyChange 0 >> "),
            std::string::npos)
      << o.written;
  EXPECT_NE(o.written.find("/ColorSpace [/Indexed /DeviceRGB 255 "), std::string::npos);
  // Data that end without an end code get one.
  g.codes = nine_bit_codes({256, 65, 66});
  EXPECT_EQ(sheaf_test::first_stream(open_bytes(gif_bytes(g)).written), expected);
  // Codes that give fewer pixels than the image has, or that name an entry
  // not yet in the table, are refused.
  g.height = 2;
  EXPECT_EQ(open_bytes(gif_bytes(g)).index, -1);
  g.height = 1;
  g.codes = nine_bit_codes({256, 65, 259, 257});
  EXPECT_EQ(open_bytes(gif_bytes(g)).index, -1);
  g.codes = nine_bit_codes({256, 258, 257});
  EXPECT_EQ(open_bytes(gif_bytes(g)).index, -1);
}

TEST_F(GifReader, TransparencyBecomesAColourKey) {
  std::string transparent = read_file(fixture("transparent.gif"));
  size_t control_at = transparent.find("\x21\xF9\x04");
  ASSERT_NE(control_at, std::string::npos);
  int index = (unsigned char)transparent[control_at + 6];
  std::string mask = "/Mask [" + std::to_string(index) + " " + std::to_string(index) + "] ";
  EXPECT_NE(open_file(fixture("transparent.gif")).written.find(mask), std::string::npos);
  // The colour-key keyword turns it round: no mask, or index 0.
  EXPECT_EQ(open_file(fixture("transparent.gif"), PDW_IMAGE_OPTION_COLOR_KEY).written.find("/Mask"),
            std::string::npos);
  EXPECT_EQ(open_file(fixture("colours-200.gif")).written.find("/Mask"), std::string::npos);
  EXPECT_NE(open_file(fixture("colours-200.gif"), PDW_IMAGE_OPTION_COLOR_KEY)
                .written.find("/Mask [0 0] "),
            std::string::npos);

  GifFile g;
  g.codes = nine_bit_codes({256, 65, 66, 257});
  // The latest graphic control block before the image counts.
  g.controls = {control(5), control(9)};
  EXPECT_NE(open_bytes(gif_bytes(g)).written.find("/Mask [9 9] "), std::string::npos);
  g.controls = {control(5), control(-1)};
  EXPECT_EQ(open_bytes(gif_bytes(g)).written.find("/Mask"), std::string::npos);
  // A graphic control block too short to name a colour is refused.
  g.controls = {std::string("\x01\0\0", 3)};
  EXPECT_EQ(open_bytes(gif_bytes(g)).index, -1);
}

TEST_F(GifReader, FilesThatAreRefusedOrTaken) {
  // ImageMagick stores 16 colours with a code size of 4: refused; written
  // with a code size of 8 and a local table of 16 entries, taken.
  EXPECT_EQ(open_file(fixture("colours-16.gif")).index, -1);
  EXPECT_EQ(open_file(fixture("interlaced.gif")).index, -1);
  GifFile g;
  g.codes = nine_bit_codes({256, 1, 15, 257});
  g.table_bits = 3;
  g.local_table = true;
  g.aspect = 49;
  sheaf_test::OpenedImage local = open_bytes(gif_bytes(g));
  ASSERT_EQ(local.index, 0);
  EXPECT_NE(local.written.find("/ColorSpace [/Indexed /DeviceRGB 15 "), std::string::npos);
  EXPECT_EQ(local.entry.x_resolution, -1);
  EXPECT_EQ(local.entry.y_resolution, -1);
  GifFile written_interlaced = g;
  written_interlaced.interlaced = true;
  EXPECT_EQ(open_bytes(gif_bytes(written_interlaced)).index, -1);
  GifFile size_4 = g;
  size_4.code_size = 4;
  EXPECT_EQ(open_bytes(gif_bytes(size_4)).index, -1);

  // Options: unknown texts are reported and passed over; a mask must be a
  // stencil mask.
  WriterErrors errors;
  EXPECT_EQ(open_bytes(gif_bytes(g), "masked").index, 0);
  EXPECT_EQ(open_bytes(gif_bytes(g), PDW_IMAGE_OPTION_MASK, -1).index, 0);
  EXPECT_EQ(errors.count(PDW_ERR_RANGE), 0);
  EXPECT_EQ(open_bytes(gif_bytes(g), PDW_IMAGE_OPTION_PAGE, 2).index, 0);
  EXPECT_EQ(open_bytes(gif_bytes(g), "other").index, 0);
  EXPECT_EQ(open_bytes(gif_bytes(g), PDW_IMAGE_OPTION_MASK, 0).index, -1);
  EXPECT_EQ(errors.count(PDW_ERR_RANGE), 3);
  EXPECT_EQ(open_bytes("GIF87a").index, -1);
  EXPECT_EQ(open_bytes("GIF90a" + gif_bytes(g).substr(6)).index, -1);
  EXPECT_EQ(open_bytes(gif_bytes(g).substr(0, 13) + "\x3B").index, -1);
}

TEST_F(GifReader, DamagedFilesFailCleanly) {
  const std::string whole = read_file(fixture("colours-200.gif"));
  // Cut before the image's last sub-block ends: refused.
  open_damaged(whole, "colours-200.gif", whole.rfind('\x3B'), 60, 25, 60);
  EXPECT_EQ(open_file(fixture("missing.gif")).index, -1);
}
