// What the command-line readers (qpdf, pdfinfo, pdftotext, pdffonts) say of
// a PDF file.
#ifndef SHEAF_TESTS_SUPPORT_PDF_TOOLS_H
#define SHEAF_TESTS_SUPPORT_PDF_TOOLS_H

#include <string>
#include <vector>

namespace sheaf_test {

// Text of page k by pdftotext (-layout off), or "<error>".
std::string page_text(const std::string& path, int page);
// The text of each page by one pdftotext run (-layout off; it ends each page with a form feed);
// empty when pdftotext cannot read the file.
std::vector<std::string> page_texts(const std::string& path);
// pdfinfo value of a key ("Pages"), or "".
std::string info_value(const std::string& path, const std::string& key, int page = 0);
// pdfinfo's title with the user (-upw) or owner (-opw) password; "" when
// the file has none, "<refused>" when pdfinfo cannot open it.
std::string title_with(const std::string& path, const char* option, const std::string& password);
// pdfinfo's value of "Page <n> <key>" for page n ("size", "rot"), or "".
std::string page_value(const std::string& path, int page, const std::string& key);
// Font names that pdffonts lists for pages first..last.
std::vector<std::string> font_names(const std::string& path, int first, int last);
// qpdf --check finds no error or warning, pdfinfo reads the file and (when pages >= 0) it has that
// many pages; true when all passed. *message gets what failed ("" when all passed).
bool check_pdf(const std::string& path, int pages = -1, std::string* message = nullptr);
// "" when the file is whole and shows what it should: check_pdf passes with a page for each entry
// of shown, pdftotext finds as many, and page k shows every text of shown[k - 1]. Otherwise what
// is wrong first, naming the file (and the page and its text where a text lacks).
std::string whole_file_fault(const std::string& path,
                             const std::vector<std::vector<std::string>>& shown);

}  // namespace sheaf_test

#endif  // SHEAF_TESTS_SUPPORT_PDF_TOOLS_H
