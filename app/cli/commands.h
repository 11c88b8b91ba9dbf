// The commands that run_command dispatches to. Each works through
// DocumentHandle objects, reports every input it handles (messages.h: the
// console message and the matching log entry), and stamps every file it
// wrote when -tt asked for it.
//
// Results: 1 when every input was handled and every output written, 0 when
// an input failed (cannot be opened, wrong password, changed while it was
// read) or an output could not be written. run_command turns them into the
// process's exit status.
//
// An input that changes while it is read (its size or modification time
// are no longer those of the open, or the bytes read are no longer in it)
// may have given pages cut short: it is checked before each output made
// from it is put in place, and a changed one is reported and nothing more
// of it is written. A split keeps the parts put in place before; a merge
// stops at that input and writes no file.
#ifndef SHEAF_APP_CLI_COMMANDS_H
#define SHEAF_APP_CLI_COMMANDS_H

#include <string>

#include "platform/temporary_output.h"

// Runs the operation for expanded_inputs and then appends log_text to the
// -l log file. Prints "No supported file input.\r\n" when there is no input,
// or one that cannot be read and no -s, -e or -d. Memory that cannot be had
// (std::bad_alloc) ends the command, reported once with its "not enough
// memory" message; what it was writing is given up.
// Gives 1 when everything succeeded, 0 otherwise (also for no input).
int run_command();

// Merges every entry of expanded_inputs, with its selection from
// expanded_page_selections, into the file output_path.
int merge_documents(const std::string& output_path);

// Splits the input into single pages: split_part_name(base, 1), (base, 2), ...
int split_into_single_pages(const std::string& input_path, const std::string& base);

// Splits the input into parts of N pages (N from split_every_value), named
// like the single-page parts.
int split_every_n_pages(const std::string& input_path, const std::string& base);

// Writes the input without the pages of delete_range to output_path. A
// document of one page is copied whole; a range that selects no page writes
// nothing and is a failure.
int delete_pages(const std::string& input_path, const std::string& output_path);

// Stamps the -tt text on every page of a file that a command wrote and
// appends the change to it. Gives 0 when no stamp was asked for or the path
// is empty, otherwise the result of opening the file (password is the
// second try).
int stamp_text_on_file(const std::string& path, const std::string& password);
// What became of the stamp of a written file.
enum StampOutcome {
  kStampNotAsked = 0,    // no -tt, or no path
  kStampDrawn = 1,       // the text is on every page
  kStampNotDrawn = 2,    // the file is byte for byte as it was; a line on standard error says why
  kStampNotWritten = 3,  // the update could not be written whole; the file is cut back
  kStampNotOpened = 4,   // the file cannot be opened again (a line on standard error says so)
  kStampFileChanged = 5  // the file is not as the run left it, or its cross-reference had to be
                         // rebuilt: it is not the file written, and nothing was appended
};
// Stamps the -tt text on the file made for an output, read and written
// through its descriptor (the name is not opened), which the user will
// find at shown_path (the name that the text's \f and \F give). The file
// must be as the run left it (output_as_left) once it is opened, and the
// stamp is never appended to a file whose cross-reference the reading core
// rebuilt. A stamp that cannot be drawn on every page leaves the file as
// it was.
StampOutcome stamp_written_file(const TemporaryOutput& made, const std::string& shown_path);
// Files of this run that were written but could not be reopened or
// stamped (they stay as written); run_command then fails.
int stamp_failures();

// For tests only: hook runs after each page of an input is copied into an
// output, with the input's path and the page's number, and once more with
// page 0 when the input was found unchanged after the last page that an
// output takes from it, so that a test can change the input at a known
// point of its reading. Null, the program's setting, runs nothing.
void set_page_copied_hook(void (*hook)(const std::string& input_path, int page));

// Fills selected_pages with the parts of a split every N pages for a
// document of page_count pages: -1 opens a part, a page number adds that
// page, 0 ends the list. For 5 pages and N = 2: -1 1 2 -1 3 4 -1 5 0.
void build_split_every_n_list(int page_count);

#endif  // SHEAF_APP_CLI_COMMANDS_H
