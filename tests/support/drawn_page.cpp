// One page drawn on a document kept in memory.
#include "support/drawn_page.h"

#include <gtest/gtest.h>

#include "support/inflate.h"
#include "writer/core/context.h"

namespace sheaf_test {

namespace {

// Codes reported during the current draw_page call, cleared before each draw.
std::vector<int> reported;
void record_report(PdwContext*, int code, const char*) {
  reported.push_back(code);
}

}  // namespace

Drawn draw_page(const Draw& draw, const Draw& before) {
  Drawn out;
  PdwContext* ctx = pdw_new();
  EXPECT_EQ(pdw_open_output(ctx, nullptr), 1);
  if (before) before(ctx);
  pdw_begin_page(ctx, 200, 200, 0);
  out.tag = ctx->doc_layer.resource_tag;
  reported.clear();
  // The observer is set only around draw, so reports from before, begin or end are not kept.
  pdw_error_observer = record_report;
  draw(ctx);
  pdw_error_observer = nullptr;
  out.codes = reported;
  EXPECT_EQ(pdw_end_document(ctx), 1);
  size_t n = 0;
  const unsigned char* data = pdw_output_data(ctx, &n);
  out.file.assign((const char*)data, n);
  pdw_output_consume(ctx, n);
  pdw_delete(ctx);
  // This is the first content stream: its data starts after the 11 characters of the marker and
  // ends before the carriage return of endstream.
  size_t start = out.file.find(">> stream\r\n");
  size_t end = out.file.find("\rendstream", start);
  EXPECT_NE(start, std::string::npos);
  EXPECT_NE(end, std::string::npos);
  if (start != std::string::npos && end != std::string::npos) {
    start += 11;
    out.content = inflate_all(out.file.substr(start, end - start));
  }
  return out;
}

int finish_with_link_past_the_header(PdwContext* ctx) {
  pdw_set_deflate_level(ctx, 0);
  pdw_begin_page(ctx, 200, 200, 0);
  pdw_end_page(ctx);  // the header leaves the buffer
  pdw_begin_page(ctx, 200, 200, 0);
  pdw_add_web_link(ctx, 10, 10, 100, 100, "https://example.org/");
  pdw_end_page(ctx);
  return pdw_finish_file(ctx);
}

std::string with_tag(std::string text, const std::string& tag) {
  // Each search starts at the tag just put in.
  for (size_t at = text.find("{T}"); at != std::string::npos; at = text.find("{T}", at))
    text.replace(at, 3, tag);
  return text;
}

}  // namespace sheaf_test
