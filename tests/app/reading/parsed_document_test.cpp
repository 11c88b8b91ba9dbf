// Opening PDF files through the reading core: results with and without
// passwords, encryption values against qpdf's, the cross-reference facts the
// update writer needs, page-object flags, raw stream data, and that opening
// never changes a file.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <GlobalParams.h>

#include "app/copy/object_copier.h"
#include "app/reading/parsed_document.h"
#include "app/reading/reading_core_params.h"
#include "app/reading/startxref_tail.h"
#include "platform/named_files.h"
#include "support/hex.h"
#include "support/run_program.h"
#include "support/startxref.h"
#include "support/pdf_string.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/temp_folder.h"
#include "writer/pdw.h"
#include "writer/pdw_bridge.h"

using namespace sheaf_test;
using sheaf_test::pdf_string_after;

namespace {

struct Variant {
  const char* name;
  const char* qpdf_args;  // null: the plain file as written
  int hybrid;             // make a hybrid file from the qpdf output
  const char* user;       // user password ("" when none is needed)
  const char* owner;      // owner password, null when not encrypted
  int xref_stream;        // expected last-section flag
  int algorithm;          // expected algorithm, -1 when not encrypted
  int version, revision, length_bits;
};

const Variant kVariants[] = {
    {"plain", nullptr, 0, "", nullptr, 0, -1, 0, 0, 0},
    {"object_streams", "--object-streams=generate", 0, "", nullptr, 1, -1, 0, 0, 0},
    {"hybrid", "--object-streams=generate", 1, "", nullptr, 0, -1, 0, 0, 0},
    {"rc4_40", "--allow-weak-crypto --encrypt u1 o1 40 --", 0, "u1", "o1", 0, 0, 1, 2, 40},
    {"rc4_128", "--allow-weak-crypto --encrypt u2 o2 128 --print=none --use-aes=n --", 0, "u2",
     "o2", 0, 0, 2, 3, 128},
    {"aes_128", "--encrypt u3 o3 128 --use-aes=y --modify=none --", 0, "u3", "o3", 0, 1, 4, 4, 128},
    {"aes_256", "--object-streams=generate --encrypt u4 o4 256 --", 0, "u4", "o4", 1, 2, 5, 6, 256},
    {"owner_only", "--encrypt '' o5 128 --use-aes=y --print=none --", 0, "", "o5", 0, 1, 4, 4, 128},
};

// Test names and failure messages show a variant by its name.
void PrintTo(const Variant& variant, std::ostream* out) {
  *out << variant.name;
}

class Inputs : public ::testing::TestWithParam<Variant> {
 protected:
  void SetUp() override {
    const Variant& v = GetParam();
    std::string plain = folder / "plain.pdf";
    // A fixed first identifier, which qpdf keeps: the file keys are the same
    // on every run, and qpdf shows the identifier as a literal string (it
    // picks the form by the bytes), with escapes and a byte above 127.
    ASSERT_EQ(1, write_plain_pdf(plain, 3, "Sample",
                                 "/ID [(sheaf\\(id\\)\\\\\\351-1234) "
                                 "<00112233445566778899aabbccddeeff>]"));
    path = folder / std::string(v.name) + ".pdf";
    if (!v.qpdf_args) {
      path = plain;
      return;
    }
    std::string made = v.hybrid ? folder / "stage.pdf" : path;
    ProgramResult qpdf = run_program(command_line({"qpdf"}, v.qpdf_args, {plain, made}));
    ASSERT_EQ(0, qpdf.exit_status) << v.name << qpdf.messages();
    if (v.hybrid) {
      ASSERT_EQ(1, append_hybrid_section(made, path));
      ASSERT_EQ(0, run_program({"qpdf", "--check", path}).exit_status);
    }
  }

  std::string qpdf(const std::string& args) const {
    const Variant& v = GetParam();
    std::vector<std::string> head = {"qpdf"};
    if (v.owner) head.push_back(std::string("--password=") + v.owner);
    return output_of(command_line(head, args, {path}));
  }

  TempFolder folder;
  std::string path;
};

std::string line_value(const std::string& text, const std::string& prefix) {
  size_t at = text.find(prefix);
  if (at == std::string::npos) return std::string();
  at += prefix.size();
  return text.substr(at, text.find('\n', at) - at);
}

}  // namespace

TEST_P(Inputs, OpenResultsWithAndWithoutPasswords) {
  const Variant& v = GetParam();
  const int needs_password = v.user && *v.user;
  {
    ParsedDocument document;
    EXPECT_EQ(needs_password ? -2 : 1, document.open(path.c_str(), nullptr, nullptr));
    if (needs_password) {
      EXPECT_EQ(4, document.error_code());
    }
  }
  if (!v.owner) return;
  {
    ParsedDocument document;
    EXPECT_EQ(-2, document.open(path.c_str(), "wrong", "wrong"));
    EXPECT_FALSE(document.is_open());
  }
  if (needs_password) {
    ParsedDocument document;
    EXPECT_EQ(1, document.open(path.c_str(), nullptr, v.user));
    EXPECT_EQ(3, document.page_count());
  }
  {
    ParsedDocument document;
    EXPECT_EQ(1, document.open(path.c_str(), v.owner, nullptr));
    EXPECT_EQ(3, document.page_count());
  }
}

TEST_P(Inputs, EncryptionValuesMatchQpdf) {
  const Variant& v = GetParam();
  ParsedDocument document;
  ASSERT_EQ(1, document.open(path.c_str(), v.owner, nullptr));
  const ParsedEncryption& e = document.encryption();

  std::string trailer = qpdf("--show-object=trailer");
  // The hybrid file's last trailer (the appended section's) has no /ID.
  EXPECT_EQ(v.hybrid ? "" : "sheaf(id)\\\xe9-1234", e.file_id);
  EXPECT_EQ(pdf_string_after(trailer, "/ID"), e.file_id);
  if (!v.owner) {
    EXPECT_EQ(0, e.encrypted);
    unsigned char key[32];
    int length = 0;
    EXPECT_EQ(0, document.copy_file_key(key, &length));
    return;
  }
  ASSERT_EQ(1, e.encrypted);
  EXPECT_EQ(v.algorithm, e.algorithm);
  EXPECT_EQ(v.version, e.version);
  EXPECT_EQ(v.revision, e.revision);
  EXPECT_EQ(v.length_bits, e.length_bits);

  std::string shown = qpdf("--show-encryption --show-encryption-key");
  std::string key = from_hex(line_value(shown, "Encryption key = "));
  ASSERT_FALSE(key.empty());
  unsigned char copied[32];
  int length = 0;
  ASSERT_EQ(1, document.copy_file_key(copied, &length));
  EXPECT_EQ(key, std::string((const char*)copied, (size_t)length));
  EXPECT_EQ(line_value(shown, "P = "), std::to_string(e.p));
  // The owner password shows when some permission is withheld.
  if (std::string(v.qpdf_args).find("=none") != std::string::npos) {
    EXPECT_EQ(1, e.owner_password_ok);
  }

  // O and U as stored in the file, not run through the string decryption.
  std::string number = line_value(trailer, "/Encrypt ");
  number = number.substr(0, number.find(' '));
  std::string dict = qpdf("--show-object=" + number);
  EXPECT_EQ(pdf_string_after(dict, "/O "), e.owner_key);
  EXPECT_EQ(pdf_string_after(dict, "/U "), e.user_key);
  EXPECT_GE(e.owner_key.size(), 32u);
}

TEST_P(Inputs, CrossReferenceFactsAndPageFlags) {
  const Variant& v = GetParam();
  ParsedDocument document;
  ASSERT_EQ(1, document.open(path.c_str(), v.owner, nullptr));
  EXPECT_EQ(v.xref_stream, document.last_section_is_xref_stream());
  EXPECT_EQ(0, document.was_reconstructed());
  EXPECT_EQ(1, document.writable());

  std::string bytes = read_file(path);
  sheaf_test::Startxref startxref = sheaf_test::last_startxref(bytes);
  ASSERT_NE(std::string::npos, startxref.keyword);
  EXPECT_EQ(startxref.offset, document.last_xref_offset());
  EXPECT_EQ((long long)bytes.size(), document.file_size());

  // Page objects are flagged, nothing else is.
  int flagged = 0;
  for (int n = 0; n <= document.last_entry_number() + 1; ++n) flagged += document.is_page_object(n);
  EXPECT_EQ(3, flagged);
  for (int i = 1; i <= 3; ++i) {
    int number = 0, generation = -1;
    ASSERT_EQ(1, document.page_ref(i, &number, &generation));
    EXPECT_EQ(1, document.is_page_object(number));
    long long offset = 0;
    int gen = 0, type = -1;
    ASSERT_EQ(1, document.entry(number, &offset, &gen, &type));
    EXPECT_NE(ParsedDocument::kEntryFree, type);
  }
  EXPECT_EQ(0, document.is_page_object(document.root_number()));
  EXPECT_EQ(0, document.is_page_object(-1));
  EXPECT_EQ(0, document.is_page_object(document.last_entry_number() + 100));

  double x1, y1, x2, y2;
  ASSERT_EQ(1, document.page_box(1, &x1, &y1, &x2, &y2));
  EXPECT_DOUBLE_EQ(612.0, x2 - x1);
  EXPECT_DOUBLE_EQ(792.0, y2 - y1);
  EXPECT_EQ(0, document.page_box(4, &x1, &y1, &x2, &y2));
}

TEST_P(Inputs, RawStreamDataIsDecryptedButNotDecoded) {
  const Variant& v = GetParam();
  ParsedDocument document;
  ASSERT_EQ(1, document.open(path.c_str(), v.owner, nullptr));
  int number = 0, generation = 0;
  ASSERT_EQ(1, document.page_ref(2, &number, &generation));
  Object page = document.fetch(number, generation);
  ASSERT_TRUE(page.isDict());
  const Object& contents = page.dictLookupNF("Contents");
  ASSERT_TRUE(contents.isRef());
  Object stream = document.fetch(contents.getRefNum(), contents.getRefGen());
  std::vector<unsigned char> data;
  ASSERT_EQ(1, document.read_raw_stream(&stream, &data));
  std::string expected =
      qpdf("--show-object=" + std::to_string(contents.getRefNum()) + " --raw-stream-data");
  EXPECT_EQ(expected, std::string(data.begin(), data.end()));
  Object not_stream = document.fetch(number, generation);
  EXPECT_EQ(0, document.read_raw_stream(&not_stream, &data));
}

INSTANTIATE_TEST_SUITE_P(Variants, Inputs, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& info) {
                           return std::string(info.param.name);
                         });

TEST(ParsedDocumentOpen, FailuresAndDamage) {
  TempFolder folder;
  std::string plain = folder / "plain.pdf";
  ASSERT_EQ(1, write_plain_pdf(plain, 2, "Damaged"));
  std::string streams = folder / "streams.pdf";
  ASSERT_EQ(0, run_program({"qpdf", "--object-streams=generate", plain, streams}).exit_status);

  // A wrong startxref makes the core rebuild the table; it counts as classic.
  // The core cannot rebuild a file whose objects sit in object streams (it
  // finds no trailer dictionary): that file is refused.
  for (const std::string& source : {plain, streams}) {
    std::string bytes = read_file(source);
    size_t keyword = sheaf_test::last_startxref(bytes).keyword;
    ASSERT_NE(std::string::npos, keyword);
    bytes = bytes.substr(0, keyword) + "startxref\n77\n%%EOF\n";
    std::string damaged = source + ".damaged.pdf";
    ASSERT_NO_THROW(write_file(damaged, bytes));
    ParsedDocument document;
    int result = document.open(damaged.c_str(), nullptr, nullptr);
    if (source == streams) {
      EXPECT_EQ(-1, result);
      EXPECT_FALSE(document.is_open());
      EXPECT_EQ(nullptr, document.file_stream());
      continue;
    }
    ASSERT_EQ(1, result) << source;
    EXPECT_EQ(1, document.was_reconstructed());
    EXPECT_EQ(0, document.last_section_is_xref_stream());
    EXPECT_EQ(2, document.page_count());
    EXPECT_EQ(77, document.last_xref_offset());
  }

  std::string text = folder / "text.pdf";
  ASSERT_NO_THROW(write_file(text, "this is not a PDF file at all\n"));
  std::string empty = folder / "empty.pdf";
  ASSERT_NO_THROW(write_file(empty, ""));
  const std::string failures[] = {text, empty, folder / "missing.pdf", folder.path()};
  for (const std::string& name : failures) {
    ParsedDocument document;
    EXPECT_EQ(-1, document.open(name.c_str(), nullptr, nullptr)) << name;
    EXPECT_FALSE(document.is_open());
    EXPECT_EQ(nullptr, document.file_stream());
  }
  // Opening never creates a file.
  EXPECT_NE(0, access((folder / "missing.pdf").c_str(), F_OK));

  ParsedDocument document;
  EXPECT_EQ(0, document.open("", nullptr, nullptr));
  ASSERT_EQ(1, document.open(plain.c_str(), nullptr, nullptr));
  EXPECT_EQ(0, document.open(plain.c_str(), nullptr, nullptr));
  EXPECT_STREQ(plain.c_str(), document.file_name());
  EXPECT_DOUBLE_EQ(1.4, document.pdf_version());
  document.close();
  EXPECT_FALSE(document.is_open());
  EXPECT_EQ(1, document.open(plain.c_str(), nullptr, nullptr));
}

TEST(ParsedDocumentOpen, ProgressAndReadOnlyFlag) {
  TempFolder folder;
  std::string plain = folder / "plain.pdf";
  ASSERT_EQ(1, write_plain_pdf(plain, 16, "Progress"));
  ParsedDocument counted;
  int progress = 0;
  ASSERT_EQ(1, counted.open(plain.c_str(), nullptr, nullptr, &progress));
  EXPECT_EQ(7 + 8, progress);

  ParsedDocument bare;
  ASSERT_EQ(1, bare.open(plain.c_str(), nullptr, nullptr, nullptr, 1));
  EXPECT_EQ(1, bare.read_only());
  int number = 0, generation = 0;
  ASSERT_EQ(1, bare.page_ref(1, &number, &generation));
  EXPECT_EQ(0, bare.is_page_object(number));
}

TEST(ParsedDocumentOpen, OpenAndCloseLeaveTheFileAsItWas) {
  TempFolder folder;
  std::string plain = folder / "plain.pdf";
  ASSERT_EQ(1, write_plain_pdf(plain, 2, "Untouched"));
  std::string streams = folder / "streams.pdf";
  ASSERT_EQ(0, run_program({"qpdf", "--object-streams=generate", plain, streams}).exit_status);
  for (const std::string& name : {plain, streams}) {
    // An old time, so that any write would show.
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, name.c_str(), times, 0));
    std::string before = read_file(name);
    std::string sum_before = output_of({"sha1sum", name});
    {
      ParsedDocument document;
      ASSERT_EQ(1, document.open(name.c_str(), nullptr, nullptr));
      EXPECT_EQ(2, document.page_count());
      Object page = document.fetch(document.root_number(), document.root_generation());
      EXPECT_TRUE(page.isDict());
    }
    struct stat after;
    ASSERT_EQ(0, stat(name.c_str(), &after));
    EXPECT_EQ(1000000000, after.st_mtim.tv_sec);
    EXPECT_EQ(0, after.st_mtim.tv_nsec);
    EXPECT_EQ(before, read_file(name));
    EXPECT_EQ(sum_before, output_of({"sha1sum", name}));
  }
}

namespace {

// What the seam of the open by name does, once: rename fifo onto the name
// whose file the open found.
std::string fifo_to_rename;
int fifo_renames = 0;

void rename_fifo_onto_name(int folder, const char* name) {
  if (fifo_to_rename.empty()) return;
  ++fifo_renames;
  EXPECT_EQ(renameat(AT_FDCWD, fifo_to_rename.c_str(), folder, name), 0);
  fifo_to_rename.clear();
}

}  // namespace

// A FIFO renamed onto an input's name between the look at the name and the
// open (the seam of the open does it in that window) is never opened: a
// program waiting to write into it would be let through and lose its
// bytes. The input read is the regular file that the name led to.
TEST(ParsedDocumentOpen, AFifoRenamedOntoTheNameAsItIsOpenedIsNotOpened) {
  TempFolder folder;
  const std::string input = folder / "in.pdf", fifo = folder / "fifo";
  ASSERT_EQ(1, write_plain_pdf(input, 3, "Regular"));
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);
  fifo_to_rename = fifo;
  fifo_renames = 0;
  set_open_by_name_seam(rename_fifo_onto_name);
  {
    ParsedDocument document;
    EXPECT_EQ(ParsedDocument::kOpened, document.open(input.c_str(), nullptr, nullptr));
    EXPECT_EQ(3, document.page_count());
    EXPECT_EQ(1, document.writable());
  }
  set_open_by_name_seam(nullptr);
  EXPECT_EQ(1, fifo_renames);  // the open went through the look, then the open
  char events[4096];
  EXPECT_EQ(-1, read(watch, events, sizeof events)) << "the FIFO was opened";
  close(watch);
  struct stat named;
  ASSERT_EQ(0, lstat(input.c_str(), &named));
  EXPECT_TRUE(S_ISFIFO(named.st_mode));
}

// Closing a file opened for writing reports a write that its stream could
// not hand to the file (here a file-size limit; a network file system
// reports deferred writes at the close): 0, where a clean close gives 1.
TEST(ParsedDocumentOpen, CloseReportsAWriteThatFailed) {
  TempFolder folder;
  std::string plain = folder / "plain.pdf";
  ASSERT_EQ(1, write_plain_pdf(plain, 2, "Closed"));
  {
    ParsedDocument document;
    ASSERT_EQ(1, document.open(plain.c_str(), nullptr, nullptr));
    EXPECT_EQ(1, document.close());
  }
  // The limit is set in a child, so that the tests' own files are not held to it.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ParsedDocument document;
    if (document.open(plain.c_str(), nullptr, nullptr) != 1 || !document.writable()) _exit(10);
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(11);
    limit.rlim_cur = static_cast<rlim_t>(document.file_size());
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(12);
    // One byte past the limit, held in the stream's buffer until the close.
    FILE* stream = document.file_stream();
    if (fseek(stream, 0, SEEK_END) != 0 || fwrite("x", 1, 1, stream) != 1) _exit(13);
    _exit(document.close() == 0 ? 0 : 14);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
}

// Without write permission the file still opens (for reading only), and its
// objects and stream data can be read.
TEST(ParsedDocumentOpen, ReadOnlyInputOpens) {
  TempFolder folder;
  std::string plain = folder / "plain.pdf";
  ASSERT_EQ(1, write_plain_pdf(plain, 2, "ReadOnly"));
  ASSERT_EQ(0, chmod(plain.c_str(), 0444));
  ASSERT_EQ(0, chmod(folder.path().c_str(), 0755));
  std::string out_folder = folder / "out";
  ASSERT_EQ(0, mkdir(out_folder.c_str(), 0777));
  ASSERT_EQ(0, chmod(out_folder.c_str(), 0777));
  std::string copy = out_folder + "/copy.pdf";

  auto check = [&plain, &copy]() -> int {
    // Exit codes tell the parent which step failed.
    if (access(plain.c_str(), W_OK) == 0) return 10;
    ParsedDocument document;
    if (document.open(plain.c_str(), nullptr, nullptr) != 1) return 11;
    if (document.writable() != 0 || !document.file_stream()) return 12;
    int number = 0, generation = 0;
    if (!document.page_ref(2, &number, &generation)) return 13;
    Object page = document.fetch(number, generation);
    if (!page.isDict()) return 14;
    const Object& contents = page.dictLookupNF("Contents");
    Object stream = document.fetch(contents.getRefNum(), contents.getRefGen());
    std::vector<unsigned char> data;
    if (!document.read_raw_stream(&stream, &data) || data.empty()) return 15;
    // Writing through the stream fails instead of changing the file.
    if (fseek(document.file_stream(), 0, SEEK_END) != 0) return 16;
    if (fwrite("x", 1, 1, document.file_stream()) == 1 && fflush(document.file_stream()) == 0)
      return 17;
    // Its pages go into a new file.
    PdwContext* writer = pdw_create_file(copy.c_str(), 14);
    if (!writer) return 18;
    pdw_use_source(writer, document.file_name(), 1);
    for (int page = 1; page <= document.page_count(); ++page) {
      document.page_ref(page, &number, &generation);
      CopyQueueNode* head = new CopyQueueNode();
      CopyQueueNode* tail = head;
      copy_page_objects(&document, writer, number, generation, &tail);
      flush_copied_objects(writer, head);
      free_copy_queue(writer, head);
    }
    return pdw_finish_file(writer) ? 0 : 19;
  };

  if (geteuid() != 0) {
    EXPECT_EQ(0, check());
    std::string message;
    EXPECT_TRUE(check_pdf(copy, 2, &message)) << message;
    return;
  }
  // The superuser may write anything: check as an ordinary user.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(20);
    _exit(check());
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  std::string message;
  EXPECT_TRUE(check_pdf(copy, 2, &message)) << message;
}

TEST(ReadingCoreParams, FirstHolderCreatesLastDeletes) {
  ASSERT_EQ(0, ReadingCoreParams::live_count());
  EXPECT_FALSE(globalParams);
  {
    ParsedDocument first;
    EXPECT_TRUE(globalParams);
    GlobalParams* shared = globalParams.get();
    {
      ParsedDocument second;
      EXPECT_EQ(2, ReadingCoreParams::live_count());
      EXPECT_EQ(shared, globalParams.get());
    }
    EXPECT_TRUE(globalParams);
  }
  EXPECT_EQ(0, ReadingCoreParams::live_count());
  EXPECT_FALSE(globalParams);
  ParsedDocument third;
  EXPECT_TRUE(globalParams);
}

TEST(StartxrefTail, FindsTheLastKeyword) {
  struct Case {
    const char* tail;
    int found;
    long long offset;
  } cases[] = {
      {"startxref\n1234\n%%EOF\n", 1, 1234},
      {"startxref 12\n%%EOF startxref\r\n\r\n99\r%%EOF", 1, 99},
      {"trailer <<>>\nstartxref\n%%EOF\n", 0, 0},
      {"no keyword here", 0, 0},
      {"startxref\n99999999999999999999999\n", 0, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    long long offset = 0;
    EXPECT_EQ(c.found, find_last_startxref(c.tail, (long)strlen(c.tail), &offset)) << c.tail;
    if (c.found) {
      EXPECT_EQ(c.offset, offset) << c.tail;
    }
  }
}
