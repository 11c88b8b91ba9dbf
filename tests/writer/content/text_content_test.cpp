// Text as it reaches a page's content stream: the operators that font
// selection, positioning, showing and continuing write (and those they
// leave out), the text-state setters, measuring, and the underline. Each
// case draws on one page of a document made in memory with Helvetica as
// font 0 and Courier as font 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/drawn_page.h"
#include "writer/core/context.h"
#include "writer/core/test_hooks.h"

using sheaf_test::Draw;
using sheaf_test::draw_page;
using sheaf_test::Drawn;
using sheaf_test::with_tag;

namespace {

// Loads Helvetica (0) and Courier (1) before the page.
void load_fonts(PdwContext* c) {
  // Each find returns the font's index in the document's table, so the order of these two calls
  // puts Helvetica at 0 and Courier at 1, the numbers every case and test below passes to
  // pdw_set_font and the measuring calls.
  EXPECT_EQ(pdw_find_font(c, "Helvetica", "WinAnsi", 0), 0);
  EXPECT_EQ(pdw_find_font(c, "Courier", "WinAnsi", 0), 1);
}

// One drawing and what it must leave: the page's content, with {T} where the tag goes, and the
// codes reported while drawing, in order; an empty list means no report.
struct Case {
  const char* name;
  Draw draw;
  std::string content;     // "{T}" stands for the resource tag
  std::vector<int> codes;  // 0: a scope report
};

// Helvetica 10: "a" is 5.56 wide, "ab" 11.12.
const Case kCases[] = {
    {"first show writes the begin, font, matrix, leading, string",
     [](PdwContext* c) {
       // Setting the font opens the text object and writes Tf followed by a space, so whatever
       // comes next shares its line, here the matrix that the position writes.
       pdw_set_font(c, 0, 10);
       pdw_set_text_position(c, 100, 700);
       // The first show writes the leading, which defaults to the font size 10, and then the
       // string with Tj.
       pdw_show_text(c, "ab");
     },
     "BT\n/F{T}0 10 Tf 1 0 0 1 100 700 Tm\n10 TL\n(ab)Tj\n",
     {}},
    {"a second show in the same text object writes neither matrix nor leading",
     [](PdwContext* c) {
       pdw_set_font(c, 0, 10);
       pdw_set_text_position(c, 100, 700);
       pdw_show_text(c, "ab");
       // The position moved past ab is only tracked, so cd follows with its own Tj and no new
       // matrix.
       pdw_show_text(c, "cd");
     },
     "BT\n/F{T}0 10 Tf 1 0 0 1 100 700 Tm\n10 TL\n(ab)Tj\n(cd)Tj\n",
     {}},
    {"render mode 4 ends every text object; the next show begins a new one",
     [](PdwContext* c) {
       pdw_set_font(c, 0, 10);
       // With mode 4 each show is closed with ET at once, so every string sits in its own text
       // object.
       pdw_set_text_render_mode(c, 4);
       pdw_show_text_at(c, "a", 10, 20);
       // The new object's matrix starts at 10 + 5.56 = 15.56, where showing a left the position;
       // Tf is not written again, since it stays in force across ET.
       pdw_show_text(c, "b");
     },
     "BT\n/F{T}0 10 Tf 4 Tr\n1 0 0 1 10 20 Tm\n10 TL\n(a)Tj\nET\n"
     "BT\n1 0 0 1 15.56 20 Tm\n10 TL\n(b)Tj\nET\n",
     {}},
    {"continuing with an empty text inside a text object",
     [](PdwContext* c) {
       pdw_set_font(c, 0, 12);
       pdw_show_text_at(c, "ab", 50, 100);
       pdw_continue_text(c, "");
       // A null text is taken as an empty one and writes the same ().
       pdw_continue_text(c, nullptr);
     },
     "BT\n/F{T}0 12 Tf 1 0 0 1 50 100 Tm\n12 TL\n(ab)Tj\n()'\n()'\n",
     {}},
    {"continuing outside a text object begins one at the next line",
     [](PdwContext* c) {
       pdw_set_font(c, 1, 10);
       pdw_show_text_at(c, "x", 50, 100);
       // Saving the state first ends the open text object, so ET comes before q.
       pdw_save_state(c);
       pdw_restore_state(c);
       // Outside a text object the continuation begins one at the start of the next line, x 50 and
       // y 100 − 10 = 90, and shows with Tj rather than '.
       pdw_continue_text(c, "y");
     },
     "BT\n/F{T}1 10 Tf 1 0 0 1 50 100 Tm\n10 TL\n(x)Tj\nET\nq\nQ\n"
     "BT\n1 0 0 1 50 90 Tm\n10 TL\n(y)Tj\n",
     {}},
    {"a line begun mid-line is continued from its line start, not from where it began",
     [](PdwContext* c) {
       pdw_set_font(c, 1, 10);
       pdw_show_text_at(c, "x", 50, 100);
       pdw_save_state(c);
       pdw_restore_state(c);
       // Courier's x advanced the position by 6 at size 10, so y begins a new object at 56, 100,
       // which becomes that object's line start.
       pdw_show_text(c, "y");
       // The tracked line began at 50, not at the object's 56, so the continuation writes its own
       // matrix at 50, 90 and uses Tj instead of '.
       pdw_continue_text(c, "z");
       // Now the object's line start and the tracked one agree, so ' alone moves down to 80.
       pdw_continue_text(c, "w");
     },
     "BT\n/F{T}1 10 Tf 1 0 0 1 50 100 Tm\n10 TL\n(x)Tj\nET\nq\nQ\n"
     "BT\n1 0 0 1 56 100 Tm\n10 TL\n(y)Tj\n1 0 0 1 50 90 Tm\n(z)Tj\n(w)'\n",
     {}},
    {"a text object begun away from the origin writes its matrix",
     [](PdwContext* c) {
       pdw_set_font(c, 1, 10);
       // The position is written at once, before any show; the save then ends the object.
       pdw_set_text_position(c, 30, 40);
       pdw_save_state(c);
       pdw_restore_state(c);
       // Setting the font outside a text object begins one; as the tracked position 30, 40 is not
       // the origin, its matrix comes first, and the new size 12 becomes the leading written after
       // Tf.
       pdw_set_font(c, 1, 12);
       pdw_show_text(c, "a");
     },
     "BT\n/F{T}1 10 Tf 1 0 0 1 30 40 Tm\nET\nq\nQ\nBT\n1 0 0 1 30 40 Tm\n/F{T}1 12 Tf 12 "
     "TL\n(a)Tj\n",
     {}},
    {"char spacing 2 waits for the next show; 0 is written at once",
     [](PdwContext* c) {
       pdw_set_font(c, 0, 10);
       // A nonzero spacing is held until the next show, which writes it after the leading.
       pdw_set_char_spacing(c, 2);
       pdw_show_text_at(c, "a", 0, 0);
       // Zero is written at once; the following show then writes the leading again before b.
       pdw_set_char_spacing(c, 0);
       pdw_show_text(c, "b");
     },
     "BT\n/F{T}0 10 Tf 1 0 0 1 0 0 Tm\n10 TL\n2 Tc\n(a)Tj\n0 Tc\n10 TL\n(b)Tj\n",
     {}},
    {"the header writes leading, word spacing, char spacing",
     [](PdwContext* c) {
       pdw_set_font(c, 0, 10);
       pdw_set_word_spacing(c, 3);
       pdw_set_char_spacing(c, 1.5f);
       // An explicit leading of 14 replaces the default taken from the size 10; the show writes it
       // first, then word and char spacing.
       pdw_set_leading(c, 14);
       pdw_show_text_at(c, "a b", 0, 0);
     },
     "BT\n/F{T}0 10 Tf 1 0 0 1 0 0 Tm\n14 TL\n3 Tw\n1.5 Tc\n(a b)Tj\n",
     {}},
    {"scaling, rise and render mode are written when they change",
     [](PdwContext* c) {
       // No font is needed for these setters; the first one that writes opens the text object.
       pdw_set_horizontal_scaling(c, 80);
       // A repeat of the current value writes nothing, as does the repeated rise below.
       pdw_set_horizontal_scaling(c, 80);
       pdw_set_text_rise(c, 2);
       pdw_set_text_rise(c, 2);
       pdw_set_text_render_mode(c, 1);
       // PDF defines render modes 0 to 7, so 8 is refused with PDW_ERR_LIMIT, the only report, and
       // writes nothing.
       pdw_set_text_render_mode(c, 8);
     },
     "BT\n80 Tz\n2 Ts\n1 Tr\n",
     {PDW_ERR_LIMIT}},
    {"showing without a font writes nothing",
     [](PdwContext* c) {
       // With no current font each of the three calls reports PDW_ERR_STATE and writes nothing,
       // not even BT.
       pdw_show_text(c, "a");
       pdw_show_text_at(c, "a", 1, 2);
       pdw_continue_text(c, "a");
     },
     "",
     {PDW_ERR_STATE, PDW_ERR_STATE, PDW_ERR_STATE}},
    {"a font index outside the table is refused",
     [](PdwContext* c) {
       // Only 0 and 1 are loaded, so 2 and -1 are refused with PDW_ERR_RANGE; the font stays unset
       // and the show reports PDW_ERR_STATE.
       pdw_set_font(c, 2, 10);
       pdw_set_font(c, -1, 10);
       pdw_show_text(c, "a");
     },
     "",
     {PDW_ERR_RANGE, PDW_ERR_RANGE, PDW_ERR_STATE}},
    {"strings are escaped and taken by their byte count",
     [](PdwContext* c) {
       pdw_set_font(c, 0, 10);
       // Only the first 6 of the 7 bytes are shown, so c is dropped; each parenthesis and the
       // backslash gets a backslash, and the newline is written as \n.
       pdw_show_text_at_n(c, "(a\\b)\nc", 6, 0, 0);
       // An empty or a null string writes no Tj and reports nothing.
       pdw_show_text_n(c, "", 0);
       pdw_show_text(c, nullptr);
     },
     "BT\n/F{T}0 10 Tf 1 0 0 1 0 0 Tm\n10 TL\n(\\(a\\\\b\\)\\n)Tj\n",
     {}},
    {"a null text only moves the position",
     [](PdwContext* c) {
       pdw_set_font(c, 1, 10);
       // The matrix is written for 30, 40 with no string; the following show starts from that
       // position.
       pdw_show_text_at(c, nullptr, 30, 40);
       pdw_show_text(c, "a");
     },
     "BT\n/F{T}1 10 Tf 1 0 0 1 30 40 Tm\n10 TL\n(a)Tj\n",
     {}},
    {"an underline is stroked under the string before it is shown",
     [](PdwContext* c) {
       pdw_set_font(c, 0, 12);
       pdw_set_underline(c, 1);
       // Tf is followed at once by ET, the stroke in its own q Q, then a new text object; the line
       // runs from x 20 to 20 + 11.12 × 1.2 = 33.344, the width of ab at size 12, at y 98.8, 1.2
       // below the baseline, with line width 0.6.
       pdw_show_text_at(c, "ab", 20, 100);
     },
     "BT\n/F{T}0 12 Tf ET\nq\n0.6 w\n20 98.8 m\n33.344 98.8 l\nS\nQ\n"
     "BT\n1 0 0 1 20 100 Tm\n12 TL\n(ab)Tj\n",
     {}},
};

}  // namespace

TEST(TextContent, OperatorsWrittenAsTheTextStateChanges) {
  for (const Case& c : kCases) {
    // load_fonts runs before the page is begun and c.draw on it; drawn holds the page content, the
    // tag and the reported codes.
    Drawn drawn = draw_page(c.draw, load_fonts);
    // A text object still open is ended with the content stream.
    std::string expected = c.content;
    // rfind gives the last BT and ET: a BT with no later ET, as in the first case, gets the ET
    // that ends the stream; the render mode 4 case ends in ET and an empty content has no BT, so
    // neither gets one.
    size_t begin = expected.rfind("BT\n"), end = expected.rfind("ET\n");
    if (begin != std::string::npos && (end == std::string::npos || end < begin)) expected += "ET\n";
    // with_tag puts the run's tag where {T} stands before comparing.
    EXPECT_EQ(drawn.content, with_tag(expected, drawn.tag)) << c.name;
    // Codes are compared in the order they were reported.
    EXPECT_EQ(drawn.codes, c.codes) << c.name;
  }
}

TEST(TextContent, ResourcesNameTheFontsUsedOnThePage) {
  Drawn drawn = draw_page(
      [](PdwContext* c) {
        pdw_set_font(c, 1, 10);
        pdw_show_text(c, "a");
      },
      load_fonts);
  // Only Courier, the font set on the page, is named in its resources, though both were loaded.
  EXPECT_NE(drawn.file.find(with_tag("/Resources<</Font <</F{T}1 ", drawn.tag)), std::string::npos);
  // Helvetica's resource name appears nowhere in the file.
  EXPECT_EQ(drawn.file.find(with_tag("/F{T}0 ", drawn.tag)), std::string::npos);

  // A page that draws nothing gets neither a font dictionary nor /Text.
  Drawn plain = draw_page([](PdwContext*) {}, load_fonts);
  EXPECT_EQ(plain.file.find("/Font <<"), std::string::npos);
  EXPECT_EQ(plain.file.find("/Text"), std::string::npos);
}

TEST(TextContent, OutsideAPageSettersStoreAndThePageStartsAfresh) {
  Drawn drawn = draw_page(
      [](PdwContext* c) {
        // At the page's start no font is current, whatever was set before it.
        EXPECT_EQ(pdw_get_current_font(c), -1);
        pdw_set_font(c, 0, 10);
        pdw_show_text_at(c, "a", 0, 0);
      },
      [](PdwContext* c) {
        load_fonts(c);
        pdw_set_char_spacing(c, 3);
        pdw_set_word_spacing(c, 3);
        pdw_set_horizontal_scaling(c, 50);
        pdw_set_text_rise(c, 4);
        pdw_set_text_render_mode(c, 2);
        pdw_set_font(c, 1, 10);  // no page: refused after the report
        pdw_show_text(c, "x");
      });
  // None of the spacings, scaling, rise or mode set before the page is written: the page's text
  // state starts from defaults, so only the font, matrix, leading and string appear.
  EXPECT_EQ(drawn.content,
            with_tag("BT\n/F{T}0 10 Tf 1 0 0 1 0 0 Tm\n10 TL\n(a)Tj\nET\n", drawn.tag));
  EXPECT_EQ(drawn.codes, (std::vector<int>{PDW_ERR_STATE}));  // no current font yet
}

TEST(TextContent, MeasuresWithWidthsSpacingsAndScaling) {
  draw_page(
      [](PdwContext* c) {
        // Widths 500 for a and b and 250 for the space, size 10, char
        // spacing 1, word spacing 2: 5 + 1 + 2.5 + 1 + 2 + 5 + 1.
        pdw_set_font_width(c, 1, 'a', 500);
        pdw_set_font_width(c, 1, 'b', 500);
        pdw_set_font_width(c, 1, ' ', 250);
        pdw_set_char_spacing(c, 1);
        pdw_set_word_spacing(c, 2);
        EXPECT_FLOAT_EQ(pdw_string_width(c, "a b", 1, 10), 17.5f);
        pdw_set_horizontal_scaling(c, 50);
        // Scaling 50 halves the whole width, spacings included: 17.5 × 0.5 = 8.75.
        EXPECT_FLOAT_EQ(pdw_string_width(c, "a b", 1, 10), 8.75f);
      },
      load_fonts);
  Drawn drawn = draw_page(
      [](PdwContext* c) {
        // Bytes above 0x7F measure by their own widths: e acute is 556 in
        // Helvetica, the euro sign 556, the bullet 350.
        EXPECT_FLOAT_EQ(pdw_string_width(c, "\xE9\x80\x95", 0, 1000), 556 + 556 + 350);
        // Only the first 2 bytes, ab, are measured: 11.12 at size 10.
        EXPECT_FLOAT_EQ(pdw_string_width_n(c, "abc", 2, 0, 10), 11.12f);
        EXPECT_EQ(pdw_string_width(c, "", 0, 10), 0);
        EXPECT_EQ(pdw_string_width(c, nullptr, 0, 10), 0);
        EXPECT_EQ(pdw_string_width(c, "a", 7, 10), 0);  // no such font
      },
      load_fonts);
  // Of these measures only the unknown font reports; the empty and null texts give 0 without a
  // report.
  EXPECT_EQ(drawn.codes, (std::vector<int>{PDW_ERR_STATE}));
}

TEST(TextContent, ShowingMovesThePositionByTheMeasuredWidth) {
  draw_page(
      [](PdwContext* c) {
        pdw_set_font(c, 0, 10);
        pdw_set_text_position(c, 100, 700);
        pdw_show_text(c, "ab");
        // The pointer stays on the live state, so the reads after the continuation see its changes
        // without asking again.
        const PdwTextState* state = pdw_text_state(c);
        // x moves from 100 by the width of ab, 11.12, to 111.12, while the line start stays at
        // 100.
        EXPECT_FLOAT_EQ(state->matrix[4], 111.12f);
        EXPECT_FLOAT_EQ(state->line_matrix[4], 100);
        pdw_continue_text(c, "cd");
        // The continuation first goes to the next line, 100 and 700 − 10 = 690, then moves past
        // the width of cd, 10.56.
        EXPECT_FLOAT_EQ(state->matrix[4], 100 + 10.56f);
        EXPECT_FLOAT_EQ(state->matrix[5], 690);
        EXPECT_EQ(pdw_get_current_font(c), 0);
        EXPECT_EQ(pdw_get_font_size(c), 10);
      },
      load_fonts);
}
