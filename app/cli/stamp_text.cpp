// The -tt stamp: a file that a command wrote is reopened and gets the text
// on every page, appended to it as one incremental update.
#include "app/cli/commands.h"

#include "app/cli/front_end.h"
#include "app/document/document_handle.h"
#include "app/document/page_spec.h"
#include "platform/code_page.h"

namespace {

// Files that were written but could not be stamped in this run.
int failed_stamps = 0;

// The stamp's text item from the -t options.
TextItem stamp_item(const CommandLineOptions& options, char* text) {
  TextItem item;
  item.font_name = const_cast<char*>("Times-Roman");
  item.text = text;
  item.x = item.y = -options.stamp_position;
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

// Draws the stamp on every page of the opened file. 1, or 0 when a page
// could not be stamped.
int stamp_every_page(DocumentHandle& handle, const TextItem& item) {
  int stamped = 1;
  const int count = handle.page_count();
  for (int page = 1; page <= count; ++page) {
    PageSpec spec;
    if (!spec.add_text_item(item) || handle.add(&spec, DocumentHandle::kDrawOnPages, page) != 1)
      stamped = 0;
    spec.free_items();
  }
  return stamped;
}

}  // namespace

int stamp_text_on_file(const std::string& path, const std::string& password) {
  const CommandLineOptions& options = command_line_options;
  if (options.stamp_enabled == 0 || path.empty()) return 0;
  DocumentHandle handle;
  int opened = handle.open(path.c_str(), nullptr, nullptr, nullptr, 0);
  if (opened == -2) {
    handle.close();
    opened = handle.open(path.c_str(), password.c_str(), password.c_str(), nullptr, 0);
  }
  if (opened != 1) {
    ++failed_stamps;
    return opened;
  }
  // The text is drawn in the standard font's code page.
  std::string text;
  utf8_to_system_code_page(options.stamp_text, text);
  const TextItem item = stamp_item(options, const_cast<char*>(text.c_str()));
  int stamped = stamp_every_page(handle, item);
  if (handle.close() != 1) stamped = 0;
  if (!stamped) ++failed_stamps;
  return opened;
}

int stamp_failures() {
  return failed_stamps;
}
