// The -tt stamp: a file that a command wrote is reopened and gets the text
// on every page, appended to it as one incremental update.
#include "app/cli/commands.h"

#include <algorithm>
#include <new>

#include <fcntl.h>
#include <unistd.h>

#include "app/cli/front_end.h"
#include "app/cli/messages.h"
#include "app/document/document_handle.h"
#include "app/document/page_spec.h"
#include "app/reading/parsed_document.h"
#include "platform/code_page.h"
#include "platform/named_files.h"
#include "platform/temporary_output.h"
#include "writer/pdw.h"

namespace {

// Files that were written but could not be stamped in this run.
int failed_stamps = 0;

// The stamp's text item from the -t options.
TextItem stamp_item(const CommandLineOptions& options, char* text) {
  TextItem item;
  item.font_name = const_cast<char*>("Times-Roman");
  item.text = text;
  // The position code names an anchor; the front end takes 1 to 9 alone,
  // and the value is held within what a page can be all the same.
  item.x = item.y = -std::clamp(options.stamp_position, -PDW_MAX_PAGE_SIZE, PDW_MAX_PAGE_SIZE);
  item.color = options.stamp_color;
  item.font_size = options.stamp_font_size;
  item.decoration = 0;
  item.rotation = options.stamp_rotation;
  item.layer = options.stamp_underlay;
  item.word_wrap = 1;
  item.box_width = 0;
  item.box_height = 0;
  item.alignment = 1;
  item.offset_x = options.stamp_offset_x;
  item.offset_y = options.stamp_offset_y;
  item.link_kind = 0;
  return item;
}

// Draws the stamp on every page of the opened file. 0, or the first page
// that could not be stamped.
int stamp_every_page(DocumentHandle& handle, const TextItem& item) {
  const int count = handle.page_count();
  for (int page = 1; page <= count; ++page) {
    PageSpec spec;
    const int drawn =
        spec.add_text_item(item) && handle.add(&spec, DocumentHandle::kDrawOnPages, page) == 1;
    spec.free_items();
    if (!drawn) return page;
  }
  return 0;
}

// Opens the file at path, through descriptor, for the stamp: without a
// password, then with password. 1, or the result of the failed open.
int open_for_stamp(DocumentHandle& handle, const std::string& path, int descriptor,
                   const std::string& password) {
  int opened = handle.open(path.c_str(), nullptr, nullptr, nullptr, 0, descriptor);
  if (opened == -2) {
    handle.close();
    opened = handle.open(path.c_str(), password.c_str(), password.c_str(), nullptr, 0, descriptor);
  }
  return opened;
}

// 1 when the file opened in handle is the file made, as the run left it,
// read through its own cross-reference.
int is_file_left(const DocumentHandle& handle, const TemporaryOutput& made) {
  const ParsedDocument* document = handle.document();
  return document && !document->was_reconstructed() && output_as_left(made);
}

// Stamps the file at path, read and written through descriptor; *opened
// receives the result of opening it. made, when given, is the file made for
// an output that path and descriptor name: it must be as the run left it.
StampOutcome stamp_file(const std::string& path, int descriptor, const std::string& password,
                        const std::string& shown_path, const TemporaryOutput* made, int* opened) {
  const CommandLineOptions& options = command_line_options;
  *opened = 0;
  if (options.stamp_enabled == 0 || path.empty()) return kStampNotAsked;
  if (made && !output_as_left(*made)) return kStampFileChanged;
  // The size to cut back to: the file's as the run left it, or as it is.
  long long written_size = made ? made->left_size : -1;
  if (descriptor < 0 || (written_size < 0 && !output_size(descriptor, written_size))) {
    print_error_line(shown_path, "not stamped: the file cannot be read");
    return made ? kStampNotOpened : kStampNotDrawn;
  }
  DocumentHandle handle;
  *opened = open_for_stamp(handle, path, descriptor, password);
  if (*opened == 1 && made && !is_file_left(handle, *made)) return kStampFileChanged;
  if (*opened != 1) {
    print_error_line(shown_path, "not stamped: the file cannot be opened again");
    return made ? kStampNotOpened : kStampNotDrawn;
  }
  std::string shown_name;
  utf8_to_system_code_page(shown_path, shown_name);
  handle.set_shown_file_name(shown_name.c_str());
  // The text is drawn in the standard font's code page.
  std::string text;
  utf8_to_system_code_page(options.stamp_text, text);
  const TextItem item = stamp_item(options, const_cast<char*>(text.c_str()));
  const int failed_page = stamp_every_page(handle, item);
  // A page that the writer had no memory to stamp fails the command as
  // memory that cannot be had: the file is not put in place unstamped.
  const int refused = failed_page != 0 && handle.memory_refused();
  const int closed = handle.close();
  // Whatever the update wrote of a stamp that failed is taken back.
  if ((failed_page != 0 || closed != 1) && !cut_output_back(descriptor, written_size))
    return kStampNotWritten;
  if (refused) throw std::bad_alloc();
  if (closed != 1) return kStampNotWritten;
  if (failed_page != 0) {
    print_error_line(
        shown_path, "not stamped: the text cannot be drawn on page " + std::to_string(failed_page));
    return kStampNotDrawn;
  }
  return kStampDrawn;
}

// Counts a stamp that failed.
StampOutcome counted(StampOutcome outcome) {
  if (outcome != kStampNotAsked && outcome != kStampDrawn) ++failed_stamps;
  return outcome;
}

}  // namespace

StampOutcome stamp_written_file(const TemporaryOutput& made, const std::string& shown_path) {
  int opened = 0;
  return counted(stamp_file(made.path, made.descriptor, std::string(), shown_path, &made, &opened));
}

int stamp_text_on_file(const std::string& path, const std::string& password) {
  if (command_line_options.stamp_enabled == 0 || path.empty()) return 0;
  // Named by path alone: the regular file it leads to is held open for the stamp.
  const int descriptor = open_regular_file_by_name(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  int opened = 0;
  counted(stamp_file(path, descriptor, password, path, nullptr, &opened));
  if (descriptor >= 0) close(descriptor);
  return opened;
}

int stamp_failures() {
  return failed_stamps;
}
