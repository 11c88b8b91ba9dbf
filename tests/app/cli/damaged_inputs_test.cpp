// Inputs whose pages cannot all be read, selections that name no page, and
// commands that would leave a file without pages: each is refused with its
// messages and exit status 1, and nothing of it is written. Damaged values
// that the commands read are handled without undefined behaviour.
#include <gtest/gtest.h>

#include <regex>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "app/reading/parsed_document.h"
#include "support/pdf_fixture.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

using namespace sheaf_test;

namespace {

ProgramResult run_sheaf(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {SHEAF_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_program(argv);
}

int page_count(const std::string& path) {
  std::string pages = output_of({"qpdf", "--show-npages", path});
  return pages.empty() ? -1 : std::stoi(pages);
}

const std::string kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>";
const std::string kContents = "<< /Length 8 >>\nstream\n0 0 m S\n\nendstream";

// The single-input commands, and what each says of an input it cannot open.
struct CannotOpen {
  std::vector<std::string> arguments;
  const char* message;
};
const CannotOpen kCannotOpen[] = {
    {{"-s"}, "Split failed, can't open input file."},
    {{"-e", "2"}, "Split failed, can't open input file."},
    {{"-d", "1"}, "Delete specify pages failed, can't open input file."},
};

struct DamagedInput {
  const char* name;
  int command;                       // the single-input command tried: 0 -s, 1 -e 2, 2 -d 1
  std::vector<std::string> objects;  // object 1 is the catalog
};

// Each declares pages (or holds some) that the reading core cannot reach.
const DamagedInput kDamagedInputs[] = {
    {"NoPagesEntry",
     0,
     {"<< /Type /Catalog >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", kPage, kContents}},
    {"PagesIsAStream",
     1,
     {"<< /Type /Catalog /Pages 4 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", kPage,
      kContents}},
    {"PagesIsAnInteger",
     2,
     {"<< /Type /Catalog /Pages 7 >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", kPage,
      kContents}},
    {"PagesIsAFont",
     0,
     {"<< /Type /Catalog /Pages 5 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", kPage,
      kContents, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}},
    {"CountZeroWithKids",
     1,
     {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 0 >>", kPage,
      kContents}},
    {"CountWithoutKids",
     2,
     {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 3 >>", kPage,
      kContents}},
    {"AnnotsIsAnInteger",
     0,
     {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots 5 >>",
      kContents, kPage}},
    {"NullKid",
     1,
     {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R null 5 0 R] /Count 3 >>",
      kPage, kContents, kPage}},
    {"IntegerKid",
     2,
     {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 7 5 0 R] /Count 3 >>",
      kPage, kContents, kPage}},
    {"TreeWithALoop",
     0,
     {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 3 >>", kPage,
      kContents, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 2 0 R] /Count 2 >>"}},
};

void PrintTo(const DamagedInput& input, std::ostream* out) {
  *out << input.name;
}

class DamagedPageTree : public ::testing::TestWithParam<DamagedInput> {};

TEST_P(DamagedPageTree, CommandsRefuseTheInputAndWriteNothingOfIt) {
  TempFolder tmp;
  std::string bad = tmp / "bad.pdf", good = tmp / "good.pdf", log = tmp / "run.log";
  ASSERT_EQ(sheaf_test::write_pdf(bad, GetParam().objects, ""), 1);
  ASSERT_EQ(sheaf_test::write_plain_pdf(good, 2, "good"), 1);
  std::string before = read_file(bad);

  const CannotOpen& c = kCannotOpen[GetParam().command];
  std::vector<std::string> arguments = {"-i", bad, "-l", log};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  ProgramResult run = run_sheaf(arguments);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "[" + bad + "]\r\n" + c.message + "\r\n");
  EXPECT_EQ(read_file(log), bad + "\r\nCan't open input file.\r\n");
  EXPECT_EQ(folder_listing(tmp.path()), "bad.pdf\ngood.pdf\nrun.log\n");

  // A merge goes on with the other inputs.
  std::remove(log.c_str());
  std::string out = tmp / "out.pdf";
  run = run_sheaf({"-i", bad, "-i", good, "-o", out, "-l", log});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "[" + bad + "]\r\nAdd failed, can't open input file.\r\n[" + good +
                         "]\r\nAdd succeed.\r\n");
  EXPECT_EQ(read_file(log), bad + "\r\nCan't open input file.\r\n" + good + "\r\nAdd succeed.\r\n");
  EXPECT_EQ(page_count(out), 2);
  EXPECT_EQ(read_file(bad), before);
}

INSTANTIATE_TEST_SUITE_P(Inputs, DamagedPageTree, ::testing::ValuesIn(kDamagedInputs),
                         [](const ::testing::TestParamInfo<DamagedInput>& info) {
                           return std::string(info.param.name);
                         });

// An input that does not exist, or names no regular file (a FIFO, a
// device), whatever its name, is an input that cannot be opened: every
// command reports it with its messages and the run fails; a merge goes on
// with the other inputs. A single one without a command is no supported
// input.
TEST(UnopenableInputs, EveryCommandReportsThemAndAMergeGoesOn) {
  TempFolder tmp;
  const std::string a = tmp / "a.pdf", b = tmp / "b.pdf", log = tmp / "run.log";
  ASSERT_EQ(sheaf_test::write_plain_pdf(a, 2, "a"), 1);
  ASSERT_EQ(sheaf_test::write_plain_pdf(b, 3, "b"), 1);
  ASSERT_EQ(mkfifo((tmp / "fifo.pdf").c_str(), 0600), 0);
  const std::string listing = folder_listing(tmp.path());
  for (const std::string& input : {tmp / "missing.pdf", tmp / "missing.txt", tmp / "gone/",
                                   tmp / "fifo.pdf", std::string("/dev/null")}) {
    SCOPED_TRACE(input);
    const std::string cannot_open = input + "\r\nCan't open input file.\r\n";
    for (const CannotOpen& command : kCannotOpen) {
      SCOPED_TRACE(command.message);
      std::remove(log.c_str());
      std::vector<std::string> arguments = {"-i", input, "-o", tmp.path() + "/", "-l", log};
      arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
      ProgramResult run = run_sheaf(arguments);
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_EQ(run.out, "[" + input + "]\r\n" + command.message + "\r\n");
      EXPECT_EQ(read_file(log), cannot_open);
      std::remove(log.c_str());
      EXPECT_EQ(folder_listing(tmp.path()), listing);
    }

    const std::string out = tmp / "out.pdf";
    ProgramResult run = run_sheaf({"-i", a, "-i", input, "1", "-i", b, "-o", out, "-l", log});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "[" + a + "]\r\nAdd succeed.\r\n[" + input +
                           "]\r\nAdd failed, can't open input file.\r\n[" + b +
                           "]\r\nAdd succeed.\r\n");
    EXPECT_EQ(read_file(log),
              a + "\r\nAdd succeed.\r\n" + cannot_open + b + "\r\nAdd succeed.\r\n");
    EXPECT_EQ(page_count(out), 5);
    std::remove(log.c_str());
    std::remove(out.c_str());

    // One input and no command: nothing would report it.
    run = run_sheaf({"-i", input, "-l", log});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "No supported file input.\r\n");
    EXPECT_EQ(folder_listing(tmp.path()), listing);
  }
}

// A FIFO or a device named as an input is refused from its name, never
// opened: the open of a FIFO would count as its reader and writer (a
// program waiting to write to it would be let through and then killed by a
// broken pipe), and the open of a device can have effects of its own.
TEST(UnopenableInputs, AFifoOrADeviceIsNeverOpened) {
  TempFolder tmp;
  const std::string a = tmp / "a.pdf", fifo = tmp / "fifo.pdf", device = tmp / "device.pdf";
  ASSERT_EQ(sheaf_test::write_plain_pdf(a, 2, "a"), 1);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::vector<std::string> inputs = {fifo};
  // A device of our own, like /dev/null, whose opens no other program makes
  // (only the superuser may make one).
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) inputs.push_back(device);
  std::vector<std::vector<std::string>> commands;
  for (const CannotOpen& command : kCannotOpen) commands.push_back(command.arguments);
  commands.push_back({"-i", a});  // a merge
  for (const std::string& input : inputs) {
    for (const std::vector<std::string>& command : commands) {
      SCOPED_TRACE(input + " " + command.front());
      int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      ASSERT_GE(watch, 0);
      ASSERT_GE(inotify_add_watch(watch, input.c_str(), IN_OPEN), 0);
      std::vector<std::string> arguments = {"-i", input, "-o", tmp / "out/"};
      arguments.insert(arguments.end(), command.begin(), command.end());
      ProgramResult run = run_sheaf(arguments);
      EXPECT_EQ(run.exit_status, 1) << run.messages();
      EXPECT_NE(run.out.find("[" + input + "]\r\n"), std::string::npos) << run.out;
      char events[4096];
      EXPECT_EQ(read(watch, events, sizeof events), -1) << "the input was opened";
      close(watch);
    }
  }
}

// Every PDF of a folder input is taken, also one that the user may not read
// or a link that cannot be followed: its command reports it as it reports
// such a file named directly, and the run fails, where before it was left
// out without a word.
TEST(UnopenableInputs, AFolderPdfThatMayNotBeReadIsReported) {
  TempFolder tmp;
  ASSERT_EQ(chmod(tmp.path().c_str(), 0777), 0);
  const std::string in = tmp / "in/", alone = tmp / "alone/", linked = tmp / "linked/";
  ASSERT_EQ(mkdir(in.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(alone.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(linked.c_str(), 0755), 0);
  ASSERT_EQ(sheaf_test::write_plain_pdf(in + "1.pdf", 2, "one"), 1);
  ASSERT_EQ(sheaf_test::write_plain_pdf(in + "2.pdf", 3, "two"), 1);
  ASSERT_EQ(sheaf_test::write_plain_pdf(in + "3.pdf", 1, "three"), 1);
  ASSERT_EQ(sheaf_test::write_plain_pdf(alone + "x.pdf", 2, "x"), 1);
  // Mode 600 of another owner: the superuser runs the program as an
  // ordinary user, anyone else takes the read bit away from himself too.
  const bool superuser = geteuid() == 0;
  for (const std::string& closed : {in + "2.pdf", alone + "x.pdf"})
    ASSERT_EQ(chmod(closed.c_str(), superuser ? 0600 : 0200), 0);
  // Links that cannot be followed: into a folder that may not be entered,
  // and to nothing. Links to a folder or a FIFO stay left out.
  ASSERT_EQ(sheaf_test::write_plain_pdf(linked + "1.pdf", 2, "one"), 1);
  ASSERT_EQ(mkdir((tmp / "closed").c_str(), 0755), 0);
  ASSERT_EQ(sheaf_test::write_plain_pdf(tmp / "closed/b.pdf", 1, "b"), 1);
  ASSERT_EQ(chmod((tmp / "closed").c_str(), superuser ? 0700 : 0), 0);
  ASSERT_EQ(mkfifo((tmp / "fifo").c_str(), 0666), 0);
  ASSERT_EQ(symlink("../closed/b.pdf", (linked + "b.pdf").c_str()), 0);
  ASSERT_EQ(symlink("../nowhere.pdf", (linked + "d.pdf").c_str()), 0);
  ASSERT_EQ(symlink("../alone", (linked + "e.pdf").c_str()), 0);
  ASSERT_EQ(symlink("../fifo", (linked + "f.pdf").c_str()), 0);
  const std::string merged = tmp / "m.pdf", merged_links = tmp / "links.pdf", log = tmp / "run.log";
  struct Case {
    std::vector<std::string> arguments;
    std::string out;  // standard output
    std::string log;
  };
  const std::string cannot_open = "\r\nCan't open input file.\r\n";
  const Case cases[] = {
      {{"-i", in, "-o", merged, "-l", log},
       "[" + in + "1.pdf]\r\nAdd succeed.\r\n[" + in + "2.pdf]\r\nAdd failed, can't open input " +
           "file.\r\n[" + in + "3.pdf]\r\nAdd succeed.\r\n",
       in + "1.pdf\r\nAdd succeed.\r\n" + in + "2.pdf" + cannot_open + in +
           "3.pdf\r\nAdd succeed.\r\n"},
      {{"-i", alone, "-s", "-o", tmp / "parts/", "-l", log},
       "[" + alone + "x.pdf]\r\nSplit failed, can't open input file.\r\n",
       alone + "x.pdf" + cannot_open},
      {{"-i", linked, "-o", merged_links, "-l", log},
       "[" + linked + "1.pdf]\r\nAdd succeed.\r\n[" + linked +
           "b.pdf]\r\nAdd failed, can't open input file.\r\n[" + linked +
           "d.pdf]\r\nAdd failed, can't open input file.\r\n",
       linked + "1.pdf\r\nAdd succeed.\r\n" + linked + "b.pdf" + cannot_open + linked + "d.pdf" +
           cannot_open},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[1] + " " + c.arguments[2]);
    std::remove(log.c_str());
    std::vector<std::string> argv = {SHEAF_BINARY};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const std::string out_file = tmp / "out.txt";
    int status = exit_status_in_child([&]() {
      if (superuser && (setgid(65534) != 0 || setuid(65534) != 0)) return 20;
      ProgramResult run = run_program(argv);
      write_file(out_file, run.out);
      return run.exit_status;
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(read_file(out_file), c.out);
    EXPECT_EQ(read_file(log), c.log);
  }
  EXPECT_EQ(page_count(merged), 3);
  EXPECT_FALSE(path_exists(tmp / "parts/x_0001.pdf"));
  EXPECT_EQ(page_count(merged_links), 2);
}

TEST(PagelessOutputs, NoCommandWritesAFileWithoutPages) {
  TempFolder tmp;
  std::string five = tmp / "five.pdf", empty = tmp / "empty.pdf", log = tmp / "run.log";
  ASSERT_EQ(sheaf_test::write_plain_pdf(five, 5, "five"), 1);
  // A document that truly has no pages: a root without kids.
  ASSERT_EQ(
      sheaf_test::write_pdf(
          empty, {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}, ""),
      1);
  const std::string delete_range_not_valid =
      "Delete specify pages failed, page range is not valid.";
  const std::string add_range_not_valid = "Add failed, page range is not valid.";
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
    std::string log;
  };
  const Case cases[] = {
      // Deleting every page.
      {{"-i", five, "-d", "1-5"},
       "[" + five + "]\r\n" + delete_range_not_valid + "\r\n",
       five + "\r\nPage range is not valid.\r\n"},
      {{"-i", five, "-d", "2-,1"},
       "[" + five + "]\r\n" + delete_range_not_valid + "\r\n",
       five + "\r\nPage range is not valid.\r\n"},
      {{"-i", empty, "-d", "1"},
       "[" + empty + "]\r\n" + delete_range_not_valid + "\r\n",
       empty + "\r\nPage range is not valid.\r\n"},
      // A merge that adds no page: selections that name none.
      {{"-i", five, "x-y", "-i", empty, "-o", tmp / "merged.pdf"},
       "[" + five + "]\r\n" + add_range_not_valid + "\r\n[" + empty + "]\r\n" +
           add_range_not_valid + "\r\n",
       five + "\r\nPage range is not valid.\r\n" + empty + "\r\nPage range is not valid.\r\n"},
      // A split of a document without pages.
      {{"-i", empty, "-s"},
       "[" + empty + "]\r\nSplit failed, can't open input file.\r\n",
       empty + "\r\nCan't open input file.\r\n"},
      {{"-i", empty, "-e", "2"},
       "[" + empty + "]\r\nSplit failed, can't open input file.\r\n",
       empty + "\r\nCan't open input file.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    std::remove(log.c_str());
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"-l", log});
    ProgramResult run = run_sheaf(arguments);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(read_file(log), c.log);
    EXPECT_EQ(folder_listing(tmp.path()), "empty.pdf\nfive.pdf\nrun.log\n");
  }
}

TEST(PagelessOutputs, MergeSelectionWithoutPagesIsReportedAndTheOthersAreAdded) {
  TempFolder tmp;
  std::string a = tmp / "a.pdf", b = tmp / "b.pdf", out = tmp / "out.pdf", log = tmp / "run.log";
  ASSERT_EQ(sheaf_test::write_plain_pdf(a, 3, "a"), 1);
  ASSERT_EQ(sheaf_test::write_plain_pdf(b, 2, "b"), 1);
  ProgramResult run = run_sheaf({"-i", a, "x-y", "-i", b, "-i", a, "2", "-o", out, "-l", log});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "[" + a + "]\r\nAdd failed, page range is not valid.\r\n[" + b +
                         "]\r\nAdd succeed.\r\n[" + a + "]\r\nAdd succeed.\r\n");
  EXPECT_EQ(read_file(log), a + "\r\nPage range is not valid.\r\n" + b + "\r\nAdd succeed.\r\n" +
                                a + "\r\nAdd succeed.\r\n");
  EXPECT_EQ(page_count(out), 3);
}

// A copied page never carries /Kids: a page that has them (a damaged file)
// would make the output's page tree loop.
TEST(DamagedValues, PageWithKidsIsCopiedWithoutThem) {
  TempFolder tmp;
  std::string in = tmp / "kids.pdf";
  ASSERT_EQ(sheaf_test::write_pdf(
                in,
                {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                 "/Kids [2 0 R] >>",
                 kContents},
                ""),
            1);
  ProgramResult run = run_sheaf({"-i", in, "-s"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "[" + in + "]\r\nSplit succeed.\r\n");
  std::string part = tmp / "kids_0001.pdf";
  ProgramResult check = run_program({"qpdf", "--check", part});
  EXPECT_EQ(check.exit_status, 0) << check.messages();
  EXPECT_EQ(page_count(part), 1);
  ParsedDocument doc;
  ASSERT_EQ(doc.open(part.c_str(), nullptr, nullptr), 1);
  int number = 0, generation = 0;
  ASSERT_EQ(doc.page_ref(1, &number, &generation), 1);
  Object page = doc.fetch(number, generation);
  ASSERT_TRUE(page.isDict());
  EXPECT_TRUE(page.dictLookup("Kids").isNull());
}

// An /Encrypt /Length that the reading core holds as a real far beyond any
// integer is read without undefined behaviour (the sanitizer build reports
// any) and taken as absent.
TEST(DamagedValues, HugeRealInTheEncryptionDictionary) {
  TempFolder tmp;
  std::string plain = tmp / "plain.pdf", locked = tmp / "locked.pdf", in = tmp / "huge.pdf";
  ASSERT_EQ(sheaf_test::write_plain_pdf(plain, 2, "plain"), 1);
  ASSERT_EQ(run_program({"qpdf", "--allow-weak-crypto", "--object-streams=disable", "--encrypt", "",
                         "owner", "40", "--", plain, locked})
                .exit_status,
            0);
  // The encryption dictionary is written in the clear; make its /Length a
  // huge real and move startxref by the bytes added.
  std::string bytes = read_file(locked);
  const std::string from = "/Standard /Length 40 ";
  const std::string to = "/Standard /Length 1000000000000000000000000000000.0 ";
  std::size_t at = bytes.find(from);
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, from.size(), to);
  std::smatch match;
  ASSERT_TRUE(std::regex_search(bytes, match, std::regex("startxref\\s+(\\d+)")));
  long long offset = std::stoll(match[1].str()) + (long long)(to.size() - from.size());
  bytes.replace((std::size_t)match.position(1), (std::size_t)match.length(1),
                std::to_string(offset));
  write_file(in, bytes);
  ASSERT_EQ(run_program({"qpdf", "--check", in}).exit_status, 0);

  ProgramResult run = run_sheaf({"-i", in, "-s"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "[" + in + "]\r\nSplit succeed.\r\n");
  EXPECT_EQ(page_count(tmp / "huge_0002.pdf"), 1);
}

}  // namespace
