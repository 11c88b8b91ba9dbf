// append_update FILE context|handle|create|output TEXT: appends an update
// to FILE through the writer, as a program of its own, for the tests:
// "context" opens it with pdw_open_existing_file and shows TEXT on every
// page before pdw_finish_file; "handle" stamps TEXT on every page through
// the handle interface. "create" (pdw_create_file) and "output"
// (pdw_open_output) write a new one-page document showing TEXT to FILE
// instead. The writer's reports go to standard error, one a line. Exit 0
// when the file was written, 1 when not, 2 for wrong arguments.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "writer/pdw.h"

namespace {

void print_report(PdwContext*, int code, const char* text) {
  std::fprintf(stderr, "%d %s\n", code, text);
}

int through_context(const char* path, const char* text) {
  int code = 0;
  PdwContext* ctx = pdw_open_existing_file(path, &code);
  if (!ctx) return 0;
  int font = pdw_find_font(ctx, "Helvetica", "WinAnsi", 0);
  int pages = pdw_existing_page_count(ctx);
  for (int i = 0; i < pages; i++) {
    pdw_begin_existing_page(ctx, i);
    pdw_set_font(ctx, font, 14);
    pdw_show_text_at(ctx, text, 72, 120);
    pdw_end_existing_page(ctx, i);
  }
  return pdw_finish_file(ctx);
}

int through_handle(const char* path, const char* text) {
  int32_t handle = pdw_open_file_handle(path);
  if (handle < 1) return 0;
  pdw_add_text_stamp(handle, 72, 72, 0, 0, text, 0, 0, 0, 0, 0, 0, 0, 300, NULL, 12, 0, NULL, 0);
  return pdw_close_file_handle(handle);
}

// A new document in ctx (its output open, or null): one page showing text.
int new_document(PdwContext* ctx, const char* text) {
  if (!ctx) return 0;
  pdw_begin_page(ctx, 612, 792, 0);
  pdw_set_font(ctx, pdw_find_font(ctx, "Helvetica", "WinAnsi", 0), 14);
  pdw_show_text_at(ctx, text, 72, 120);
  pdw_end_page(ctx);
  return pdw_finish_file(ctx);
}

PdwContext* output_context(const char* path) {
  PdwContext* ctx = pdw_new();
  if (ctx && pdw_open_output(ctx, path) != 1) {
    pdw_delete(ctx);
    return NULL;
  }
  return ctx;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  // As a program would: a write past the file-size limit fails, so that the
  // writer can take the update back, instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  pdw_error_text_observer = print_report;
  if (std::strcmp(argv[2], "context") == 0) return through_context(argv[1], argv[3]) == 1 ? 0 : 1;
  if (std::strcmp(argv[2], "handle") == 0) return through_handle(argv[1], argv[3]) == 1 ? 0 : 1;
  if (std::strcmp(argv[2], "create") == 0)
    return new_document(pdw_create_file(argv[1], 14), argv[3]) == 1 ? 0 : 1;
  if (std::strcmp(argv[2], "output") == 0)
    return new_document(output_context(argv[1]), argv[3]) == 1 ? 0 : 1;
  return 2;
}
