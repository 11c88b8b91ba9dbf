// Merging the open page's links into the /Annots entry of an existing page
// held as its object text: appended to an inline array (found whole, with
// the annotation dictionaries it may hold), to an indirect array brought
// inline, or as a new array when the page has none.
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

// " n 0 R" for every record, each with a new object number. Result 1, or
// 0 when the text could not grow or no number could be had.
int append_new_references(PdwContext* ctx, PdwText* refs) {
  for (PdwAnnotation* a = ctx->annotations.head; a; a = a->next) {
    a->number = pdw_new_object_number(ctx);
    if (!a->number || !pdw_text_printf(ctx, refs, " %d 0 R", a->number + ctx->existing.base))
      return 0;
  }
  return 1;
}

// The elements of the array that text begins with (after blanks), without
// its brackets, into elements. Result 1, or 0 when text holds no whole
// array.
int array_elements(PdwContext* ctx, const char* text, size_t length, PdwText* elements) {
  const char* start = NULL;
  int kind = 0;
  const char* end = pdw_syntax_value(text, text + length, &start, &kind);
  if (!end || kind != PDW_SYNTAX_ARRAY) return 0;
  return pdw_text_append(ctx, elements, start + 1, (size_t)(end - start) - 2);
}

// An indirect /Annots ("n g R"): the array it names, read with
// read_value, becomes inline with the new references after its elements.
// When it cannot be read as an array, the reference becomes the first
// element of a new array.
int merge_indirect(PdwContext* ctx, PdwText* page, PdwObjectValueReader read_value, void* user,
                   int32_t number, int32_t generation) {
  PdwText value, array;
  pdw_text_init(&value);
  pdw_text_init(&array);
  uint32_t mark = pdw_memory_mark(ctx);
  int ok = pdw_text_append_str(ctx, &array, "[");
  if (!(read_value && read_value(ctx, user, number, generation, &value) && value.data &&
        array_elements(ctx, value.data, value.length, &array))) {
    pdw_text_clear(&array);
    // An array that memory could not be had for is no value to keep.
    ok = !pdw_memory_refused_since(ctx, mark) &&
         pdw_text_printf(ctx, &array, "[%d %d R", number, generation);
  }
  ok = ok && append_new_references(ctx, &array) && pdw_text_append_str(ctx, &array, " ]") &&
       pdw_dict_replace(ctx, page, "/Annots", array.data, array.length);
  pdw_text_free(ctx, &value);
  pdw_text_free(ctx, &array);
  return ok;
}

// The value of an existing object read from the file: its text after
// "obj", up to "endobj".
int read_existing_value(PdwContext* ctx, void*, int32_t number, int32_t, PdwText* value) {
  PdwText object;
  pdw_text_init(&object);
  int ok = pdw_read_existing_object(ctx, number, &object);
  const char* start = ok ? strstr(object.data, "obj") : NULL;
  const char* stop = start ? strstr(start + 3, "endobj") : NULL;
  ok = stop && pdw_text_append(ctx, value, start + 3, (size_t)(stop - start - 3));
  pdw_text_free(ctx, &object);
  return ok;
}

}  // namespace

int pdw_merge_annots(PdwContext* ctx, PdwText* page, PdwObjectValueReader read_value, void* user) {
  if (!ctx->annotations.head) return 1;
  if (!page || !page->data) return 0;
  uint32_t mark = pdw_memory_mark(ctx);
  PdwSyntaxEntry value;
  PdwText refs;
  pdw_text_init(&refs);
  int ok = 0;
  int32_t number = 0, generation = 0;
  if (!pdw_dict_get(page->data, "/Annots", &value)) {
    // No /Annots: a new array before the dictionary's closing ">>".
    ok = pdw_dict_append_key(ctx, &refs, "/Annots", 1) && pdw_text_append_str(ctx, &refs, "[") &&
         append_new_references(ctx, &refs) && pdw_text_append_str(ctx, &refs, " ] ") &&
         pdw_dict_insert(ctx, page, PDW_DICT_LAST, refs.data, refs.length);
  } else if (value.kind == PDW_SYNTAX_ARRAY) {
    // An inline array: the new references before its own "]".
    ok = append_new_references(ctx, &refs) && pdw_text_append_str(ctx, &refs, " ") &&
         pdw_dict_extend(ctx, page, "/Annots", refs.data, refs.length);
  } else if (value.kind == PDW_SYNTAX_REFERENCE &&
             pdw_syntax_reference(value.value, value.value_end, &number, &generation, NULL)) {
    ok = merge_indirect(ctx, page, read_value, user, number, generation);
  } else if (value.kind == PDW_SYNTAX_TOKEN) {
    // null or another keyword: replaced by a new array.
    ok = pdw_text_append_str(ctx, &refs, "[") && append_new_references(ctx, &refs) &&
         pdw_text_append_str(ctx, &refs, " ]") &&
         pdw_dict_replace(ctx, page, "/Annots", refs.data, refs.length);
  }
  pdw_text_free(ctx, &refs);
  if (!ok && !pdw_report_refused_memory(ctx, mark, "no memory for the page's annotations"))
    pdw_signal_error(ctx, PDW_ERR_FORMAT, "cannot merge the page's annotations");
  return ok;
}

int pdw_merge_annots_raw(PdwContext* ctx, PdwText* page) {
  return pdw_merge_annots(ctx, page, read_existing_value, NULL);
}

namespace {

// The reader of the parsed path: the caller's function gives the value in
// a block of the context's allocator.
struct ParsedReader {
  PdwObjectTextFn value_of;
  void* user;
};

int read_parsed_value(PdwContext* ctx, void* user, int32_t number, int32_t generation,
                      PdwText* value) {
  const ParsedReader* reader = (const ParsedReader*)user;
  if (!reader->value_of) return 0;
  size_t length = 0;
  char* text = reader->value_of(ctx, reader->user, number, generation, &length);
  int ok = text && pdw_text_append(ctx, value, text, length);
  pdw_free(ctx, text);
  return ok;
}

}  // namespace

char* pdw_merge_annots_parsed(PdwContext* ctx, const char* page_text, size_t length,
                              PdwObjectTextFn value_of, void* user, size_t* merged_length) {
  if (merged_length) *merged_length = 0;
  if (!pdw_context_valid(ctx) || !page_text) return NULL;
  PdwText page;
  pdw_text_init(&page);
  ParsedReader reader = {value_of, user};
  if (!pdw_text_append(ctx, &page, page_text, length)) {
    pdw_signal_error(ctx, PDW_ERR_RESOURCE, "no memory for the page's annotations");
    return NULL;
  }
  if (!pdw_merge_annots(ctx, &page, read_parsed_value, &reader)) {
    pdw_text_free(ctx, &page);
    return NULL;
  }
  if (merged_length) *merged_length = page.length;
  return page.data;
}
