// Small PDF files made at test time, and the command-line readers that
// check them (qpdf, pdfinfo, pdftotext, pdffonts).
#ifndef SHEAF_TESTS_SUPPORT_PDF_FIXTURE_H
#define SHEAF_TESTS_SUPPORT_PDF_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pdf_fixture {

// The text of a classic PDF file: header, objects 1..n with the given bodies
// and generations (0 for those not given), cross-reference table, and a
// trailer of /Size followed by trailer_entries (which start with a blank).
std::string classic_file(const std::vector<std::string>& bodies, const std::string& trailer_entries,
                         const std::string& version = "1.4",
                         const std::vector<int>& generations = {});

// Builds a classic PDF file from object bodies; object numbers are the
// order of adding, from 1.
class Builder {
 public:
  // Adds an object with the given body (without "n 0 obj"/"endobj").
  int add(const std::string& body);
  // Reserves a number whose body is set later with set().
  int reserve();
  void set(int number, const std::string& body);
  // A stream: dictionary entries (without << >> and /Length) and data.
  int add_stream(const std::string& entries, const std::string& data);
  void set_stream(int number, const std::string& entries, const std::string& data);
  // The object's generation (0 unless set); references to it are the caller's.
  void set_generation(int number, int generation);
  // The file text with cross-reference table and trailer.
  std::string build(int root, int info = 0, const std::string& version = "1.4") const;
  bool write(const std::string& path, int root, int info = 0,
             const std::string& version = "1.4") const;

 private:
  std::vector<std::string> bodies_;
  std::vector<int> generations_;
};

// Options for a document of text pages.
struct TextDocOptions {
  int pages = 3;
  std::string label = "doc";       // text of page k: "<label> page <k>"
  bool inherit_resources = false;  // /Resources only on the page-tree root
  int inherited_rotate = 0;        // /Rotate on the page-tree root
  bool inherit_media_box = true;   // /MediaBox on the root, not on pages
  int page_rotate = -1;            // /Rotate on every page when >= 0
  bool link_annotations = false;   // each page links to the next page
  bool widget = false;             // a form field widget on page 1
  int kids_per_node = 0;           // 0: flat tree; else intermediate nodes
  bool info = true;
  std::string version = "1.4";
  std::string catalog_version;  // the catalog's /Version when not empty
};

// Writes a document whose page k shows "<label> page <k>" in Helvetica (one
// font object shared by every page) and page 2 (when present) also shows a
// line in Times-Roman. Returns true on success.
bool write_text_document(const std::string& path, const TextDocOptions& options);

// A fresh temporary folder; removed by remove_tree.
std::string make_temp_dir();
void remove_tree(const std::string& path);

// A test with a fresh temporary folder of its own, removed after the test.
class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = make_temp_dir();
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override { remove_tree(dir); }
  std::string path(const std::string& name) const { return dir + "/" + name; }

  std::string dir;
};

// Runs a shell command; returns its exit status, stdout in *out when given.
int run(const std::string& command, std::string* out = nullptr);
std::string quote(const std::string& text);

// Text of page k by pdftotext (-layout off), or "<error>".
std::string page_text(const std::string& path, int page);
// pdfinfo value of a key ("Pages"), or "".
std::string info_value(const std::string& path, const std::string& key, int page = 0);
// pdfinfo's title with the user (-upw) or owner (-opw) password; "" when
// the file has none, "<refused>" when pdfinfo cannot open it.
std::string title_with(const std::string& path, const char* option, const std::string& password);
// pdfinfo's value of "Page <n> <key>" for page n ("size", "rot"), or "".
std::string page_value(const std::string& path, int page, const std::string& key);
// Font names that pdffonts lists for pages first..last.
std::vector<std::string> font_names(const std::string& path, int first, int last);
// tests/tools/check_pdf (qpdf --check + pdfinfo [+ page count]); true when it passed.
bool check_pdf(const std::string& path, int pages = -1, std::string* message = nullptr);
std::string read_file(const std::string& path);
bool write_file(const std::string& path, const std::string& data);

}  // namespace pdf_fixture

#endif  // SHEAF_TESTS_SUPPORT_PDF_FIXTURE_H
