// The program's entry, its settings and the lists that carry the inputs from
// the command-line parser to the commands.
#ifndef SHEAF_APP_CLI_FRONT_END_H
#define SHEAF_APP_CLI_FRONT_END_H

#include <cstddef>
#include <string>
#include <vector>

// Operation asked for a single input; the last of -s, -e and -d decides.
enum CommandMode {
  kCommandNone = 0,
  kCommandSplit = 1,
  kCommandSplitEvery = 2,
  kCommandDelete = 3
};

struct CommandLineOptions {
  int stamp_enabled = 0;     // -tt with a non-empty value
  std::string stamp_text;    // -tt, UTF-8 as given on the command line
  int stamp_font_size = 16;  // -ts, points; a value below 1 gives 16
  int stamp_color = 255;     // -tc, red in the low byte, then green, then blue
  int stamp_position = 1;    // -tp, position code 1 to 9; 0 for any other value
  int stamp_rotation = 0;    // -tr, whole degrees 0 to 360
  int stamp_offset_x = 0;    // -tx, points
  int stamp_offset_y = 0;    // -ty, points
  int stamp_underlay = 0;    // -tg: beneath the page's own content
  std::string log_path;      // -l
  // -tp as it was typed, for the line that refuses it.
  std::string stamp_position_value = "1";
  int log_enabled = 0;
  std::string delete_range;       // -d, page-range text
  std::string split_every_value;  // -e, converted when the command runs
  int command_mode = kCommandNone;
  std::string password;        // -w, tried as owner and user password
  std::string output_path;     // -o; a folder when it ends in "/"; rewritten when prepared
  std::string help_file_path;  // "Command line.txt" beside the program
};

// The process-wide settings and lists.
extern CommandLineOptions command_line_options;
extern std::vector<std::string> input_paths;               // absolute; a folder ends in "/"
extern std::vector<std::string> input_page_selections;     // "all" or the page-range text
extern std::vector<std::string> expanded_inputs;           // the PDF files to work on
extern std::vector<std::string> expanded_page_selections;  // the selection of each
extern std::vector<int> selected_pages;                    // page list of the current command step
extern std::string log_text;                               // every log line of this run

// The program's main routine: text is the command line after the program
// name. Gives the process's exit status: 0 when the help document was all
// that was asked for, or every input was handled and every output written;
// 1 when there was no supported input or anything failed. Memory that
// cannot be had inside a command fails that command (run_command);
// outside one, std::bad_alloc leaves this function, for main to report.
int front_end_main(const std::string& text);

// Sets every setting to its default and empties the input lists (not
// selected_pages); finds the help document beside the program.
void init_front_end_settings();

// Opens the help document with the desktop's default application; when the
// opener cannot be started or fails, prints the document's text instead.
void open_help_document();

#endif  // SHEAF_APP_CLI_FRONT_END_H
