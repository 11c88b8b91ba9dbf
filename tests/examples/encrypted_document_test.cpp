// The encrypted example: its page passes qpdf with the user password, is
// AES-128 with print rights only, opens with either password and not
// without one, and reads back its embedded fonts, image, text and link.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/folder_test.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"

using sheaf_test::FolderTest;
using sheaf_test::run_program;

class EncryptedDocument : public FolderTest {};

TEST_F(EncryptedDocument, ShowcaseOpensWithItsPasswordsAndReadsBack) {
  // The example takes the output path as its only argument. Without one, it exits with status 2,
  // as the last check shows.
  const std::string program = std::string(SHEAF_EXAMPLES_DIR) + "/encrypted_document";
  std::string out = path("encrypted.pdf");
  auto made = run_program({program, out});
  ASSERT_EQ(made.exit_status, 0) << made.err;

  // The "R = 4" and AESv2 lines in qpdf's check output confirm AES-128 at revision 4 when the user
  // password is given.
  auto check = run_program({"qpdf", "--password=user", "--check", out});
  EXPECT_EQ(check.exit_status, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("R = 4"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("stream encryption method: AESv2"), std::string::npos) << check.out;
  // Without a password, qpdf cannot check the file and exits with status 2.
  EXPECT_EQ(run_program({"qpdf", "--check", out}).exit_status, 2);
  // Opened with the owner password, qpdf reports which password matched and lists the permissions:
  // high-resolution printing is allowed, extraction is not.
  auto owner = run_program({"qpdf", "--password=owner", "--show-encryption", out});
  EXPECT_NE(owner.out.find("Supplied password is owner password"), std::string::npos) << owner.out;
  EXPECT_NE(owner.out.find("print high resolution: allowed"), std::string::npos) << owner.out;
  EXPECT_NE(owner.out.find("extract for any purpose: not allowed"), std::string::npos);

  // The first font line is embedded and not a subset. The DejaVuSans match requires a six-capital
  // subset tag and yes in all three of the emb, sub and uni columns.
  auto fonts = run_program({"pdffonts", "-upw", "user", out});
  EXPECT_EQ(fonts.exit_status, 0) << fonts.err;
  EXPECT_NE(fonts.out.find("NimbusRoman-Regular                  Type 1            WinAnsi"
                           "          yes no"),
            std::string::npos)
      << fonts.out;
  EXPECT_TRUE(std::regex_search(
      fonts.out, std::regex("\\n[A-Z]{6}\\+DejaVuSans +CID TrueType +Identity-H +yes yes yes ")))
      << fonts.out;
  // The image list must show page 1, image 0, 160 by 100 pixels, RGB, 3 components, 8 bits.
  auto images = run_program({"pdfimages", "-upw", "user", "-list", out});
  EXPECT_TRUE(std::regex_search(images.out, std::regex("\\n +1 +0 image +160 +100 +rgb +3 +8 ")))
      << images.out;
  auto links = run_program({"pdfinfo", "-upw", "user", "-url", out});
  EXPECT_NE(links.out.find("Annotation    https://www.example.org/encrypted\n"), std::string::npos)
      << links.out;
  // The text is only readable with a password, so reading without one yields "<error>".
  EXPECT_EQ(sheaf_test::page_text(out, 1), "<error>");  // no password, no text
  auto text = run_program({"pdftotext", "-opw", "owner", out, "-"});
  // The third line checks that Greek letters, å and the euro sign come back as UTF-8 text from the
  // DejaVuSans subset.
  for (const char* line : {"An encrypted document",
                           "This line is in NimbusRoman-Regular, its Type 1 program embedded.",
                           "DejaVuSans subset: \xCE\xB1\xCE\xB2\xCE\xB3, \xC3\xA5 \xE2\x82\xAC",
                           "https://www.example.org/encrypted"})
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
  // The page must render at 36 dpi with the user password and print nothing on standard error.
  auto rendered =
      run_program({"pdftoppm", "-upw", "user", "-r", "36", "-singlefile", out, path("page")});
  EXPECT_EQ(rendered.exit_status, 0);
  EXPECT_EQ(rendered.err, "");

  EXPECT_EQ(run_program({program}).exit_status, 2);
}
