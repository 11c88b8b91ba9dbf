// The program's merge and split of one input: the input on disk merged into
// one output file, then split into files of single pages (at most the first
// eight), each through the whole command line as the user gives it.
#include <filesystem>

#include "app/cli/front_end.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input = sheaf_fuzz::write_input("input.pdf", data, size);
  std::string parts = sheaf_fuzz::folder() / "parts";
  std::error_code ignored;
  std::filesystem::remove_all(parts, ignored);
  std::filesystem::create_directory(parts, ignored);
  front_end_main("-i \"" + input + "\" -o \"" + (sheaf_fuzz::folder() / "merged.pdf") + "\"");
  front_end_main("-i \"" + input + "\" 1-8 -s -o \"" + parts + "/\"");
  std::filesystem::remove_all(parts, ignored);
  return 0;
}
