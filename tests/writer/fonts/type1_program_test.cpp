// Type 1 programs read for embedding: the raw form that Debian's URW fonts
// ship, the hexadecimal form and PFB segments all give the same three
// parts; bad files are refused with code 2; truncated and corrupted files
// never crash, hang or leak.
#include <gtest/gtest.h>

#include <string>

#include "support/damage.h"
#include "support/temp_folder.h"
#include "support/writer_errors.h"
#include "writer/core/context.h"

using sheaf_test::TempFolder;
using sheaf_test::WriterErrors;

namespace {

const char* const kUrwProgram = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

// The three parts of a program.
struct Parts {
  std::string clear, binary, trailer;
};

// The URW program split by hand: the clear text ends after the eexec line,
// the trailer begins at the first of the 512 zeros (in lines of 64).
Parts urw_parts() {
  std::string file = sheaf_test::read_file(kUrwProgram);
  size_t eexec = file.find("currentfile eexec");
  size_t binary = file.find_first_not_of(" \r\n", eexec + 17);
  size_t zeros = file.rfind("\rcleartomark") - 8 * 65 + 1;
  EXPECT_NE(eexec, std::string::npos);
  for (int line = 0; line < 8; line++)
    EXPECT_EQ(file.substr(zeros + line * 65, 65), std::string(64, '0') + "\r");
  return {file.substr(0, binary), file.substr(binary, zeros - binary), file.substr(zeros)};
}

// The hexadecimal form: lower- and upper-case digits in lines of 64, CR LF
// line ends, and blanks between some pairs of the first line.
std::string hex_form(const Parts& parts) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out = parts.clear;
  for (size_t i = 0; i < parts.binary.size(); i++) {
    unsigned char b = (unsigned char)parts.binary[i];
    out += kDigits[b >> 4];
    out += (char)toupper(kDigits[b & 15]);
    if (i >= 2 && i < 16) out += i % 2 ? "\t" : " ";
    if (i % 32 == 31) out += "\r\n";
  }
  out += "\r\n";
  for (int i = 0; i < 8; i++) out += std::string(64, '0') + "\n";
  return out + "cleartomark\n";
}

// PFB segments: the clear text, the binary part in two segments, the
// trailer, the end.
std::string segment(int type, const std::string& data) {
  std::string out = {(char)0x80, (char)type};
  for (int i = 0; i < 4; i++) out += (char)((data.size() >> (8 * i)) & 0xFF);
  return out + data;
}
std::string pfb_form(const Parts& parts) {
  size_t half = parts.binary.size() / 2;
  return segment(1, parts.clear) + segment(2, parts.binary.substr(0, half)) +
         segment(2, parts.binary.substr(half)) + segment(1, parts.trailer) + "\x80\x03";
}

struct Read {
  int ok;
  Parts parts;
  bool left_over;  // a refused read left bytes or part lengths in the program
};

// Reads a program file through a fresh context.
Read read_program(const std::string& path) {
  PdwContext* ctx = pdw_new();
  PdwType1Program program;
  Read out{pdw_read_type1_program(ctx, path.c_str(), &program), {}, false};
  if (out.ok) {
    std::string bytes(program.bytes.data, program.bytes.length);
    size_t a = program.lengths[0], b = program.lengths[1], c = program.lengths[2];
    EXPECT_EQ(a + b + c, bytes.size());
    out.parts = {bytes.substr(0, a), bytes.substr(a, b), bytes.substr(a + b, c)};
  } else {
    out.left_over = program.bytes.data || program.bytes.length || program.lengths[0] ||
                    program.lengths[1] || program.lengths[2];
  }
  pdw_free_type1_program(ctx, &program);
  pdw_delete(ctx);
  return out;
}

}  // namespace

TEST(Type1Program, ThreeFormsGiveTheSameParts) {
  TempFolder folder;
  Parts expected = urw_parts();
  ASSERT_GT(expected.binary.size(), 30000u);
  Parts hex_expected = expected;
  hex_expected.trailer = hex_form(expected).substr(hex_form(expected).find("0000000000"));
  sheaf_test::write_file(folder / "font.pfa", hex_form(expected));
  sheaf_test::write_file(folder / "font.pfb", pfb_form(expected));
  struct {
    std::string path;
    const Parts& parts;
  } forms[] = {{kUrwProgram, expected},
               {folder / "font.pfa", hex_expected},
               {folder / "font.pfb", expected}};
  for (const auto& form : forms) {
    WriterErrors errors;
    Read read = read_program(form.path);
    ASSERT_EQ(read.ok, 1) << form.path;
    EXPECT_EQ(read.parts.clear, form.parts.clear) << form.path;
    EXPECT_TRUE(read.parts.binary == expected.binary) << form.path;
    EXPECT_EQ(read.parts.trailer, form.parts.trailer) << form.path;
    EXPECT_TRUE(errors.reports().empty()) << form.path;
  }
}

TEST(Type1Program, BadFilesAreRefused) {
  TempFolder folder;
  Parts parts = urw_parts();
  std::string pfb = pfb_form(parts);
  std::string long_segment = segment(1, parts.clear);
  long_segment[3] = 0x7F;  // a length far beyond the file
  std::string pfa = hex_form(parts);
  std::string bad_digit = pfa;
  bad_digit[parts.clear.size() + 100] = 'G';
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"unknown segment type", segment(1, parts.clear) + segment(5, parts.binary)},
      {"segment beyond the file", long_segment + segment(2, parts.binary)},
      {"binary segment first", segment(2, parts.binary) + segment(1, parts.clear)},
      {"no binary segment", segment(1, parts.clear) + "\x80\x03"},
      {"binary after the trailer",
       segment(1, parts.clear) + segment(2, "ab") + segment(1, "c") + segment(2, "d")},
      {"truncated segment header", pfb.substr(0, 4)},
      {"character that is no digit", bad_digit},
      {"no encrypted part", parts.clear.substr(0, parts.clear.find("currentfile"))},
      {"empty file", ""},
  };
  for (const auto& c : cases) {
    std::string path = folder / "bad";
    sheaf_test::write_file(path, c.bytes);
    WriterErrors errors;
    EXPECT_EQ(read_program(path).ok, 0) << c.name;
    EXPECT_EQ(errors.count(PDW_ERR_IO), 1) << c.name;
  }
  WriterErrors errors;
  EXPECT_EQ(read_program(folder / "missing").ok, 0);
  EXPECT_TRUE(errors.has(PDW_ERR_IO, "cannot open " + (folder / "missing")));
}

// A clean result: a refused file is reported once and leaves nothing in the
// program; an accepted one has a clear text and an encrypted part. A cut
// file is refused while the cut lies in its clear text; accepted, it gives
// the whole clear text and the beginning of what follows it.
TEST(Type1Program, DamagedFilesFailCleanly) {
  TempFolder folder;
  Parts parts = urw_parts();
  Parts hex_parts = parts;
  const std::string hex = hex_form(parts);
  hex_parts.trailer = hex.substr(hex.find("0000000000"));
  const struct {
    std::string bytes;
    const Parts& parts;
  } forms[] = {
      {sheaf_test::read_file(kUrwProgram), parts}, {hex, hex_parts}, {pfb_form(parts), parts}};
  std::string path = folder / "damaged";
  auto read_cleanly = [&](const std::string& bytes) {
    sheaf_test::write_file(path, bytes);
    WriterErrors errors;
    Read read = read_program(path);
    if (read.ok) {
      EXPECT_TRUE(errors.reports().empty());
      EXPECT_FALSE(read.parts.clear.empty());
      EXPECT_FALSE(read.parts.binary.empty());
    } else {
      EXPECT_EQ(errors.reports().size(), 1u);
      EXPECT_EQ(errors.count(PDW_ERR_IO), 1);
      EXPECT_FALSE(read.left_over);
    }
    return read;
  };
  unsigned seed = 17;
  for (const auto& form : forms) {
    const std::string& good = form.bytes;
    const std::string rest = form.parts.binary + form.parts.trailer;
    for (size_t cut = 0; cut < good.size(); cut += good.size() / 11 + 1) {
      SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(good.size()));
      Read read = read_cleanly(good.substr(0, cut));
      if (cut <= form.parts.clear.size()) {
        EXPECT_EQ(read.ok, 0);
      }
      if (!read.ok) continue;
      EXPECT_EQ(read.parts.clear, form.parts.clear);
      EXPECT_EQ(rest.compare(0, read.parts.binary.size() + read.parts.trailer.size(),
                             read.parts.binary + read.parts.trailer),
                0);
    }
    for (int round = 0; round < 12; round++) {
      SCOPED_TRACE("corrupted, round " + std::to_string(round));
      std::string bad = good;
      sheaf_test::corrupt_bytes(bad, seed, 1 + round % 5, parts.clear.size() + 200);
      read_cleanly(bad);
    }
  }
}
