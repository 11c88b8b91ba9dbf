// The program's merge and split of one input: the input on disk merged into
// one output file, then split into files of single pages (at most the first
// eight), each through the whole command line as the user gives it.
#include <sys/stat.h>

#include "app/cli/front_end.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input = sheaf_test::write_input("input.pdf", data, size);
  std::string parts = sheaf_test::folder() / "parts";
  sheaf_test::remove_tree(parts);
  mkdir(parts.c_str(), 0777);
  front_end_main("-i \"" + input + "\" -o \"" + (sheaf_test::folder() / "merged.pdf") + "\"");
  front_end_main("-i \"" + input + "\" 1-8 -s -o \"" + parts + "/\"");
  sheaf_test::remove_tree(parts);
  return 0;
}
