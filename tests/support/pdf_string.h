// PDF strings in text that tools print (qpdf's object dumps) or in file
// bytes: literal "(...)" with its escapes, or hexadecimal "<...>".
#ifndef SHEAF_TESTS_SUPPORT_PDF_STRING_H
#define SHEAF_TESTS_SUPPORT_PDF_STRING_H

#include <cstddef>
#include <string>

namespace sheaf_test {

// Reads the string that starts at text[*at] after any blanks: its bytes go
// to *bytes and *at moves past it. False when no whole string starts there.
bool read_pdf_string(const std::string& text, size_t* at, std::string* bytes);

// The bytes of string number `index` (from 0) of the value after the first
// `key` in text, an array's opening bracket skipped: pdf_string_after(t,
// "/ID") is the first identifier element. "" when there is no such string.
std::string pdf_string_after(const std::string& text, const std::string& key, int index = 0);

}  // namespace sheaf_test

#endif  // SHEAF_TESTS_SUPPORT_PDF_STRING_H
