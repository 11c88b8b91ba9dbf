#include "app/cli/commands.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "app/cli/front_end.h"
#include "app/cli/messages.h"
#include "app/cli/open_input.h"
#include "app/cli/output_file.h"
#include "app/cli/output_names.h"
#include "app/cli/page_range.h"
#include "app/document/document_handle.h"
#include "app/reading/file_state.h"
#include "app/reading/parsed_document.h"
#include "platform/text_case.h"

namespace {

// Run after each page copy (set_page_copied_hook, for tests); null in use.
void (*page_copied_hook)(const std::string& input_path, int page) = nullptr;

int equals_ignoring_case(const std::string& text, const char* word) {
  return text.size() == std::strlen(word) &&
         compare_ignoring_case(text.c_str(), word, text.size()) == 0;
}

// Closes the input and reports the outcome for path; gives 0.
int give_up(DocumentHandle& input, const Outcome& outcome, const std::string& path) {
  input.close();
  report_outcome(outcome, path);
  return 0;
}

// Copies page p of the opened input at path into the output (the commands
// check their pages with pages_readable first). 1 when it was added whole;
// 0 when memory ran out for it or an object it needs, so that the output
// would lack it (or part of it) and must not be put in place.
int copy_page(OutputFile& output, DocumentHandle& input, const std::string& path, int page) {
  PageSpec* spec = input.select_page(page);
  int added = spec != nullptr && output.document().add(spec, -1, -1) == 1;
  if (page_copied_hook) page_copied_hook(path, page);
  return added;
}

// 1 when the reading core can load every one of the pages; a damaged page
// tree or page makes the whole input unusable, before anything of it is
// written.
int pages_readable(DocumentHandle& input, const std::vector<int>& pages) {
  for (int page : pages)
    if (input.select_page(page) == nullptr) return 0;
  return 1;
}

// The pages 1 to count.
std::vector<int> every_page(int count) {
  std::vector<int> pages;
  for (int p = 1; p <= count; ++p) pages.push_back(p);
  return pages;
}

// A file a merge opened: its path, its state at its first open and what
// was read of it then.
struct OpenedFile {
  std::string path;
  FileState state;
  std::shared_ptr<const ReadBlocks> read;
};
using OpenedFiles = std::vector<OpenedFile>;

// 1 when the input at path, open in document, is as it was read at an
// earlier open of the same file (the same path, or the same device and
// inode) in this merge: otherwise the output would hold pages of two
// versions of it.
int same_as_first_open(OpenedFiles& opened, const std::string& path,
                       const ParsedDocument& document) {
  const FileState& state = document.state_at_open();
  for (const OpenedFile& first : opened)
    if ((first.path == path || same_file(first.state, state)) &&
        !document.holds_file_as_read(first.state, first.read.get()))
      return 0;
  opened.push_back({path, state, document.read_blocks()});
  return 1;
}

// Opens the input at path as open_input does, and notes in output whether
// the output's name leads to its file.
int open_noted_input(OutputFile& output, DocumentHandle& input, const std::string& path,
                     const Outcome& cannot_open, const Outcome& wrong_password) {
  const OutputFile::NameLook before = output.look_at_name();
  const int opened = open_input(input, path, cannot_open, wrong_password);
  output.note_input(path, opened ? &input : nullptr, &before);
  return opened;
}

// One input of a merge: its selected pages go into the output. Gives the
// number of pages added; 0 when the input was given up (it cannot be
// opened, its password is not accepted, its selection names no page, or a
// selected page cannot be read), with its messages; -1 when it changed
// while its pages were copied, since an earlier open of the same file, or a
// page of it could not be copied whole (reported), so that the output holds
// pages that may have been cut short and must not be written.
int add_input(OutputFile& output, OpenedFiles& opened, const std::string& path,
              const std::string& selection) {
  DocumentHandle input;
  if (!open_noted_input(output, input, path, kMergeCannotOpen, kMergeWrongPassword)) return 0;
  if (!same_as_first_open(opened, path, *input.document())) {
    give_up(input, kMergeInputChanged, path);
    return -1;
  }

  int count = input.page_count();
  selected_pages.clear();
  if (equals_ignoring_case(selection, "all"))
    selected_pages = every_page(count);
  else
    parse_page_selection(selection, count, 0);
  if (selected_pages.empty()) return give_up(input, kMergeRangeNotValid, path);
  if (!pages_readable(input, selected_pages)) return give_up(input, kMergeCannotOpen, path);

  // The input becomes a new source document of the output, so that its
  // objects get numbers of their own.
  output.document().set_option(DocumentHandle::kOptionNewSource, 0, 0, path.c_str(), nullptr);
  int added = 0;
  for (int page : selected_pages) {
    if (!copy_page(output, input, path, page)) {
      give_up(input, kMergeCannotCreate, output.path());
      return -1;
    }
    ++added;
  }
  // The input is read no more once it is closed: a change up to here is seen.
  if (input.changed_since_open()) {
    give_up(input, kMergeInputChanged, path);
    return -1;
  }
  if (page_copied_hook) page_copied_hook(path, 0);
  output.read_from(input);
  input.close();
  report_outcome(kMergeAdded, path);
  return added;
}

// Opens the input of a split and checks that it has pages and that every
// one of them can be read; otherwise the split's can't-open messages. 1 when
// the split can go on.
int open_split_input(DocumentHandle& input, const std::string& path) {
  if (!open_input(input, path, kSplitCannotOpen, kSplitWrongPassword)) return 0;
  int count = input.page_count();
  if (count > 0 && pages_readable(input, every_page(count))) return 1;
  return give_up(input, kSplitCannotOpen, path);
}

// A split part of the input at input_path: created, filled by the caller,
// then finished with the input's catalog entries and document information.
// The split stops at the first part that cannot be written (a page of it
// not copied whole among them), and at the first one made while the input
// changed.
class SplitPart {
 public:
  SplitPart(const std::string& name, DocumentHandle& input, const std::string& input_path)
      : file_(name), input_(input), input_path_(input_path) {}

  int create() {
    // A part whose name leads to the input's file replaces it (a second
    // name of the input): only with the input as it was read.
    file_.note_input(input_path_, &input_);
    if (file_.create()) return 1;
    report_outcome(kSplitCannotCreate, file_.path());
    return 0;
  }
  void add(int page) {
    if (!copy_page(file_, input_, input_path_, page)) copied_ = 0;
  }
  int finish() {
    if (!file_.document().copy_document_data_from(&input_)) copied_ = 0;
    if (copied_ && file_.finish() == 1) {
      // All of the part has been read: an input changed since its open may
      // have given it pages cut short, and it is not put in place.
      if (input_.changed_since_open()) {
        file_.discard();
        report_outcome(kSplitInputChanged, input_path_);
        return 0;
      }
      if (page_copied_hook) page_copied_hook(input_path_, 0);
      file_.read_from(input_);
      const int committed = file_.commit();
      if (committed == OutputFile::kCommitted) return 1;
      if (committed == OutputFile::kInputChanged) {
        report_outcome(kSplitInputChanged, input_path_);
        return 0;
      }
    }
    report_outcome(kSplitCannotCreate, file_.path());
    return 0;
  }

 private:
  OutputFile file_;
  DocumentHandle& input_;
  std::string input_path_;
  int copied_ = 1;  // 0 once a page or the catalog was not copied whole
};

}  // namespace

void set_page_copied_hook(void (*hook)(const std::string& input_path, int page)) {
  page_copied_hook = hook;
}

int merge_documents(const std::string& output_path) {
  OutputFile output(output_path);
  if (!output.create()) {
    report_outcome(kMergeCannotCreate, output_path);
    return 0;
  }
  int result = 1;
  int added = 0;
  OpenedFiles opened;
  for (std::size_t i = 0; i < expanded_inputs.size(); ++i) {
    const std::string& selection =
        i < expanded_page_selections.size() ? expanded_page_selections[i] : "all";
    int pages = add_input(output, opened, expanded_inputs[i], selection);
    // The output holds pages of an input that changed: the merge stops and
    // writes nothing; that input's message is the last.
    if (pages < 0) {
      output.discard();
      return 0;
    }
    if (pages == 0) result = 0;
    added += pages;
  }
  // A file without pages is no use to any reader: nothing is written. Every
  // input has told why it added nothing.
  if (added == 0) {
    output.discard();
    return 0;
  }
  const int committed = output.finish_and_commit();
  if (committed == OutputFile::kInputChanged) {
    report_outcome(kMergeInputChanged, output.changed_input());
    result = 0;
  } else if (committed != OutputFile::kCommitted) {
    report_outcome(kMergeCannotCreate, output_path);
    result = 0;
  }
  return result;
}

int split_into_single_pages(const std::string& input_path, const std::string& base) {
  DocumentHandle input;
  if (!open_split_input(input, input_path)) return 0;
  // Said once the last part is in place.
  const PreparedOutcome done(kSplitDone, input_path);
  int result = 1;
  int count = input.page_count();
  for (int i = 1; i <= count && result == 1; ++i) {
    SplitPart part(split_part_name(base, i), input, input_path);
    if (!part.create()) {
      result = 0;
      break;
    }
    part.add(i);
    result = part.finish();
  }
  input.close();
  if (result == 1) done.report();
  return result;
}

int split_every_n_pages(const std::string& input_path, const std::string& base) {
  DocumentHandle input;
  if (!open_split_input(input, input_path)) return 0;
  build_split_every_n_list(input.page_count());
  // Said once the last part is in place.
  const PreparedOutcome done(kSplitDone, input_path);

  int result = 1;
  int part_number = 0;
  std::unique_ptr<SplitPart> part;
  for (std::size_t i = 0; i < selected_pages.size() && selected_pages[i] != 0; ++i) {
    int entry = selected_pages[i];
    if (entry > 0) {
      part->add(entry);
      continue;
    }
    if (part && !part->finish()) {
      result = 0;
      break;
    }
    part.reset(new SplitPart(split_part_name(base, ++part_number), input, input_path));
    if (!part->create()) {
      result = 0;
      break;
    }
  }
  if (result == 1 && part) result = part->finish();
  part.reset();

  input.close();
  if (result == 1) done.report();
  return result;
}

int delete_pages(const std::string& input_path, const std::string& output_path) {
  DocumentHandle input;
  OutputFile output(output_path);
  if (!open_noted_input(output, input, input_path, kDeleteCannotOpen, kDeleteWrongPassword))
    return 0;
  int count = input.page_count();

  // Pages to keep. A document of one page is copied whole: the range is not read.
  std::vector<int> kept;
  if (count == 1) {
    kept.push_back(1);
  } else {
    selected_pages.clear();
    parse_page_selection(command_line_options.delete_range, count, 0);
    if (selected_pages.empty()) return give_up(input, kDeleteRangeNotValid, input_path);
    std::vector<char> deleted(static_cast<std::size_t>(count) + 1, 0);
    for (int page : selected_pages)
      if (page >= 1 && page <= count) deleted[static_cast<std::size_t>(page)] = 1;
    for (int page = 1; page <= count; ++page)
      if (!deleted[static_cast<std::size_t>(page)]) kept.push_back(page);
    // Deleting every page would leave a file without pages, which no reader
    // takes: nothing is written.
    if (kept.empty()) return give_up(input, kDeleteRangeNotValid, input_path);
  }
  if (!pages_readable(input, kept)) return give_up(input, kDeleteCannotOpen, input_path);

  if (!output.create()) return give_up(input, kDeleteCannotCreate, output_path);
  int copied = 1;
  for (std::size_t i = 0; i < kept.size() && copied; ++i)
    copied = copy_page(output, input, input_path, kept[i]);
  if (copied && !output.document().copy_document_data_from(&input)) copied = 0;
  // The output may replace the input: the input is closed before the
  // finished output is renamed into place. An input that changed since its
  // open may have given pages cut short: the output is not put in place.
  int written = copied ? output.finish() : 0;
  int changed = input.changed_since_open();
  if (page_copied_hook && !changed) page_copied_hook(input_path, 0);
  if (copied && !changed) output.read_from(input);
  input.close();
  if (changed) {
    output.discard();
    report_outcome(kDeleteInputChanged, input_path);
    return 0;
  }
  // Said once the output is in place, which may have replaced the input.
  const PreparedOutcome done(kDeleteDone, input_path);
  const int committed = written == 1 ? output.commit() : OutputFile::kNotCommitted;
  if (committed == OutputFile::kInputChanged) {
    report_outcome(kDeleteInputChanged, input_path);
    return 0;
  }
  if (committed != OutputFile::kCommitted) {
    report_outcome(kDeleteCannotCreate, output_path);
    return 0;
  }
  done.report();
  return 1;
}
