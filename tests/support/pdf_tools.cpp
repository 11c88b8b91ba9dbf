/*
 * Runs the poppler and qpdf command-line tools through run_program and pulls answers out of their
 * printed output. Each function makes its own runs and maps a failed run to a fixed result
 * ("<error>", "<refused>", "" or an empty list) instead of throwing. check_pdf chains file
 * existence, qpdf --check and pdfinfo, stopping at the first that fails. whole_file_fault builds
 * on check_pdf with one pdftotext run and compares each page's text.
 */
#include "support/pdf_tools.h"

#include <cstdio>
#include <sstream>

#include "support/run_program.h"
#include "support/temp_folder.h"

namespace sheaf_test {

std::string page_text(const std::string& path, int page) {
  std::string k = std::to_string(page);
  // -q silences pdftotext's messages, and "-" sends the text to standard output, read back from
  // run.out.
  ProgramResult run = run_program({"pdftotext", "-q", "-f", k, "-l", k, path, "-"});
  return run.exit_status == 0 ? run.out : "<error>";
}

std::vector<std::string> page_texts(const std::string& path) {
  ProgramResult run = run_program({"pdftotext", "-q", path, "-"});
  std::vector<std::string> pages;
  if (run.exit_status != 0) return pages;
  std::size_t start = 0;
  // Only text ended by a form feed becomes a page; anything after the last one is dropped. For
  // example, "a\fb\f" gives "a" and "b".
  for (std::size_t end; (end = run.out.find('\f', start)) != std::string::npos; start = end + 1)
    pages.push_back(run.out.substr(start, end - start));
  return pages;
}

namespace {

// The value of key in pdfinfo's output (its lines "Key:   value"), or "".
std::string value_in(const std::string& out, const std::string& key) {
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    // A key matches only a whole label at the start of a line, so "Page" does not take "Page size:
    // ...". The value is the rest of the line with leading blanks removed.
    if (line.compare(0, key.size() + 1, key + ":") == 0) {
      size_t v = line.find_first_not_of(' ', key.size() + 1);
      return v == std::string::npos ? "" : line.substr(v);
    }
  }
  return "";
}

}  // namespace

std::string info_value(const std::string& path, const std::string& key, int page) {
  std::vector<std::string> argv = {"pdfinfo"};
  // With a page given, -f and -l make pdfinfo print that page's "Page    n ..." lines.
  if (page > 0) argv.insert(argv.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
  argv.push_back(path);
  ProgramResult run = run_program(argv);
  return run.exit_status == 0 ? value_in(run.out, key) : "";
}

std::string title_with(const std::string& path, const char* option, const std::string& password) {
  ProgramResult run = run_program({"pdfinfo", option, password, path});
  // A failed run, such as one with a wrong password, gives "<refused>", which is distinct from ""
  // for a file with no title.
  if (run.exit_status != 0) return "<refused>";
  size_t at = run.out.find("Title:");
  if (at == std::string::npos) return "";
  at = run.out.find_first_not_of(' ', at + 6);
  if (at == std::string::npos) return "";
  // When no line feed follows, find returns npos and the title runs to the end of the output.
  return run.out.substr(at, run.out.find('\n', at) - at);
}

std::string page_value(const std::string& path, int page, const std::string& key) {
  char name[32];
  // %4d right-aligns the number the way pdfinfo prints it: page 2 and "rot" give "Page    2 rot".
  std::snprintf(name, sizeof name, "Page %4d %s", page, key.c_str());
  return info_value(path, name, page);
}

std::vector<std::string> font_names(const std::string& path, int first, int last) {
  std::vector<std::string> names;
  ProgramResult run =
      run_program({"pdffonts", "-f", std::to_string(first), "-l", std::to_string(last), path});
  if (run.exit_status != 0) return names;
  std::istringstream in(run.out);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    // The first word of each line after pdffonts' two heading lines is taken as a font name.
    if (++n <= 2) continue;  // header lines
    std::istringstream words(line);
    std::string name;
    if (words >> name) names.push_back(name);
  }
  return names;
}

bool check_pdf(const std::string& path, int pages, std::string* message) {
  std::string said;
  if (!path_exists(path)) {
    said = path + ": no such file\n";
  } else if (ProgramResult qpdf = run_program({"qpdf", "--check", path}); qpdf.exit_status != 0) {
    // qpdf's exit status: 0 clean, 2 errors, 3 warnings.
    std::string what = qpdf.exit_status == 2   ? "errors"
                       : qpdf.exit_status == 3 ? "warnings"
                                               : "exit status " + std::to_string(qpdf.exit_status);
    said = "qpdf --check found " + what + " in " + path + ":\n" + qpdf.messages();
  } else if (ProgramResult info = run_program({"pdfinfo", path}); info.exit_status != 0) {
    said = "pdfinfo failed (" + std::to_string(info.exit_status) + ") on " + path + ":\n" +
           info.messages();
  } else if (std::string found = value_in(info.out, "Pages");
             pages >= 0 && found != std::to_string(pages)) {
    said = path + " has " + (found.empty() ? "no" : found) + " pages, expected " +
           std::to_string(pages) + "\n";
  }
  // message may be null, in which case only the result is given.
  if (message) *message = said;
  return said.empty();
}

std::string whole_file_fault(const std::string& path,
                             const std::vector<std::vector<std::string>>& shown) {
  std::string message;
  // The expected page count is the number of entries in shown.
  if (!check_pdf(path, static_cast<int>(shown.size()), &message)) return message;
  const std::vector<std::string> found = page_texts(path);
  // A failed pdftotext run yields an empty list and is reported here as 0 pages.
  if (found.size() != shown.size())
    return path + ": pdftotext found " + std::to_string(found.size()) + " pages, expected " +
           std::to_string(shown.size());
  for (std::size_t k = 0; k < shown.size(); ++k) {
    // shown[k] is checked against found[k]. The first missing text ends the check, and the message
    // quotes that page's whole text.
    for (const std::string& text : shown[k]) {
      if (found[k].find(text) == std::string::npos)
        return path + ": page " + std::to_string(k + 1) + " lacks \"" + text + "\": " + found[k];
    }
  }
  return "";
}

}  // namespace sheaf_test
