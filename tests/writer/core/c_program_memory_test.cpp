// Memory that cannot be had in a C program that uses the writer. Some of
// the writer's calls reach the platform layer and the C++ standard
// library, which allocate with operator new and throw std::bad_alloc when
// memory cannot be had: a UTF-16 title in the macros of a stamp text
// (converted to the system code page), a font in the encoding of the
// system code page, the encoding of stamp texts, an installed face, the
// resource configuration beside the program, and an existing file under a
// lease (opened again through /proc/self/fd once the lease is broken). No
// exception may leave a call made from C: it would end the program.
//
// The C program (tests/tools/c_writer.c) makes a new document through
// those calls and stamps an existing file under a lease, with an
// allocator preloaded (tests/tools/refuse_allocation.cpp) that refuses its
// N-th call of operator new, for every N up to what the whole run makes.
// Each run exits 0 with both files whole, or 1 with memory that cannot be
// had reported (code 1); never by a signal (the abort of an uncaught
// exception), nor with a sanitizer's report. Only operator new is refused
// here: the writer's own blocks go through the context's callbacks, which
// tests/writer/core/refused_memory_test.cpp refuses, and a C library
// beneath the writer (fontconfig) is not written to outlive a refused
// malloc.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/file_lease.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "writer/pdw.h"

namespace {

using namespace sheaf_test;

// The face that the program asks for, installed with the system's fonts.
const char kFace[] = "DejaVu Sans";
// The system code page of the runs, under a name longer than a short
// string holds, so that each copy of the name takes an allocation: an
// encoding is built from its characters.
const char kCodePage[] = "ISO_8859-15:1998";
// "Caf\u00e9 title" in UTF-16BE, the title of both files.
const unsigned char kTitle[] = {0, 'C', 0, 'a', 0, 'f', 0, 0xE9, 0, ' ',
                                0, 't', 0, 'i', 0, 't', 0, 'l',  0, 'e'};
const char kTitleText[] = "Caf\xC3\xA9 title";

// The existing file that the program stamps: one page showing "Old page",
// with the UTF-16 title. Result its bytes, or "".
std::string existing_file(const TempFolder& folder) {
  const std::string path = folder / "made.pdf";
  PdwContext* ctx = pdw_create_file(path.c_str(), 14);
  if (!ctx) return "";
  pdw_set_info(ctx, PDW_INFO_TITLE, kTitle, sizeof kTitle, 1);
  pdw_begin_page(ctx, 612, 792, 0);
  pdw_set_font(ctx, pdw_find_font(ctx, "Helvetica", "WinAnsi", 0), 14);
  pdw_show_text_at(ctx, "Old page", 72, 700);
  pdw_end_page(ctx);
  return pdw_finish_file(ctx) == 1 ? read_file(path) : "";
}

// A run of the program in folder over a fresh copy of the existing file,
// held under a lease that the program's open breaks.
struct LeasedRun {
  ProgramResult program;
  bool lease_broken = false;
};

LeasedRun run_program_over(const TempFolder& folder, const std::string& existing,
                           std::vector<std::pair<std::string, std::string>> environment) {
  LeasedRun run;
  const std::string old_file = folder / "old.pdf";
  write_file(old_file, existing);
  remove_tree(folder / "new.pdf");
  environment.push_back({"SHEAF_CODEPAGE", kCodePage});
  const LeaseSignal signals;
  const int held = take_lease(old_file);
  EXPECT_GE(held, 0) << errno;
  run.lease_broken = lease_broken_while(signals, held, [&] {
    run.program = run_program({SHEAF_C_WRITER, folder / "new.pdf", old_file, kFace}, environment,
                              folder.path());
  });
  close(held);
  return run;
}

// What is wrong with a run; "" when nothing is.
std::string run_fault(const TempFolder& folder, const ProgramResult& run) {
  if (run.end_signal != 0) return "ended by signal " + std::to_string(run.end_signal);
  for (const char* report : {"terminate called", "Sanitizer", "runtime error"})
    if (run.err.find(report) != std::string::npos) return std::string("\"") + report + "\"";
  if (run.exit_status == 1) return "";
  if (run.exit_status != 0) return "exit " + std::to_string(run.exit_status);
  const std::string title = std::string("Title: ") + kTitleText;
  // Each file is whole, of one page that shows every one of its texts.
  std::string fault = whole_file_fault(folder / "new.pdf", {{title, "Installed face"}});
  if (fault.empty())
    fault = whole_file_fault(folder / "old.pdf",
                             {{"Old page", std::string("Stamp 1 of 1: ") + kTitleText}});
  return fault;
}

TEST(CProgramMeetsRefusedMemory, NoExceptionLeavesTheWriter) {
  // A run ended by an abort writes no core file.
  struct rlimit no_core = {0, 0};
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
  TempFolder folder, counted;
  const std::string existing = existing_file(folder);
  ASSERT_FALSE(existing.empty());

  // Nothing refused: the run succeeds, breaks the lease, and its
  // allocations are counted.
  LeasedRun clean =
      run_program_over(folder, existing, refusing_environment(0, counted / "count", true));
  ASSERT_EQ(clean.program.exit_status, 0) << clean.program.messages();
  ASSERT_EQ(run_fault(folder, clean.program), "");
  EXPECT_TRUE(clean.lease_broken);
  const long count = std::atol(read_file(counted / "count").c_str());
  ASSERT_GT(count, 10) << "the allocations were not counted";

  int failed_runs = 0;
  for (long n = 1; n <= count; ++n) {
    LeasedRun run = run_program_over(folder, existing, refusing_environment(n, "", true));
    if (run.program.exit_status != 0) ++failed_runs;
    EXPECT_EQ(run_fault(folder, run.program), "")
        << "allocation " << n << " of " << count << " refused:\n"
        << run.program.messages();
  }
  // The allocator did refuse: most runs cannot succeed without the allocation.
  EXPECT_GT(failed_runs, count / 2);
}

}  // namespace
