#include "app/cli/inputs.h"

#include <strings.h>
#include <vector>

#include "app/cli/front_end.h"
#include "platform/paths.h"
#include "platform/text_case.h"

int has_pdf_extension(const std::string& path) {
  return compare_ignoring_case(split_path(path).extension.c_str(), ".pdf") == 0 ? 1 : 0;
}

int file_exists(const std::string& path) {
  std::string absolute;
  if (path.empty() || !make_absolute_path(path, absolute)) return 0;
  return is_readable_regular_file(absolute) ? 1 : 0;
}

int is_directory(const std::string& path) {
  std::string absolute;
  if (path.empty() || !make_absolute_path(path, absolute)) return 0;
  return is_enterable_folder(absolute) ? 1 : 0;
}

void create_directories(const std::string& path) {
  for (std::size_t slash = path.find('/'); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    if (slash > 0) create_folder(path.substr(0, slash));
  }
}

void add_pdf_files_of_folder(std::string& folder, const std::string& selection) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  std::vector<FolderEntry> entries;
  if (!list_folder(folder, entries)) return;
  for (const FolderEntry& entry : entries) {
    if (entry.kind == FolderEntryKind::Folder) continue;  // sub-folders are never entered
    std::string path = folder + entry.name;
    // Only regular files: a FIFO named x.pdf would block the run. One that
    // may not be read is taken all the same: its command reports it, as it
    // reports an input named directly; so is a link that cannot be followed
    // (to nothing, or into a folder that may not be entered).
    const bool taken =
        entry.kind == FolderEntryKind::RegularFile || entry.kind == FolderEntryKind::Unreachable;
    if (!taken || !has_pdf_extension(path)) continue;
    expanded_inputs.push_back(path);
    expanded_page_selections.push_back(selection);
  }
}

void expand_input(const std::string& path, const std::string& selection) {
  std::string absolute;
  if (!make_absolute_path(path, absolute)) return;
  if (is_directory(absolute)) {
    std::string folder = path;
    add_pdf_files_of_folder(folder, selection);
    return;
  }
  // A readable file counts by its extension; a path that names no readable
  // file (missing, a FIFO, a device) is taken whatever its name, so that
  // its command reports it as an input that cannot be opened.
  if (has_pdf_extension(absolute) || !file_exists(absolute)) {
    expanded_inputs.push_back(absolute);
    expanded_page_selections.push_back(selection);
  }
}

std::string path_beside_program(const std::string& name) {
  return path_in_program_folder(name);
}
