// The command-line parser. It works on one text, the cursor, and each
// tokeniser consumes what it reads from the cursor's front. A blank is the
// space character alone; tabs are ordinary characters.
#ifndef SHEAF_APP_CLI_COMMAND_LINE_PARSER_H
#define SHEAF_APP_CLI_COMMAND_LINE_PARSER_H

#include <cstddef>
#include <string>

// Parses the whole command line into command_line_options and the input
// lists. Gives 0 when the text is empty (the help document has then been
// opened), 1 otherwise.
int parse_command_line(const std::string& text);

// Each gives 1 or 0 as described in the source.
int seek_next_switch(std::string& cursor);
int take_flag_switch(std::string& cursor);
// Values are taken whole, whatever their length; max_length bounds paths,
// which longer than the system allows are rejected, never cut.
int take_switch_value(std::string& cursor, std::string& value,
                      std::size_t max_length = std::string::npos);
int take_input_switch(std::string& cursor);

// Removes leading and trailing blanks in place.
void trim_blanks(std::string& text);

// Removes the current token (up to, not including, the next blank; all of
// the text when there is none) and trims the blanks.
void drop_token(std::string& cursor);

// Decimal value as the C library reads it (leading white space, an optional
// sign, the leading digits; no digits give 0); values beyond an int saturate.
int decimal_value(const std::string& text);

#endif  // SHEAF_APP_CLI_COMMAND_LINE_PARSER_H
