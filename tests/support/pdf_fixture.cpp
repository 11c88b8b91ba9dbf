/*
 * Builds small PDF files as text for tests. Builder collects object bodies numbered from 1 in the
 * order they are added. reserve() and set() let a body that refers to later objects be filled in
 * afterwards. build() hands the bodies to classic_file, which lays out the header, objects,
 * cross-reference table and trailer, counting byte offsets as the text grows. write_text_document,
 * write_plain_pdf and write_pdf produce ready-made documents on top of these, and
 * append_hybrid_section extends an existing file. Every write goes through written(), which turns
 * a std::runtime_error into a false or 0 result.
 */
#include "support/pdf_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "support/temp_folder.h"

namespace sheaf_test {

// The first add gives 1, so object n's body sits at bodies_[n - 1].
int Builder::add(const std::string& body) {
  bodies_.push_back(body);
  return static_cast<int>(bodies_.size());
}

// The body "null" holds the number. A reserved object that is never set() is written out as null.
int Builder::reserve() {
  return add("null");
}

void Builder::set(int number, const std::string& body) {
  // at() throws std::out_of_range for a number never added or reserved, such as 0.
  bodies_.at(number - 1) = body;
}

void Builder::set_generation(int number, int generation) {
  // generations_ grows to the current object count, padded with 0. Objects added after this call
  // have no entry, and classic_file gives them generation 0.
  generations_.resize(bodies_.size(), 0);
  generations_.at(number - 1) = generation;
}

int Builder::add_stream(const std::string& entries, const std::string& data) {
  int n = reserve();
  set_stream(n, entries, data);
  return n;
}

// /Length counts only data; the line feed before endstream lies outside it.
void Builder::set_stream(int number, const std::string& entries, const std::string& data) {
  set(number, "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                  "\nendstream");
}

std::string classic_file(const std::vector<std::string>& bodies, const std::string& trailer_entries,
                         const std::string& version, const std::vector<int>& generations) {
  // The second line is a comment of bytes above 127, the usual marker that the file holds binary
  // data.
  std::string out = "%PDF-" + version + "\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  auto generation = [&generations](size_t i) {
    return i < generations.size() ? generations[i] : 0;
  };
  for (size_t i = 0; i < bodies.size(); ++i) {
    // The offset is taken before the object header is appended, so the table entry points at "n g
    // obj".
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " " + std::to_string(generation(i)) + " obj\n" + bodies[i] +
           "\nendobj\n";
  }
  size_t xref = out.size();
  // The table is one subsection from 0 with n + 1 entries. Entry 0 is the free-list head with
  // generation 65535.
  out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t i = 0; i < offsets.size(); ++i) {
    char line[32];
    // Each entry is exactly 20 bytes: ten-digit offset, five-digit generation, "n" and " \n". For
    // example, offset 15 with generation 0 gives "0000000015 00000 n \n".
    snprintf(line, sizeof line, "%010zu %05d n \n", offsets[i], generation(i));
    out += line;
  }
  // /Size is the highest object number + 1. trailer_entries are pasted directly after its value,
  // which is why they must start with a blank.
  out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + trailer_entries +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string Builder::build(int root, int info, const std::string& version) const {
  // Both references use generation 0, whatever set_generation gave those objects.
  std::string entries = " /Root " + std::to_string(root) + " 0 R";
  // An info of 0 leaves /Info out of the trailer.
  if (info) entries += " /Info " + std::to_string(info) + " 0 R";
  return classic_file(bodies_, entries, version, generations_);
}

namespace {

// write_file as a result: true when the file was written.
bool written(const std::string& path, const std::string& bytes) {
  // Only std::runtime_error becomes false; any other exception passes through to the caller.
  try {
    write_file(path, bytes);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

}  // namespace

bool Builder::write(const std::string& path, int root, int info, const std::string& version) const {
  return written(path, build(root, info, version));
}

static std::string ref(int n) {
  return std::to_string(n) + " 0 R";
}

bool write_text_document(const std::string& path, const TextDocOptions& o) {
  Builder b;
  // The catalog and the page-tree root are reserved first, as objects 1 and 2, because their
  // bodies name objects made later.
  int catalog = b.reserve();
  int root = b.reserve();
  int helvetica = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  int times = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
  int both = b.add("<< /Font << /F1 " + ref(helvetica) + " /F2 " + ref(times) + " >> >>");
  int one = b.add("<< /Font << /F1 " + ref(helvetica) + " >> >>");
  std::vector<int> pages;
  // Every page number is reserved before any page body is set, so a link on one page can refer to
  // a later page.
  for (int k = 1; k <= o.pages; ++k) pages.push_back(b.reserve());

  // Intermediate nodes when asked for.
  std::vector<int> parents(o.pages, root);
  std::string root_kids;
  if (o.kids_per_node > 0) {
    // Pages are grouped in runs of kids_per_node under new /Pages nodes. For example, 5 pages with
    // 2 per node give nodes of 2, 2 and 1 kids. The root takes the three nodes as kids, and its
    // /Count stays 5.
    for (int start = 0; start < o.pages; start += o.kids_per_node) {
      int node = b.reserve();
      std::string kids;
      int count = 0;
      for (int k = start; k < o.pages && k < start + o.kids_per_node; ++k) {
        kids += ref(pages[k]) + " ";
        // parents makes each page's /Parent name its own node rather than the root.
        parents[k] = node;
        ++count;
      }
      b.set(node, "<< /Type /Pages /Parent " + ref(root) + " /Kids [ " + kids + "] /Count " +
                      std::to_string(count) + " >>");
      root_kids += ref(node) + " ";
    }
  } else {
    for (int p : pages) root_kids += ref(p) + " ";
  }

  int widget = 0;
  // The widget's /P is page 1. It is listed in page 1's /Annots and in the catalog's /AcroForm
  // /Fields.
  if (o.widget && o.pages >= 1) {
    widget = b.add(
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (field1) /V (hello) /Rect "
        "[ 72 500 272 530 ] /P " +
        ref(pages[0]) + " >>");
  }
  for (int k = 1; k <= o.pages; ++k) {
    std::string content =
        "BT /F1 24 Tf 72 700 Td (" + o.label + " page " + std::to_string(k) + ") Tj ET\n";
    // Only page 2 uses /F2, so only page 2 gets the resource dictionary that holds both fonts.
    if (k == 2) content += "BT /F2 12 Tf 72 650 Td (second line in Times) Tj ET\n";
    int contents = b.add_stream("", content);
    std::string page =
        "<< /Type /Page /Parent " + ref(parents[k - 1]) + " /Contents " + ref(contents);
    if (!o.inherit_resources) page += " /Resources " + ref(k == 2 ? both : one);
    // The page box (612 x 792) differs from the one inherited from the root (595.3 x 841.9).
    if (!o.inherit_media_box) page += " /MediaBox [ 0 0 612 792 ]";
    // A page_rotate of -1 writes no /Rotate on pages; 0 writes /Rotate 0.
    if (o.page_rotate >= 0) page += " /Rotate " + std::to_string(o.page_rotate);
    std::string annots;
    if (o.link_annotations) {
      // k is 1-based, so pages[k % pages] is the next page, and the last page wraps to the first.
      // With 3 pages, page 3 gives index 0.
      int target = pages[k % o.pages];
      int link = b.add(
          "<< /Type /Annot /Subtype /Link /Rect [ 72 700 300 730 ] /Border "
          "[ 0 0 0 ] /Dest [ " +
          ref(target) + " /XYZ 0 792 0 ] >>");
      annots += ref(link) + " ";
    }
    if (widget && k == 1) annots += ref(widget) + " ";
    if (!annots.empty()) page += " /Annots [ " + annots + "]";
    page += " >>";
    b.set(pages[k - 1], page);
  }
  std::string root_body =
      "<< /Type /Pages /Kids [ " + root_kids + "] /Count " + std::to_string(o.pages);
  if (o.inherit_resources) root_body += " /Resources " + ref(both);
  if (o.inherit_media_box) root_body += " /MediaBox [ 0 0 595.3 841.9 ]";
  // An inherited_rotate of 0 writes no /Rotate on the root.
  if (o.inherited_rotate) root_body += " /Rotate " + std::to_string(o.inherited_rotate);
  root_body += " >>";
  b.set(root, root_body);
  int metadata = b.add_stream("/Type /Metadata /Subtype /XML",
                              "<x:xmpmeta xmlns:x='adobe:ns:meta/'></x:xmpmeta>");
  std::string cat = "<< /Type /Catalog /Pages " + ref(root) + " /PageLayout /OneColumn /Metadata " +
                    ref(metadata);
  if (!o.catalog_version.empty()) cat += " /Version /" + o.catalog_version;
  if (widget) cat += " /AcroForm << /Fields [ " + ref(widget) + " ] >>";
  cat += " >>";
  b.set(catalog, cat);
  int info = 0;
  if (o.info) info = b.add("<< /Title (Title of " + o.label + ") /Author (Fixture) >>");
  return b.write(path, catalog, info, o.version);
}

bool write_labelled_documents(const std::string& folder,
                              const std::vector<std::pair<std::string, int>>& documents) {
  for (const auto& document : documents) {
    TextDocOptions options;
    options.pages = document.second;
    options.label = document.first;
    // Stops at the first document that cannot be written; the ones before it stay on disk.
    if (!write_text_document(folder + "/" + document.first + ".pdf", options)) return false;
  }
  return true;
}

int write_plain_pdf(const std::string& path, int pages, const std::string& title,
                    const std::string& trailer_extra) {
  std::vector<std::string> objects;
  // 1 catalog, 2 pages, 3 info, then page and content pairs.
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Page i is object 4 + 2i and its content is 5 + 2i. With 2 pages, the pages are 4 and 6 and the
  // contents are 5 and 7.
  for (int i = 0; i < pages; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pages) +
                    " >>");
  objects.push_back("<< /Title (" + title + ") /Producer (sheaf tests) >>");
  for (int i = 0; i < pages; ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 612 792 ] /Contents " +
                      std::to_string(5 + 2 * i) + " 0 R /Resources << >> >>");
    // Each page fills a blue rectangle 10 points higher than the one on the page before, so no two
    // pages have the same content.
    std::string content = "0 0 1 rg 72 " + std::to_string(100 + 10 * i) + " 200 50 re f";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
  }
  // trailer_extra follows "/Info 3 0 R " directly.
  return write_pdf(path, objects, "/Info 3 0 R " + trailer_extra);
}

int write_pdf(const std::string& path, const std::vector<std::string>& objects,
              const std::string& trailer_extra) {
  // Uses classic_file's defaults, version 1.4 and generation 0. The bool from written becomes 1 or
  // 0.
  return written(path, classic_file(objects, " /Root 1 0 R " + trailer_extra));
}

namespace {

// The text after `key` in `dict` up to the next '/' or '>>'.
std::string value_after(const std::string& dict, const std::string& key) {
  // The first occurrence of key is used. For example, "/Size 12 /Root 1 0 R >>" with "/Root" gives
  // " 1 0 R ", blanks kept.
  size_t at = dict.find(key);
  if (at == std::string::npos) return std::string();
  at += key.size();
  size_t end = at;
  while (end < dict.size() && dict[end] != '/' && dict.compare(end, 2, ">>") != 0) ++end;
  return dict.substr(at, end - at);
}

}  // namespace

int append_hybrid_section(const std::string& input, const std::string& output) {
  std::string bytes = read_file(input);
  // The last startxref in the file is used, so it names the latest cross-reference section.
  size_t keyword = bytes.rfind("startxref");
  if (keyword == std::string::npos) return 0;
  // atoll skips the blanks after the 9-letter keyword and reads the section's byte offset. A
  // missing number reads as 0, which is then refused.
  long long stream_offset = atoll(bytes.c_str() + keyword + 9);
  if (stream_offset <= 0 || (size_t)stream_offset >= bytes.size()) return 0;
  // The dictionary runs from that offset to the first "stream" after it. An /XRef in it marks a
  // cross-reference stream.
  size_t dict_end = bytes.find("stream", (size_t)stream_offset);
  if (dict_end == std::string::npos) return 0;
  std::string dict = bytes.substr((size_t)stream_offset, dict_end - (size_t)stream_offset);
  if (dict.find("/XRef") == std::string::npos) return 0;
  std::string root = value_after(dict, "/Root");
  std::string size = value_after(dict, "/Size");
  // Both values keep their surrounding blanks, so they are pasted with no blank after /Size and
  // /Root.
  if (root.empty() || size.empty()) return 0;
  // Guarantees that "xref" starts on a line of its own.
  if (bytes.back() != '\n') bytes += '\n';
  size_t table = bytes.size();
  // The new classic table holds only free entry 0. Objects stay reachable through /XRefStm, which
  // points back at the stream, and startxref points at the new table.
  bytes += "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size" + size + "/Root" + root +
           "/XRefStm " + std::to_string(stream_offset) + " >>\nstartxref\n" +
           std::to_string(table) + "\n%%EOF\n";
  return written(output, bytes);
}

}  // namespace sheaf_test
