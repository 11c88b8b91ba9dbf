// The resource configuration: reading the file once, its logical lines,
// the category and entry lists, and lookups.
#include <string.h>

#include <string>

#include "platform/paths.h"
#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

#ifndef PDW_RESOURCE_INSTALLED_FILE
#error "the build defines PDW_RESOURCE_INSTALLED_FILE, the installed resource configuration"
#endif

namespace {

// 1 for the four categories that the font finder asks for.
int is_resource_category(const char* name) {
  return strcmp(name, PDW_RESOURCE_OUTLINE) == 0 || strcmp(name, PDW_RESOURCE_AFM) == 0 ||
         strcmp(name, PDW_RESOURCE_ENCODING) == 0 || strcmp(name, PDW_RESOURCE_PFM) == 0;
}

}  // namespace

// Cuts a line at its first "%" not preceded by "\".
void pdw_strip_comment(char* line) {
  for (char* p = line; *p; p++) {
    if (*p == '%' && (p == line || p[-1] != '\\')) {
      *p = 0;
      return;
    }
  }
}

namespace {

// Removes trailing blanks, tabs, CRs and LFs; result the remaining length.
size_t trim_line_end(char* line) {
  size_t n = strlen(line);
  while (n > 0 &&
         (line[n - 1] == ' ' || line[n - 1] == '\t' || line[n - 1] == '\r' || line[n - 1] == '\n'))
    n--;
  line[n] = 0;
  return n;
}

// Reads the next logical line into text (cleared first). Result 1 when a
// line was read (possibly empty after joining), 0 at the end of the file,
// -1 when memory for the line cannot be had.
int read_logical_line(PdwContext* ctx, FILE* file, PdwText* text) {
  char piece[PDW_RESOURCE_LINE_BUFFER];
  int continuing = 0;
  pdw_text_clear(text);
  while (fgets(piece, sizeof piece, file)) {
    pdw_strip_comment(piece);
    size_t n = trim_line_end(piece);
    if (n == 0) {
      if (continuing) return 1;  // an empty line ends the continuation
      continue;
    }
    if (!pdw_text_append(ctx, text, piece, n)) return -1;
    if (text->data[text->length - 1] != '\\') return 1;
    text->data[--text->length] = 0;
    continuing = 1;
  }
  return continuing;
}

}  // namespace

// The next logical line as a heap text, or null at the end of the file or
// when memory cannot be had (*no_memory then 1).
char* pdw_read_resource_line(PdwContext* ctx, FILE* file, int* no_memory) {
  PdwText text;
  pdw_text_init(&text);
  *no_memory = 0;
  int read;
  while ((read = read_logical_line(ctx, file, &text)) > 0) {
    if (text.length == 0) continue;  // a lone "\" joined to nothing
    return text.data;
  }
  pdw_text_free(ctx, &text);
  *no_memory = read < 0;
  return NULL;
}

namespace {

// The category node of that name, appended at the tail when new; null when
// it cannot be made.
PdwResourceCategory* resource_category(PdwContext* ctx, const char* name) {
  PdwResourceCategory** link = &ctx->resources.first;
  for (; *link; link = &(*link)->next)
    if (strcmp((*link)->name, name) == 0) return *link;
  PdwResourceCategory* category = (PdwResourceCategory*)pdw_alloc(ctx, sizeof *category);
  if (!category) return NULL;
  category->name = pdw_strdup_bytes(ctx, name);
  if (!category->name) {
    pdw_free(ctx, category);
    return NULL;
  }
  *link = category;
  return category;
}

}  // namespace

// Appends an entry to a known category; the value gets the directory.
int pdw_add_resource_entry(PdwContext* ctx, const char* category, const char* key,
                           const char* value, const char* directory) {
  if (!pdw_context_valid(ctx) || !category || !key || !value) return 1;
  if (!is_resource_category(category)) return 1;
  PdwResourceCategory* node = resource_category(ctx, category);
  if (!node) return 0;
  PdwText path;
  pdw_text_init(&path);
  if (!directory) {
    if (value[0] == '.' && value[1] == '/') value += 2;
  } else if (directory[0]) {
    pdw_text_append_str(ctx, &path, directory);
    pdw_text_append_str(ctx, &path, "/");
  }
  pdw_text_append_str(ctx, &path, value);
  PdwResourceEntry* entry = (PdwResourceEntry*)pdw_alloc(ctx, sizeof *entry);
  char* key_copy = pdw_strdup_bytes(ctx, key);
  if (!entry || !key_copy || path.failed) {
    pdw_free(ctx, entry);
    pdw_free(ctx, key_copy);
    pdw_text_free(ctx, &path);
    return 0;
  }
  entry->key = key_copy;
  entry->value = path.data;
  PdwResourceEntry** link = &node->first;
  while (*link) link = &(*link)->next;
  *link = entry;
  return 1;
}

namespace {

// Splits an entry line at its first "=" that is neither the first character
// nor preceded by "\" and adds it; a line without one is ignored. Result 1,
// or 0 when memory for the entry cannot be had.
int add_resource_line(PdwContext* ctx, const char* category, char* line, const char* directory) {
  char* equals = line + 1;
  while (*equals && !(*equals == '=' && equals[-1] != '\\')) equals++;
  if (!*equals || !line[0]) return 1;
  *equals = 0;
  const char* value = equals + 1;
  if (*value == '=')  // "key==value": the value as written, without a folder
    return pdw_add_resource_entry(ctx, category, line, value + 1, NULL);
  return pdw_add_resource_entry(ctx, category, line, value, directory);
}

// The configuration file's path: the environment variable, else the
// default file beside the program when there is one there (the program's
// own copy, or a test's), else the installed file, so that a program built
// on the installed library finds the installed fonts. A heap text, or null
// (also when the path beside the program cannot have memory).
char* resource_file_path(PdwContext* ctx) {
  const char* path = pdw_getenv(PDW_RESOURCE_ENV);
  if (path && *path) return pdw_strdup_bytes(ctx, path);
  std::string beside;
  int readable = 0;
  if (!pdw_run_allocating(ctx, [&] {
        beside = path_in_program_folder(PDW_RESOURCE_DEFAULT_FILE);
        readable = is_readable_regular_file(beside);
      }))
    return NULL;
  if (readable) return pdw_strdup_bytes(ctx, beside.c_str());
  return pdw_strdup_bytes(ctx, PDW_RESOURCE_INSTALLED_FILE);
}

}  // namespace

// Reads the configuration file once per context; a file that cannot be
// opened is reported with code 2 and leaves the configuration as it is.
void pdw_load_resource_file(PdwContext* ctx) {
  if (!pdw_context_valid(ctx) || ctx->resources.loaded) return;
  char* path = resource_file_path(ctx);
  if (!path) {
    pdw_signal_error(ctx, PDW_ERR_RESOURCE, "no memory to read the resource configuration");
    return;
  }
  ctx->resources.loaded = 1;
  FILE* file = NULL;
  int opened = pdw_open_regular_file(ctx, path, "r", &file);
  if (opened != PDW_FILE_OPENED) {
    if (opened == PDW_FILE_NOT_OPENED) pdw_signal_error(ctx, PDW_ERR_IO, "%s", path ? path : "");
    pdw_free(ctx, path);
    return;
  }
  // The header: every line up to and including the first beginning with ".".
  char piece[PDW_RESOURCE_LINE_BUFFER];
  while (fgets(piece, sizeof piece, file))
    if (piece[0] == '.') break;
  char* category = NULL;   // the open section's category, null outside
  char* directory = NULL;  // the folder in force, null when none
  char* line;
  int no_memory = 0;
  while ((line = pdw_read_resource_line(ctx, file, &no_memory)) != NULL) {
    if (category) {
      if (line[0] == '.') {
        pdw_free(ctx, category);
        category = NULL;
      } else if (!add_resource_line(ctx, category, line, directory)) {
        no_memory = 1;
        pdw_free(ctx, line);
        break;
      }
    } else if (line[0] == '/') {
      const char* folder = line + 1;
      if (folder[0] == '.' && folder[1] == '/') folder += 2;
      pdw_free(ctx, directory);
      directory = pdw_strdup_bytes(ctx, folder);
      if (!directory) {  // entries would lose their folder
        no_memory = 1;
        pdw_free(ctx, line);
        break;
      }
    } else {
      category = pdw_strdup_bytes(ctx, line);
      if (!category) {  // no memory: stop reading rather than misread
        no_memory = 1;
        pdw_free(ctx, line);
        break;
      }
    }
    pdw_free(ctx, line);
  }
  // The configuration would be only partly read: said as memory that could
  // not be had, not as a file that cannot be read, and given up whole (the
  // next lookup reads it again), so that no font is taken for missing.
  if (no_memory) {
    pdw_report_no_memory_to_read(ctx, path);
    pdw_free_resources(ctx);
    ctx->resources.loaded = 0;
  }
  pdw_free(ctx, path);
  pdw_free(ctx, category);
  pdw_free(ctx, directory);
  fclose(file);
}

// The value of the first entry with that key in that category, or null.
const char* pdw_lookup_resource(PdwContext* ctx, const char* category, const char* key, int load) {
  if (!pdw_context_valid(ctx) || !category || !key) return NULL;
  PdwResourceConfig* config = &ctx->resources;
  // The file is read once a lookup at most: a read given up for memory
  // (reported) finds nothing.
  int read = 0;
  if (load && !config->first && !config->loaded) {
    pdw_load_resource_file(ctx);
    read = 1;
  }
  for (;;) {
    for (PdwResourceCategory* node = config->first; node; node = node->next) {
      if (strcmp(node->name, category) != 0) continue;
      for (PdwResourceEntry* entry = node->first; entry; entry = entry->next)
        if (strcmp(entry->key, key) == 0) return entry->value;
      if (config->loaded) return NULL;
      break;
    }
    if (!load) return NULL;
    if (config->loaded) {
      pdw_signal_error(ctx, PDW_ERR_FORMAT, "%s", category);
      return NULL;
    }
    if (read) return NULL;
    pdw_load_resource_file(ctx);
    read = 1;
  }
}

// Frees every category and entry and empties the list.
void pdw_free_resources(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return;
  PdwResourceCategory* node = ctx->resources.first;
  while (node) {
    PdwResourceEntry* entry = node->first;
    while (entry) {
      PdwResourceEntry* next = entry->next;
      pdw_free(ctx, entry->key);
      pdw_free(ctx, entry->value);
      pdw_free(ctx, entry);
      entry = next;
    }
    PdwResourceCategory* next = node->next;
    pdw_free(ctx, node->name);
    pdw_free(ctx, node);
    node = next;
  }
  ctx->resources.first = NULL;
}
