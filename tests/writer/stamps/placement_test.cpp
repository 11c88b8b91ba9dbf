// Placing a stamp's box: the nine position codes on pages of every
// rotation, boxes of odd width, pairs that are no code, offsets turned by
// the rotation, rotated box sizes, and the standard-font codes.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "support/memory_doc.h"
#include "writer/core/context.h"
#include "writer/pdw.h"

using sheaf_test::MemoryDoc;

namespace {

// A page of 600 x 800 points with the given /Rotate, open in a document.
struct RotatedPage {
  MemoryDoc doc;
  explicit RotatedPage(int rotation) {
    EXPECT_EQ(pdw_set_page_rotation(doc.ctx, rotation), 1);
    pdw_begin_page(doc.ctx, 600, 800, 0);
  }
  ~RotatedPage() { pdw_end_page(doc.ctx); }
};

struct Placed {
  int x, y, cx, cy;
  bool operator==(const Placed& o) const {
    return x == o.x && y == o.y && cx == o.cx && cy == o.cy;
  }
};

std::ostream& operator<<(std::ostream& out, const Placed& p) {
  return out << "(" << p.x << ", " << p.y << ") centre (" << p.cx << ", " << p.cy << ")";
}

Placed place(PdwContext* ctx, int w, int h, int x, int y) {
  Placed p{x, y, -1, -1};
  pdw_place_stamp(ctx, w, h, 1, 1, &p.x, &p.y, &p.cx, &p.cy);
  return p;
}

}  // namespace

TEST(StampPlacement, NineCodesFollowTheRotation) {
  // A 100 x 50 box with margins 1 on the unrotated 600 x 800 page, by the
  // place it takes: top-left, top, top-right, right, bottom-right, bottom,
  // bottom-left, left, centre.
  const Placed kUnrotated[9] = {
      {1, 1, 51, 26},       {250, 1, 300, 26},    {499, 1, 549, 26},
      {499, 375, 549, 400}, {499, 749, 549, 774}, {250, 749, 300, 774},
      {1, 749, 51, 774},    {1, 375, 51, 400},    {250, 375, 300, 400},
  };
  // The unrotated place (index into the list above) of each displayed code
  // -1..-9: the displayed top-left corner of a page turned by 90 degrees is
  // its bottom-left corner, and so on clockwise.
  const struct {
    int rotation;
    int place[9];
  } kRotations[] = {
      {0, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {90, {6, 7, 0, 1, 2, 3, 4, 5, 8}},
      {180, {4, 5, 6, 7, 0, 1, 2, 3, 8}},
      {270, {2, 3, 4, 5, 6, 7, 0, 1, 8}},
  };
  for (const auto& r : kRotations) {
    RotatedPage page(r.rotation);
    for (int code = -1; code >= -9; code--) {
      EXPECT_EQ(place(page.doc.ctx, 100, 50, code, code), kUnrotated[r.place[-code - 1]])
          << "rotation " << r.rotation << " code " << code;
    }
  }
}

TEST(StampPlacement, OddWidthsAndPairsThatAreNoCode) {
  RotatedPage page(0);
  // (600 - 101) / 2 and 600 / 2 truncate separately: the centre is one
  // point right of x + w / 2.
  EXPECT_EQ(place(page.doc.ctx, 101, 51, -2, -2), (Placed{249, 1, 300, 26}));
  EXPECT_EQ(place(page.doc.ctx, 101, 51, -9, -9), (Placed{249, 374, 300, 400}));
  // Two different codes, or positions, stay as they came; the centre is the
  // middle of the box at that position, so that a turned box stays there.
  EXPECT_EQ(place(page.doc.ctx, 100, 50, -1, -3), (Placed{-1, -3, 49, 22}));
  EXPECT_EQ(place(page.doc.ctx, 100, 50, 40, 70), (Placed{40, 70, 90, 95}));
  EXPECT_EQ(place(page.doc.ctx, 100, 50, -10, -10), (Placed{-10, -10, 40, 15}));
  // Extreme sizes saturate instead of overflowing.
  Placed huge = place(page.doc.ctx, INT32_MIN, INT32_MIN, -5, -5);
  EXPECT_EQ(huge.x, INT32_MAX);
  EXPECT_EQ(huge.y, INT32_MAX);
}

TEST(StampPlacement, OffsetsTurnWithThePage) {
  const struct {
    int rotation, x, y;
  } kCases[] = {{0, 10, -20}, {90, 20, 10}, {180, -10, 20}, {270, -20, -10}};
  for (const auto& c : kCases) {
    RotatedPage page(c.rotation);
    int x = 0, y = 0;
    EXPECT_EQ(pdw_rotate_offset(page.doc.ctx, 10, 20, &x, &y), c.y) << c.rotation;
    EXPECT_EQ(x, c.x) << c.rotation;
    EXPECT_EQ(y, c.y) << c.rotation;
  }
  RotatedPage page(0);
  int x = 0, y = 0;
  pdw_rotate_offset(page.doc.ctx, 0, INT32_MIN, &x, &y);
  EXPECT_EQ(y, INT32_MAX);
}

TEST(StampPlacement, RotatedBoxSizes) {
  const struct {
    int degrees;
    float width, height;
  } kCases[] = {{0, 100, 50},
                {180, 100, 50},
                {90, 50, 100},
                {270, 50, 100},
                {360, 100, 50},
                {45, 106.066f, 106.066f},
                {135, 106.066f, 106.066f},
                {315, 106.066f, 106.066f}};
  for (const auto& c : kCases) {
    float w = 100, h = 50;
    pdw_rotated_box_size(&w, &h, c.degrees);
    EXPECT_NEAR(w, c.width, 0.01) << c.degrees;
    EXPECT_NEAR(h, c.height, 0.01) << c.degrees;
  }
  // A point turns clockwise: (1, 0) goes down to (0, -1).
  float x = 1, y = 0;
  pdw_rotate_point(&x, &y, 90);
  EXPECT_NEAR(x, 0, 1e-6);
  EXPECT_NEAR(y, -1, 1e-6);
}

TEST(StandardFontCodes, NamesAndCodesBothWays) {
  const int kCodes[] = {100, 101, 102, 103, 200, 201, 202, 203, 300, 301, 302, 303, 400, 500};
  const size_t kLengths[] = {11, 10, 12, 16, 7, 12, 15, 19, 9, 14, 17, 21, 6, 12};
  for (size_t i = 0; i < sizeof kCodes / sizeof kCodes[0]; i++) {
    char name[64] = "";
    ASSERT_EQ(pdw_standard_font_name(name, sizeof name, kCodes[i]), 1) << kCodes[i];
    EXPECT_EQ(strlen(name), kLengths[i]) << name;
    EXPECT_EQ(pdw_standard_font_code(name), kCodes[i]) << name;
    std::string upper(name);
    for (char& c : upper) c = (char)toupper((unsigned char)c);
    EXPECT_EQ(pdw_standard_font_code(upper.c_str()), kCodes[i]) << upper;
  }
  char name[64] = "kept";
  EXPECT_EQ(pdw_standard_font_name(name, sizeof name, 9999), 0);
  EXPECT_EQ(pdw_standard_font_name(name, sizeof name, -1), 0);
  EXPECT_STREQ(name, "kept");
  // A buffer too small for the name takes nothing.
  EXPECT_EQ(pdw_standard_font_name(name, 5, 100), 0);
  EXPECT_STREQ(name, "kept");
  EXPECT_EQ(pdw_standard_font_code(""), 0);
  EXPECT_EQ(pdw_standard_font_code(nullptr), 0);
  EXPECT_EQ(pdw_standard_font_code("Arial"), 0);
}

TEST(StampPlacement, PercentagesAreCountedExactly) {
  const struct {
    int32_t percent;
    int64_t whole;
    int32_t part;
  } kCases[] = {
      {5, 100, 5},  // a float product gives 4
      {20, 300, 60},
      {50, 841, 420},
      {100, 595, 595},
      {250, 100, 250},
      {INT32_MAX, INT32_MAX, INT32_MAX},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(pdw_whole_percent(c.percent, c.whole), c.part) << c.percent;
}

TEST(StampPlacement, ValuesAreHeldToWhatAPageHolds) {
  const struct {
    int32_t value, held;
  } kCases[] = {
      {0, 0},
      {-9, -9},
      {PDW_MAX_PAGE_SIZE, PDW_MAX_PAGE_SIZE},
      {PDW_MAX_PAGE_SIZE + 1, PDW_MAX_PAGE_SIZE},
      {INT32_MAX, PDW_MAX_PAGE_SIZE},
      {-PDW_MAX_PAGE_SIZE, -PDW_MAX_PAGE_SIZE},
      {-PDW_MAX_PAGE_SIZE - 1, -PDW_MAX_PAGE_SIZE},
      {INT32_MIN, -PDW_MAX_PAGE_SIZE},
  };
  for (const auto& c : kCases) EXPECT_EQ(pdw_stamp_points(c.value), c.held) << c.value;
}
