/*
 * Tests how command-line inputs become a list of files, how path tests answer, how folders are
 * made and how output names are built. expand_input fills two shared lists that run side by side:
 * expanded_inputs, and expanded_page_selections with the same page selection for each file.
 * init_front_end_settings empties both, so each expansion below starts from it. The output-name
 * functions resolve relative paths from the current folder and make the folders a name needs, but
 * never the output file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/cli/front_end.h"
#include "app/cli/inputs.h"
#include "app/cli/output_names.h"
#include "support/temp_folder.h"

using namespace sheaf_test;

namespace {

// A failed ASSERT ends only this helper, not the calling test.
void make_folder(const std::string& path) {
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
}

// Pairs each input with its page selection; at() throws if the selection list is shorter, so a
// length mismatch shows as an error.
std::vector<std::pair<std::string, std::string>> expanded() {
  std::vector<std::pair<std::string, std::string>> list;
  for (std::size_t i = 0; i < expanded_inputs.size(); ++i)
    list.emplace_back(expanded_inputs[i], expanded_page_selections.at(i));
  return list;
}

}  // namespace

// Only regular files whose last extension is pdf, in any case, are taken, and the folder's
// subfolders are not searched. Folder x.pdf, fifo f.pdf, old.pdf.bak and c.txt are left out. The
// expected order a, B, u, Z is alphabetical without regard to case; byte order would put B and Z
// first.
TEST(InputExpansion, FolderContributesItsRegularPdfFiles) {
  TempFolder tmp;
  std::string in = tmp / "in";
  make_folder(in);
  for (const char* name : {"a.pdf", "B.PDF", "c.txt", "old.pdf.bak", "Z.Pdf", "u.pdf"})
    write_file(in + "/" + name, "%PDF-1.4\n");
  // One that may not be read is taken, for its command to report.
  ASSERT_EQ(chmod((in + "/u.pdf").c_str(), 0), 0);
  make_folder(in + "/sub");
  write_file(in + "/sub/d.pdf", "%PDF-1.4\n");
  make_folder(in + "/x.pdf");
  ASSERT_EQ(mkfifo((in + "/f.pdf").c_str(), 0600), 0);

  init_front_end_settings();
  // The trailing "/" names the folder; "1-2" is recorded once for each of the four files found.
  expand_input(in + "/", "1-2");
  const std::vector<std::pair<std::string, std::string>> want = {{in + "/a.pdf", "1-2"},
                                                                 {in + "/B.PDF", "1-2"},
                                                                 {in + "/u.pdf", "1-2"},
                                                                 {in + "/Z.Pdf", "1-2"}};
  EXPECT_EQ(expanded(), want);

  // The same folder written without its trailing "/".
  init_front_end_settings();
  // Without the slash the same four files are found, and names are joined with a single "/".
  expand_input(in, "all");
  ASSERT_EQ(expanded_inputs.size(), 4u);
  EXPECT_EQ(expanded_inputs[0], in + "/a.pdf");
}

// Which named paths are kept depends on whether they are readable regular files, not on their
// names alone.
TEST(InputExpansion, NamedFiles) {
  TempFolder tmp;
  write_file(tmp / "report.PDF", "%PDF-1.4\n");
  write_file(tmp / "report.pdf.bak", "%PDF-1.4\n");
  write_file(tmp / "c.txt", "text");
  ASSERT_EQ(mkfifo((tmp / "f.pdf").c_str(), 0600), 0);

  // A readable file counts by its name; a path that names no readable file
  // is taken whatever its name, for its command to report.
  init_front_end_settings();
  for (const char* name :
       {"report.PDF", "report.pdf.bak", "c.txt", "f.pdf", "missing.pdf", "missing.txt", "missing/"})
    expand_input(tmp / name, "3");
  // /dev/null is no regular file, so it is kept though its name has no .pdf.
  expand_input("/dev/null", "3");
  const std::vector<std::pair<std::string, std::string>> want = {
      {tmp / "report.PDF", "3"},  {tmp / "f.pdf", "3"},    {tmp / "missing.pdf", "3"},
      {tmp / "missing.txt", "3"}, {tmp / "missing/", "3"}, {"/dev/null", "3"}};
  EXPECT_EQ(expanded(), want);

  // Nothing for paths that cannot be made absolute.
  init_front_end_settings();
  expand_input("", "all");
  expand_input("/" + std::string(5000, 'a'), "all");
  EXPECT_TRUE(expanded_inputs.empty());
}

// has_pdf_extension looks only at the last extension of the last path component. file_exists is 1
// only for a regular file. Both path tests give 0 for "".
TEST(InputExpansion, NameTests) {
  TempFolder tmp;
  write_file(tmp / "file.pdf", "");
  EXPECT_EQ(has_pdf_extension("/a/b.pdf"), 1);
  EXPECT_EQ(has_pdf_extension("/a/b.PdF"), 1);
  EXPECT_EQ(has_pdf_extension("/a.pdf/b"), 0);
  EXPECT_EQ(has_pdf_extension("/a/b.pdf.bak"), 0);
  EXPECT_EQ(has_pdf_extension("/a/bpdf"), 0);
  EXPECT_EQ(file_exists(tmp / "file.pdf"), 1);
  EXPECT_EQ(file_exists(tmp.path()), 0);
  EXPECT_EQ(file_exists(""), 0);
  EXPECT_EQ(is_directory(tmp.path()), 1);
  EXPECT_EQ(is_directory(tmp / "file.pdf"), 0);
  EXPECT_EQ(is_directory(""), 0);
}

// Every component up to the last "/" becomes a folder; what follows it is taken as a file name and
// not made.
TEST(InputExpansion, CreateDirectoriesUpToTheLastSlash) {
  TempFolder tmp;
  create_directories(tmp / "a/b/c.pdf");
  EXPECT_TRUE(is_directory(tmp / "a/b"));
  EXPECT_FALSE(path_exists(tmp / "a/b/c.pdf"));
  create_directories(tmp / "a/b/d/");
  EXPECT_TRUE(is_directory(tmp / "a/b/d"));
  ScopedCurrentFolder in(tmp.path());
  // A relative path is made from the current folder, here tmp.
  create_directories("rel/x/log.txt");
  EXPECT_TRUE(is_directory(tmp / "rel/x"));
}

// Merge defaults to bindall.pdf beside the input and adds .pdf when the name lacks it; "." and
// ".." are resolved, so in/../up/./m gives up/m.pdf. Delete defaults to the input name plus
// _delete. Split always takes -o as a folder, even p/q.pdf, and numbers its parts a_0001 upward.
TEST(OutputNames, Table) {
  enum Op { Merge, Delete, Split };
  struct Case {
    Op op;
    std::string output_path;  // as given after -o, relative to the test folder unless absolute
    std::string name;         // expected, relative to the test folder
    std::string folder;       // a folder that must exist afterwards ("" none)
  };
  const Case cases[] = {
      {Merge, "", "in/bindall.pdf", ""},
      {Merge, "out/", "out/bindall.pdf", "out"},
      {Merge, "out/result", "out/result.pdf", "out"},
      {Merge, "out/result.PDF", "out/result.PDF", "out"},
      {Merge, "deep/er/r.pdf", "deep/er/r.pdf", "deep/er"},
      {Merge, "in/../up/./m", "up/m.pdf", "up"},
      {Delete, "", "in/a_delete.pdf", ""},
      {Delete, "x/", "x/a.pdf", "x"},
      {Delete, "x/result", "x/result.pdf", "x"},
      {Split, "", "in/a_0001.pdf", ""},
      {Split, "parts", "parts/a_0001.pdf", "parts"},
      {Split, "parts/", "parts/a_0001.pdf", "parts"},
      {Split, "p/q.pdf", "p/q.pdf/a_0001.pdf", "p/q.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output_path);
    TempFolder tmp;
    ASSERT_EQ(mkdir((tmp / "in").c_str(), 0755), 0);
    std::string input = tmp / "in/a.pdf";
    // Relative -o values and expected names resolve against tmp.
    ScopedCurrentFolder here(tmp.path());
    // A copy, since these functions may rewrite the -o value they are given, as the last check
    // shows.
    std::string output_path = c.output_path;
    std::string name;
    switch (c.op) {
      case Merge:
        name = merge_output_name(input, output_path);
        break;
      case Delete:
        name = deletion_output_name(input, output_path);
        break;
      case Split:
        name = split_part_name(split_output_base(input, output_path), 1);
        break;
    }
    EXPECT_EQ(name, tmp / c.name);
    if (!c.folder.empty()) {
      EXPECT_TRUE(is_directory(tmp / c.folder)) << c.folder;
    }
    EXPECT_FALSE(path_exists(name));  // names only: nothing is written
  }

  // An absolute -o, and one that can no longer be made absolute.
  TempFolder tmp;
  std::string output_path = tmp / "abs/";
  EXPECT_EQ(merge_output_name("/in/a.pdf", output_path), tmp / "abs/bindall.pdf");
  // Too long to resolve: the merge name falls back to the input's folder, and the -o value is
  // cleared to "".
  output_path = "/" + std::string(5000, 'o');
  EXPECT_EQ(merge_output_name("/in/a.pdf", output_path), "/in/bindall.pdf");
  EXPECT_EQ(output_path, "");
}

// prepare_output_path returns 0 for "", 2 for a name ending in "/", and 1 otherwise after adding
// .pdf, so o/f becomes o/f.pdf. prepare_output_folder adds the "/" and makes the folder.
TEST(OutputNames, PrepareResults) {
  TempFolder tmp;
  std::string path;
  EXPECT_EQ(prepare_output_path(path), 0);
  EXPECT_EQ(prepare_output_folder(path), 0);
  path = tmp / "o/";
  EXPECT_EQ(prepare_output_path(path), 2);
  path = tmp / "o/f";
  EXPECT_EQ(prepare_output_path(path), 1);
  EXPECT_EQ(path, tmp / "o/f.pdf");
  path = tmp / "o/f";
  EXPECT_EQ(prepare_output_folder(path), 1);
  EXPECT_EQ(path, tmp / "o/f/");
  EXPECT_TRUE(is_directory(tmp / "o/f"));
  // Part numbers are padded to four digits (12 gives 0012); wider numbers are written in full
  // (12345).
  EXPECT_EQ(split_part_name("/o/a", 12), "/o/a_0012.pdf");
  EXPECT_EQ(split_part_name("/o/a", 12345), "/o/a_12345.pdf");
}
