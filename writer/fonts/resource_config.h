// The resource configuration: a text file that maps, per category, a
// resource name to a file path. The font finder locates metrics, font
// programs and encoding files through it.
//
// The file is SHEAF_RESOURCES when that is set and not empty, else
// "sheaf.res" beside the program when it is there, else the installed file
// (share/sheaf/sheaf.res under the prefix the build was configured for,
// which the build gives resource_config.cpp). It is read at most once per
// context, on the first lookup that allows loading. Format:
//   header lines, up to and including the first line beginning with "."
//   /folder          outside a section: entries that follow get "folder/"
//                    ("//abs/dir" gives "/abs/dir"; a lone "/" none)
//   FontAFM          a line opens a section of that category
//   Name=file.afm    an entry; "Name==file" takes the file without a folder
//   .                closes the section
// "%" starts a comment unless written "\%"; a line ending in "\" goes on
// on the next line. Categories other than the four below are dropped.
#ifndef SHEAF_WRITER_FONTS_RESOURCE_CONFIG_H
#define SHEAF_WRITER_FONTS_RESOURCE_CONFIG_H

#include <stdint.h>
#include <stdio.h>

// The four categories (PDW_RESOURCE_*) and the lookup are in writer/pdw.h.
#include "writer/pdw.h"

#define PDW_RESOURCE_ENV "SHEAF_RESOURCES"
#define PDW_RESOURCE_DEFAULT_FILE "sheaf.res"
// Physical lines are read in pieces of at most this many bytes less one.
#define PDW_RESOURCE_LINE_BUFFER 1024

struct PdwResourceEntry {
  char* key;
  char* value;  // the file path
  PdwResourceEntry* next;
};

struct PdwResourceCategory {
  char* name;
  PdwResourceEntry* first;
  PdwResourceCategory* next;
};

// Resource configuration: the categories and their lines. Both lists keep
// insertion order.
struct PdwResourceConfig {
  PdwResourceCategory* first;  // null when empty
  int32_t loaded;              // 1 once the file was read (or tried; not when memory failed)
};

// Frees every category and entry and empties the list.
void pdw_free_resources(PdwContext* ctx);

// Internal, shared with the encoding files. Reads the file once per
// context; a read that memory cannot be had for is given up whole (the
// entries read so far dropped, reported with code 1), and a later lookup
// reads the file again.
void pdw_load_resource_file(PdwContext* ctx);
// The next logical line (comment and trailing blanks removed, continuation
// lines joined, empty lines skipped) as a heap text, or null at the end, or
// when memory for the line cannot be had: *no_memory then 1 (not reported).
char* pdw_read_resource_line(PdwContext* ctx, FILE* file, int* no_memory);
// Cuts a line at its first "%" not preceded by "\".
void pdw_strip_comment(char* line);
// Appends an entry when the category is one of the four. directory: null
// when none is in force (a leading "./" of the value is dropped), "" after
// a lone "/" (the value is kept), else a folder put before the value.
// Result 1, or 0 when memory for it cannot be had (not reported).
int pdw_add_resource_entry(PdwContext* ctx, const char* category, const char* key,
                           const char* value, const char* directory);

#endif  // SHEAF_WRITER_FONTS_RESOURCE_CONFIG_H
