// An installed face with CFF outlines (an OpenType "OTTO" font), on a font
// configuration that lists Debian's URW OpenType folder alone (so that no
// Type 1 twin shares its names): written with its CFF program, embedded
// and not.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "support/folder_test.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "writer/core/context.h"

using sheaf_test::FolderTest;
using sheaf_test::run_program;

// The suite points fontconfig at a generated fonts.conf that lists only the URW OpenType folder.
// Function-local statics hold the temp folder and its path so that the static suite hooks can
// reach them.
class InstalledOpenType : public FolderTest {
 protected:
  // The configuration is in place before fontconfig is first used.
  static void SetUpTestSuite() {
    config_folder() = std::make_unique<sheaf_test::TempFolder>();
    config_dir() = config_folder()->path();
    std::string conf = config_dir() + "/fonts.conf";
    // The cache directory sits inside the temp folder, so whatever fontconfig caches is removed
    // with the folder at teardown.
    ASSERT_NO_THROW(
        sheaf_test::write_file(conf,
                               "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                               "<dir>/usr/share/fonts/opentype/urw-base35</dir>\n<cachedir>" +
                                   config_dir() + "/cache</cachedir>\n</fontconfig>\n"));
    // The last argument, 1, overwrites any FONTCONFIG_FILE that the environment already set.
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  }
  static void TearDownTestSuite() { config_folder().reset(); }
  static std::unique_ptr<sheaf_test::TempFolder>& config_folder() {
    static std::unique_ptr<sheaf_test::TempFolder> folder;
    return folder;
  }
  static std::string& config_dir() {
    static std::string dir;
    return dir;
  }
};

// Two CFF faces are loaded, one embedded and one not. The entry type must be OpenType CFF.
// pdffonts must show the embedded one as "Type 1C" with emb "yes" and the other as "Type 1" with
// emb "no".
TEST_F(InstalledOpenType, CffFacesKeepTheirCffProgram) {
  std::string out = path("otto.pdf");
  PdwContext* ctx = pdw_create_file(out.c_str(), 16);
  ASSERT_NE(ctx, nullptr);
  pdw_begin_page(ctx, 300, 100, 0);
  // The last argument is the embed flag: 1 here and 0 for P052 below. Each call returns an index
  // into ctx->fonts.entries, or a negative value on failure.
  int embedded = pdw_load_system_font(ctx, "Nimbus Sans", 1);
  ASSERT_GE(embedded, 0);
  EXPECT_EQ(ctx->fonts.entries[embedded].type, PDW_FONT_OPENTYPE_CFF);
  pdw_set_font(ctx, embedded, 12);
  pdw_show_text_at(ctx, "Nimbus Sans, CFF embedded", 10, 60);
  int plain = pdw_load_system_font(ctx, "P052", 0);
  ASSERT_GE(plain, 0);
  pdw_set_font(ctx, plain, 12);
  pdw_show_text_at(ctx, "P052, CFF not embedded", 10, 30);
  pdw_end_page(ctx);
  ASSERT_EQ(pdw_finish_file(ctx), 1);

  std::string message;
  EXPECT_TRUE(sheaf_test::check_pdf(out, 1, &message)) << message;
  auto fonts = run_program({"pdffonts", out});
  // The expected strings include pdffonts' column padding, so a change in that tool's layout would
  // also fail these finds.
  EXPECT_NE(fonts.out.find(
                "NimbusSans-Regular                   Type 1C           WinAnsi          yes no"),
            std::string::npos)
      << fonts.out;
  EXPECT_NE(fonts.out.find(
                "P052-Roman                           Type 1            WinAnsi          no  no"),
            std::string::npos)
      << fonts.out;
  std::string file = sheaf_test::read_file(out);
  // The embedded program must be written as FontFile3, and no FontFile2 (TrueType) stream may
  // appear anywhere in the file.
  EXPECT_NE(file.find("/FontFile3"), std::string::npos);
  EXPECT_EQ(file.find("/FontFile2"), std::string::npos);
  std::string text = sheaf_test::page_text(out, 1);
  EXPECT_NE(text.find("Nimbus Sans, CFF embedded"), std::string::npos) << text;
  EXPECT_NE(text.find("P052, CFF not embedded"), std::string::npos) << text;
  // Renders the page at 40 dpi. Success means exit status 0 and nothing at all on stderr.
  auto rendered = run_program({"pdftoppm", "-r", "40", "-singlefile", out, path("otto")});
  EXPECT_EQ(rendered.exit_status, 0);
  EXPECT_EQ(rendered.err, "");
}
