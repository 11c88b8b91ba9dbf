/*
 * Runs parse_command_line and front_end_main inside the test process and checks the globals they
 * leave: input_paths, input_page_selections, expanded_inputs and command_line_options. Before each
 * parse, check removes the opener's record, moves into the test folder, points the opener variable
 * at a recording script and calls init_front_end_settings. The order matters because the settings
 * are globals that outlive each parse, and the record would otherwise pile up lines across cases.
 * Each case is a whole command line as one string plus an Expected that starts from the
 * fresh-start defaults, so a case sets only the fields it changes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/cli/command_line_parser.h"
#include "app/cli/front_end.h"
#include "platform/opener.h"
#include "platform/paths.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

using namespace sheaf_test;

namespace {

// What a parse should leave; the defaults are those of a fresh start.
struct Expected {
  // Help openings are counted as lines in the opener's record, one line for each opening, so "-h
  // -? -h" expects 3.
  int help_opened = 0;
  // Paths are relative here and joined to the test folder in check. An input given without a
  // selection is recorded as "all".
  std::vector<std::pair<std::string, std::string>> inputs;  // relative to the test folder
  std::string output_path;
  int command_mode = 0;
  std::string password;
  std::string delete_range;
  std::string split_every_value;
  int log_enabled = 0;
  std::string log_path;
  int stamp_enabled = 0;
  std::string stamp_text;
  // These defaults must equal what init_front_end_settings leaves, because every case that sets no
  // stamp field compares against them.
  int stamp_font_size = 16;
  int stamp_color = 255;
  int stamp_position = 1;
  int stamp_rotation = 0;
  int stamp_offset_x = 0;
  int stamp_offset_y = 0;
  int stamp_underlay = 0;
};

struct Case {
  std::string text;
  Expected expected;
};

// The fixture holds one temporary folder per test, shared by all of that test's cases.
class CommandLineParser : public ::testing::Test {
 protected:
  void SetUp() override {
    // x.pdf is a folder and f.pdf is a FIFO. The Inputs cases show that a folder is recorded with
    // one trailing slash and that a FIFO is recorded like a file.
    write_file(tmp / "a.pdf", "%PDF-1.4\n");
    write_file(tmp / "my doc.pdf", "%PDF-1.4\n");
    write_file(tmp / "notes.txt", "text");
    mkdir((tmp / "dir").c_str(), 0755);
    mkdir((tmp / "x.pdf").c_str(), 0755);
    mkfifo((tmp / "f.pdf").c_str(), 0600);
    opener = make_recording_opener(tmp.path(), record);
  }

  // The count covers a single parse only, because check deletes the record first.
  int help_count() const {
    std::string text = read_file(record);
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
  }

  // Every global is compared even when the case names only one switch. A value left over from an
  // earlier case therefore fails the test.
  void check(const Case& c) {
    SCOPED_TRACE("command line: " + c.text.substr(0, 120));
    std::remove(record.c_str());
    ScopedCurrentFolder in(tmp.path());
    ScopedEnvironment env(kOpenerVariable, opener.c_str());
    init_front_end_settings();
    int result = parse_command_line(c.text);
    const Expected& e = c.expected;
    const CommandLineOptions& o = command_line_options;

    // The parser returns 0 only for an empty command line. Every other text gives 1, including "-"
    // and "-hx".
    EXPECT_EQ(result, c.text.empty() ? 0 : 1);
    EXPECT_EQ(help_count(), e.help_opened);
    // This is a fatal check because the loop below indexes both vectors by the same i.
    ASSERT_EQ(input_paths.size(), input_page_selections.size());
    std::vector<std::pair<std::string, std::string>> inputs;
    for (std::size_t i = 0; i < input_paths.size(); ++i)
      inputs.emplace_back(input_paths[i], input_page_selections[i]);
    std::vector<std::pair<std::string, std::string>> expected_inputs;
    // Expected paths become absolute. For example, "dir/" becomes "<tmp>/dir/" to match what the
    // parser records.
    for (const auto& input : e.inputs)
      expected_inputs.emplace_back(tmp / input.first, input.second);
    EXPECT_EQ(inputs, expected_inputs);
    EXPECT_EQ(o.output_path, e.output_path);
    EXPECT_EQ(o.command_mode, e.command_mode);
    EXPECT_EQ(o.password, e.password);
    EXPECT_EQ(o.delete_range, e.delete_range);
    EXPECT_EQ(o.split_every_value, e.split_every_value);
    EXPECT_EQ(o.log_enabled, e.log_enabled);
    EXPECT_EQ(o.log_path, e.log_path);
    EXPECT_EQ(o.stamp_enabled, e.stamp_enabled);
    EXPECT_EQ(o.stamp_text, e.stamp_text);
    EXPECT_EQ(o.stamp_font_size, e.stamp_font_size);
    EXPECT_EQ(o.stamp_color, e.stamp_color);
    EXPECT_EQ(o.stamp_position, e.stamp_position);
    EXPECT_EQ(o.stamp_rotation, e.stamp_rotation);
    EXPECT_EQ(o.stamp_offset_x, e.stamp_offset_x);
    EXPECT_EQ(o.stamp_offset_y, e.stamp_offset_y);
    EXPECT_EQ(o.stamp_underlay, e.stamp_underlay);
  }

  TempFolder tmp;
  std::string record = tmp / "opened";
  std::string opener;
};

Expected help(int n) {
  Expected e;
  e.help_opened = n;
  return e;
}

Expected mode(int m) {
  Expected e;
  e.command_mode = m;
  return e;
}

Expected inputs(std::vector<std::pair<std::string, std::string>> list, int m = 0) {
  Expected e;
  e.inputs = std::move(list);
  e.command_mode = m;
  return e;
}

}  // namespace

// A switch counts only as an exact word, so "-hx", "-sx" and "-tgx" change nothing. Help does not
// stop the parse, so "-h -i a.pdf -s" both opens help and records a split of a.pdf.
TEST_F(CommandLineParser, HelpAndFlagSwitches) {
  Expected help_then_split = inputs({{"a.pdf", "all"}}, 1);
  help_then_split.help_opened = 1;
  Expected underlay;
  underlay.stamp_underlay = 1;
  const Case cases[] = {
      {"", help(1)},
      {"-h", help(1)},
      {"-?", help(1)},
      {"-h -? -h", help(3)},
      {"-h -i a.pdf -s", help_then_split},
      {"-hx", help(0)},
      {"-H -s", mode(1)},  // capitals are unknown switches
      {"-sx", mode(0)},
      {"-tg", underlay},
      {"-tgx", Expected()},
  };
  for (const Case& c : cases) check(c);
}

// A value is the next word, and a value glued on as in "-ofile.pdf" is ignored. The last command
// switch decides the mode, but an earlier "-d 2" keeps its range. Unknown words and switches are
// skipped along with the word after an unknown switch, as "-x value -s" shows.
TEST_F(CommandLineParser, ValueSwitches) {
  Expected out;
  out.output_path = "out/result";
  Expected last_wins;
  last_wins.output_path = "other.pdf";
  Expected quoted_out;
  quoted_out.output_path = "my out/";
  Expected pw;
  pw.password = "-secret";
  Expected split_every;
  split_every.command_mode = 2;
  split_every.split_every_value = "abc";
  Expected del;
  del.command_mode = 3;
  del.delete_range = "-5";
  Expected log;
  log.log_enabled = 1;
  log.log_path = "logs/run.log";
  Expected delete_then_split = mode(1);
  delete_then_split.delete_range = "2";
  Expected split_then_delete = mode(3);
  split_then_delete.delete_range = "2";

  const Case cases[] = {
      {"-o out/result", out},
      {"-o out/result -o other.pdf", last_wins},
      {"-o \"my out/\"", quoted_out},
      {"-ofile.pdf", Expected()},
      {"-o", Expected()},
      {"-o \"\"", Expected()},
      {"-w -secret", pw},
      {"-e abc", split_every},
      {"-d -5", del},
      {"-l logs/run.log", log},
      {"-s -d 2", split_then_delete},
      {"-d 2 -s", delete_then_split},
      {"stray words -s more", mode(1)},
      {"- -s", mode(1)},
      {"-", Expected()},
      {"--s", mode(1)},
      {"-x value -s", mode(1)},
      {"-tz 5 -s", mode(1)},
  };
  for (const Case& c : cases) check(c);
}

// Numbers take their leading digits, so "12pt" gives 12. Values beyond int are clamped:
// 99999999999 becomes 2147483647 and -99999999999 becomes -2147483648. An empty stamp text leaves
// stamping off.
TEST_F(CommandLineParser, StampSwitches) {
  Expected text;
  text.stamp_enabled = 1;
  text.stamp_text = "Draft copy";
  text.stamp_font_size = 24;
  Expected empty_text;
  // A size below 1 cannot be drawn: the default size.
  Expected default_size;
  Expected size_takes_next_word;  // the value of "-o" is 0; x.pdf is a stray word
  Expected all;
  all.stamp_color = 65280;
  all.stamp_position = 9;
  all.stamp_offset_x = -10;
  all.stamp_offset_y = 20;
  all.stamp_font_size = 12;
  Expected big;
  big.stamp_font_size = 2147483647;
  big.stamp_color = -2147483647 - 1;

  const Case cases[] = {
      {"-tt \"Draft copy\" -ts 24", text},
      {"-tt \"\"", empty_text},
      {"-ts", default_size},
      {"-ts 0", default_size},
      {"-ts -5", default_size},
      {"-ts -o x.pdf", size_takes_next_word},
      {"-tc 65280 -tp 9 -tx -10 -ty 20 -ts 12pt", all},
      {"-ts 99999999999 -tc -99999999999", big},
  };
  for (const Case& c : cases) check(c);

  // A rotation above 360 is reduced by whole turns: 361 gives 1 and 725 minus 720 gives 5. 360
  // itself is kept, and a negative value gives 0.
  const std::pair<std::string, int> rotations[] = {{"0", 0},     {"-5", 0},  {"1", 1},
                                                   {"360", 360}, {"361", 1}, {"725", 5}};
  for (const auto& r : rotations) {
    Expected e;
    e.stamp_rotation = r.second;
    check({"-tr " + r.first, e});
  }
}

// The word after a path is taken as its selection unless it starts with '-', so "-i a.pdf -5"
// keeps "all". Paths are normalised, so "./dir/../a.pdf" becomes a.pdf and "dir//" becomes "dir/".
TEST_F(CommandLineParser, Inputs) {
  const Case cases[] = {
      {"-i a.pdf", inputs({{"a.pdf", "all"}})},
      {"-i a.pdf -5", inputs({{"a.pdf", "all"}})},
      {"-i a.pdf 1-3,5", inputs({{"a.pdf", "1-3,5"}})},
      {"-i a.pdf 1-3,5 -s", inputs({{"a.pdf", "1-3,5"}}, 1)},
      {"-i \"my doc.pdf\" 2-4 -s", inputs({{"my doc.pdf", "2-4"}}, 1)},
      {"-i \"my doc.pdf\"", inputs({{"my doc.pdf", "all"}})},
      // Recorded: the command reports what cannot be opened.
      {"-i missing.pdf 1-3 -s", inputs({{"missing.pdf", "1-3"}}, 1)},
      {"-i notes.txt", inputs({{"notes.txt", "all"}})},  // recorded; expansion drops it
      {"-i dir", inputs({{"dir/", "all"}})},
      {"-i dir/ 3", inputs({{"dir/", "3"}})},
      {"-i dir//", inputs({{"dir/", "all"}})},
      {"-i ./dir/../a.pdf", inputs({{"a.pdf", "all"}})},
      {"-i x.pdf", inputs({{"x.pdf/", "all"}})},
      {"-i f.pdf", inputs({{"f.pdf", "all"}})},  // a FIFO too
      {"-i a.pdf -i a.pdf 2", inputs({{"a.pdf", "all"}, {"a.pdf", "2"}})},
      {"-i", inputs({})},
      {"-ia.pdf", inputs({})},
      {"-i \"\" -s", inputs({}, 1)},
  };
  for (const Case& c : cases) check(c);
}

TEST_F(CommandLineParser, LongValuesAreTakenWhole) {
  // Values of every switch and page selections, whatever their length.
  const std::string long_text = std::string(300, 't') + " end";
  // Leading zeros do not limit a number: 300 zeros followed by 24 still parse as 24, and "-" then
  // 300 zeros then 7 parses as -7.
  Expected password;
  password.password = std::string(256, 'p');
  Expected text;
  text.stamp_enabled = 1;
  text.stamp_text = long_text;
  Expected numbers;
  numbers.stamp_font_size = 24;
  numbers.stamp_offset_x = -7;
  Expected range = mode(3);
  std::string selection = "1";
  while (selection.size() < 300) selection += ",1";
  range.delete_range = selection;
  const Case cases[] = {
      {"-w " + password.password, password},
      {"-tt \"" + long_text + "\"", text},
      {"-ts " + std::string(300, '0') + "24 -tx -" + std::string(300, '0') + "7", numbers},
      {"-d " + selection, range},
      {"-i a.pdf " + selection + " -s", inputs({{"a.pdf", selection}}, 1)},
  };
  for (const Case& c : cases) check(c);

  // A path that is longer than the system allows is not taken, not even cut.
  std::string long_path(kMaxPathLength + 1, 'a');
  // The output, input and log paths are each one character over kMaxPathLength, and each is
  // refused outright.
  check({"-o " + long_path, Expected()});
  check({"-i " + long_path + " -s", inputs({}, 1)});
  check({"-l " + long_path, Expected()});
}

// A line of blanks counts as empty: front_end_main returns 0, prints nothing and opens the help
// document found in the program's folder.
TEST(FrontEnd, BlankCommandLineOpensHelpOnly) {
  TempFolder tmp;
  std::string record = tmp / "opened";
  ScopedEnvironment env(kOpenerVariable, make_recording_opener(tmp.path(), record).c_str());
  testing::internal::CaptureStdout();
  EXPECT_EQ(front_end_main("   "), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(read_file(record), path_in_program_folder("Command line.txt") + "\n");
}

// Neither input can be used. The run returns 1, prints one line, writes no log, and leaves both
// the recorded and the expanded input lists empty.
TEST(FrontEnd, NoSupportedInput) {
  TempFolder tmp;
  write_file(tmp / "notes.txt", "text");
  ScopedCurrentFolder in(tmp.path());
  testing::internal::CaptureStdout();
  EXPECT_EQ(front_end_main("-i notes.txt -i missing.pdf -l run.log"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No supported file input.\r\n");
  EXPECT_FALSE(path_exists(tmp / "run.log"));  // no log for this message
  EXPECT_TRUE(input_paths.empty());
  EXPECT_TRUE(expanded_inputs.empty());
}
