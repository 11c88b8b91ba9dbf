#include "support/pdf_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace pdf_fixture {

int Builder::add(const std::string& body) {
  bodies_.push_back(body);
  return static_cast<int>(bodies_.size());
}

int Builder::reserve() {
  return add("null");
}

void Builder::set(int number, const std::string& body) {
  bodies_.at(number - 1) = body;
}

void Builder::set_generation(int number, int generation) {
  generations_.resize(bodies_.size(), 0);
  generations_.at(number - 1) = generation;
}

int Builder::add_stream(const std::string& entries, const std::string& data) {
  int n = reserve();
  set_stream(n, entries, data);
  return n;
}

void Builder::set_stream(int number, const std::string& entries, const std::string& data) {
  set(number, "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                  "\nendstream");
}

std::string classic_file(const std::vector<std::string>& bodies, const std::string& trailer_entries,
                         const std::string& version, const std::vector<int>& generations) {
  std::string out = "%PDF-" + version + "\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  auto generation = [&generations](size_t i) {
    return i < generations.size() ? generations[i] : 0;
  };
  for (size_t i = 0; i < bodies.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " " + std::to_string(generation(i)) + " obj\n" + bodies[i] +
           "\nendobj\n";
  }
  size_t xref = out.size();
  out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t i = 0; i < offsets.size(); ++i) {
    char line[32];
    snprintf(line, sizeof line, "%010zu %05d n \n", offsets[i], generation(i));
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + trailer_entries +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string Builder::build(int root, int info, const std::string& version) const {
  std::string entries = " /Root " + std::to_string(root) + " 0 R";
  if (info) entries += " /Info " + std::to_string(info) + " 0 R";
  return classic_file(bodies_, entries, version, generations_);
}

bool Builder::write(const std::string& path, int root, int info, const std::string& version) const {
  return write_file(path, build(root, info, version));
}

static std::string ref(int n) {
  return std::to_string(n) + " 0 R";
}

bool write_text_document(const std::string& path, const TextDocOptions& o) {
  Builder b;
  int catalog = b.reserve();
  int root = b.reserve();
  int helvetica = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  int times = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
  int both = b.add("<< /Font << /F1 " + ref(helvetica) + " /F2 " + ref(times) + " >> >>");
  int one = b.add("<< /Font << /F1 " + ref(helvetica) + " >> >>");
  std::vector<int> pages;
  for (int k = 1; k <= o.pages; ++k) pages.push_back(b.reserve());

  // Intermediate nodes when asked for.
  std::vector<int> parents(o.pages, root);
  std::string root_kids;
  if (o.kids_per_node > 0) {
    for (int start = 0; start < o.pages; start += o.kids_per_node) {
      int node = b.reserve();
      std::string kids;
      int count = 0;
      for (int k = start; k < o.pages && k < start + o.kids_per_node; ++k) {
        kids += ref(pages[k]) + " ";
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
  if (o.widget && o.pages >= 1) {
    widget = b.add(
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (field1) /V (hello) /Rect "
        "[ 72 500 272 530 ] /P " +
        ref(pages[0]) + " >>");
  }
  for (int k = 1; k <= o.pages; ++k) {
    std::string content =
        "BT /F1 24 Tf 72 700 Td (" + o.label + " page " + std::to_string(k) + ") Tj ET\n";
    if (k == 2) content += "BT /F2 12 Tf 72 650 Td (second line in Times) Tj ET\n";
    int contents = b.add_stream("", content);
    std::string page =
        "<< /Type /Page /Parent " + ref(parents[k - 1]) + " /Contents " + ref(contents);
    if (!o.inherit_resources) page += " /Resources " + ref(k == 2 ? both : one);
    if (!o.inherit_media_box) page += " /MediaBox [ 0 0 612 792 ]";
    if (o.page_rotate >= 0) page += " /Rotate " + std::to_string(o.page_rotate);
    std::string annots;
    if (o.link_annotations) {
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

std::string make_temp_dir() {
  const char* base = getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/sheaf-test-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return "";
  return buf.data();
}

void remove_tree(const std::string& path) {
  if (path.empty() || path == "/") return;
  run("rm -rf " + quote(path));
}

std::string quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

int run(const std::string& command, std::string* out) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int status = pclose(p);
  if (out) *out = text;
  if (status == -1) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string page_text(const std::string& path, int page) {
  std::string out;
  std::string k = std::to_string(page);
  if (run("pdftotext -q -f " + k + " -l " + k + " " + quote(path) + " - 2>/dev/null", &out) != 0)
    return "<error>";
  return out;
}

std::string info_value(const std::string& path, const std::string& key, int page) {
  std::string out;
  std::string range = page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
  if (run("pdfinfo" + range + " " + quote(path) + " 2>/dev/null", &out) != 0) return "";
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, key.size() + 1, key + ":") == 0) {
      size_t v = line.find_first_not_of(' ', key.size() + 1);
      return v == std::string::npos ? "" : line.substr(v);
    }
  }
  return "";
}

std::vector<std::string> font_names(const std::string& path, int first, int last) {
  std::string out;
  std::vector<std::string> names;
  if (run("pdffonts -f " + std::to_string(first) + " -l " + std::to_string(last) + " " +
              quote(path) + " 2>/dev/null",
          &out) != 0)
    return names;
  std::istringstream in(out);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (++n <= 2) continue;  // header lines
    std::istringstream words(line);
    std::string name;
    if (words >> name) names.push_back(name);
  }
  return names;
}

std::string title_with(const std::string& path, const char* option, const std::string& password) {
  std::string out;
  if (run(std::string("pdfinfo ") + option + " " + quote(password) + " " + quote(path) +
              " 2>/dev/null",
          &out) != 0)
    return "<refused>";
  size_t at = out.find("Title:");
  if (at == std::string::npos) return "";
  at = out.find_first_not_of(' ', at + 6);
  if (at == std::string::npos) return "";
  return out.substr(at, out.find('\n', at) - at);
}

std::string page_value(const std::string& path, int page, const std::string& key) {
  char name[32];
  std::snprintf(name, sizeof name, "Page %4d %s", page, key.c_str());
  return info_value(path, name, page);
}

bool check_pdf(const std::string& path, int pages, std::string* message) {
  std::string cmd = std::string(SHEAF_CHECK_PDF) + " " + quote(path);
  if (pages >= 0) cmd += " " + std::to_string(pages);
  std::string out;
  int rc = run(cmd + " 2>&1", &out);
  if (message) *message = out;
  return rc == 0;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool write_file(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
  return static_cast<bool>(out);
}

}  // namespace pdf_fixture
