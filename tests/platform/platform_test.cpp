/*
 * Tests for the platform layer: joining the command line into text, resolving and splitting paths,
 * finding the program's own folder, telling kinds of folder entries apart and listing them in
 * order, running the opener with a path as one argument, and converting text to and from the code
 * page that the environment chooses. Each test runs a table of cases through one function.
 * Block-scoped helpers from the support headers give a check its scratch folder, current folder or
 * environment variable.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/code_page.h"
#include "platform/command_line.h"
#include "platform/opener.h"
#include "platform/paths.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

using namespace sheaf_test;

// argv[0] is left out, as the one-element case gives "". The other arguments are joined with
// single spaces, and only an empty argument or one with a space is quoted; a tab is kept as it is,
// unquoted.
TEST(CommandLineText, JoinsArgumentsAndQuotesEmptyOrBlankOnes) {
  struct Case {
    std::vector<const char*> argv;
    std::string text;
  };
  const Case cases[] = {
      {{"sheaf"}, ""},
      {{"sheaf", "-i", "a.pdf", "-s"}, "-i a.pdf -s"},
      {{"sheaf", "-i", "my file.pdf", "1-3"}, "-i \"my file.pdf\" 1-3"},
      {{"sheaf", "-tt", ""}, "-tt \"\""},
      {{"sheaf", " "}, "\" \""},
      {{"sheaf", "tab\there"}, "tab\there"},
  };
  for (const Case& c : cases) {
    // A copy gets a null pointer appended so that it ends as main's argv does. The count passed is
    // the size before that entry, so the terminator is not counted.
    std::vector<const char*> argv = c.argv;
    argv.push_back(nullptr);
    EXPECT_EQ(command_line_text(static_cast<int>(c.argv.size()), argv.data()), c.text);
  }
}

// The path is resolved against the current folder without touching the disk. Repeated slashes
// collapse, "." is dropped, ".." removes the part before it and stays at the root at "/" (so
// "/../x" gives "/x"), and a trailing slash is kept.
TEST(Paths, MakeAbsoluteResolvesTextually) {
  TempFolder tmp;
  ScopedCurrentFolder in(tmp.path());
  struct Case {
    std::string path;
    std::string absolute;
  };
  const Case cases[] = {
      {"a.pdf", tmp / "a.pdf"}, {"./sub/../b.pdf", tmp / "b.pdf"},
      {"out/", tmp / "out/"},   {"out//", tmp / "out/"},
      {".", tmp.path()},        {"/a/./b//c/../d", "/a/b/d"},
      {"/a/b/", "/a/b/"},       {"/..", "/"},
      {"/../x", "/x"},          {"/", "/"},
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_TRUE(make_absolute_path(c.path, out)) << c.path;
    EXPECT_EQ(out, c.absolute) << c.path;
  }
  // A failed resolution must leave out as it was.
  std::string out = "untouched";
  EXPECT_FALSE(make_absolute_path("", out));
  // A slash plus kMaxPathLength characters is one past the limit and fails. A slash plus
  // kMaxPathLength - 1 characters is exactly at the limit and succeeds.
  EXPECT_FALSE(make_absolute_path("/" + std::string(kMaxPathLength, 'x'), out));
  EXPECT_EQ(out, "untouched");
  EXPECT_TRUE(make_absolute_path("/" + std::string(kMaxPathLength - 1, 'x'), out));
}

// The folder is everything up to and including the last "/". The extension starts at the last "."
// after that slash, so "/in.d/noext" has none and "/in/.pdf" has an empty name.
TEST(Paths, SplitIntoFolderNameExtension) {
  struct Case {
    std::string path, folder, name, extension;
  };
  const Case cases[] = {
      {"/in/a.pdf", "/in/", "a", ".pdf"},     {"/in/report.pdf.bak", "/in/", "report.pdf", ".bak"},
      {"/in.d/noext", "/in.d/", "noext", ""}, {"/in/", "/in/", "", ""},
      {"name.PDF", "", "name", ".PDF"},       {"/in/.pdf", "/in/", "", ".pdf"},
  };
  for (const Case& c : cases) {
    PathParts parts = split_path(c.path);
    EXPECT_EQ(parts.folder, c.folder) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.extension, c.extension) << c.path;
  }
}

// The program's path is absolute and names a regular file. path_in_program_folder appends the name
// to that path's folder, keeping its trailing slash.
TEST(Paths, ProgramFolder) {
  std::string program = program_file_path();
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(program[0], '/');
  EXPECT_TRUE(is_readable_regular_file(program));
  std::string beside = path_in_program_folder("Command line.txt");
  EXPECT_EQ(beside, program.substr(0, program.rfind('/') + 1) + "Command line.txt");
}

// A symlink to a regular file counts as a regular file, but a FIFO or a folder does not.
// create_folder fails on a folder that already exists and on an empty path.
TEST(Paths, KindsOfEntries) {
  TempFolder tmp;
  write_file(tmp / "file.pdf", "x");
  ASSERT_EQ(mkfifo((tmp / "fifo.pdf").c_str(), 0600), 0);
  ASSERT_TRUE(create_folder(tmp / "dir"));
  EXPECT_FALSE(create_folder(tmp / "dir"));  // exists
  EXPECT_FALSE(create_folder(""));
  ASSERT_EQ(symlink((tmp / "file.pdf").c_str(), (tmp / "link.pdf").c_str()), 0);

  EXPECT_TRUE(is_readable_regular_file(tmp / "file.pdf"));
  EXPECT_TRUE(is_readable_regular_file(tmp / "link.pdf"));
  EXPECT_FALSE(is_readable_regular_file(tmp / "fifo.pdf"));
  EXPECT_FALSE(is_readable_regular_file(tmp / "dir"));
  EXPECT_FALSE(is_readable_regular_file(tmp / "missing"));
  EXPECT_TRUE(is_enterable_folder(tmp / "dir"));
  EXPECT_TRUE(is_enterable_folder(tmp / "dir/"));
  EXPECT_FALSE(is_enterable_folder(tmp / "file.pdf"));
  EXPECT_FALSE(is_enterable_folder(tmp / "fifo.pdf"));
}

TEST(Paths, ListFolderSortedWithKinds) {
  TempFolder tmp;
  for (const char* name : {"b.pdf", "A.pdf", "a.pdf", "_x", "C", "c2", ".hidden"})
    write_file(tmp / name, "");
  ASSERT_TRUE(create_folder(tmp / "B"));
  ASSERT_EQ(mkfifo((tmp / "f.pdf").c_str(), 0600), 0);
  ASSERT_EQ(symlink("nowhere", (tmp / "g.pdf").c_str()), 0);
  ASSERT_EQ(symlink("B", (tmp / "h.pdf").c_str()), 0);

  std::vector<FolderEntry> entries;
  ASSERT_TRUE(list_folder(tmp.path(), entries));
  std::vector<std::string> names;
  for (const FolderEntry& e : entries) names.push_back(e.name);
  // Case-insensitive order first (compared in lower case, so "_" comes
  // before the letters), equal names in byte order.
  const std::vector<std::string> expected = {".hidden", "_x", "A.pdf", "a.pdf", "B",    "b.pdf",
                                             "C",       "c2", "f.pdf", "g.pdf", "h.pdf"};
  EXPECT_EQ(names, expected);
  // Symlinks are classed by what they reach: "h.pdf" reaches a folder, and "g.pdf" dangles, so it
  // is Unreachable. The FIFO is Other.
  for (const FolderEntry& e : entries) {
    if (e.name == "B" || e.name == "h.pdf")
      EXPECT_EQ(e.kind, FolderEntryKind::Folder);
    else if (e.name == "g.pdf")
      EXPECT_EQ(e.kind, FolderEntryKind::Unreachable);
    else if (e.name == "f.pdf")
      EXPECT_EQ(e.kind, FolderEntryKind::Other);
    else
      EXPECT_EQ(e.kind, FolderEntryKind::RegularFile) << e.name;
  }

  // A folder that cannot be listed returns false and leaves the vector emptied, even though the
  // earlier listing had filled it.
  EXPECT_FALSE(list_folder(tmp / "missing", entries));
  EXPECT_TRUE(entries.empty());
}

// The opener named by kOpenerVariable records each argument it gets. A path with a space arrives
// whole, and the "$(touch ...)" text arrives unexpanded; since "injected" is never created, no
// shell ran it.
TEST(Opener, RunsTheReplacementWithThePathAsOneArgument) {
  TempFolder tmp;
  std::string record = tmp / "record";
  std::string opener = make_recording_opener(tmp.path(), record);
  {
    ScopedEnvironment env(kOpenerVariable, opener.c_str());
    EXPECT_EQ(open_with_default_application("/some folder/Command line.txt"), 1);
    EXPECT_EQ(open_with_default_application("$(touch " + tmp.path() + "/injected)"), 1);
  }
  EXPECT_EQ(read_file(record),
            "/some folder/Command line.txt\n$(touch " + tmp.path() + "/injected)\n");
  EXPECT_FALSE(path_exists(tmp / "injected"));

  // An opener program that does not exist makes the call return 0.
  ScopedEnvironment missing(kOpenerVariable, (tmp / "no-such-opener").c_str());
  EXPECT_EQ(open_with_default_application("x"), 0);
}

// With the variable unset, the code page is WINDOWS-1252. The euro sign becomes 0x80 there, and ü
// and ß become 0xFC and 0xDF.
TEST(CodePage, ConvertsWithWindows1252ByDefault) {
  ScopedEnvironment env(kCodePageVariable, nullptr);
  EXPECT_EQ(system_code_page(), "WINDOWS-1252");

  std::string out;
  EXPECT_EQ(utf8_to_system_code_page("Gr\xC3\xBC\xC3\x9F"
                                     "e \xE2\x82\xAC 5",
                                     out),
            1);
  EXPECT_EQ(out,
            "Gr\xFC\xDF"
            "e \x80 5");
  // The same string is passed as both input and output here, and the round trip gives back the
  // UTF-8 exactly.
  EXPECT_EQ(system_code_page_to_utf8(out, out), 1);
  EXPECT_EQ(out,
            "Gr\xC3\xBC\xC3\x9F"
            "e \xE2\x82\xAC 5");

  // No equivalent in the code page, and bytes that are no UTF-8: "?".
  EXPECT_EQ(utf8_to_system_code_page("a\xE4\xB8\xAD"
                                     "b\xFF"
                                     "c\xC3",
                                     out),
            0);
  // An unmappable character, a stray 0xFF and a truncated sequence each become "?", and the call
  // returns 0 rather than 1.
  EXPECT_EQ(out, "a?b?c?");

  // Each byte becomes two big-endian UTF-16 bytes; byte 0x80 is the euro sign, so it becomes 20
  // AC.
  EXPECT_EQ(system_code_page_to_utf16be("A\xE9\x80", out), 1);
  EXPECT_EQ(out, std::string("\x00\x41\x00\xE9\x20\xAC", 6));
}

TEST(CodePage, EnvironmentChoosesAnother) {
  std::string out;
  {
    ScopedEnvironment env(kCodePageVariable, "ISO-8859-15");
    EXPECT_EQ(system_code_page(), "ISO-8859-15");
    EXPECT_EQ(utf8_to_system_code_page("\xE2\x82\xAC", out), 1);
    EXPECT_EQ(out, "\xA4");
  }
  {
    ScopedEnvironment env(kCodePageVariable, "NO-SUCH-CODE-PAGE");
    EXPECT_EQ(utf8_to_system_code_page("\xE2\x82\xAC", out), 1);
    // An unknown code page name in the variable falls back to 1252 rather than failing.
    // convert_text given an unknown name returns -1 and leaves its output empty.
    EXPECT_EQ(out, "\x80");  // falls back to Windows-1252
  }
  EXPECT_EQ(convert_text("x", "NO-SUCH", "UTF-8", out), -1);
  EXPECT_TRUE(out.empty());
}

// A conversion never reads past its text, whatever iconv reports: with
// //IGNORE, iconv reports an error after it has used all of the text.
TEST(CodePage, ConversionsStopAtTheEndOfTheText) {
  std::string out;
  EXPECT_EQ(convert_text("x \xCE\xA9 y", "UTF-8", "WINDOWS-1252//IGNORE", out), 0);
  EXPECT_EQ(out, "x  y");
  EXPECT_EQ(convert_text("\xCE\xA9", "UTF-8", "WINDOWS-1252//IGNORE", out), 0);
  EXPECT_EQ(out, "");
  {
    ScopedEnvironment env(kCodePageVariable, "WINDOWS-1252//IGNORE");
    EXPECT_EQ(utf8_to_system_code_page("/out/x\xCE\xA9.pdf", out), 0);
    EXPECT_EQ(out, "/out/x.pdf");
  }
  // A character that the conversion holds back until the end is written.
  EXPECT_EQ(convert_text("Ha", "CP1258", "UTF-8", out), 1);
  EXPECT_EQ(out, "Ha");
}

// The code pages that text can be drawn in: printable ASCII as itself and
// one character a byte.
TEST(CodePage, KeepsAsciiOnlyInEightBitCodePages) {
  const struct {
    const char* code_page;
    int keeps;
  } cases[] = {
      {"WINDOWS-1252", 1},
      {"CP1250", 1},
      {"ISO-8859-7", 1},
      {"CP1251", 1},
      {"KOI8-R", 1},
      {"ASCII", 1},
      {"WINDOWS-1252//IGNORE", 1},
      {"UTF-8", 0},        // bytes that begin longer sequences
      {"UTF-16", 0},       // two bytes a character
      {"UCS-4", 0},        // four
      {"SHIFT_JIS", 0},    // lead bytes
      {"ISO-2022-JP", 0},  // escape sequences
      {"UTF-7", 0},        // "+" begins a sequence
      {"IBM1047", 0},      // EBCDIC: "A" is not 0x41
      {"ISO646-DE", 0},    // "[" is not 0x5B
      {"CP1258", 0},       // a letter waits for a combining mark
      {"TSCII", 0},        // a byte gives several characters
      {"NO-SUCH-CODE-PAGE", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(code_page_keeps_ascii(c.code_page), c.keeps) << c.code_page;
    ScopedEnvironment env(kCodePageVariable, c.code_page);
    EXPECT_EQ(system_code_page_refused(), c.keeps == 0) << c.code_page;
  }
  ScopedEnvironment unset(kCodePageVariable, nullptr);
  EXPECT_FALSE(system_code_page_refused());
}
