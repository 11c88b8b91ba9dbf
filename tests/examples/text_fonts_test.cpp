// The text example: its page passes qpdf, lists its fonts (the 14 standard
// fonts, an embedded Type 1 font and a CID-keyed font), renders without a
// message and reads back.
#include <gtest/gtest.h>

#include <string>

#include "support/folder_test.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"

using sheaf_test::FolderTest;
using sheaf_test::run_program;

class TextFonts : public FolderTest {};

TEST_F(TextFonts, ShowcaseChecksRendersAndReadsBack) {
  // path() gives a file in the test's own folder, so the PDF and the rendered page do not collide
  // with other tests' files.
  std::string out = path("text.pdf");
  auto made = run_program({std::string(SHEAF_EXAMPLES_DIR) + "/text_fonts", out});
  ASSERT_EQ(made.exit_status, 0) << made.err;
  std::string message;
  EXPECT_TRUE(sheaf_test::check_pdf(out, 1, &message)) << message;
  // pdffonts prints one fixed-width row per font (name, type, encoding, then its yes/no columns),
  // so each expected row is matched as a whole string and any change in spacing or in one column's
  // value fails the match.
  auto fonts = run_program({"pdffonts", out});
  EXPECT_EQ(fonts.exit_status, 0);
  EXPECT_NE(
      fonts.out.find("NimbusRoman-Regular                  Type 1            WinAnsi          yes"),
      std::string::npos)
      << fonts.out;
  // This row is matched only up to the font's type, so its encoding and its yes/no columns are not
  // pinned.
  EXPECT_NE(fonts.out.find("HeiseiMin-W3-UniJIS-UCS2-H           CID Type 0"), std::string::npos);
  // The TrueType and OpenType lines: type, encoding, embedded, subset.
  for (const char* row :
       {"LiberationSerif                      TrueType          WinAnsi          no  no",
        "DejaVuSerif                          TrueType          WinAnsi          yes no",
        "+DejaVuSans                    CID TrueType      Identity-H       yes yes yes",
        "NimbusSans-Regular                   Type 1C           WinAnsi          yes no",
        "IPAGothic                            CID TrueType      90ms-RKSJ-H      no  no",
        "+IPAGothic                     CID TrueType      Identity-H       yes yes yes",
        "DejaVuSerif-Bold                     TrueType          WinAnsi          yes no"})
    EXPECT_NE(fonts.out.find(row), std::string::npos) << row << "\n" << fonts.out;
  // The count has to follow the fonts the example places, so adding or dropping one in the example
  // changes the expected 23.
  EXPECT_EQ(sheaf_test::font_names(out, 1, 1).size(), 23u);
  auto rendered = run_program({"pdftoppm", "-r", "36", "-singlefile", out, path("page")});
  EXPECT_EQ(rendered.exit_status, 0);
  // Any warning the renderer writes to standard error fails the test, even when it still exits
  // with status 0.
  EXPECT_EQ(rendered.err, "");
  std::string text = sheaf_test::page_text(out, 1);
  EXPECT_NE(text.find("This line is underlined."), std::string::npos);
  // The non-ASCII text is written as UTF-8 bytes and must come back unchanged through the font's
  // encoding and the text extraction.
  EXPECT_NE(text.find("caf\xC3\xA9, na\xC3\xAFve"), std::string::npos);
  EXPECT_NE(text.find("one leading (the font size) below the line before it."), std::string::npos);
  // Each line is sought as a substring; the first Japanese entry ends in a newline, so it must end
  // a line, which keeps it from being matched by the "(subset)" line that shares its start.
  for (const char* line :
       {"LiberationSerif, a TrueType font not embedded: caf\xC3\xA9",
        "DejaVuSerif, the whole TrueType program embedded: na\xC3\xAFve",
        "DejaVuSans subset (Identity-H): \xCE\xB1\xCE\xB2\xCE\xB3, "
        "\xD0\x96\xD0\xB8\xD0\xB7\xD0\xBD\xD1\x8C, \xC3\xA5 \xE2\x82\xAC",
        "NimbusSans-Regular.otf, a CFF OpenType font embedded",
        // Japanese through the predefined CMap, and through the ToUnicode map.
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD"
        "\xE3\x82\xB9\xE3\x83\x88\n",
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD"
        "\xE3\x82\xB9\xE3\x83\x88 (subset)"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

  auto usage = run_program({std::string(SHEAF_EXAMPLES_DIR) + "/text_fonts"});
  // With no output file named, the program gives the usage status 2.
  EXPECT_EQ(usage.exit_status, 2);
}
