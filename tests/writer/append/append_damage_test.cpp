// Damaged files given to the opener for appending: truncated copies and
// copies with bytes overwritten, plain and encrypted. Each is refused or
// opened and appended to; none crashes, hangs or leaks.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/folder_test.h"
#include "support/damage.h"
#include "support/pdf_fixture.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "writer/pdw.h"

namespace {

using sheaf_test::FolderTest;
using sheaf_test::read_file;
using sheaf_test::run_program;
using sheaf_test::write_file;

// Opens the file (password when given) and, when it opens, draws on its
// first page and finishes it. Returns the open's code.
int try_append(const std::string& path, const char* password) {
  PdwContext* ctx = pdw_new();
  if (password) pdw_set_open_password(ctx, password, std::char_traits<char>::length(password));
  int code = pdw_open_for_append(ctx, path.c_str());
  if (code == 1 && pdw_existing_page_count(ctx) > 0 && pdw_begin_existing_page(ctx, 0)) {
    int font = pdw_find_font(ctx, "Helvetica", "WinAnsi", 0);
    pdw_set_font(ctx, font, 12);
    pdw_show_text_at(ctx, "Damaged", 72, 72);
    pdw_end_existing_page(ctx, 0);
  }
  if (code == 1)
    pdw_finish_file(ctx);
  else
    pdw_delete(ctx);
  return code;
}

class AppendDamageTest : public FolderTest {};

TEST_F(AppendDamageTest, DamagedFilesNeverCrashTheScanner) {
  std::string plain = path("plain.pdf");
  std::string encrypted = path("encrypted.pdf");
  sheaf_test::TextDocOptions options;
  options.pages = 3;
  options.inherit_resources = true;
  options.kids_per_node = 2;
  ASSERT_TRUE(sheaf_test::write_text_document(plain, options));
  ASSERT_EQ(run_program({"qpdf", "--allow-weak-crypto", "--encrypt", "u", "o", "128", "--use-aes=n",
                         "--", plain, encrypted})
                .exit_status,
            0);
  const struct {
    std::string text;
    const char* password;
  } sources[] = {{read_file(plain), nullptr}, {read_file(encrypted), "u"}};
  ASSERT_EQ(try_append(plain, nullptr), 1);  // the intact file opens

  std::string damaged = path("damaged.pdf");
  auto start = std::chrono::steady_clock::now();
  unsigned seed = 20240611;
  int opened = 0, refused = 0;
  for (const auto& source : sources) {
    const std::string& text = source.text;
    // Truncated copies, cut at 40 places.
    for (int i = 1; i <= 40; ++i) {
      ASSERT_NO_THROW(write_file(damaged, text.substr(0, text.size() * i / 41)));
      (try_append(damaged, source.password) == 1 ? opened : refused)++;
    }
    // Bytes overwritten anywhere, and in the cross-reference table and
    // trailer where every byte counts.
    for (int i = 0; i < 80; ++i) {
      std::string copy = text;
      if (i % 2) {
        sheaf_test::corrupt_bytes(copy, seed, 1 + i % 8);
      } else {
        size_t tail = copy.rfind("xref");
        std::string end = copy.substr(tail);
        sheaf_test::corrupt_bytes(end, seed, 1 + i % 4);
        copy.replace(tail, std::string::npos, end);
      }
      ASSERT_NO_THROW(write_file(damaged, copy));
      (try_append(damaged, source.password) == 1 ? opened : refused)++;
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(opened, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

}  // namespace
