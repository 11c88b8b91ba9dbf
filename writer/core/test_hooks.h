// Entries for the tests: they set up states that no public operation of the
// writer reaches, so that a test never assigns a field of the context
// itself. Nothing in the writer or the program calls them.
#ifndef SHEAF_WRITER_CORE_TEST_HOOKS_H
#define SHEAF_WRITER_CORE_TEST_HOOKS_H

#include <stdint.h>
#include <stdio.h>

#include "writer/core/context.h"

// Plugs reader in for image type code type (PDW_IMAGE_TYPE_*) until the next
// document start. Result 1, or 0 for a code outside the table.
int pdw_set_image_reader(PdwContext* ctx, int32_t type, PdwImageReader reader);

// Adds a pattern entry of kind (PDW_PATTERN_*) under a new object number, as
// a pattern writer would leave it (no operation of the writer makes one).
// Result its index, or -1 when the table cannot grow.
int32_t pdw_add_pattern_entry(PdwContext* ctx, int32_t kind);
// Marks pattern index used (1) or unused (0) on the open page.
void pdw_set_pattern_used(PdwContext* ctx, int32_t index, int32_t used);

// Marks font index used (1) or unused (0) on the open page, as showing text
// in it would.
void pdw_set_font_used(PdwContext* ctx, int32_t index, int32_t used);
// Gives font index the type and character collection given, unchecked (an
// entry that no font writer takes).
void pdw_set_font_kind(PdwContext* ctx, int32_t index, int32_t type, int32_t collection);
// The advance width of code (0..255) in font index, in 1/1000 em.
void pdw_set_font_width(PdwContext* ctx, int32_t index, int32_t code, int32_t width);

// Replaces the document's encryption block with state (values read from a
// file, passwords stored).
void pdw_set_encryption_state(PdwContext* ctx, const PdwEncryptionState* state);

// Seams of the file an appended update is written to (null: none, or the
// system's call): before_write runs between the check before each write of
// the update and the write; sync_file and close_stream take the place of
// fsync and fclose for that file (close_stream also for the file of a new
// document).
void pdw_set_held_file_seams(PdwContext* ctx, void (*before_write)(PdwContext* ctx),
                             int (*sync_file)(int fd), int (*close_stream)(FILE* stream));
// More seams of that file (null: none), where another program may write
// too: after_write runs between a write of the update and the reading of
// the file's size that follows it; before_cut between the proof that the
// file's last bytes are the update's and their cut, and between the check
// that the file is as the update left it and its cut back to the size at
// the open.
void pdw_set_held_file_race_seams(PdwContext* ctx, void (*after_write)(PdwContext* ctx),
                                  void (*before_cut)(PdwContext* ctx));

// Seams of a new document's file (null: none), where another program may
// take the name: before_lock runs between the open of the file (made by
// it, or found) and the taking of its locks; before_remove just before a
// file that the open made and that is not written whole is removed. Set
// them before pdw_open_output.
void pdw_set_made_file_seams(PdwContext* ctx, void (*before_lock)(PdwContext* ctx),
                             void (*before_remove)(PdwContext* ctx));
// Takes the place of flock for the locks of a new document's file and of
// a file opened for appending (null: flock), as on a file system that
// makes flock locks some other way.
void pdw_set_file_lock_seam(PdwContext* ctx, int (*lock_file)(int fd, int operation));
// Runs before_look (null: none) where the end of a document or an update
// written whole looks for its file at its name: after its last byte is
// written, before its file is closed.
void pdw_set_name_look_seam(PdwContext* ctx, void (*before_look)(PdwContext* ctx));

#endif  // SHEAF_WRITER_CORE_TEST_HOOKS_H
