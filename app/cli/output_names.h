// The -o path and the name of every file that a command writes.
#ifndef SHEAF_APP_CLI_OUTPUT_NAMES_H
#define SHEAF_APP_CLI_OUTPUT_NAMES_H

#include <string>

// 0 when the path is empty or cannot be made absolute (the path is then
// emptied, so -o counts as absent). Otherwise rewrites it as an absolute
// folder path ending in "/", creates its folders and gives 1.
int prepare_output_folder(std::string& path);

// 0 when the path is empty or cannot be made absolute (the path is then
// emptied). Otherwise rewrites it as an absolute path and gives 2 when it
// ends in "/" (a folder), else 1 (a file, ".pdf" appended unless it ends so
// in any case); the folders on it are created in both cases.
int prepare_output_path(std::string& path);

// Output names for the first expanded input and the -o path in output_path,
// which each prepares (and so rewrites) first:
//   merge:  <folder of input>bindall.pdf | the -o file | <-o folder>bindall.pdf
//   delete: <folder><name>_delete.pdf    | the -o file | <-o folder><name>.pdf
//   split base (parts add "_%04d.pdf"): <folder><name> | <-o as folder><name>
std::string merge_output_name(const std::string& first_input, std::string& output_path);
std::string deletion_output_name(const std::string& input, std::string& output_path);
std::string split_output_base(const std::string& input, std::string& output_path);

// Name of part number n of a split: "%s_%04d.pdf" with the base.
std::string split_part_name(const std::string& base, int n);

#endif  // SHEAF_APP_CLI_OUTPUT_NAMES_H
