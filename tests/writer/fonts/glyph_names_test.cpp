// Glyph names and Unicode values, both ways.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "writer/core/context.h"

namespace {

std::string name_of(unsigned value) {
  const char* name = pdw_unicode_to_glyph_name(nullptr, value);
  return name ? name : "<none>";
}

// A name that two values share comes back from the name lookup as only one of them, "kept", yet
// both values name it. For example, "Omega" gives 0x03A9, and both 0x03A9 and 0x2126 give "Omega".
TEST(GlyphNames, NamesWithTwoValuesKeepOneAndAreFoundFromBoth) {
  struct Dual {
    const char* name;
    unsigned kept;
    unsigned other;
  } duals[] = {
      {"Omega", 0x03A9, 0x2126},        {"space", 0x0020, 0x00A0},
      {"hyphen", 0x002D, 0x00AD},       {"mu", 0x03BC, 0x00B5},
      {"Tcommaaccent", 0x0162, 0x021A}, {"tcommaaccent", 0x0163, 0x021B},
      {"macron", 0x00AF, 0x02C9},       {"Delta", 0x0394, 0x2206},
      {"fraction", 0x2044, 0x2215},     {"periodcentered", 0x00B7, 0x2219},
      {"Scedilla", 0x015E, 0xF6C1},     {"scedilla", 0x015F, 0xF6C2},
  };
  for (const Dual& d : duals) {
    EXPECT_EQ(pdw_glyph_name_to_unicode(nullptr, d.name), d.kept) << d.name;
    EXPECT_EQ(name_of(d.kept), d.name);
    EXPECT_EQ(name_of(d.other), d.name);
  }
}

// Each row must round-trip from name to value and back to the same name.
TEST(GlyphNames, Lookups) {
  struct Row {
    const char* name;
    unsigned value;
  } rows[] = {{"A", 0x41},           {"Euro", 0x20AC},         {"bullet", 0x2022},
              {"afii10017", 0x0410}, {"Gcommaaccent", 0x0122}, {"dotlessi", 0x0131},
              {"fi", 0xFB01},        {"Aacutesmall", 0xF7E1}};
  for (const Row& r : rows) {
    EXPECT_EQ(pdw_glyph_name_to_unicode(nullptr, r.name), r.value) << r.name;
    EXPECT_EQ(name_of(r.value), r.name);
  }
  // Another name of a value still finds it.
  EXPECT_EQ(pdw_glyph_name_to_unicode(nullptr, "Acyrillic"), 0x0410u);
  // "Ohm" gives 0x2126, but 0x2126 names back as "Omega" (see the test above), so an alias is
  // found in one direction only.
  EXPECT_EQ(pdw_glyph_name_to_unicode(nullptr, "Ohm"), 0x2126u);
  // Unknown names give 0, and so do the empty string and a null name. Values that no row names
  // give null, including values above 0xFFFF and the largest unsigned value.
  for (const char* unknown : {"", "a0", "omega1x", "zzzz", "AAAA"})
    EXPECT_EQ(pdw_glyph_name_to_unicode(nullptr, unknown), 0u) << unknown;
  EXPECT_EQ(pdw_glyph_name_to_unicode(nullptr, nullptr), 0u);
  for (unsigned value : {0x0u, 0x1Fu, 0x7Fu, 0xE000u, 0x10000u, 0x10020u, 0xFFFFFFFFu})
    EXPECT_EQ(name_of(value), "<none>") << value;
}

// Checks both tables row by row, so that adding a row out of order or adding a duplicate fails
// here.
TEST(GlyphNames, TablesAreSortedAndEveryRowIsFound) {
  ASSERT_GT(pdw_glyph_name_count, 1000u);
  for (size_t i = 0; i < pdw_glyph_name_count; i++) {
    const PdwGlyphName& row = pdw_glyph_names_by_name[i];
    if (i > 0) {
      // The comparison is strict, so a repeated name fails as well as a misordered one. ASSERT
      // stops at the first bad row instead of listing every row after it.
      ASSERT_LT(strcmp(pdw_glyph_names_by_name[i - 1].name, row.name), 0) << row.name;
    }
    EXPECT_EQ(pdw_glyph_name_to_unicode(nullptr, row.name), row.unicode) << row.name;
    // This checks only that some name exists, not the same one: a row such as "Acyrillic" names
    // back to "afii10017".
    EXPECT_NE(name_of(row.unicode), "<none>") << row.name;
  }
  ASSERT_GT(pdw_glyph_value_count, 1000u);
  for (size_t i = 0; i < pdw_glyph_value_count; i++) {
    const PdwGlyphName& row = pdw_glyph_names_by_value[i];
    if (i > 0) {
      ASSERT_LT(pdw_glyph_names_by_value[i - 1].unicode, row.unicode) << row.name;
    }
    EXPECT_GE(row.unicode, 0x20u);
    EXPECT_EQ(name_of(row.unicode), row.name);
    // This checks for nonzero rather than for equality, because a value row such as (0x2126,
    // "Omega") has a name whose own lookup gives the kept value 0x03A9.
    EXPECT_NE(pdw_glyph_name_to_unicode(nullptr, row.name), 0u) << row.name;
  }
}

}  // namespace
