// Sample inputs for the reading-core tests, made at test time: a small PDF
// written here and its variants made with qpdf.
#ifndef SHEAF_TESTS_SUPPORT_READER_SAMPLES_H
#define SHEAF_TESTS_SUPPORT_READER_SAMPLES_H

#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace reader_samples {

// A fresh temporary folder, removed with its contents at destruction.
class TempFolder : public sheaf_test::TempFolder {
 public:
  std::string file(const std::string& name) const { return path() + "/" + name; }
};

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

// Runs a shell command; gives its exit status (-1 when it could not run).
int run(const std::string& command);
// Runs a shell command and gives what it printed on standard output.
std::string run_output(const std::string& command);
// Quotes text for the shell.
std::string shell_quoted(const std::string& text);

std::string read_file(const std::string& path);
int write_file(const std::string& path, const std::string& bytes);
// Bytes from a text of hexadecimal digits (other characters skipped).
std::string from_hex(const std::string& hex);

// Makes `output` from `input` as a hybrid file: an appended classic section
// whose trailer names the input's cross-reference stream with /XRefStm.
// The input must end in a cross-reference stream. Gives 1 on success.
int append_hybrid_section(const std::string& input, const std::string& output);

}  // namespace reader_samples

#endif  // SHEAF_TESTS_SUPPORT_READER_SAMPLES_H
