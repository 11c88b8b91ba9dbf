// Installed fonts through fontconfig, on the faces scripts/setup installs:
// exact names (family, full, PostScript; case ignored; bold and italic
// among a family's faces), configured substitutes and refused fallbacks
// and Type 1 names,
// a member of a TrueType collection rebuilt as a font of its own, table
// data by tag and offset, and the character sets of CJK faces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/installed_fonts.h"

namespace {

constexpr uint32_t tag(const char (&t)[5]) {
  return (uint32_t)(unsigned char)t[0] << 24 | (uint32_t)(unsigned char)t[1] << 16 |
         (uint32_t)(unsigned char)t[2] << 8 | (unsigned char)t[3];
}

uint32_t be32(const std::string& s, size_t at) {
  return (uint32_t)(unsigned char)s[at] << 24 | (uint32_t)(unsigned char)s[at + 1] << 16 |
         (uint32_t)(unsigned char)s[at + 2] << 8 | (unsigned char)s[at + 3];
}

// The whole font of a face, or "" when it cannot be read.
std::string whole_font(const InstalledFace& face) {
  long size = installed_font_data(face, 0, 0, nullptr, 0);
  if (size <= 0) return "";
  std::string bytes((size_t)size, '\0');
  if (installed_font_data(face, 0, 0, &bytes[0], bytes.size()) != size) return "";
  return bytes;
}

// The file name of a path (after the last "/").
std::string file_name(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

}  // namespace

TEST(InstalledFaces, ExactNamesFindTheirFace) {
  struct Case {
    const char* name;
    bool bold, italic;
    const char* file;
  };
  const Case cases[] = {
      {"DejaVu Sans", false, false, "DejaVuSans.ttf"},
      {"dejavu sans", false, false, "DejaVuSans.ttf"},
      {"DejaVu Sans", true, false, "DejaVuSans-Bold.ttf"},
      {"DejaVu Serif", true, true, "DejaVuSerif-BoldItalic.ttf"},
      {"DejaVu Serif Bold", false, false, "DejaVuSerif-Bold.ttf"},  // full name
      {"Liberation Mono Italic", false, false, "LiberationMono-Italic.ttf"},
      {"LiberationSerif-BoldItalic", false, false, "LiberationSerif-BoldItalic.ttf"},
      {"IPAGothic", false, false, "ipag.ttf"},
  };
  for (const Case& c : cases) {
    InstalledFace face;
    ASSERT_EQ(find_installed_face(c.name, c.bold, c.italic, false, face), kFaceExact) << c.name;
    EXPECT_EQ(file_name(face.file), c.file) << c.name;
    EXPECT_EQ(face.index, 0) << c.name;
  }
}

TEST(InstalledFaces, OnlyConfiguredSubstitutesAreTaken) {
  // Liberation Sans is configured as Arial's metric-compatible stand-in.
  InstalledFace face;
  EXPECT_EQ(find_installed_face("Arial", false, false, false, face), kFaceNotFound);
  ASSERT_EQ(find_installed_face("Arial", false, false, true, face), kFaceSubstitute);
  EXPECT_EQ(face.family, "Liberation Sans");
  EXPECT_EQ(file_name(face.file), "LiberationSans-Regular.ttf");
  ASSERT_EQ(find_installed_face("Courier New", true, false, true, face), kFaceSubstitute);
  EXPECT_EQ(file_name(face.file), "LiberationMono-Bold.ttf");
  // Fallbacks chosen only because nothing matches are refused, and a
  // second ask gives the same answer from the layer's memory.
  for (int round = 0; round < 2; round++) {
    InstalledFace none;
    none.file = "untouched";
    EXPECT_EQ(find_installed_face("Nonexistent Sans", false, false, true, none), kFaceNotFound);
    EXPECT_EQ(find_installed_face("sans-serif", false, false, true, none), kFaceNotFound);
    EXPECT_EQ(find_installed_face("", false, false, true, none), kFaceNotFound);
    // Nimbus Sans is installed as Type 1 beside OpenType, and Helvetica's
    // stand-in is Nimbus Sans: the system would give the Type 1 face.
    EXPECT_EQ(find_installed_face("Nimbus Sans", false, false, true, none), kFaceNotFound);
    EXPECT_EQ(find_installed_face("NimbusSans-Bold", false, false, true, none), kFaceNotFound);
    EXPECT_EQ(find_installed_face("Helvetica", false, false, true, none), kFaceNotFound);
    EXPECT_EQ(none.file, "untouched");
  }
}

TEST(InstalledFaces, CollectionMemberIsRebuiltAsAFontOfItsOwn) {
  InstalledFace face;
  ASSERT_EQ(find_installed_face("WenQuanYi Micro Hei Mono", false, false, false, face), kFaceExact);
  EXPECT_EQ(file_name(face.file), "wqy-microhei.ttc");
  EXPECT_EQ(face.index, 1);
  std::string font = whole_font(face);
  ASSERT_GT(font.size(), 1000u);
  EXPECT_EQ(be32(font, 0), 0x00010000u);
  // Every table lies inside the rebuilt font at a four-byte boundary, and
  // is what the font-data call gives for its tag.
  size_t tables = (unsigned char)font[4] << 8 | (unsigned char)font[5];
  ASSERT_GT(tables, 8u);
  uint32_t sum = 0;
  for (size_t i = 0; i + 4 <= font.size(); i += 4) sum += be32(font, i);
  EXPECT_EQ(sum, 0xB1B0AFBAu);  // the head table's checksum adjustment
  for (size_t i = 0; i < tables; i++) {
    size_t record = 12 + 16 * i;
    uint32_t offset = be32(font, record + 8), length = be32(font, record + 12);
    EXPECT_EQ(offset % 4, 0u);
    ASSERT_LE((uint64_t)offset + length, font.size());
    std::string table(length, '\0');
    ASSERT_EQ(installed_font_data(face, be32(font, record), 0, &table[0], length), (long)length);
    EXPECT_TRUE(table == font.substr(offset, length)) << font.substr(record, 4);
  }
  // The other member's name table differs: the right member was taken.
  InstalledFace first;
  ASSERT_EQ(find_installed_face("WenQuanYi Micro Hei", false, false, false, first), kFaceExact);
  EXPECT_EQ(first.index, 0);
  long first_name = installed_font_data(first, tag("name"), 0, nullptr, 0);
  long second_name = installed_font_data(face, tag("name"), 0, nullptr, 0);
  EXPECT_GT(first_name, 0);
  EXPECT_NE(first_name, second_name);
}

TEST(InstalledFaces, FontDataByTagAndOffset) {
  InstalledFace face;
  ASSERT_EQ(find_installed_face("DejaVu Sans", false, false, false, face), kFaceExact);
  std::string font = whole_font(face);
  ASSERT_GT(font.size(), 100000u);
  // The head table: its size, a read from an offset, a short buffer.
  EXPECT_EQ(installed_font_data(face, tag("head"), 0, nullptr, 0), 54);
  EXPECT_EQ(installed_font_data(face, tag("head"), 50, nullptr, 0), 4);
  unsigned char magic[4];
  ASSERT_EQ(installed_font_data(face, tag("head"), 12, magic, sizeof magic), 4);
  EXPECT_EQ(magic[0] << 24 | magic[1] << 16 | magic[2] << 8 | magic[3], 0x5F0F3CF5);
  EXPECT_EQ(installed_font_data(face, tag("head"), 54, magic, sizeof magic), 0);
  EXPECT_EQ(installed_font_data(face, tag("head"), 55, magic, sizeof magic), -1);
  EXPECT_EQ(installed_font_data(face, tag("zzzz"), 0, nullptr, 0), -1);
  EXPECT_EQ(installed_font_data(face, 0, (uint32_t)font.size() - 2, magic, sizeof magic), 2);
  // A face whose file is gone, or an index the file does not have.
  InstalledFace gone = face;
  gone.file = "/nonexistent/font.ttf";
  EXPECT_EQ(installed_font_data(gone, 0, 0, nullptr, 0), -1);
  InstalledFace beyond = face;
  beyond.index = 1;
  EXPECT_EQ(installed_font_data(beyond, 0, 0, nullptr, 0), -1);
}

TEST(InstalledFaces, CharsetsComeFromTheCodePages) {
  struct Case {
    const char* name;
    int charset;
  };
  const Case cases[] = {
      {"DejaVu Sans", kCharsetAnsi},
      {"IPAGothic", kCharsetShiftJis},
      {"UnDotum", kCharsetHangul},  // claims the Japanese code page too
      {"WenQuanYi Micro Hei", kCharsetGb2312},
  };
  for (const Case& c : cases) {
    InstalledFace face;
    ASSERT_NE(find_installed_face(c.name, false, false, false, face), kFaceNotFound) << c.name;
    EXPECT_EQ(installed_face_charset(face), c.charset) << c.name;
  }
  // Of several CJK code pages claimed, the first whose language the names
  // are in; naming none, Korean with Hangul, else the first claimed.
  const uint32_t ja = 1u << 17, gb = 1u << 18, ko = 1u << 19, big5 = 1u << 20;
  EXPECT_EQ(charset_from_code_pages(0, 0, false), kCharsetAnsi);
  EXPECT_EQ(charset_from_code_pages(1u | ja, 0, false), kCharsetShiftJis);
  EXPECT_EQ(charset_from_code_pages(ja | ko, 0, false), kCharsetShiftJis);
  EXPECT_EQ(charset_from_code_pages(ja | ko, 0, true), kCharsetHangul);
  EXPECT_EQ(charset_from_code_pages(ja | ko | big5, ko, false), kCharsetHangul);
  EXPECT_EQ(charset_from_code_pages(ja | gb | ko | big5, gb | big5, true), kCharsetGb2312);
  EXPECT_EQ(charset_from_code_pages(ja | gb | ko | big5, big5, true), kCharsetBig5);
  EXPECT_EQ(charset_from_code_pages(big5, ja, false), kCharsetBig5);
  EXPECT_EQ(charset_from_code_pages(0, ja, true), kCharsetAnsi);
  // Name records: platform 3 languages only, a table cut short names none.
  const unsigned char names[] = {0, 0, 0, 3, 0,    42,  // format, count, strings
                                 0, 3, 0, 1, 0x04, 0x12, 0, 1, 0, 0, 0, 0,   // Windows, Korean
                                 0, 1, 0, 0, 0x04, 0x11, 0, 1, 0, 0, 0, 0,   // Macintosh
                                 0, 3, 0, 1, 0x14, 0x04, 0, 4, 0, 0, 0, 0};  // Windows, Macao
  EXPECT_EQ(name_language_code_pages(names, sizeof names), ko | big5);
  EXPECT_EQ(name_language_code_pages(names, sizeof names - 1), 0u);
  EXPECT_EQ(name_language_code_pages(names, 4), 0u);
}
