// Files opened by name where /proc is missing (a chroot, a sandbox or a
// container without it): the program's inputs, a new document's existing
// file and a file under a lease still open, through the name itself, and
// a FIFO renamed onto the name between the look and the open is refused
// once opened. /proc is made missing through the seam of the folder of
// the descriptors' links, and, where this process may make one, in a mount
// namespace of a child process whose /proc is an empty folder.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "app/reading/parsed_document.h"
#include "platform/named_files.h"
#include "support/file_lease.h"
#include "support/folder_test.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "support/writer_errors.h"
#include "writer/pdw.h"

namespace {

using NamedFiles = sheaf_test::FolderTest;

// Runs body in a child process whose mount namespace has an empty folder
// (a tmpfs) mounted over /proc: the child's exit status is body's, 100
// when the namespace could not be made (this process may not make one),
// 101 when /proc/self/fd is still there.
int without_proc_in_child(const std::function<int()>& body) {
  return sheaf_test::exit_status_in_child([&] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
      return 100;
    if (access("/proc/self/fd", F_OK) == 0) return 101;
    alarm(60);
    return body();
  });
}

// A new document of one page over file, made by pdw_create_file or
// pdw_open_output: "" when the open and the end gave 1 without a report.
std::string new_document_over(const std::string& file, bool create) {
  sheaf_test::WriterErrors errors;
  PdwContext* ctx = create ? pdw_create_file(file.c_str(), 14) : pdw_new();
  if (!create && ctx && pdw_open_output(ctx, file.c_str()) != 1) {
    pdw_delete(ctx);
    ctx = nullptr;
  }
  if (!ctx) return "the open was refused: " + testing::PrintToString(errors.reports());
  pdw_begin_page(ctx, 612, 792, 0);
  pdw_set_font(ctx, pdw_find_font(ctx, "Helvetica", "WinAnsi", 0), 14);
  pdw_show_text_at(ctx, "New document", 72, 100);
  pdw_end_page(ctx);
  if (pdw_finish_file(ctx) != 1)
    return "the end gave 0: " + testing::PrintToString(errors.reports());
  return errors.reports().empty() ? "" : testing::PrintToString(errors.reports());
}

// The program's command run in folder (its front end, in this process):
// "" when it exited with 0.
std::string command_in(const std::string& folder, const std::string& command) {
  const sheaf_test::ProgramResult run = sheaf_test::run_front_end(folder, command, true);
  return run.exit_status == 0 ? "" : run.out + run.err;
}

// Runs open while this process holds a lease on file, given up at its
// break: "" when the break came and open gave true.
std::string opens_under_lease(const std::string& file, const std::function<bool()>& open) {
  sheaf_test::LeaseSignal signals;
  const int held = sheaf_test::take_lease(file);
  if (held < 0) return std::string("no lease: ") + std::strerror(errno);
  bool opened = false;
  const bool broken = sheaf_test::lease_broken_while(signals, held, [&] { opened = open(); });
  close(held);
  if (!broken) return "the open met no lease";
  return opened ? "" : "the open failed";
}

// The seam of the open by name renames g_renamed (a FIFO, or another
// program's file) onto the name, once.
std::string g_renamed;

void rename_onto_name(int folder, const char* name) {
  if (g_renamed.empty()) return;
  EXPECT_EQ(renameat(AT_FDCWD, g_renamed.c_str(), folder, name), 0);
  g_renamed.clear();
}

}  // namespace

// Without /proc, each row does what it does with it: the program merges,
// splits and deletes pages of real inputs, their outputs whole; a new
// document made over an existing regular file with either call ends with
// 1 and is whole there; an input and a file opened for appending that are
// under a lease open once the lease is broken. A FIFO renamed onto an
// input's name between the look at the name and its open is opened then
// (the name alone reaches a file), and refused at once: the open gives
// EINVAL, without waiting for the FIFO's writer.
TEST_F(NamedFiles, WithoutProcInputsAndExistingNamesStillOpen) {
  const struct {
    const char* name;
    // What the row does, without /proc: "" when it went as it should, else
    // what went otherwise.
    std::function<std::string()> act;
    // What is left of it then, checked with /proc: "" when it is as it
    // should be.
    std::function<std::string()> check;
  } rows[] = {
      {"a merge", [&] { return command_in(dir, "-i a.pdf -i b.pdf -o merged.pdf"); },
       [&] {
         return sheaf_test::whole_file_fault(
             path("merged.pdf"), {{"a page 1"}, {"a page 2"}, {"a page 3"}, {"b page 1"}});
       }},
      {"a split", [&] { return command_in(dir, "-i a.pdf -s -o parts/"); },
       [&] {
         std::string fault;
         for (int page = 1; page <= 3 && fault.empty(); page++)
           fault = sheaf_test::whole_file_fault(path("parts/a_000" + std::to_string(page) + ".pdf"),
                                                {{"a page " + std::to_string(page)}});
         return fault;
       }},
      {"a deletion", [&] { return command_in(dir, "-i a.pdf -d 2 -o kept.pdf"); },
       [&] {
         return sheaf_test::whole_file_fault(path("kept.pdf"), {{"a page 1"}, {"a page 3"}});
       }},
      {"pdw_create_file over an existing regular file",
       [&] { return new_document_over(path("b.pdf"), true); },
       [&] { return sheaf_test::whole_file_fault(path("b.pdf"), {{"New document"}}); }},
      {"pdw_open_output over an existing regular file",
       [&] { return new_document_over(path("b.pdf"), false); },
       [&] { return sheaf_test::whole_file_fault(path("b.pdf"), {{"New document"}}); }},
      {"an input under a lease",
       [&] {
         return opens_under_lease(path("a.pdf"), [&] {
           ParsedDocument document;
           return document.open(path("a.pdf").c_str(), nullptr, nullptr) == 1;
         });
       },
       [] { return std::string(); }},
      {"a file opened for appending under a lease",
       [&] {
         return opens_under_lease(path("a.pdf"), [&] {
           int code = 0;
           PdwContext* ctx = pdw_open_existing_file(path("a.pdf").c_str(), &code);
           return ctx && pdw_finish_file(ctx) == 1 && code == 1;
         });
       },
       [&] { return sheaf_test::check_pdf(path("a.pdf"), 3) ? "" : "a.pdf is not whole"; }},
      {"a FIFO renamed onto an input's name as it is opened",
       [&] {
         g_renamed = path("fifo");
         if (mkfifo(g_renamed.c_str(), 0600) != 0) return std::string("no FIFO");
         set_open_by_name_seam(rename_onto_name);
         const int fd = open_regular_file_by_name(path("c.pdf").c_str(), O_RDONLY | O_CLOEXEC);
         const int error = errno;
         set_open_by_name_seam(nullptr);
         if (fd >= 0) close(fd);
         return fd < 0 && error == EINVAL ? "" : "the open gave " + std::to_string(fd);
       },
       [&] {
         struct stat named;
         return lstat(path("c.pdf").c_str(), &named) == 0 && S_ISFIFO(named.st_mode)
                    ? ""
                    : "the FIFO is not at the name";
       }},
      // Another program's own file, renamed onto the name that a new
      // document opens: refused as a name another program took, and left.
      {"another program's file renamed onto an existing name as a new document opens it",
       [&] {
         g_renamed = path("theirs.pdf");
         sheaf_test::write_file(g_renamed, "another program's file");
         set_open_by_name_seam(rename_onto_name);
         const std::string said = new_document_over(path("b.pdf"), false);
         set_open_by_name_seam(nullptr);
         const std::string want =
             "the open was refused: " +
             testing::PrintToString(std::vector<std::pair<int, std::string>>{
                 {PDW_ERR_STATE, path("b.pdf") +
                                     " was replaced or removed by another program as it was "
                                     "opened; it is left as it is"}});
         return said == want ? "" : said;
       },
       [&] {
         return sheaf_test::read_file(path("b.pdf")) == "another program's file"
                    ? ""
                    : "the other program's file is not at the name";
       }},
  };
  const bool namespaces = without_proc_in_child([] { return 0; }) == 0;
  if (!namespaces)
    std::cout << "No mount namespace can be made here: the rows run without /proc through the "
                 "seam alone.\n";
  const std::string missing = path("no-proc");
  for (bool in_namespace : {false, true}) {
    if (in_namespace && !namespaces) continue;
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.name) +
                   (in_namespace ? ", in a mount namespace without /proc" : ", through the seam"));
      sheaf_test::remove_tree(path("parts"));
      for (const char* made : {"merged.pdf", "kept.pdf", "fifo", "c.pdf"})
        std::remove(path(made).c_str());
      ASSERT_TRUE(sheaf_test::write_labelled_documents(dir, {{"a", 3}, {"b", 1}, {"c", 1}}));
      if (in_namespace) {
        const int status = without_proc_in_child([&] {
          const std::string fault = row.act();
          if (!fault.empty()) std::cerr << fault << "\n";
          return fault.empty() ? 0 : 1;
        });
        EXPECT_EQ(status, 0);
      } else {
        set_descriptor_links_folder(missing.c_str());
        const std::string fault = row.act();
        set_descriptor_links_folder(nullptr);
        EXPECT_EQ(fault, "");
      }
      EXPECT_EQ(row.check(), "");
    }
  }
}
