// Graphics state, paths and colours as they reach a page's content stream:
// each case draws on one page of a document made in memory, and the
// page's content, inflated, is compared with the operators expected.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "support/drawn_page.h"
#include "writer/core/context.h"
#include "writer/core/test_hooks.h"

namespace {

using sheaf_test::Draw;
using sheaf_test::draw_page;
using sheaf_test::Drawn;
using sheaf_test::with_tag;

// Gives times copies of text, or "" when times is 0 or less. The save-and-restore case uses it
// because only nine q and nine Q are expected, not twelve.
std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; i++) out += text;
  return out;
}

// One drawing case: the callback handed to draw_page, the inflated page content it should leave,
// and the report codes it should give, in order.
struct Case {
  const char* name;
  Draw draw;
  std::string content;
  std::vector<int> codes;  // 0: a scope report
};

}  // namespace

// Each case draws on its own page through draw_page, so the line width, colours and save level set
// by one case never reach the next.
TEST(GraphicsContent, OperatorsWrittenAsTheStateChanges) {
  const Case cases[] = {
      {"identity transformations write nothing",
       [](PdwContext* c) {
         // The identity matrix {1,0,0,1,0,0}, like translate 0,0, scale 1,1 and rotate 0, changes
         // nothing, so the expected content is empty and no code is given.
         const float identity[6] = {1, 0, 0, 1, 0, 0};
         pdw_translate(c, 0, 0);
         pdw_scale(c, 1, 1);
         pdw_rotate(c, 0);
         pdw_concat_matrix(c, identity);
       },
       "",
       {}},
      {"translate, scale and rotate",
       [](PdwContext* c) {
         // Each call is written as its own cm and none are combined. Rotate 90 becomes cos 0, sin
         // 1, -sin -1, cos 0, written as 0 1 -1 0 0 0.
         pdw_translate(c, 10, 20.5f);
         pdw_scale(c, 2, 3);
         pdw_rotate(c, 90);
       },
       "1 0 0 1 10 20.5 cm\n2 0 0 3 0 0 cm\n0 1 -1 0 0 0 cm\n",
       {}},
      {"a scale of 0 is reported and applied",
       [](PdwContext* c) { pdw_scale(c, 0, 2); },
       "0 0 0 2 0 0 cm\n",
       {PDW_ERR_RANGE}},
      {"an unchanged line width is written once; 0 and below are ignored",
       [](PdwContext* c) {
         // The second 2 matches the current width and writes nothing. 0 and -1 are dropped with no
         // report. Only 1.5 is a new value.
         pdw_set_line_width(c, 2);
         pdw_set_line_width(c, 2);
         pdw_set_line_width(c, 0);
         pdw_set_line_width(c, -1);
         pdw_set_line_width(c, 1.5f);
       },
       "2 w\n1.5 w\n",
       {}},
      {"line parameters at and beyond their limits",
       [](PdwContext* c) {
         // Cap 2 is taken, while 3 and -1 are dropped silently. The repeated join 1 is written
         // once. Miter limit 0.99, below 1, is dropped. Flatness 100.5 is dropped, and the last
         // 100 equals the current value.
         pdw_set_line_cap(c, 2);
         pdw_set_line_cap(c, 3);
         pdw_set_line_cap(c, -1);
         pdw_set_line_join(c, 1);
         pdw_set_line_join(c, 1);
         pdw_set_miter_limit(c, 1);
         pdw_set_miter_limit(c, 0.99f);
         pdw_set_flatness(c, 100);
         pdw_set_flatness(c, 100.5f);
         pdw_set_flatness(c, 100);
       },
       "2 J\n1 j\n1 M\n100 i\n",
       {}},
      {"dashes are written every time, a solid line once",
       [](PdwContext* c) {
         // A dash array is not compared with the last one, so [3 3] appears twice. The solid line
         // [] 0 d is written only when it changes. The -1 dash gives neither output nor report.
         pdw_set_dash(c, 3, 3);
         pdw_set_dash(c, 3, 3);
         pdw_set_dash(c, 0, 0);
         pdw_set_dash(c, 0, 0);
         pdw_set_dash(c, -1, 2);
       },
       "[3 3] 0 d\n[3 3] 0 d\n[] 0 d\n",
       {}},
      {"a restore brings back the lower level's values without writing them",
       [](PdwContext* c) {
         // Q brings back width 2 and the red fill as the tracked values. The later calls match
         // them and write nothing, where otherwise 2 w and 1 0 0 rg would follow Q.
         pdw_set_line_width(c, 2);
         pdw_set_color(c, "fill", "rgb", 1, 0, 0, 0);
         pdw_save_state(c);
         pdw_set_line_width(c, 3);
         pdw_set_color(c, "fill", "gray", 0.5f, 0, 0, 0);
         pdw_restore_state(c);
         pdw_set_line_width(c, 2);
         pdw_set_color(c, "fill", "rgb", 1, 0, 0, 0);
       },
       "2 w\n1 0 0 rg\nq\n3 w\n0.5 g\nQ\n",
       {}},
      {"12 nested saves and 12 restores stay balanced",
       [](PdwContext* c) {
         // Twelve saves write only nine q and twelve restores only nine Q. These calls and the
         // thirteenth restore give four PDW_ERR_STATE reports between them.
         for (int i = 0; i < 12; i++) pdw_save_state(c);
         for (int i = 0; i < 12; i++) pdw_restore_state(c);
         pdw_restore_state(c);
       },
       repeat("q\n", 9) + repeat("Q\n", 9),
       {PDW_ERR_STATE, PDW_ERR_STATE, PDW_ERR_STATE, PDW_ERR_STATE}},
      {"unchanged colours are written once; both writes only the stroke",
       [](PdwContext* c) {
         // The fill is already red, so "both" writes only RG. The repeated CMYK stroke is written
         // once, as K.
         pdw_set_color(c, "fill", "rgb", 1, 0, 0, 0);
         pdw_set_color(c, "fill", "rgb", 1, 0, 0, 0);
         pdw_set_color(c, "both", "rgb", 1, 0, 0, 0);
         pdw_set_color(c, "stroke", "cmyk", 0, 0.5f, 1, 0);
         pdw_set_color(c, "stroke", "cmyk", 0, 0.5f, 1, 0);
       },
       "1 0 0 rg\n1 0 0 RG\n0 0.5 1 0 K\n",
       {}},
      {"RGB with equal components becomes gray, CMYK never does",
       [](PdwContext* c) {
         // The equal components 0.5 are written as 0.5 g. The gray 0.5 that follows then matches
         // and writes nothing. CMYK with equal components stays K.
         pdw_set_color(c, "fill", "rgb", 0.5f, 0.5f, 0.5f, 0);
         pdw_set_color(c, "fill", "gray", 0.5f, 0, 0, 0);
         pdw_set_color(c, "stroke", "cmyk", 0.2f, 0.2f, 0.2f, 0.2f);
       },
       "0.5 g\n0.2 0.2 0.2 0.2 K\n",
       {}},
      {"components up to 1.000015 are taken, 1.00002 is not",
       [](PdwContext* c) {
         // 1.000015 is accepted and written rounded, as 1 g and 1 0 1 RG. The calls with 1.00002
         // or -0.1 write nothing and give two PDW_ERR_LIMIT reports between them. The last gray
         // matches the current fill.
         pdw_set_color(c, "fill", "gray", 1.000015f, 0, 0, 0);
         pdw_set_color(c, "fill", "gray", 1.00002f, 0, 0, 0);
         pdw_set_color(c, "stroke", "rgb", 1.000015f, 0, 1, 0);
         pdw_set_color(c, "stroke", "rgb", 1.00002f, 0, 0, 0);
         pdw_set_color(c, "fill", "cmyk", -0.1f, 0, 0, 0);
         pdw_set_color(c, "fill", "cmyk", 1.000015f, 0, 0, 1.00002f);
         pdw_set_color(c, "fill", "gray", 1.000015f, 0, 0, 0);
       },
       "1 g\n1 0 1 RG\n",
       {PDW_ERR_LIMIT, PDW_ERR_LIMIT}},
      {"bad keywords are reported, set nothing and give 0; spellings are exact",
       [](PdwContext* c) {
         // Each bad call returns 0, writes nothing and gives PDW_ERR_RANGE. "RGB" and "FILL" show
         // that case matters, and "fil" that a shortened keyword is not matched. Only the final
         // call returns 1.
         EXPECT_EQ(pdw_set_color(c, "fill", "RGB", 1, 0, 0, 0), 0);
         EXPECT_EQ(pdw_set_color(c, "FILL", "rgb", 1, 0, 0, 0), 0);
         EXPECT_EQ(pdw_set_color(c, "", "rgb", 1, 0, 0, 0), 0);
         EXPECT_EQ(pdw_set_color(c, "fill", nullptr, 1, 0, 0, 0), 0);
         EXPECT_EQ(pdw_set_color(c, "fil", "gray", 0.5f, 0, 0, 0), 0);
         EXPECT_EQ(pdw_set_color(c, "fill", "rgb", 0, 1, 0, 0), 1);
       },
       "0 1 0 rg\n",
       {PDW_ERR_RANGE, PDW_ERR_RANGE, PDW_ERR_RANGE, PDW_ERR_RANGE, PDW_ERR_RANGE}},
      {"separation and pattern indexes outside their tables are refused",
       [](PdwContext* c) {
         // No separation or pattern has been added, so index 0 is already outside its table. -1,
         // 3e10 and pattern 4 are refused the same way: five reports and no output.
         pdw_set_color(c, "fill", "spot", 0, 1, 0, 0);
         pdw_set_color(c, "fill", "spot", -1, 1, 0, 0);
         pdw_set_color(c, "fill", "spot", 3e10f, 1, 0, 0);
         pdw_set_color(c, "both", "pattern", 0, 0, 0, 0);
         pdw_set_pattern_color(c, "fill", 4);
       },
       "",
       {PDW_ERR_RANGE, PDW_ERR_RANGE, PDW_ERR_RANGE, PDW_ERR_RANGE, PDW_ERR_RANGE}},
      {"paths: move, line, rectangle, stroke and fill",
       [](PdwContext* c) {
         // The rectangle's negative height is written as given. The second fill has no open path
         // and writes nothing.
         pdw_move_to(c, 1, 2);
         pdw_line_to(c, 3, 4.25f);
         pdw_stroke_path(c);
         pdw_rect(c, 10, 10, 50, -20);
         pdw_fill_path(c);
         pdw_fill_path(c);
       },
       "1 2 m\n3 4.25 l\nS\n10 10 50 -20 re\nf\n",
       {}},
      {"line-to outside a path is reported and written",
       [](PdwContext* c) { pdw_line_to(c, 5, 6); },
       "5 6 l\n",
       {0}},
      {"a colour set inside a path is written once the path is painted",
       [](PdwContext* c) {
         // The blue set while the rectangle is open gives the 0 report. rg appears only after f,
         // and the second identical set adds no second rg.
         pdw_rect(c, 0, 0, 10, 10);
         pdw_set_color(c, "fill", "rgb", 0, 0, 1, 0);
         pdw_fill_path(c);
         pdw_set_color(c, "fill", "rgb", 0, 0, 1, 0);
         pdw_rect(c, 0, 0, 5, 5);
         pdw_fill_path(c);
       },
       "0 0 10 10 re\nf\n0 0 1 rg\n0 0 5 5 re\nf\n",
       {0}},
      {"graphics-state operators inside a path are refused",
       [](PdwContext* c) {
         // The width, save and translate calls inside the open path give the three scope reports
         // and write nothing, and the restore after S writes no Q. The last width is then written
         // because the refused one never took effect.
         pdw_move_to(c, 0, 0);
         pdw_set_line_width(c, 5);
         pdw_save_state(c);
         pdw_translate(c, 1, 1);
         pdw_line_to(c, 9, 9);
         pdw_stroke_path(c);
         pdw_restore_state(c);
         pdw_set_line_width(c, 5);
       },
       "0 0 m\n9 9 l\nS\n5 w\n",
       {0, 0, 0}},
      {"an identity leaves a text object open; a save ends it",
       [](PdwContext* c) {
         // The identity translate writes nothing and keeps BT open. The save closes it with ET
         // before q.
         pdw_begin_text_object(c, 0);
         pdw_translate(c, 0, 0);
         pdw_save_state(c);
         pdw_restore_state(c);
       },
       "BT\nET\nq\nQ\n",
       {}},
  };
  // The case name is attached to both checks so a failure shows which case broke.
  for (const Case& c : cases) {
    Drawn drawn = draw_page(c.draw);
    EXPECT_EQ(drawn.content, c.content) << c.name;
    EXPECT_EQ(drawn.codes, c.codes) << c.name;
  }
}

TEST(GraphicsContent, GraphicsStateFollowsTheOperators) {
  draw_page([](PdwContext* c) {
    pdw_translate(c, 10, 20);
    pdw_scale(c, 2, 2);
    // Scale multiplies onto the translated matrix, so the offset stays 10,20 while the diagonal
    // becomes 2.
    const float* ctm = pdw_graphics_state(c)->ctm;
    const float expected[6] = {2, 0, 0, 2, 10, 20};
    for (int i = 0; i < 6; i++) EXPECT_EQ(ctm[i], expected[i]) << i;
    pdw_rect(c, 3, 4, 5, 6);
    // The rectangle moves the current point to its origin 3,4 and opens a path scope.
    EXPECT_EQ(pdw_graphics_state(c)->x, 3);
    EXPECT_EQ(pdw_current_scope(c), PDW_SCOPE_PATH);
    EXPECT_EQ(c->page.content_state, PDW_CONTENT_PATH);
    pdw_line_to(c, 7, 8);
    EXPECT_EQ(pdw_graphics_state(c)->y, 8);
    pdw_stroke_path(c);
    // Stroking ends the path, resets the current point to 0, and returns to page scope and plain
    // stream state.
    EXPECT_EQ(pdw_graphics_state(c)->x, 0);
    EXPECT_EQ(pdw_current_scope(c), PDW_SCOPE_PAGE);
    EXPECT_EQ(c->page.content_state, PDW_CONTENT_STREAM);
    // Saves and restores beyond the levels never leave them.
    for (int i = 0; i < 15; i++) pdw_save_state(c);
    // Fifteen saves stop at the top level, PDW_SAVE_LEVELS - 1, and twenty restores stop at 0.
    EXPECT_EQ(c->levels.level, PDW_SAVE_LEVELS - 1);
    for (int i = 0; i < 20; i++) pdw_restore_state(c);
    EXPECT_EQ(c->levels.level, 0);
  });
  // A zero scale collapses the drawing: undoing it gives 0, not a division by 0.
  EXPECT_EQ(pdw_unscale(10, 2), 5);
  // 10/2 gives 5 and a divisor of 0 gives 0. 3e38/1e-10 would exceed the float range and also
  // gives 0.
  EXPECT_EQ(pdw_unscale(10, 0), 0);
  EXPECT_EQ(pdw_unscale(3e38f, 1e-10f), 0);
}

TEST(GraphicsContent, ColourBeforeThePageIsStoredNotWritten) {
  int64_t written_before_page = -1;
  Drawn drawn = draw_page(
      [](PdwContext* c) {
        // The page starts from black: black writes nothing, red is written.
        EXPECT_EQ(pdw_color_state(c)->fill.space, PDW_SPACE_GRAY);
        pdw_set_color(c, "fill", "gray", 0, 0, 0, 0);
        pdw_set_color(c, "fill", "rgb", 1, 0, 0, 0);
        pdw_set_line_width(c, 4);
      },
      [&](PdwContext* c) {
        // No bytes reach the output during these calls, yet the fill space still becomes RGB and
        // the scope stays the document.
        int64_t before = pdw_output_offset(c);
        pdw_set_color(c, "fill", "rgb", 1, 0, 0, 0);
        pdw_set_line_width(c, 4);
        pdw_save_state(c);
        pdw_rect(c, 0, 0, 1, 1);
        EXPECT_EQ(pdw_color_state(c)->fill.space, PDW_SPACE_RGB);
        EXPECT_EQ(pdw_current_scope(c), PDW_SCOPE_DOCUMENT);
        written_before_page = pdw_output_offset(c) - before;
      });
  EXPECT_EQ(written_before_page, 0);
  EXPECT_EQ(drawn.content, "1 0 0 rg\n4 w\n");
}

TEST(GraphicsContent, SeparationsAndTheirObjects) {
  int32_t gold = -1;
  int32_t teal = -1;
  Drawn drawn = draw_page([&](PdwContext* c) {
    pdw_set_color(c, "fill", "cmyk", 0, 0.2f, 0.8f, 0);
    // Each separation takes the fill colour current when it is added. Gold gets DeviceCMYK with C1
    // [0 0.2 0.8 0], and Teal gets DeviceRGB with C0 [1 1 1] and C1 [0 0.5 0.5]. The space and
    // slash in the name are written as #20 and #2F.
    gold = pdw_add_colorspace(c, PDW_COLORSPACE_SEPARATION, "Gold Ink/2");
    pdw_set_color(c, "fill", "rgb", 0, 0.5f, 0.5f, 0);
    teal = pdw_add_colorspace(c, PDW_COLORSPACE_SEPARATION, "Teal");
    // An empty name and the unknown type 5 both return -1 and add no entry, so later indexes stay
    // 2, 3 and 4.
    EXPECT_EQ(pdw_add_colorspace(c, PDW_COLORSPACE_SEPARATION, ""), -1);
    EXPECT_EQ(pdw_add_colorspace(c, 5, "X"), -1);
    // A spot fill is written as /CS<tag>n cs followed by its tint and scn. The repeated call
    // matches and writes nothing. The stroke uses CS and SCN.
    pdw_set_color(c, "fill", "spot", (float)gold, 0.5f, 0, 0);
    pdw_set_color(c, "fill", "spot", (float)gold, 0.5f, 0, 0);
    pdw_set_color(c, "stroke", "spot", (float)teal, 1.5f, 0, 0);
    // A separation over a separation takes that one's device colour.
    EXPECT_EQ(pdw_add_colorspace(c, PDW_COLORSPACE_SEPARATION, "Again"), 2);
    pdw_set_color(c, "fill", "rgb", 0.25f, 0.5f, 0.75f, 0);
    // More entries than the first table holds.
    EXPECT_EQ(pdw_add_colorspace(c, PDW_COLORSPACE_SEPARATION, "Fourth"), 3);
    EXPECT_EQ(pdw_add_colorspace(c, PDW_COLORSPACE_SEPARATION, "Fifth"), 4);
    // The fourth and fifth entries grow the table to a capacity of 8. Fifth, added under an RGB
    // fill, gets DeviceRGB.
    EXPECT_EQ(c->colors.space_capacity, 8);
  });
  ASSERT_EQ(gold, 0);
  ASSERT_EQ(teal, 1);
  // with_tag puts the document's resource tag where {T} stands.
  EXPECT_EQ(drawn.content, with_tag("0 0.2 0.8 0 k\n0 0.5 0.5 rg\n/CS{T}0 cs 0.5 scn "
                                    "/CS{T}1 CS 1.5 SCN 0.25 0.5 0.75 rg\n",
                                    drawn.tag));
  EXPECT_EQ(drawn.codes, (std::vector<int>{PDW_ERR_RANGE, PDW_ERR_FORMAT, PDW_ERR_RANGE}));
  const std::string& f = drawn.file;
  EXPECT_NE(f.find(with_tag("/ColorSpace <</CS{T}0 ", drawn.tag)), std::string::npos);
  EXPECT_NE(f.find("[/Separation /Gold#20Ink#2F2 /DeviceCMYK << /Range [0 1 0 1 0 1 0 1] "
                   "/C0 [0 0 0 0] /C1 [0 0.2 0.8 0] /FunctionType 2 /Domain [0 1] /N 1 >> ] "
                   "endobj"),
            std::string::npos);
  EXPECT_NE(f.find("[/Separation /Teal /DeviceRGB << /Range [0 1 0 1 0 1] /C0 [1 1 1] "
                   "/C1 [0 0.5 0.5] "),
            std::string::npos);
  EXPECT_NE(f.find("[/Separation /Again /DeviceCMYK "), std::string::npos);
  EXPECT_NE(f.find("[/Separation /Fifth /DeviceRGB "), std::string::npos);
}

TEST(GraphicsContent, PatternColours) {
  Drawn drawn = draw_page([](PdwContext* c) {
    // The writer makes no patterns itself: two entries as a pattern
    // writer would leave them.
    EXPECT_EQ(pdw_add_pattern_entry(c, PDW_PATTERN_COLORED), 0);
    EXPECT_EQ(pdw_add_pattern_entry(c, PDW_PATTERN_UNCOLORED), 1);
    const PdwColorTables* t = &c->colors;
    // The pattern colour is written again on the repeated call: two /Pattern cs with /P<tag>0 scn.
    pdw_set_color(c, "fill", "pattern", 0, 0, 0, 0);
    pdw_set_color(c, "fill", "pattern", 0, 0, 0, 0);
    EXPECT_EQ(pdw_color_state(c)->fill.space, PDW_SPACE_PATTERN);
    pdw_set_color(c, "stroke", "rgb", 1, 0, 0, 0);
    // Pattern 1 is an uncoloured entry, so it is written with the current stroke components 1 0 0
    // through /CS<tag>0, which the file holds as [/Pattern /DeviceRGB].
    pdw_set_color(c, "stroke", "pattern", 1, 0, 0, 0);
    // The stroke colour stays red, and red is written again over the pattern.
    EXPECT_EQ(pdw_color_state(c)->stroke.space, PDW_SPACE_RGB);
    pdw_set_color(c, "stroke", "rgb", 1, 0, 0, 0);
    // No pattern colour space over a pattern.
    pdw_set_color(c, "fill", "pattern", 1, 0, 0, 0);
    EXPECT_TRUE(t->patterns[0].used && t->patterns[1].used);
  });
  EXPECT_EQ(drawn.content, with_tag("/Pattern cs\n/P{T}0 scn /Pattern cs\n/P{T}0 scn 1 0 0 RG\n"
                                    "/CS{T}0 CS 1 0 0 /P{T}1 SCN 1 0 0 RG\n",
                                    drawn.tag));
  EXPECT_EQ(drawn.codes, (std::vector<int>{PDW_ERR_FORMAT}));
  // The file holds the pattern colour space object and a /Pattern resource entry naming /P<tag>0.
  EXPECT_NE(drawn.file.find("[/Pattern /DeviceRGB] endobj"), std::string::npos);
  EXPECT_NE(drawn.file.find(with_tag("/Pattern <</P{T}0 ", drawn.tag)), std::string::npos);
}
