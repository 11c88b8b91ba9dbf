// The commands end to end: merge, split, split every N and deletion run by
// the sheaf program on PDFs made here, checked with qpdf and poppler's tools.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

using namespace sheaf_test;

namespace {

// The dates of every input's document information.
const std::string kCreationDate = "D:20010203040506+01'00'";
// No output may carry this date, because each output's modification date is set when it is
// written.
const std::string kModDate = "D:20020304050607+02'00'";

// Writes a document of `pages` pages; page k shows the text "<label>-<k>";
// its information holds the title <label> and the dates above.
void write_text_pdf(const std::string& path, int pages, const std::string& label) {
  // Objects are numbered in the order they are pushed, starting at 1, as the references assume:
  // catalog 1, page tree 2, font 3, information 4. Page k is object 3+2k and its content is 4+2k.
  // For 3 pages, the pages are 5, 7, 9 and the contents are 6, 8, 10.
  std::vector<std::string> objects;
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(5 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pages) +
                    " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  objects.push_back("<< /Title (" + label + ") /Producer (sheaf tests) /CreationDate (" +
                    kCreationDate + ") /ModDate (" + kModDate + ") /Trapped (True) >>");
  for (int i = 0; i < pages; ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 612 792 ] /Contents " +
                      std::to_string(6 + 2 * i) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    std::string content =
        "BT /F1 24 Tf 72 700 Td (" + label + "-" + std::to_string(i + 1) + ") Tj ET";
    // /Length counts the content alone, without the newlines that surround it between stream and
    // endstream.
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
  }
  // A fatal assertion in a void helper returns only from the helper. Callers that must stop wrap
  // such calls in ASSERT_NO_FATAL_FAILURE, as they do for encrypt.
  ASSERT_EQ(sheaf_test::write_pdf(path, objects, "/Info 4 0 R"), 1) << path;
}

// The text of page k, blanks and form feeds stripped.
std::string page_letters(const std::string& path, int page) {
  std::string k = std::to_string(page);
  // pdftotext reads page k only and writes to standard output. Blanks and line ends are stripped
  // afterwards, so a page compares as "A-1" however the text is laid out.
  std::string text = output_of({"pdftotext", "-q", "-f", k, "-l", k, path, "-"});
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\n' && c != '\f' && c != '\r') out += c;
  return out;
}

// The text of every page in order.
std::vector<std::string> page_texts(const std::string& path, int pages) {
  std::vector<std::string> texts;
  for (int k = 1; k <= pages; ++k) texts.push_back(page_letters(path, k));
  return texts;
}

// qpdf --check and pdfinfo accept the file, which has `pages` pages. A file
// without pages is checked by qpdf alone (pdfinfo refuses every such file).
void expect_valid_pdf(const std::string& path, int pages) {
  // A file with no pages gets qpdf's check plus its page count, which must print exactly "0".
  if (pages == 0) {
    ProgramResult check = run_program({"qpdf", "--check", path});
    EXPECT_EQ(check.exit_status, 0) << check.messages();
    EXPECT_EQ(run_program({"qpdf", "--show-npages", path}).messages(), "0\n");
    return;
  }
  std::string message;
  EXPECT_TRUE(check_pdf(path, pages, &message)) << message;
}

ProgramResult run_sheaf(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {SHEAF_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_program(argv);
}

// Remembers the bytes of inputs to check that a run left them unchanged.
class InputSnapshot {
 public:
  void add(const std::string& path) { bytes_[path] = read_file(path); }
  // Comparing with == keeps the whole PDF out of a failure message; only the path is named.
  void expect_unchanged() const {
    for (const auto& entry : bytes_)
      EXPECT_TRUE(read_file(entry.first) == entry.second) << entry.first << " was changed";
  }

 private:
  std::map<std::string, std::string> bytes_;
};

// Makes encrypted copies with qpdf: user password "user", owner "owner".
struct Encryption {
  const char* name;
  std::vector<std::string> qpdf_arguments;
};

// Each argument list ends with "--" to close qpdf's encryption options before the input and output
// paths. Entry 2 is AES-128, which the merge test uses.
const Encryption kEncryptions[] = {
    {"RC4-40", {"40", "--"}},
    {"RC4-128", {"128", "--use-aes=n", "--"}},
    {"AES-128", {"128", "--use-aes=y", "--"}},
    {"AES-256", {"256", "--"}},
};

void encrypt(const std::string& input, const std::string& output, const Encryption& kind) {
  // --allow-weak-crypto lets qpdf write the two RC4 kinds.
  std::vector<std::string> argv = {"qpdf", "--allow-weak-crypto", "--encrypt", "user", "owner"};
  argv.insert(argv.end(), kind.qpdf_arguments.begin(), kind.qpdf_arguments.end());
  argv.insert(argv.end(), {input, output});
  ProgramResult qpdf = run_program(argv);
  ASSERT_EQ(qpdf.exit_status, 0) << qpdf.messages();
}

// A split part or deletion output carries its source's information: the
// title and the creation date; the modification date is the time of writing.
void expect_source_information(const std::string& path, const std::string& label) {
  // -rawdates prints the dates exactly as stored, so they can be compared with kCreationDate. The
  // labels are padded to a fixed column.
  std::string info = output_of({"pdfinfo", "-rawdates", path});
  EXPECT_NE(info.find("Title:           " + label + "\n"), std::string::npos) << info;
  EXPECT_NE(info.find("CreationDate:    " + kCreationDate + "\n"), std::string::npos) << info;
  EXPECT_NE(info.find("ModDate:         D:"), std::string::npos) << info;
  EXPECT_EQ(info.find(kModDate), std::string::npos) << info;
}

}  // namespace

// In "3,1,3" a repeated page is taken once, in the order it was first named, so A gives A-3 then
// A-1. "ALL" works in capitals. With b's two pages the output has 4 pages.
TEST(Merge, SelectionsTakePagesInListOrderAndTheLogIsAppended) {
  TempFolder tmp;
  std::string a = tmp / "a.pdf", b = tmp / "b.pdf", out = tmp / "out.pdf",
              log = tmp / "logs/run.log";
  write_text_pdf(a, 4, "A");
  write_text_pdf(b, 2, "B");
  InputSnapshot inputs;
  inputs.add(a);
  inputs.add(b);

  ProgramResult run = run_sheaf({"-i", a, "3,1,3", "-i", b, "ALL", "-o", out, "-l", log});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "[" + a + "]\r\nAdd succeed.\r\n[" + b + "]\r\nAdd succeed.\r\n");
  std::string entries = a + "\r\nAdd succeed.\r\n" + b + "\r\nAdd succeed.\r\n";
  EXPECT_EQ(read_file(log), entries);
  expect_valid_pdf(out, 4);
  EXPECT_EQ(page_texts(out, 4), (std::vector<std::string>{"A-3", "A-1", "B-1", "B-2"}));
  inputs.expect_unchanged();

  // A second run appends to the log and replaces the output.
  run = run_sheaf({"-i", b, "2", "-i", a, "1-3", "-o", out, "-l", log});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(read_file(log), entries + b + "\r\nAdd succeed.\r\n" + a + "\r\nAdd succeed.\r\n");
  expect_valid_pdf(out, 4);
  EXPECT_EQ(page_texts(out, 4), (std::vector<std::string>{"B-2", "A-1", "A-2", "A-3"}));
  inputs.expect_unchanged();
}

// A failing input gets a different wording on the console and in the log. The run exits 1 even
// though out.pdf is written with the 3 pages of a and c.
TEST(Merge, InputsThatFailAreReportedAndSkipped) {
  TempFolder tmp;
  std::string a = tmp / "a.pdf", bad = tmp / "bad.pdf", plain = tmp / "plain.pdf",
              locked = tmp / "locked.pdf", c = tmp / "c.pdf", out = tmp / "out.pdf",
              log = tmp / "run.log";
  write_text_pdf(a, 2, "A");
  write_file(bad, "%PDF-1.4\nthis is not a PDF file\n");
  write_text_pdf(plain, 2, "L");
  // The copy is locked and no -w is given, so this input fails with the password message.
  ASSERT_NO_FATAL_FAILURE(encrypt(plain, locked, kEncryptions[2]));
  write_text_pdf(c, 1, "C");
  InputSnapshot inputs;
  for (const std::string& path : {a, bad, locked, c}) inputs.add(path);

  ProgramResult run = run_sheaf({"-i", a, "-i", bad, "-i", locked, "-i", c, "-o", out, "-l", log});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "[" + a + "]\r\nAdd succeed.\r\n" + "[" + bad +
                         "]\r\nAdd failed, can't open input file.\r\n" + "[" + locked +
                         "]\r\nAdd failed, password is not correct.\r\n" + "[" + c +
                         "]\r\nAdd succeed.\r\n");
  EXPECT_EQ(read_file(log), a + "\r\nAdd succeed.\r\n" + bad + "\r\nCan't open input file.\r\n" +
                                locked + "\r\nPassword is not correct.\r\n" + c +
                                "\r\nAdd succeed.\r\n");
  expect_valid_pdf(out, 3);
  EXPECT_EQ(page_texts(out, 3), (std::vector<std::string>{"A-1", "A-2", "C-1"}));
  inputs.expect_unchanged();
}

// Two inputs are merged whatever the command switch says.
TEST(Merge, CommandSwitchesAreIgnoredForTwoInputs) {
  const std::vector<std::string> switches[] = {{"-s"}, {"-e", "1"}, {"-d", "1"}};
  for (const std::vector<std::string>& command : switches) {
    SCOPED_TRACE(command[0]);
    TempFolder tmp;
    std::string a = tmp / "a.pdf", b = tmp / "b.pdf";
    write_text_pdf(a, 2, "A");
    write_text_pdf(b, 1, "B");
    std::vector<std::string> arguments = {"-i", a, "-i", b};
    arguments.insert(arguments.end(), command.begin(), command.end());
    ProgramResult run = run_sheaf(arguments);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, "[" + a + "]\r\nAdd succeed.\r\n[" + b + "]\r\nAdd succeed.\r\n");
    expect_valid_pdf(tmp / "bindall.pdf", 3);
    EXPECT_EQ(page_texts(tmp / "bindall.pdf", 3), (std::vector<std::string>{"A-1", "A-2", "B-1"}));
    EXPECT_EQ(folder_listing(tmp.path()), "a.pdf\nb.pdf\nbindall.pdf\n");
  }
}

// The output replaces the input a.pdf and still holds a's old pages, A-1, A-2 and later A-2. So a
// is read before it is overwritten.
TEST(Merge, OutputThatIsAnInputIsWrittenAfterItWasRead) {
  TempFolder tmp;
  std::string a = tmp / "a.pdf", b = tmp / "b.pdf";
  write_text_pdf(a, 2, "A");
  write_text_pdf(b, 1, "B");
  ProgramResult run = run_sheaf({"-i", a, "-i", b, "-i", a, "2", "-o", a});
  EXPECT_EQ(run.exit_status, 0) << run.out;
  expect_valid_pdf(a, 4);
  EXPECT_EQ(page_texts(a, 4), (std::vector<std::string>{"A-1", "A-2", "B-1", "A-2"}));

  // An old output inside a folder input is one of the inputs.
  mkdir((tmp / "f").c_str(), 0777);
  write_text_pdf(tmp / "f/a.pdf", 2, "N");
  write_text_pdf(tmp / "f/bindall.pdf", 1, "OLD");
  // A lone folder input with no command is merged into bindall.pdf inside that folder. The old
  // bindall.pdf is read as the last input, giving N-1, N-2, OLD-1.
  run = run_sheaf({"-i", tmp / "f", "-l", tmp / "run.log"});
  EXPECT_EQ(run.exit_status, 0) << run.out;
  expect_valid_pdf(tmp / "f/bindall.pdf", 3);
  EXPECT_EQ(page_texts(tmp / "f/bindall.pdf", 3),
            (std::vector<std::string>{"N-1", "N-2", "OLD-1"}));
  // Nothing but the inputs is left in the folder.
  EXPECT_EQ(folder_listing(tmp / "f"), "a.pdf\nbindall.pdf\n");
}

// The output's parent is a plain file, so creation fails before any input is added. The console
// therefore shows only the target.
TEST(Merge, OutputThatCannotBeCreatedTakesNoInput) {
  TempFolder tmp;
  std::string a = tmp / "a.pdf", b = tmp / "b.pdf", log = tmp / "run.log";
  write_text_pdf(a, 1, "A");
  write_text_pdf(b, 1, "B");
  write_file(tmp / "file", "not a folder");
  std::string out = tmp / "file/out.pdf";
  ProgramResult run = run_sheaf({"-i", a, "-i", b, "-o", out, "-l", log});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "[" + out + "]\r\nMerge failed, can't create target file.\r\n");
  EXPECT_EQ(read_file(log), out + "\r\nCan't create target file.\r\n");

  // The output name is taken by a folder: the inputs are read, the file
  // cannot be put in place.
  mkdir((tmp / "taken.pdf").c_str(), 0777);
  // A folder named like the output is found only when the file is put in place, after both inputs
  // were added.
  run = run_sheaf({"-i", a, "-i", b, "-o", tmp / "taken.pdf"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "[" + a + "]\r\nAdd succeed.\r\n[" + b + "]\r\nAdd succeed.\r\n[" +
                         tmp / "taken.pdf" + "]\r\nMerge failed, can't create target file.\r\n");
  EXPECT_EQ(folder_listing(tmp.path()), "a.pdf\nb.pdf\nfile\nrun.log\ntaken.pdf\n");
}

// Parts are named stem_NNNN with four digits. The console says "Split succeed." while the log says
// "Split pdf succeed.".
TEST(Split, SinglePagesNamedByNumber) {
  TempFolder tmp;
  std::string in = tmp / "doc.pdf", log = tmp / "run.log";
  write_text_pdf(in, 3, "S");
  InputSnapshot inputs;
  inputs.add(in);

  ProgramResult run = run_sheaf({"-i", in, "-s", "-l", log});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "[" + in + "]\r\nSplit succeed.\r\n");
  EXPECT_EQ(read_file(log), in + "\r\nSplit pdf succeed.\r\n");
  for (int k = 1; k <= 3; ++k) {
    std::string part = tmp / ("doc_000" + std::to_string(k) + ".pdf");
    expect_valid_pdf(part, 1);
    EXPECT_EQ(page_letters(part, 1), "S-" + std::to_string(k));
    expect_source_information(part, "S");
  }
  EXPECT_FALSE(path_exists(tmp / "doc_0004.pdf"));
  inputs.expect_unchanged();

  // Into an output folder.
  run = run_sheaf({"-i", in, "-s", "-o", tmp / "parts/"});
  EXPECT_EQ(run.exit_status, 0);
  expect_valid_pdf(tmp / "parts/doc_0003.pdf", 1);
  inputs.expect_unchanged();
}

// A value of 0 or one that is not a number splits into single pages. With 4 pages, 10 gives one
// part, and 3 gives parts of 3 and 1.
TEST(Split, EveryNPages) {
  struct Case {
    std::string n;
    std::vector<std::vector<std::string>> parts;  // text of each page of each part
  };
  const Case cases[] = {
      {"0", {{"E-1"}, {"E-2"}, {"E-3"}, {"E-4"}}},
      {"abc", {{"E-1"}, {"E-2"}, {"E-3"}, {"E-4"}}},
      {"10", {{"E-1", "E-2", "E-3", "E-4"}}},
      {"3", {{"E-1", "E-2", "E-3"}, {"E-4"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("-e " + c.n);
    TempFolder tmp;
    std::string in = tmp / "four.pdf";
    write_text_pdf(in, 4, "E");
    InputSnapshot inputs;
    inputs.add(in);
    ProgramResult run = run_sheaf({"-i", in, "-e", c.n, "-l", tmp / "run.log"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, "[" + in + "]\r\nSplit succeed.\r\n");
    EXPECT_EQ(read_file(tmp / "run.log"), in + "\r\nSplit pdf succeed.\r\n");
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
      std::string part = tmp / ("four_000" + std::to_string(i + 1) + ".pdf");
      int pages = static_cast<int>(c.parts[i].size());
      expect_valid_pdf(part, pages);
      EXPECT_EQ(page_texts(part, pages), c.parts[i]);
    }
    // No part beyond the expected count may exist.
    EXPECT_FALSE(path_exists(tmp / ("four_000" + std::to_string(c.parts.size() + 1) + ".pdf")));
    inputs.expect_unchanged();
  }
}

// A folder takes the second part's name. Part 1 is written, part 2 fails, part 3 is never tried,
// and the run exits 1.
TEST(Split, PartThatCannotBeCreatedEndsTheSplit) {
  for (const char* mode : {"-s", "-e"}) {
    SCOPED_TRACE(mode);
    TempFolder tmp;
    std::string in = tmp / "doc.pdf", log = tmp / "run.log";
    write_text_pdf(in, 3, "S");
    mkdir((tmp / "doc_0002.pdf").c_str(), 0777);
    std::vector<std::string> arguments = {"-i", in, mode};
    // "-e 1" is used so that it names its parts the same way as -s.
    if (std::string(mode) == "-e") arguments.push_back("1");
    arguments.insert(arguments.end(), {"-l", log});
    ProgramResult run = run_sheaf(arguments);
    EXPECT_EQ(run.exit_status, 1);
    std::string part = tmp / "doc_0002.pdf";
    EXPECT_EQ(run.out, "[" + part + "]\r\nSplit failed, can't create target file.\r\n");
    EXPECT_EQ(read_file(log), part + "\r\nCan't create target file.\r\n");
    expect_valid_pdf(tmp / "doc_0001.pdf", 1);
    EXPECT_FALSE(path_exists(tmp / "doc_0003.pdf"));
    EXPECT_EQ(folder_listing(tmp.path()), "doc.pdf\ndoc_0001.pdf\ndoc_0002.pdf\nrun.log\n");
  }
}

// A number past the end removes the last page: 9 of 5 pages leaves D-1 to D-4. An open end such as
// "4-" runs to the last page, so "1-2,4-" keeps only D-3. A one-page document keeps its page even
// for "1" or "x".
TEST(Delete, RangesAndOnePageDocuments) {
  struct Case {
    int pages;
    std::string range;
    std::vector<std::string> kept;
  };
  // A list of any length: the odd pages of 12, named over and over.
  std::string odd_pages;
  while (odd_pages.size() <= 300) odd_pages += "1,3,5,7,9,11,";
  const Case cases[] = {
      {5, "2-3", {"D-1", "D-4", "D-5"}},
      {12, odd_pages, {"D-2", "D-4", "D-6", "D-8", "D-10", "D-12"}},
      {5, "9", {"D-1", "D-2", "D-3", "D-4"}},
      {5, "1-2,4-", {"D-3"}},
      {1, "1", {"D-1"}},
      {1, "x", {"D-1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pages) + " pages, -d " + c.range.substr(0, 40));
    TempFolder tmp;
    std::string in = tmp / "doc.pdf", out = tmp / "doc_delete.pdf", log = tmp / "run.log";
    write_text_pdf(in, c.pages, "D");
    InputSnapshot inputs;
    inputs.add(in);
    ProgramResult run = run_sheaf({"-i", in, "-d", c.range, "-l", log});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, "[" + in + "]\r\nDelete specify pages succeed.\r\n");
    EXPECT_EQ(read_file(log), in + "\r\nDelete specify pages succeed.\r\n");
    int pages = static_cast<int>(c.kept.size());
    expect_valid_pdf(out, pages);
    EXPECT_EQ(page_texts(out, pages), c.kept);
    if (pages > 0) expect_source_information(out, "D");
    inputs.expect_unchanged();
  }
}

// On a three-page document these ranges select no page. The run fails and writes no output file.
TEST(Delete, RangeSelectingNoPageWritesNothing) {
  for (const char* range : {"x", "0-x", ",,"}) {
    SCOPED_TRACE(range);
    TempFolder tmp;
    std::string in = tmp / "doc.pdf", log = tmp / "run.log";
    write_text_pdf(in, 3, "D");
    ProgramResult run = run_sheaf({"-i", in, "-d", range, "-l", log});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "[" + in + "]\r\nDelete specify pages failed, page range is not valid.\r\n");
    EXPECT_EQ(read_file(log), in + "\r\nPage range is not valid.\r\n");
    EXPECT_EQ(folder_listing(tmp.path()), "doc.pdf\nrun.log\n");
  }
}

TEST(Delete, OutputReplacingTheInputAndOutputThatCannotBeCreated) {
  TempFolder tmp;
  std::string in = tmp / "doc.pdf";
  write_text_pdf(in, 5, "D");
  // -o the input's folder names the input itself.
  ProgramResult run = run_sheaf({"-i", in, "-d", "2-3", "-o", tmp.path() + "/"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "[" + in + "]\r\nDelete specify pages succeed.\r\n");
  expect_valid_pdf(in, 3);
  EXPECT_EQ(page_texts(in, 3), (std::vector<std::string>{"D-1", "D-4", "D-5"}));

  std::string taken = tmp / "taken.pdf";
  mkdir(taken.c_str(), 0777);
  std::string before = read_file(in);
  // The target is a folder, so creation fails. The input must stay byte for byte as before and the
  // folder must hold no new file.
  run = run_sheaf({"-i", in, "-d", "1", "-o", taken, "-l", tmp / "run.log"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out,
            "[" + taken + "]\r\nDelete specify pages failed, can't create target file.\r\n");
  EXPECT_EQ(read_file(tmp / "run.log"), taken + "\r\nCan't create target file.\r\n");
  EXPECT_TRUE(read_file(in) == before);
  EXPECT_EQ(folder_listing(tmp.path()), "doc.pdf\nrun.log\ntaken.pdf\n");
}

// A write that fails part-way (here at a file-size limit, as on a full
// disk) is reported, leaves no file behind and replaces nothing: when the
// output is far above the limit, when only its last block crosses it (the
// file's end is lost when the stream writes out what it holds last), and
// when only the stamp's update crosses it.
TEST(Commands, OutputThatFailsPartWayLeavesNothing) {
  // Files may grow to 4 KiB. The program is started with SIGXFSZ at its
  // default, as a shell starts it: a write beyond the limit must fail, not
  // end the program.
  const long long kLimit = 4096;
  // Each kind tells where the file-size limit falls in the output: well past it, only in its last
  // block, or only because of the stamp.
  enum Crossing { kFarAbove, kLastBlock, kInTheStamp };
  // A command run on doc.pdf, its output, and the console: each entry a file
  // name and its message (the log follows).
  struct Command {
    std::vector<std::string> arguments;  // after "-i doc.pdf"
    std::string output;                  // the file a run without the limit writes
    std::vector<std::pair<std::string, std::string>> console;
  };
  const std::string kAdded = "Add succeed.";
  const Command kMerge = {{"-i", "other.pdf", "-o", "old.pdf"},
                          "old.pdf",
                          {{"doc.pdf", kAdded},
                           {"other.pdf", kAdded},
                           {"old.pdf", "Merge failed, can't create target file."}}};
  // "-o ./" names the input's own folder, so the deletion would replace doc.pdf itself.
  const Command kDelete = {{"-d", "1", "-o", "./"},
                           "doc.pdf",
                           {{"doc.pdf", "Delete specify pages failed, can't create target file."}}};
  // Split with this value fails on its first part, so doc_0001.pdf is the only message.
  auto split = [](const char* every) {
    return Command{{"-e", every},
                   "doc_0001.pdf",
                   {{"doc_0001.pdf", "Split failed, can't create target file."}}};
  };
  struct Case {
    const char* name;
    Command command;
    int doc_pages, other_pages;
    Crossing crossing;  // kInTheStamp runs with -tt
  };
  // The page counts are picked so the size checks below hold. For example, a last-block case must
  // come out between 4096 and 8192 bytes without the limit.
  const Case cases[] = {
      {"merge far above", kMerge, 40, 40, kFarAbove},
      {"delete far above", kDelete, 40, 40, kFarAbove},
      {"split far above", split("40"), 40, 40, kFarAbove},
      {"merge in the last block", kMerge, 7, 7, kLastBlock},
      {"delete in the last block", kDelete, 15, 1, kLastBlock},
      {"split in the last block", split("14"), 28, 1, kLastBlock},
      {"merge in the stamp", kMerge, 5, 5, kInTheStamp},
      {"delete in the stamp", kDelete, 11, 1, kInTheStamp},
      {"split in the stamp", split("10"), 20, 1, kInTheStamp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Command& command = c.command;
    const std::vector<std::string> stamp = c.crossing == kInTheStamp
                                               ? std::vector<std::string>{"-tt", "stamped \\p"}
                                               : std::vector<std::string>{};
    TempFolder tmp, log_folder;
    write_text_pdf(tmp / "doc.pdf", c.doc_pages, "D");
    write_text_pdf(tmp / "other.pdf", c.other_pages, "O");

    // The sizes the outputs have without the limit, in a copy of the folder.
    auto unlimited_size = [&](const std::vector<std::string>& stamp) {
      TempFolder copy;
      for (const char* name : {"doc.pdf", "other.pdf"})
        write_file(copy / name, read_file(tmp / name));
      std::vector<std::string> argv = {SHEAF_BINARY, "-i", "doc.pdf"};
      argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());
      argv.insert(argv.end(), stamp.begin(), stamp.end());
      EXPECT_EQ(run_program(argv, {}, copy.path()).exit_status, 0);
      return static_cast<long long>(read_file(copy / command.output).size());
    };
    const long long size = unlimited_size(stamp);
    if (c.crossing == kLastBlock) {
      EXPECT_GT(size, kLimit);
      EXPECT_LE(size, 2 * kLimit);
    } else if (c.crossing == kInTheStamp) {
      // A stamp case must fit under the limit when unstamped but exceed it when stamped.
      EXPECT_LE(unlimited_size({}), kLimit);
      EXPECT_GT(size, kLimit);
    } else {
      EXPECT_GT(size, 2 * kLimit);
    }

    // old.pdf already exists, so the merge target that fails must be left with its old bytes.
    write_file(tmp / "old.pdf", "old output");
    InputSnapshot files;
    for (const char* name : {"doc.pdf", "other.pdf", "old.pdf"}) files.add(tmp / name);
    std::vector<std::string> argv = {SHEAF_BINARY, "-i", "doc.pdf"};
    argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());
    argv.insert(argv.end(), stamp.begin(), stamp.end());
    argv.push_back("-l");
    // The log sits in a separate folder so the listing below shows only the three files.
    argv.push_back(log_folder / "run.log");
    // 4096 is already a multiple of 512, so the limit passed is 4096 itself.
    ProgramResult run = run_program(argv, {}, tmp.path(), kLimit / 512 * 512);
    EXPECT_EQ(run.exit_status, 1) << run.err;
    std::string console, log;
    for (const auto& entry : command.console) {
      console += "[" + tmp / entry.first + "]\r\n" + entry.second + "\r\n";
      // The log gives the short reason; the console gives the command's full message.
      std::string logged = entry.second == kAdded ? kAdded : "Can't create target file.";
      log += tmp / entry.first + "\r\n" + logged + "\r\n";
    }
    EXPECT_EQ(run.out, console);
    EXPECT_EQ(read_file(log_folder / "run.log"), log);
    files.expect_unchanged();
    // No temporary or partial file may remain beside the inputs.
    EXPECT_EQ(folder_listing(tmp.path()), "doc.pdf\nold.pdf\nother.pdf\n");
  }
}

// A console that goes away (a pipe whose reader closes, as `| head -1`
// does) loses the messages it does not take, and nothing else: every output
// is written whole, the log is written, and the exit status is the run's.
TEST(Commands, ConsoleThatClosesLosesOnlyItsMessages) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;  // after "-i a.pdf"; b.pdf and c.pdf are beside it
    int lines_read;                      // 0: the pipe has no reader from the start
    std::vector<std::pair<std::string, std::vector<std::string>>> outputs;  // name, page texts
    std::vector<std::pair<std::string, std::string>> logged;  // each input and its log entry
  };
  const std::vector<std::string> kMerged = {"A-1", "A-2", "B-1", "B-2", "C-1", "C-2"};
  const std::vector<std::pair<std::string, std::string>> kAdded = {
      {"a.pdf", "Add succeed."}, {"b.pdf", "Add succeed."}, {"c.pdf", "Add succeed."}};
  const Case cases[] = {
      {"merge, no reader",
       {"-i", "b.pdf", "-i", "c.pdf", "-o", "m.pdf"},
       0,
       {{"m.pdf", kMerged}},
       kAdded},
      {"merge, reader takes one line",
       {"-i", "b.pdf", "-i", "c.pdf", "-o", "m.pdf"},
       1,
       {{"m.pdf", kMerged}},
       kAdded},
      {"stamped split, no reader",
       {"-s", "-tt", "Z"},
       0,
       {{"a_0001.pdf", {"ZA-1"}}, {"a_0002.pdf", {"ZA-2"}}},
       {{"a.pdf", "Split pdf succeed."}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp, log_folder;
    write_text_pdf(tmp / "a.pdf", 2, "A");
    write_text_pdf(tmp / "b.pdf", 2, "B");
    write_text_pdf(tmp / "c.pdf", 2, "C");
    std::vector<std::string> argv = {SHEAF_BINARY, "-i", "a.pdf"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    argv.push_back("-l");
    argv.push_back(log_folder / "run.log");
    // lines_read controls the reader of standard output: with 0 there is no reader from the start,
    // and with 1 it reads one line and then closes.
    ProgramResult run = run_program(argv, {}, tmp.path(), -1, c.lines_read);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    // At most the first console line gets through: the bracketed path of a.pdf.
    EXPECT_EQ(run.out, c.lines_read == 0 ? "" : "[" + tmp / "a.pdf" + "]\r\n");
    // The closed pipe produces no message on standard error.
    EXPECT_EQ(run.err, "");
    std::string log;
    for (const auto& entry : c.logged) log += tmp / entry.first + "\r\n" + entry.second + "\r\n";
    EXPECT_EQ(read_file(log_folder / "run.log"), log);
    // The set keeps names sorted, so listing can be built in the same order as folder_listing.
    std::set<std::string> names = {"a.pdf", "b.pdf", "c.pdf"};
    for (const auto& output : c.outputs) {
      const int pages = static_cast<int>(output.second.size());
      expect_valid_pdf(tmp / output.first, pages);
      EXPECT_EQ(page_texts(tmp / output.first, pages), output.second);
      names.insert(output.first);
    }
    std::string listing;
    for (const std::string& name : names) listing += name + "\n";
    EXPECT_EQ(folder_listing(tmp.path()), listing);
  }
}

// SIGINT or SIGTERM while an output is being written: its temporary file
// goes with the process, which ends by the signal.
TEST(Commands, InterruptedRunLeavesNoTemporaryFile) {
  for (int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal_number));
    TempFolder tmp;
    write_text_pdf(tmp / "a.pdf", 3, "A");
    write_text_pdf(tmp / "b.pdf", 3, "B");
    // The console is a pipe filled up beforehand: the first message, printed
    // once the first input is in the output, holds the program there.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const char byte = 'x';
    while (write(ends[1], &byte, 1) == 1) {
    }
    fcntl(ends[1], F_SETFL, 0);
    // Flushing before the fork keeps the child from writing out a copy of the test's buffered
    // output.
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(ends[1], 1);
      close(ends[0]);
      close(ends[1]);
      // An ignored signal stays ignored across exec. Setting the default lets SIGINT and SIGTERM
      // end the program.
      signal(SIGINT, SIG_DFL);
      signal(SIGTERM, SIG_DFL);
      // The child uses _exit so that it runs none of the parent's exit handlers. 126 means the
      // folder change failed and 127 means exec failed.
      if (chdir(tmp.path().c_str()) != 0) _exit(126);
      execl(SHEAF_BINARY, SHEAF_BINARY, "-i", "a.pdf", "-i", "b.pdf", "-o", "out.pdf",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // The parent closes its copy of the write end; only the child holds it afterwards.
    close(ends[1]);
    auto listing = [&] { return folder_listing(tmp.path()); };
    int status = 0;
    bool ended = false;
    // The loop polls every millisecond for a name containing ".sheaf-" and fails if the child ends
    // before such a file appears.
    while (listing().find(".sheaf-") == std::string::npos) {
      if (waitpid(child, &status, WNOHANG) == child) {
        ended = true;
        break;
      }
      usleep(1000);
    }
    ASSERT_FALSE(ended) << "the program ended before writing its output";
    ASSERT_EQ(kill(child, signal_number), 0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(ends[0]);
    // The child must have died by the same signal rather than exiting. The folder must be back to
    // the two inputs.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    EXPECT_EQ(listing(), "a.pdf\nb.pdf\n");
  }
}

TEST(Encrypted, PasswordIsTriedWhenTheFileAsksForOne) {
  for (const Encryption& kind : kEncryptions) {
    SCOPED_TRACE(kind.name);
    TempFolder tmp;
    std::string plain = tmp / "plain.pdf", in = tmp / "locked.pdf", out = tmp / "locked_delete.pdf";
    write_text_pdf(plain, 3, "P");
    ASSERT_NO_FATAL_FAILURE(encrypt(plain, in, kind));
    InputSnapshot inputs;
    inputs.add(in);

    // Without -w the locked file fails, and no output is made.
    ProgramResult run = run_sheaf({"-i", in, "-d", "2", "-l", tmp / "run.log"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "[" + in + "]\r\nDelete specify pages failed, password is not correct.\r\n");
    EXPECT_EQ(read_file(tmp / "run.log"), in + "\r\nPassword is not correct.\r\n");
    EXPECT_FALSE(path_exists(out));

    run = run_sheaf({"-i", in, "-d", "2", "-w", "wrong"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "[" + in + "]\r\nDelete specify pages failed, password is not correct.\r\n");

    // Both the user and the owner password open the file. Each run replaces locked_delete.pdf,
    // which keeps P-1 and P-3.
    for (const char* password : {"user", "owner"}) {
      SCOPED_TRACE(password);
      run = run_sheaf({"-i", in, "-d", "2", "-w", password});
      EXPECT_EQ(run.exit_status, 0);
      EXPECT_EQ(run.out, "[" + in + "]\r\nDelete specify pages succeed.\r\n");
      expect_valid_pdf(out, 2);
      EXPECT_EQ(page_texts(out, 2), (std::vector<std::string>{"P-1", "P-3"}));
    }

    // Merge and split take the same second try.
    run = run_sheaf({"-i", in, "3", "-i", plain, "1", "-o", tmp / "m.pdf", "-w", "user"});
    EXPECT_EQ(run.exit_status, 0);
    expect_valid_pdf(tmp / "m.pdf", 2);
    EXPECT_EQ(page_texts(tmp / "m.pdf", 2), (std::vector<std::string>{"P-3", "P-1"}));
    run = run_sheaf({"-i", in, "-s"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "[" + in + "]\r\nSplit failed, password is not correct.\r\n");
    // Three pages split every 2 give locked_0001 with two pages and locked_0002 with page 3 alone.
    run = run_sheaf({"-i", in, "-e", "2", "-w", "owner"});
    EXPECT_EQ(run.exit_status, 0);
    expect_valid_pdf(tmp / "locked_0002.pdf", 1);
    EXPECT_EQ(page_letters(tmp / "locked_0002.pdf", 1), "P-3");
    inputs.expect_unchanged();
  }
}

TEST(Commands, InputThatCannotBeOpened) {
  TempFolder tmp;
  std::string in = tmp / "bad.pdf", log = tmp / "run.log";
  write_file(in, "not a PDF at all");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"-s"}, "Split failed, can't open input file."},
      {{"-e", "2"}, "Split failed, can't open input file."},
      {{"-d", "1"}, "Delete specify pages failed, can't open input file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The log is removed on each pass so that it holds only that command's single entry.
    std::remove(log.c_str());
    std::vector<std::string> arguments = {"-i", in, "-l", log};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    ProgramResult run = run_sheaf(arguments);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "[" + in + "]\r\n" + c.message + "\r\n");
    // The log reason is the same for every command, while the console message names the command.
    EXPECT_EQ(read_file(log), in + "\r\nCan't open input file.\r\n");
    EXPECT_EQ(folder_listing(tmp.path()), "bad.pdf\nrun.log\n");
  }
  EXPECT_EQ(read_file(in), "not a PDF at all");
}
