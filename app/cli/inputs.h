// Inputs: the tests that decide what a path names, and the expansion of each
// -i entry into the PDF files that the commands work on.
#ifndef SHEAF_APP_CLI_INPUTS_H
#define SHEAF_APP_CLI_INPUTS_H

#include <string>

// Adds the PDF files named by one input_paths entry to expanded_inputs, each
// with the selection: a readable PDF file itself, or the PDF files directly
// inside a folder. A path that names neither a folder nor a readable file
// (missing, a FIFO, a device, a file that may not be read) is added as it
// is, whatever its name: its command cannot open it and says so.
void expand_input(const std::string& path, const std::string& selection);

// Adds the regular files directly inside a folder whose extension is ".pdf"
// in any case, in the order of the sorted folder listing; one that may not be
// read is added too, for its command to report. Appends
// "/" to folder when it lacks one. A folder that cannot be listed adds nothing.
void add_pdf_files_of_folder(std::string& folder, const std::string& selection);

// 1 when the path's extension is ".pdf" in any case.
int has_pdf_extension(const std::string& path);

// 1 when the path, made absolute, is a regular file that can be read. A FIFO,
// a device or a folder gives 0 (opening one could block or read nothing useful).
int file_exists(const std::string& path);

// 1 when the path, made absolute, is a folder that can be entered.
int is_directory(const std::string& path);

// Creates every folder on the path, up to its last "/"; failures (a folder
// that exists already) are passed over.
void create_directories(const std::string& path);

// The folder of the running program, with name appended.
std::string path_beside_program(const std::string& name);

#endif  // SHEAF_APP_CLI_INPUTS_H
