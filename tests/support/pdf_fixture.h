// Small PDF files made at test time.
#ifndef SHEAF_TESTS_SUPPORT_PDF_FIXTURE_H
#define SHEAF_TESTS_SUPPORT_PDF_FIXTURE_H

#include <string>
#include <utility>
#include <vector>

namespace sheaf_test {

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

// Writes in folder, for each (NAME, pages) of documents, NAME.pdf of that many pages whose page k
// shows "NAME page k" (write_text_document with NAME as the label). Returns true when every one
// was written.
bool write_labelled_documents(const std::string& folder,
                              const std::vector<std::pair<std::string, int>>& documents);

// Writes a classic PDF 1.4 file whose objects 1..n are the given texts (the
// part between "obj" and "endobj"), with a trailer holding /Size, /Root 1 0 R
// and `trailer_extra`. Gives 1 on success.
int write_pdf(const std::string& path, const std::vector<std::string>& objects,
              const std::string& trailer_extra);

// Writes a classic PDF 1.4 file of `pages` pages (612 x 792, one content
// stream each) with an information dictionary holding `title`, and
// `trailer_extra` in its trailer. Gives 1 on success.
int write_plain_pdf(const std::string& path, int pages, const std::string& title,
                    const std::string& trailer_extra = "");

// Makes `output` from `input` as a hybrid file: an appended classic section
// whose trailer names the input's cross-reference stream with /XRefStm.
// The input must end in a cross-reference stream. Gives 1 on success.
int append_hybrid_section(const std::string& input, const std::string& output);

}  // namespace sheaf_test

#endif  // SHEAF_TESTS_SUPPORT_PDF_FIXTURE_H
