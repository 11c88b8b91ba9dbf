/*
 * Turns the -o option into an absolute path, creates its folders and derives each output name. The
 * name functions choose among three cases: a file, a folder, or no usable -o, which falls back to
 * the input's folder.
 */
#include "app/cli/output_names.h"

#include <cstdio>
#include <strings.h>

#include "app/cli/inputs.h"
#include "platform/paths.h"
#include "platform/text_case.h"

namespace {

// The absolute form of a given output path; a path that cannot be made
// absolute is cleared. Gives 1, or 0 for an empty or cleared path.
int absolute_output_path(std::string& path, std::string& absolute) {
  if (path.empty()) return 0;
  if (!make_absolute_path(path, absolute)) {
    // Clearing the path makes -o count as absent for the caller as well.
    path.clear();
    return 0;
  }
  return 1;
}

}  // namespace

int prepare_output_folder(std::string& path) {
  std::string absolute;
  if (!absolute_output_path(path, absolute)) return 0;
  if (absolute.back() != '/') absolute += '/';
  path = absolute;
  // The path now ends in "/", so create_directories makes the folder itself as well as its
  // parents.
  create_directories(path);
  return 1;
}

int prepare_output_path(std::string& path) {
  std::string absolute;
  if (!absolute_output_path(path, absolute)) return 0;
  int result = 2;
  if (absolute.back() != '/') {
    result = 1;
    // Example: /out/a.PDF keeps its name, while /out/a becomes /out/a.pdf.
    if (absolute.size() < 4 ||
        compare_ignoring_case(absolute.c_str() + absolute.size() - 4, ".pdf") != 0)
      absolute += ".pdf";
  }
  path = absolute;
  create_directories(path);
  return result;
}

std::string merge_output_name(const std::string& first_input, std::string& output_path) {
  switch (prepare_output_path(output_path)) {
    case 1:
      return output_path;
    case 2:
      return output_path + "bindall.pdf";
    default:
      // With no usable -o, the merged file goes beside the first input.
      return split_path(first_input).folder + "bindall.pdf";
  }
}

std::string deletion_output_name(const std::string& input, std::string& output_path) {
  PathParts parts = split_path(input);
  switch (prepare_output_path(output_path)) {
    case 1:
      return output_path;
    case 2:
      return output_path + parts.name + ".pdf";
    default:
      return parts.folder + parts.name + "_delete.pdf";
  }
}

std::string split_output_base(const std::string& input, std::string& output_path) {
  PathParts parts = split_path(input);
  if (prepare_output_folder(output_path)) return output_path + parts.name;
  return parts.folder + parts.name;
}

std::string split_part_name(const std::string& base, int n) {
  char number[24];
  // Example: base /out/doc with n 7 gives /out/doc_0007.pdf; a number above 9999 is written out in
  // full.
  std::snprintf(number, sizeof number, "_%04d.pdf", n);
  return base + number;
}
