#include "app/cli/command_line_parser.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "app/cli/front_end.h"
#include "app/cli/inputs.h"
#include "platform/paths.h"

void trim_blanks(std::string& text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  std::size_t last = text.find_last_not_of(' ');
  text = text.substr(first, last - first + 1);
}

void drop_token(std::string& cursor) {
  std::size_t blank = cursor.find(' ');
  if (blank == std::string::npos)
    cursor.clear();
  else
    cursor.erase(0, blank);
  trim_blanks(cursor);
}

int decimal_value(const std::string& text) {
  errno = 0;
  long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

int seek_next_switch(std::string& cursor) {
  if (cursor.empty()) return 0;
  if (cursor == "-") {
    cursor.clear();
    return 0;
  }
  if (cursor[0] == '-') return 1;
  drop_token(cursor);
  return 0;
}

// The cursor begins with the switch letter.
int take_flag_switch(std::string& cursor) {
  if (cursor.size() == 1 || cursor[1] == ' ') {
    cursor.erase(0, 1);
    trim_blanks(cursor);
    return 1;
  }
  drop_token(cursor);  // as in -hx
  return 0;
}

// The cursor begins with the switch letter. A value may be quoted to hold
// blanks; a value that begins with "-" is a value. A value longer than
// max_length (a path) is consumed and rejected.
int take_switch_value(std::string& cursor, std::string& value, std::size_t max_length) {
  value.clear();
  if (cursor.size() > 1 && cursor[1] != ' ') {  // as in -ofile.pdf
    drop_token(cursor);
    return 0;
  }
  if (cursor.size() == 1) {
    cursor.clear();
    return 0;
  }
  cursor.erase(0, 1);
  trim_blanks(cursor);
  bool quoted = false;
  if (!cursor.empty() && cursor[0] == '"') {
    cursor.erase(0, 1);
    quoted = true;
  }
  if (cursor.empty()) return 0;

  std::size_t end = cursor.find(quoted ? '"' : ' ');
  std::string taken;
  if (end == std::string::npos) {
    taken = cursor;
    cursor.clear();
  } else {
    // The cursor goes on at the end character: a closing quote is later
    // dropped as a token that does not begin with "-".
    taken = cursor.substr(0, end);
    cursor.erase(0, end);
    trim_blanks(cursor);
  }
  if (taken.empty() || taken.size() > max_length) return 0;
  value = taken;
  return 1;
}

// The cursor begins with "i".
int take_input_switch(std::string& cursor) {
  if (cursor.size() < 2 || cursor[1] != ' ') {
    drop_token(cursor);
    return 0;
  }
  cursor.erase(0, 2);
  trim_blanks(cursor);

  std::string path;
  std::size_t end;
  if (!cursor.empty() && cursor[0] == '"') {
    cursor.erase(0, 1);
    end = cursor.find('"');
  } else {
    end = cursor.find(' ');
  }
  if (end == std::string::npos) {
    path = cursor;
    cursor.clear();
  } else {
    path = cursor.substr(0, end);
    // A closing quote goes with the path; a blank is trimmed away.
    cursor.erase(0, end + 1);
    trim_blanks(cursor);
  }

  std::string absolute;
  if (path.empty() || !make_absolute_path(path, absolute)) return 0;
  // Any path is recorded: one that names no readable file and no folder
  // (missing, a FIFO, a device) is reported by its command as an input that
  // cannot be opened.
  if (is_directory(absolute) && absolute.back() != '/') {
    if (absolute.size() + 1 > kMaxPathLength) return 0;
    absolute += '/';
  }

  std::string selection = "all";
  if (!cursor.empty() && cursor[0] != '-') {
    std::size_t blank = cursor.find(' ');
    selection = cursor.substr(0, blank);
    if (blank == std::string::npos)
      cursor.clear();
    else
      cursor.erase(0, blank);
    trim_blanks(cursor);
  }
  input_paths.push_back(absolute);
  input_page_selections.push_back(selection);
  return 1;
}

namespace {

// Handles the "-t" family; the cursor begins with the second letter.
void take_stamp_switch(std::string& cursor) {
  CommandLineOptions& options = command_line_options;
  std::string value;
  switch (cursor[0]) {
    case 't':
      if (take_switch_value(cursor, value) && !value.empty()) {
        options.stamp_text = value;
        options.stamp_enabled = 1;
      }
      break;
    case 's': {
      // A size below 1 (also -ts without a value) cannot be drawn: the
      // default size, as the writer's own text stamps take it.
      take_switch_value(cursor, value);
      int size = decimal_value(value);
      options.stamp_font_size = size < 1 ? CommandLineOptions().stamp_font_size : size;
      break;
    }
    case 'c':
      take_switch_value(cursor, value);
      options.stamp_color = decimal_value(value);
      break;
    case 'p':
      // Only one of the digits 1 to 9, whole, is a position: "9abc", "1.5",
      // "+5" or "05" would otherwise be drawn where nobody asked.
      take_switch_value(cursor, value);
      options.stamp_position_value = value;
      options.stamp_position =
          value.size() == 1 && value[0] >= '1' && value[0] <= '9' ? value[0] - '0' : 0;
      break;
    case 'r': {
      take_switch_value(cursor, value);
      int r = decimal_value(value);
      options.stamp_rotation = r < 1 ? 0 : (r > 360 ? r % 360 : r);
      break;
    }
    case 'x':
      take_switch_value(cursor, value);
      options.stamp_offset_x = decimal_value(value);
      break;
    case 'y':
      take_switch_value(cursor, value);
      options.stamp_offset_y = decimal_value(value);
      break;
    case 'g':
      if (take_flag_switch(cursor)) options.stamp_underlay = 1;
      break;
    default:
      break;  // the stray words are dropped by seek_next_switch
  }
}

}  // namespace

int parse_command_line(const std::string& text) {
  if (text.empty()) {
    open_help_document();
    return 0;
  }
  CommandLineOptions& options = command_line_options;
  std::string cursor = text;
  std::string value;
  while (!cursor.empty()) {
    if (!seek_next_switch(cursor)) continue;
    cursor.erase(0, 1);  // the "-"
    switch (cursor[0]) {
      case '?':
      case 'h':
        if (take_flag_switch(cursor)) open_help_document();
        break;
      case 'i':
        take_input_switch(cursor);
        break;
      case 'o':
        if (take_switch_value(cursor, value, kMaxPathLength)) options.output_path = value;
        break;
      case 'w':
        if (take_switch_value(cursor, value)) options.password = value;
        break;
      case 's':
        if (take_flag_switch(cursor)) options.command_mode = kCommandSplit;
        break;
      case 'e':
        if (take_switch_value(cursor, value)) {
          options.command_mode = kCommandSplitEvery;
          options.split_every_value = value;
        }
        break;
      case 'd':
        if (take_switch_value(cursor, value)) {
          options.command_mode = kCommandDelete;
          options.delete_range = value;
        }
        break;
      case 'l':
        if (take_switch_value(cursor, value, kMaxPathLength)) {
          options.log_enabled = 1;
          options.log_path = value;
        }
        break;
      case 't':
        cursor.erase(0, 1);
        if (!cursor.empty()) take_stamp_switch(cursor);
        break;
      default:
        break;  // the stray words are dropped by seek_next_switch
    }
    trim_blanks(cursor);
  }
  return 1;
}
