/*
 * Builds small PDF files for the reader tests and offers file and shell helpers. write_plain_pdf
 * lays out the object texts and passes them to write_pdf, which adds /Root 1 0 R to the trailer
 * text, has pdf_fixture::classic_file produce the bytes and stores them with write_file.
 * append_hybrid_section reads a file that ends in a cross-reference stream, takes /Root and /Size
 * from that stream's dictionary, and appends a classic table and trailer that point back to the
 * stream with /XRefStm. run and run_output go through the shell, so any path placed in a command
 * should pass through shell_quoted first.
 */
#include "support/reader_samples.h"

#include "support/pdf_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <sys/wait.h>

namespace reader_samples {

int write_plain_pdf(const std::string& path, int pages, const std::string& title,
                    const std::string& trailer_extra) {
  std::vector<std::string> objects;
  // 1 catalog, 2 pages, 3 info, then page and content pairs.
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Objects 1 to 3 are fixed, so page i is object 4+2i and its content stream is 5+2i; for
  // example, pages=2 gives kids "4 0 R 6 0 R ".
  for (int i = 0; i < pages; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pages) +
                    " >>");
  objects.push_back("<< /Title (" + title + ") /Producer (sheaf tests) >>");
  for (int i = 0; i < pages; ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 612 792 ] /Contents " +
                      std::to_string(5 + 2 * i) + " 0 R /Resources << >> >>");
    // Each page fills a rectangle at a height of 100+10i, so the content streams of different
    // pages differ.
    std::string content = "0 0 1 rg 72 " + std::to_string(100 + 10 * i) + " 200 50 re f";
    // /Length counts only the content bytes, not the line ends around them; for i=0 the content "0
    // 0 1 rg 72 100 200 50 re f" gives /Length 27.
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
  }
  // /Info comes first, so the caller's extra entries follow it in the trailer.
  return write_pdf(path, objects, "/Info 3 0 R " + trailer_extra);
}

int write_pdf(const std::string& path, const std::vector<std::string>& objects,
              const std::string& trailer_extra) {
  return write_file(path, pdf_fixture::classic_file(objects, " /Root 1 0 R " + trailer_extra));
}

int run(const std::string& command) {
  int status = system(command.c_str());
  // Gives -1 when the shell could not be started or was ended by a signal; otherwise the shell's
  // exit code is returned as it stands.
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string run_output(const std::string& command) {
  std::string text;
  // Only standard output is collected, up to end of file, and the command's exit status is
  // dropped; the result is "" when popen fails.
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return text;
  char block[4096];
  size_t n;
  while ((n = fread(block, 1, sizeof(block), pipe)) > 0) text.append(block, n);
  pclose(pipe);
  return text;
}

// Each single quote closes the quoted part, adds an escaped quote and opens it again; for example,
// it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

int write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), (std::streamsize)bytes.size());
  return out.good() ? 1 : 0;
}

// Digits are paired in order, ignoring anything between them; "4A 0d" gives the two bytes 0x4A and
// 0x0D. A final unpaired digit is dropped.
std::string from_hex(const std::string& hex) {
  std::string out;
  int high = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else
      continue;
    if (high < 0) {
      high = v;
    } else {
      out += (char)(high * 16 + v);
      high = -1;
    }
  }
  return out;
}

namespace {

// The text after `key` in `dict` up to the next '/' or '>>'.
std::string value_after(const std::string& dict, const std::string& key) {
  // Only the first occurrence of key is used, and the spaces around the value are kept; with dict
  // "/Size 12 /Root 5 0 R >>", key "/Size" gives " 12 ".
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
  // The last "startxref" is used; atoll skips the blanks after the 9-letter keyword and reads the
  // offset.
  size_t keyword = bytes.rfind("startxref");
  if (keyword == std::string::npos) return 0;
  long long stream_offset = atoll(bytes.c_str() + keyword + 9);
  // The offset must fall inside the file, so the dictionary search below starts within the bytes.
  if (stream_offset <= 0 || (size_t)stream_offset >= bytes.size()) return 0;
  // The dictionary text runs from the offset to the first "stream" after it, and it includes the
  // object's "N 0 obj" header.
  size_t dict_end = bytes.find("stream", (size_t)stream_offset);
  if (dict_end == std::string::npos) return 0;
  std::string dict = bytes.substr((size_t)stream_offset, dict_end - (size_t)stream_offset);
  // Without /XRef the object at that offset is not a cross-reference stream, so no hybrid section
  // is made.
  if (dict.find("/XRef") == std::string::npos) return 0;
  std::string root = value_after(dict, "/Root");
  std::string size = value_after(dict, "/Size");
  if (root.empty() || size.empty()) return 0;
  // A line end is added if needed, so that "xref" starts on a line of its own.
  if (bytes.back() != '\n') bytes += '\n';
  // The new table starts here; the appended startxref gives this offset.
  size_t table = bytes.size();
  // The values keep their own spaces, so "/Size" + " 12 " reads "/Size 12 ". The table lists only
  // the free entry for object 0, and /XRefStm sends readers to the stream for the rest.
  bytes += "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size" + size + "/Root" + root +
           "/XRefStm " + std::to_string(stream_offset) + " >>\nstartxref\n" +
           std::to_string(table) + "\n%%EOF\n";
  return write_file(output, bytes);
}

}  // namespace reader_samples
