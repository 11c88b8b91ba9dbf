// An existing file held in memory and served to writer contexts through
// their read and seek callbacks, for tests of code that reads objects of
// the file being updated. One such file serves the whole test program.
#ifndef SHEAF_TESTS_SUPPORT_EXISTING_FILE_H
#define SHEAF_TESTS_SUPPORT_EXISTING_FILE_H

#include <string>

#include "writer/pdw.h"

namespace sheaf_test {

// Starts the file afresh with head as its first bytes.
void reset_existing_file(const std::string& head = "%PDF-1.4\n");
// Installs the read and seek callbacks over the file.
void serve_existing_file(PdwContext* ctx);
// Appends the text of object number (and a line end) and records its
// offset in the context's old-object table.
void add_existing_object(PdwContext* ctx, int number, const std::string& text);

}  // namespace sheaf_test

#endif  // SHEAF_TESTS_SUPPORT_EXISTING_FILE_H
