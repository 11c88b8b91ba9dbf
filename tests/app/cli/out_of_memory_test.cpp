// Memory that cannot be had while the program runs.
//
// A page whose copy meets a refused allocation fails its output like any
// failed write: nothing of that output is put in place and the run fails.
// Memory that the program's own code cannot have (std::bad_alloc) fails the
// command with its "not enough memory" message, the same way. The commands
// run in this process (front_end_main); once a known page was copied (the
// commands' page-copied hook), either the writer of each new output, given
// an allocator that refuses one allocation, refuses the next page's copy
// one, or the hook throws std::bad_alloc as an allocation of the program's
// would.
//
// The program as a whole, run with an allocator preloaded
// (tests/tools/refuse_allocation.cpp) that refuses its N-th allocation, for
// a spread of N over a merge with a stamp, a split every 2 pages and a
// deletion over its own input: each run ends whole (exit 0, every output
// there with every page and its text), or failed (exit 1 with a message,
// or ended by the reading core, which aborts when it finds no memory), with
// its inputs and any older output as they were; no temporary file is ever
// left.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "app/cli/commands.h"
#include "app/document/document_handle.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "writer/pdw.h"
#include "writer/pdw_bridge.h"

using namespace sheaf_test;

namespace {

// Empty when the file is whole with a page for each of texts, page k
// showing texts[k - 1] and, when stamp is not empty, the stamp's text;
// otherwise what is wrong.
std::string output_fault(const std::string& path, const std::vector<std::string>& texts,
                         const std::string& stamp) {
  std::vector<std::vector<std::string>> shown;
  for (const std::string& text : texts) {
    shown.push_back({text});
    if (!stamp.empty()) shown.back().push_back(stamp);
  }
  return whole_file_fault(path, shown);
}

// ---------------------------------------------------------------------------
// A page whose copy meets a refused allocation.

// The allocator of each output's writer: refuses one allocation once armed.
int refusal_armed = 0;
int refusals_made = 0;

void* refusing_alloc(PdwContext* ctx, size_t size, const char* text) {
  if (refusal_armed) {
    refusal_armed = 0;
    ++refusals_made;
    return nullptr;
  }
  return pdw_default_alloc(ctx, size, text);
}

void* refusing_realloc(PdwContext* ctx, void* block, size_t size, const char* text) {
  if (refusal_armed) {
    refusal_armed = 0;
    ++refusals_made;
    return nullptr;
  }
  return pdw_default_realloc(ctx, block, size, text);
}

// The writer of a new output, as pdw_create_file makes it, over the
// refusing allocator. The outputs are begun as PDF 1.4, the version of a
// new context.
PdwContext* refusing_writer(int descriptor, const char* path, int version) {
  if (version != 14) return nullptr;
  PdwContext* ctx =
      pdw_new_ex(nullptr, refusing_alloc, refusing_realloc, pdw_default_free, nullptr);
  const int opened = descriptor < 0 ? pdw_open_output(ctx, path)
                                    : pdw_open_output_descriptor(ctx, descriptor, path);
  if (ctx && opened != 1) {
    pdw_delete(ctx);
    return nullptr;
  }
  return ctx;
}

// What happens once this page of this input was copied: the writer's
// refusal is armed, or std::bad_alloc is thrown.
std::string planned_input;
int planned_page = 0;
bool planned_throw = false;
int planned_reached = 0;

void after_planned_page(const std::string& input_path, int page) {
  if (input_path != planned_input || page != planned_page) return;
  ++planned_reached;
  if (planned_throw) throw std::bad_alloc();
  refusal_armed = 1;
}

struct MemoryCase {
  const char* name;
  const char* command;     // in the test folder, which holds x.pdf (6 pages), a.pdf and b.pdf (3)
  const char* input;       // once this input's page...
  int after_page;          // ...was copied, the writer refuses the next page's copy, or...
  bool thrown;             // ...the program's own allocation fails (std::bad_alloc)
  const char* failed;      // the path reported, in the test folder...
  const char* message;     // ...with this message...
  const char* logged;      // ...and this log entry
  const char* out_folder;  // the listing of out/ after the run
  std::vector<std::vector<std::string>> parts;  // the texts of each part left in out/
};

const char kCannotCreate[] = "Can't create target file.";
const char kNoMemory[] = "Not enough memory.";

const MemoryCase kMemoryCases[] = {
    // Page 4 is the third page kept.
    {"DeleteOverItsInputPageRefused",
     "-i x.pdf -d 2 -o x.pdf",
     "x.pdf",
     3,
     false,
     "x.pdf",
     "Delete specify pages failed, can't create target file.",
     kCannotCreate,
     "",
     {}},
    {"DeleteOverItsInputNoMemory",
     "-i x.pdf -d 2 -o x.pdf",
     "x.pdf",
     3,
     true,
     "x.pdf",
     "Delete specify pages failed, not enough memory.",
     kNoMemory,
     "",
     {}},
    // The second part's second page: the first part stays, no part after it is written.
    {"SplitEveryTwoPageRefused",
     "-i x.pdf -e 2 -o out/",
     "x.pdf",
     3,
     false,
     "out/x_0002.pdf",
     "Split failed, can't create target file.",
     kCannotCreate,
     "x_0001.pdf\n",
     {{"x page 1", "x page 2"}}},
    {"SplitEveryTwoNoMemory",
     "-i x.pdf -e 2 -o out/",
     "x.pdf",
     3,
     true,
     "x.pdf",
     "Split failed, not enough memory.",
     kNoMemory,
     "x_0001.pdf\n",
     {{"x page 1", "x page 2"}}},
    // The last page of the first input: the merge stops there.
    {"MergeOverAnOlderOutputPageRefused",
     "-i a.pdf -i b.pdf -o m.pdf",
     "a.pdf",
     2,
     false,
     "m.pdf",
     "Merge failed, can't create target file.",
     kCannotCreate,
     "",
     {}},
    {"MergeOverAnOlderOutputNoMemory",
     "-i a.pdf -i b.pdf -o m.pdf",
     "a.pdf",
     2,
     true,
     "m.pdf",
     "Merge failed, not enough memory.",
     kNoMemory,
     "",
     {}},
};

void PrintTo(const MemoryCase& c, std::ostream* out) {
  *out << c.name;
}

class CommandMeetsRefusedMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(CommandMeetsRefusedMemory, FailsItsOutputAndPutsNothingOfItInPlace) {
  const MemoryCase& c = GetParam();
  TempFolder tmp, logs;
  ASSERT_TRUE(write_labelled_documents(tmp.path(), {{"x", 6}, {"a", 3}, {"b", 3}}));
  write_file(tmp / "m.pdf", read_file(tmp / "x.pdf"));  // an older output
  ASSERT_EQ(mkdir((tmp / "out").c_str(), 0755), 0);
  std::map<std::string, std::string> before;
  for (const char* name : {"x.pdf", "a.pdf", "b.pdf", "m.pdf"})
    before[name] = read_file(tmp / name);

  planned_input = tmp / c.input;
  planned_page = c.after_page;
  planned_throw = c.thrown;
  planned_reached = 0;
  refusal_armed = 0;
  refusals_made = 0;
  set_new_file_writer_maker(refusing_writer);
  set_page_copied_hook(after_planned_page);
  const ProgramResult run =
      run_front_end(tmp.path(), std::string(c.command) + " -l " + (logs / "run.log"));
  set_page_copied_hook(nullptr);
  set_new_file_writer_maker(nullptr);
  ASSERT_EQ(planned_reached, 1) << "the planned page was not copied";
  ASSERT_EQ(refusals_made, c.thrown ? 0 : 1) << "the writer refused no allocation";

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "[" + tmp / c.failed + "]\r\n" + c.message + "\r\n");
  EXPECT_EQ(read_file(logs / "run.log"), tmp / c.failed + "\r\n" + c.logged + "\r\n");
  // The inputs and the older output are as they were; no temporary file is left.
  for (const auto& file : before)
    EXPECT_TRUE(read_file(tmp / file.first) == file.second) << file.first;
  EXPECT_EQ(folder_listing(tmp.path()), "a.pdf\nb.pdf\nm.pdf\nout\nx.pdf\n");
  EXPECT_EQ(folder_listing(tmp / "out"), c.out_folder);
  for (std::size_t k = 0; k < c.parts.size(); ++k) {
    const std::string part = tmp / ("out/x_000" + std::to_string(k + 1) + ".pdf");
    EXPECT_EQ(output_fault(part, c.parts[k], ""), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandMeetsRefusedMemory, ::testing::ValuesIn(kMemoryCases),
                         [](const ::testing::TestParamInfo<MemoryCase>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// The program run with its N-th allocation refused.

// Memory that cannot be had before any command starts (the first
// allocation: the command line's text) is said on a line of its own.
TEST(RefusedAllocationBeforeACommand, IsSaidAlone) {
  TempFolder folder;
  ASSERT_TRUE(write_labelled_documents(folder.path(), {{"x", 2}}));
  const std::string before = read_file(folder / "x.pdf");
  ProgramResult run = run_program({SHEAF_BINARY, "-i", "x.pdf", "-d", "2", "-o", "x.pdf"},
                                  refusing_environment(1, ""), folder.path());
  EXPECT_EQ(run.exit_status, 1) << run.messages();
  EXPECT_EQ(run.out, "Not enough memory.\r\n");
  EXPECT_EQ(folder_listing(folder.path()), "x.pdf\n");
  EXPECT_TRUE(read_file(folder / "x.pdf") == before);
}

struct ExpectedOutput {
  const char* name;                // in the job's folder
  std::vector<std::string> pages;  // the text of each page
};

struct Job {
  const char* name;
  // Run in a folder that holds x.pdf (6 pages), a.pdf and b.pdf (3 pages
  // each), an older output m.pdf and an empty folder out/.
  const char* command;
  std::vector<ExpectedOutput> outputs;  // what a run that succeeds writes
  const char* stamp;                    // on every page of every output, or ""
};

const Job kJobs[] = {
    {"MergeWithAStamp",
     "-i a.pdf -i b.pdf -tt Stamped -o m.pdf",
     {{"m.pdf", {"a page 1", "a page 2", "a page 3", "b page 1", "b page 2", "b page 3"}}},
     "Stamped"},
    {"SplitEveryTwoPages",
     "-i x.pdf -e 2 -o out/",
     {{"out/x_0001.pdf", {"x page 1", "x page 2"}},
      {"out/x_0002.pdf", {"x page 3", "x page 4"}},
      {"out/x_0003.pdf", {"x page 5", "x page 6"}}},
     ""},
    {"DeleteOverItsInput",
     "-i x.pdf -d 2 -o x.pdf",
     {{"x.pdf", {"x page 1", "x page 3", "x page 4", "x page 5", "x page 6"}}},
     ""},
};

void PrintTo(const Job& job, std::ostream* out) {
  *out << job.name;
}

// The files every run starts from, made once.
class RefusedAllocation : public ::testing::TestWithParam<Job> {
 protected:
  static void SetUpTestSuite() {
    TempFolder made;
    ASSERT_TRUE(write_labelled_documents(made.path(), {{"x", 6}, {"a", 3}, {"b", 3}}));
    for (const char* name : {"x.pdf", "a.pdf", "b.pdf"}) files_[name] = read_file(made / name);
    // An output of an earlier run, at the merge's output name.
    files_["m.pdf"] = files_["x.pdf"];
  }

  // Runs the job in folder, a fresh one, with the allocator's settings of
  // env.
  ProgramResult run_job(const Job& job, const std::vector<std::pair<std::string, std::string>>& env,
                        const TempFolder& folder) const {
    for (const auto& file : files_) write_file(folder / file.first, file.second);
    EXPECT_EQ(mkdir((folder / "out").c_str(), 0755), 0);
    return run_program(command_line({SHEAF_BINARY}, job.command), env, folder.path());
  }

  // What is wrong with a run whose N-th allocation was refused; "" when
  // nothing is.
  std::string fault(const Job& job, const TempFolder& folder, const ProgramResult& run) const;

  static std::map<std::string, std::string> files_;
};

std::map<std::string, std::string> RefusedAllocation::files_;

std::string RefusedAllocation::fault(const Job& job, const TempFolder& folder,
                                     const ProgramResult& run) const {
  for (const char* place : {"", "out"}) {
    const std::string listing = folder_listing(folder / place);
    if (listing.find(".sheaf-") != std::string::npos) return "a temporary file is left: " + listing;
  }
  if (run.err.find("Sanitizer") != std::string::npos) return "a sanitizer's report";
  const bool whole = run.exit_status == 0;
  const bool failed = run.exit_status == 1;
  // Only the reading core ends the run by itself, when it finds no memory.
  const bool ended =
      run.end_signal == SIGABRT && run.err.find("Out of memory") != std::string::npos;
  if (!whole && !failed && !ended) return "neither exit 0 nor 1 nor the reading core's abort";
  if (failed && run.out.find("failed, ") == std::string::npos &&
      run.out.find("Not enough memory.") == std::string::npos)
    return "a failure without a message";
  // The stamp's text can be drawn: only memory stops it, which fails the
  // command.
  if (run.err.find("not stamped") != std::string::npos) return "an output put in place unstamped";

  // What the run started from is as it was, but for the outputs of a run
  // that succeeded and a split's parts put in place before a failure.
  for (const auto& file : files_) {
    const std::string path = folder / file.first;
    const ExpectedOutput* output = nullptr;
    for (const ExpectedOutput& o : job.outputs)
      if (file.first == o.name) output = &o;
    if (output && whole) continue;
    if (read_file(path) != file.second) return file.first + " is not as it was";
  }
  for (const ExpectedOutput& output : job.outputs) {
    const std::string path = folder / output.name;
    if (!whole && files_.count(output.name) == 0 && !path_exists(path)) continue;
    if (!whole && files_.count(output.name) && read_file(path) == files_.at(output.name)) continue;
    const std::string wrong = output_fault(path, output.pages, job.stamp);
    if (!wrong.empty()) return wrong;
  }
  return "";
}

// The allocations to refuse: every one of the first few (the command line),
// a spread over the whole run (the reading core's set-up, the inputs'
// parse, the page copies, the writer's end, the stamp) and a closer one
// over its last tenth, where the last outputs are finished and stamped.
std::vector<long> refused_allocations(long count) {
  std::vector<long> refused;
  for (long n = 1; n <= 8 && n <= count; ++n) refused.push_back(n);
  const long kSpread = 40, kEnd = 16;
  for (long k = 0; k < kSpread; ++k) refused.push_back(9 + (count - 9) * k / kSpread);
  const long end = count - count / 10;
  for (long k = 0; k < kEnd; ++k) refused.push_back(end + (count - end) * k / kEnd + 1);
  return refused;
}

TEST_P(RefusedAllocation, EndsWholeOrFailsLeavingWhatWasThere) {
  const Job& job = GetParam();
  // The runs that the reading core ends write no core file.
  struct rlimit no_core = {0, 0};
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);

  // Nothing refused: the run succeeds, and its allocations are counted.
  long count = 0;
  {
    TempFolder folder, counted;
    ProgramResult run = run_job(job, refusing_environment(0, counted / "count"), folder);
    ASSERT_EQ(run.exit_status, 0) << run.messages();
    ASSERT_EQ(fault(job, folder, run), "");
    count = std::atol(read_file(counted / "count").c_str());
  }
  ASSERT_GT(count, 1000) << "the allocations were not counted";

  int refused_runs = 0;
  for (long n : refused_allocations(count)) {
    TempFolder folder;
    ProgramResult run = run_job(job, refusing_environment(n, ""), folder);
    if (run.exit_status != 0) ++refused_runs;
    const std::string wrong = fault(job, folder, run);
    EXPECT_EQ(wrong, "") << "allocation " << n << " of " << count << " refused:\n"
                         << run.messages();
  }
  // The allocator did refuse: most runs cannot succeed without the allocation.
  EXPECT_GT(refused_runs, 20);
}

INSTANTIATE_TEST_SUITE_P(Program, RefusedAllocation, ::testing::ValuesIn(kJobs),
                         [](const ::testing::TestParamInfo<Job>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
