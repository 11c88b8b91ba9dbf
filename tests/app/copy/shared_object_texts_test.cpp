// Objects that the pages of one source share (a font, a form, an image, an
// array of a link's destination) are written into every part of a split
// from texts kept with the opened source. Each part must come out byte for
// byte as it does from a freshly opened source, which fetches and writes
// every object anew: plain, with object streams, and encrypted.
#include "app/document/document_handle.h"
#include "support/folder_test.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

using namespace sheaf_test;

namespace {

const int kPages = 4;

// Pages that share a font, a form drawing text, an image and the
// destination array of their link (which leads to page 1, so that the other
// parts carry a reference to a page they do not hold). Each page's link
// also leads to the next page.
std::string write_source(const std::string& path) {
  Builder b;
  int catalog = b.reserve();
  int pages = b.reserve();
  int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  int form = b.add_stream(
      "/Type /XObject /Subtype /Form /BBox [0 0 200 50] /Resources << /Font << "
      "/F1 " +
          std::to_string(font) + " 0 R >> >> /Name (shared form)",
      "BT /F1 12 Tf 10 10 Td (shared text) Tj ET");
  int image = b.add_stream(
      "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace "
      "/DeviceGray /BitsPerComponent 8",
      std::string("\x00\x40\x80\xff", 4));
  std::vector<int> page_numbers;
  for (int k = 0; k < kPages; ++k) page_numbers.push_back(b.reserve());
  std::string first = std::to_string(page_numbers[0]) + " 0 R";
  int to_first = b.add("[" + first + " /Fit]");
  std::string kids;
  for (int k = 0; k < kPages; ++k) {
    std::string next = std::to_string(page_numbers[(k + 1) % kPages]) + " 0 R";
    int contents = b.add_stream(
        "", "BT /F1 20 Tf 50 100 Td (page " + std::to_string(k + 1) + ") Tj ET /X1 Do /Im1 Do");
    int home = b.add("<< /Type /Annot /Subtype /Link /Rect [0 0 20 20] /Dest " +
                     std::to_string(to_first) + " 0 R >>");
    int onward =
        b.add("<< /Type /Annot /Subtype /Link /Rect [20 0 40 20] /Dest [" + next + " /Fit] >>");
    b.set(page_numbers[k], "<< /Type /Page /Parent " + std::to_string(pages) +
                               " 0 R /MediaBox [0 0 300 200] /Contents " +
                               std::to_string(contents) + " 0 R /Resources << /Font << /F1 " +
                               std::to_string(font) + " 0 R >> /XObject << /X1 " +
                               std::to_string(form) + " 0 R /Im1 " + std::to_string(image) +
                               " 0 R >> >> /Annots [" + std::to_string(home) + " 0 R " +
                               std::to_string(onward) + " 0 R] >>");
    kids += std::to_string(page_numbers[k]) + " 0 R ";
  }
  b.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
  b.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
  EXPECT_TRUE(b.write(path, catalog));
  return path;
}

// Writes page `page` of the opened input into a part of its own, with the
// catalog's objects, as a split does.
bool write_part(DocumentHandle& input, int page, const std::string& part) {
  DocumentHandle out;
  return out.create(part.c_str(), 14) == 1 && out.add(input.select_page(page), -1, -1) == 1 &&
         out.copy_document_data_from(&input) == 1 && out.close() == 1;
}

// The file's bytes without what differs from run to run: the identifier
// and the dates.
std::string stable_bytes(const std::string& path) {
  static const std::regex id("/ID ?\\[<[0-9A-Fa-f]*> ?<[0-9A-Fa-f]*>\\]");
  static const std::regex date("\\(D:[^)]*\\)");
  return std::regex_replace(std::regex_replace(read_file(path), id, "/ID"), date, "()");
}

class SharedObjectTexts : public FolderTest {};

TEST_F(SharedObjectTexts, EveryPartAsFromAFreshSource) {
  std::string plain = write_source(path("plain.pdf"));
  struct Variant {
    const char* name;
    const char* qpdf_options;  // null: the plain file
    const char* password;
  } variants[] = {
      {"plain", nullptr, nullptr},
      {"object streams", "--object-streams=generate", nullptr},
      {"AES-128", "--object-streams=generate --encrypt pw owner 128 --use-aes=y --", "pw"},
      {"RC4", "--allow-weak-crypto --encrypt pw owner 128 --use-aes=n --", "pw"},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    std::string source = plain;
    if (v.qpdf_options) {
      source = path(std::string(v.name) + ".pdf");
      ASSERT_EQ(run_program(command_line({"qpdf"}, v.qpdf_options, {plain, source})).exit_status,
                0);
    }
    DocumentHandle input;
    ASSERT_EQ(input.open(source.c_str(), v.password, v.password), 1);
    for (int page = 1; page <= kPages; ++page) {
      SCOPED_TRACE(page);
      std::string part = path("part.pdf");
      std::string fresh_part = path("fresh.pdf");
      ASSERT_TRUE(write_part(input, page, part));
      {
        DocumentHandle fresh;
        ASSERT_EQ(fresh.open(source.c_str(), v.password, v.password), 1);
        ASSERT_TRUE(write_part(fresh, page, fresh_part));
      }
      EXPECT_EQ(stable_bytes(part), stable_bytes(fresh_part));
      // The last part takes the shared objects from kept texts: readers read it.
      if (page < kPages) continue;
      std::string message;
      EXPECT_TRUE(check_pdf(part, 1, &message)) << message;
      EXPECT_NE(page_text(part, 1).find("shared text"), std::string::npos);
    }
  }
}

}  // namespace
