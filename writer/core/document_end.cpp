// Document end: everything that can only be written once all pages are
// known (information, page tree, catalog, kept page objects, the
// cross-reference table and the trailer), the header rewritten with the
// final version, and the release of the document.
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"
#include "writer/security/standard_security.h"

namespace {

// The generation of local object `number`: a page copied from another
// document keeps its own; every object the writer makes has 0.
int32_t local_generation(const PdwContext* ctx, int32_t number) {
  if (number <= 0 || number > ctx->objects.count || !ctx->objects.generations) return 0;
  return ctx->objects.generations[number];
}

// The generation under which the page tree refers to kid: the program's
// answer for a page of a parsed document, else the local object's.
int32_t kid_generation(const PdwContext* ctx, int32_t kid) {
  const PdwParsedPages* parsed = ctx->existing.parsed_pages;
  if (kid <= 0 && parsed) return parsed->generation_of(parsed->user, kid + ctx->existing.base);
  return local_generation(ctx, kid);
}

// A node of a parsed document's page tree, its entries in the order that
// update has always written them.
void write_parsed_pages_node(PdwContext* ctx, int32_t parent, const int32_t* kids,
                             int32_t kid_count, int32_t page_count) {
  int32_t base = ctx->existing.base;
  pdw_write_string(ctx, " <<");
  if (parent != -1) pdw_printf(ctx, "/Parent %d 0 R ", parent + base);
  pdw_write_string(ctx, "/Type /Pages /Kids[");
  for (int32_t i = 0; i < kid_count; i++)
    pdw_printf(ctx, "%d %d R ", kids[i] + base, kid_generation(ctx, kids[i]));
  pdw_write_string(ctx, "]");
  pdw_printf(ctx, "/Count %d ", page_count);
  pdw_write_string(ctx, ">> endobj ");
}

}  // namespace

// Writes one node of the page tree (parent -1: the root).
void pdw_write_pages_node(PdwContext* ctx, int32_t number, int32_t parent, const int32_t* kids,
                          int32_t kid_count, int32_t page_count) {
  int32_t base = ctx->existing.base;
  int32_t begun = pdw_begin_object(ctx, number);
  if (ctx->writing_mode == PDW_WRITING_PARSED_UPDATE) {
    if (begun) write_parsed_pages_node(ctx, parent, kids, kid_count, page_count);
    return;
  }
  pdw_write_string(ctx, " <</Type /Pages ");
  pdw_printf(ctx, "/Count %d ", page_count);
  if (parent != -1) pdw_printf(ctx, "/Parent %d 0 R ", parent + base);
  pdw_write_string(ctx, "/Kids[");
  for (int32_t i = 0; i < kid_count; i++)
    pdw_printf(ctx, "%d %d R ", kids[i] + base, local_generation(ctx, kids[i]));
  pdw_write_string(ctx, "]>> endobj ");
}

// Writes the page-tree nodes over count pages: up to ten pages hang on one
// leaf (numbered while the pages were counted); more are split into
// subtrees of d pages, d the power of ten with d < count <= 10 d (10 up to
// 100 pages). Result the subtree's root number, 0 on failure.
int32_t pdw_write_page_tree(PdwContext* ctx, int32_t parent, const int32_t* leaves,
                            const int32_t* pages, int32_t count) {
  if (!pdw_context_valid(ctx) || count < 0) return 0;
  if (count <= PDW_PAGES_PER_LEAF) {
    int32_t number = leaves && leaves[0] > 0 ? leaves[0] : pdw_new_object_number(ctx);
    if (!number) return 0;
    pdw_write_pages_node(ctx, number, parent, pages, count, count);
    if (ctx->existing.parsed_pages && pdw_object_written(ctx, number))
      pdw_point_pages_at_leaf(ctx, number, pages, count);
    return number;
  }
  int32_t number = pdw_new_object_number(ctx);
  if (!number) return 0;
  int32_t d = 10;
  while ((int64_t)d * 10 < count) d *= 10;
  int32_t kids[11];
  int32_t nkids = 0;
  int32_t full = count / d;
  int32_t leaves_per_kid = d / PDW_PAGES_PER_LEAF;
  for (int32_t i = 0; i < full; i++) {
    kids[nkids++] =
        pdw_write_page_tree(ctx, number, leaves + i * leaves_per_kid, pages + (size_t)i * d, d);
  }
  if (count % d) {
    kids[nkids++] = pdw_write_page_tree(ctx, number, leaves + full * leaves_per_kid,
                                        pages + (size_t)full * d, count % d);
  }
  pdw_write_pages_node(ctx, number, parent, kids, nkids, count);
  return number;
}

namespace {

// The catalog, from the text the document layer left or a new one.
void write_catalog(PdwContext* ctx, int32_t root) {
  int32_t base = ctx->existing.base;
  PdwDocumentLayer* layer = &ctx->doc_layer;
  if (layer->catalog_text && layer->catalog_length) {
    const char* text = layer->catalog_text;
    size_t length = layer->catalog_length;
    const char* open = pdw_syntax_dict_open(text, text + length);
    const char* cursor = text;
    int32_t number = (int32_t)pdw_scan_int(&cursor) - base;
    if (open && number > 0 && number <= ctx->objects.count) {
      ctx->catalog.catalog_number = number;
      pdw_mark_object_offset(ctx, number);
      pdw_write_bytes(ctx, text, (size_t)(open - text));
      pdw_printf(ctx, " /Pages %d 0 R ", root + base);
      pdw_write_bytes(ctx, open, length - (size_t)(open - text));
      pdw_write_char(ctx, ' ');
      pdw_free(ctx, layer->catalog_text);
      layer->catalog_text = NULL;
      layer->catalog_length = 0;
      return;
    }
    pdw_signal_error(ctx, PDW_ERR_FORMAT, "stored catalog text unusable");
  }
  int32_t number = pdw_begin_object(ctx, 0);
  ctx->catalog.catalog_number = number;
  pdw_write_string(ctx, " <</Type /Catalog ");
  if (ctx->catalog.page_mode == PDW_PAGE_MODE_OUTLINES)
    pdw_write_string(ctx, "/PageMode /UseOutlines ");
  pdw_printf(ctx, "/Pages %d 0 R ", root + base);
  pdw_write_outlines_ref(ctx);
  pdw_write_string(ctx, ">> endobj ");
  pdw_write_outlines(ctx);
}

}  // namespace

// A new file is kept below 2 GiB, every offset in it a 32-bit number, as
// the files this writer makes have always been, so that readers with 32-bit
// offsets take them. An update is appended to a file that may be larger
// already: its entries take any offset of ten digits (PDW_XREF_MAX_OFFSET).
static const int64_t kMaxOffset = 2147483647;

int pdw_write_document_full(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return 0;
  int32_t base = ctx->existing.base;
  pdw_write_info(ctx);
  pdw_concerns_write_at_end(ctx);
  int32_t root =
      pdw_write_page_tree(ctx, -1, ctx->leaves.numbers,
                          ctx->pages.numbers ? ctx->pages.numbers + 1 : NULL, ctx->pages.count);
  write_catalog(ctx, root);
  for (int32_t i = 0; i < ctx->kept.count; i++) {
    PdwKeptObject* item = &ctx->kept.items[i];
    pdw_mark_object_offset(ctx, item->number - base);
    pdw_write_bytes(ctx, item->text, item->length);
  }
  if (pdw_cipher_enabled(ctx) && !pdw_write_encrypt_dict(ctx)) return 0;

  pdw_write_char(ctx, '\r');
  int64_t startxref = pdw_output_offset(ctx);
  if (startxref > kMaxOffset) {
    pdw_output_fail(ctx, PDW_ERR_IO, "file too large for its cross-reference table");
    return 0;
  }
  int32_t count = ctx->objects.count;
  pdw_write_xref_head(ctx, count + 1);
  // The entries, written a block at a time.
  char rows[4096];
  const size_t longest_row = PDW_FORMAT_INTEGER_MAX + 8;
  size_t used = 0;
  for (int32_t i = 1; i <= count; i++) {
    int64_t offset = ctx->objects.offsets[i];
    if (offset > 0)
      pdw_format_xref_entry(rows + used, offset, ctx->objects.generations[i], 'n');
    else
      pdw_format_xref_entry(rows + used, 0, 0, 'f');
    used += PDW_XREF_ENTRY_LENGTH;
    if (used > sizeof rows - longest_row || i == count) {
      pdw_write_bytes(ctx, rows, used);
      used = 0;
      if (!pdw_output_ok(ctx)) break;
    }
  }

  pdw_write_string(ctx, "trailer\r <<");
  pdw_printf(ctx, "/Size %d ", count + 1);
  pdw_printf(ctx, "/Root %d 0 R ", ctx->catalog.catalog_number + base);
  if (ctx->catalog.info_number) pdw_printf(ctx, "/Info %d 0 R ", ctx->catalog.info_number + base);
  unsigned char id[16];
  if (pdw_cipher_enabled(ctx)) {
    pdw_printf(ctx, "/Encrypt %d 0 R ", ctx->encryption.encrypt_number);
    memcpy(id, ctx->encryption.id_first, 16);
  } else {
    pdw_finish_file_id(ctx, startxref, id);
  }
  const PdwIdElement element = {id, 16, 0};
  pdw_write_id_array(ctx, element, element, 0);
  pdw_write_file_tail(ctx, startxref, PDW_TAIL_NEW_FILE);
  if (pdw_output_offset(ctx) > kMaxOffset) {
    pdw_output_fail(ctx, PDW_ERR_IO, "file too large for its cross-reference table");
    return 0;
  }

  // The version may have been raised while writing: rewrite the header at
  // the document's own start; a stream in append mode would take it at its
  // end (its header counts as gone with its first bytes).
  if (!pdw_output_flush(ctx)) return 0;
  // The stream writes out what it still holds before the seek does, so
  // that a write that fails there is seen.
  if (!pdw_flush_output_stream(ctx)) {
    pdw_output_fail(ctx, PDW_ERR_IO, "short write");
    return 0;
  }
  // A version without a header of its own is said: one asked below 10 was
  // taken as 17 at the open, one above 18 is written as 1.7.
  char header[PDW_HEADER_LENGTH];
  pdw_format_header(ctx->version, header);
  if (!pdw_version_has_header(ctx->version) || ctx->asked_below_headers) {
    int32_t asked = ctx->asked_below_headers ? ctx->asked_version : ctx->version;
    char said[4] = {header[5], header[6], header[7], 0};
    pdw_signal_error(ctx, PDW_ERR_LIMIT, "version %d has no header: the file says PDF %s", asked,
                     said);
  }
  if (!ctx->io.write) {
    pdw_refresh_header(ctx);
  } else if (!ctx->out.append_only && ctx->io.seek &&
             ctx->io.seek(ctx, (long)ctx->out.start, PDW_SEEK_START)) {
    size_t written = ctx->io.write(ctx, header, PDW_HEADER_LENGTH);
    if (written != PDW_HEADER_LENGTH) {
      pdw_output_fail(ctx, PDW_ERR_IO, "short write");
      return 0;
    }
    ctx->io.seek(ctx, 0, PDW_SEEK_END);
  }
  return pdw_output_ok(ctx);
}

namespace {

// 1 when the file of fd (a copy of a made file's descriptor, its locks had
// again) is as the document left it before the close (left: its size and
// modification time then); else 0, reported: another writer took it as it
// was closed.
int made_file_as_left(PdwContext* ctx, const char* path, int fd, const struct stat* left) {
  struct stat now;
  if (fstat(fd, &now) == 0 && now.st_size == left->st_size &&
      now.st_mtim.tv_sec == left->st_mtim.tv_sec && now.st_mtim.tv_nsec == left->st_mtim.tv_nsec)
    return 1;
  pdw_signal_error(ctx, PDW_ERR_STATE,
                   "%s was written by another program as it was closed; it is left as it is", path);
  return 0;
}

// Closes the output file. A file that the document's open made is removed
// again unless the document was written whole and closed without loss,
// while the document still holds the file's locks, and only while the
// name still leads to it: a document known not to be whole once the
// stream's bytes are flushed is removed before the stream's own close
// (where flock locks are fcntl locks of the process, the close lets the
// file's only lock go); after a close that fails, the locks are had again
// on a copy of the descriptor first, and the file is removed only while it
// is as the document left it. A document or update written whole is
// looked for at its name once its last byte is written, while its file is
// still open: until the close no other file can be given its inode
// number, so that another program's file made at the name meanwhile is
// never taken for it. A stream at the name (a FIFO, a device) is neither
// removed nor looked for. Result 0 when closing lost data, or when the
// name leads elsewhere.
int close_output(PdwContext* ctx, int written) {
  FILE* stream = ctx->out.owns_stream ? ctx->out.stream : NULL;
  const char* name = stream && !ctx->out.named_stream ? ctx->out.file_name : NULL;
  int made = name && ctx->out.created;
  if (stream && written && fflush(stream) != 0) written = 0;
  if (made && !written) {
    pdw_remove_made_file(ctx, name, fileno(stream));
    made = 0;
  }
  // The file's state as left: only a file written whole is checked by it.
  struct stat left;
  int stated = stream && written && fstat(fileno(stream), &left) == 0;
  int named = 1;
  if (written && name) {
    if (ctx->raw.before_name_look) ctx->raw.before_name_look(ctx);
    named = pdw_written_file_named(ctx, name, stated ? &left : NULL,
                                   ctx->raw.holds_file ? "update" : "document");
  }
  int copy = made ? fcntl(fileno(stream), F_DUPFD_CLOEXEC, 0) : -1;
  int ok = pdw_close_output_file(ctx);
  // A file that is not at the name any more has nothing there to remove.
  if (made && !ok && named) {
    // Without a copy or the file's state the name cannot be checked: the
    // removal reports it and leaves the file.
    if (copy < 0 || !stated)
      pdw_remove_made_file(ctx, name, -1);
    else if (pdw_lock_held_file(ctx, name, copy) && made_file_as_left(ctx, name, copy, &left))
      pdw_remove_made_file(ctx, name, copy);
  }
  if (copy >= 0) close(copy);
  pdw_release_output_name(ctx);
  return ok && named;
}

}  // namespace

int pdw_end_document(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return 0;
  // No document is open (none was started, an open was refused, or the
  // document has ended): there is nothing to write.
  if (!pdw_scope_check(ctx, PDW_SCOPE_DOCUMENT | PDW_SCOPE_PAGE | PDW_SCOPE_PATH,
                       "pdw_end_document"))
    return 0;
  if (pdw_current_scope(ctx) & (PDW_SCOPE_PAGE | PDW_SCOPE_PATH)) pdw_end_page(ctx);
  // A new file without pages is no PDF file to its readers: nothing is
  // written, and the document stays open for a page. An update leaves the
  // pages of its file as they are.
  if (ctx->writing_mode == PDW_WRITING_NEW_FILE && ctx->pages.count == 0) {
    pdw_signal_error(ctx, PDW_ERR_STATE, "document without pages");
    return 0;
  }
  int ok;
  if (ctx->writing_mode == PDW_WRITING_APPENDED_UPDATE) {
    ok = pdw_write_incremental_update(ctx);
  } else {
    ok = pdw_write_document_full(ctx);
  }
  if (!pdw_output_flush(ctx)) ok = 0;
  if (!pdw_output_ok(ctx)) ok = 0;
  if (ok && !pdw_sync_held_file(ctx)) ok = 0;
  if (!ok) pdw_roll_back_update(ctx);
  if (!close_output(ctx, ok)) ok = 0;
  pdw_free_document(ctx);
  pdw_set_scope(ctx, PDW_SCOPE_OBJECT);
  return ok;
}

int pdw_finish_file(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return 0;
  int ok = pdw_end_document(ctx);
  // A document the end refused is given up: nothing of it stays, nor do
  // its bytes that have not gone to the file yet.
  if (pdw_current_scope(ctx) != PDW_SCOPE_OBJECT) {
    const PdwOutput* out = ctx->out.output;
    if (ctx->io.write && out) pdw_output_take_back(ctx, out->flushed);
    pdw_abandon_document(ctx);
  }
  pdw_delete(ctx);
  return ok;
}

// Closes the output file when the context opened it; the standard output
// and streams installed by other components stay open. Result 0 when
// closing lost data.
int pdw_close_output_file(PdwContext* ctx) {
  int ok = 1;
  if (ctx->out.stream) {
    // A write the stream lost before (its buffer given up by a seek that
    // could not write it out) leaves the error flag set.
    if (ferror(ctx->out.stream)) ok = 0;
    if (ctx->raw.holds_file && ctx->out.owns_stream) {
      if (!pdw_close_held_file(ctx)) ok = 0;
    } else if (ctx->out.owns_stream) {
      int (*close_stream)(FILE*) = ctx->raw.close_stream ? ctx->raw.close_stream : fclose;
      if (close_stream(ctx->out.stream) != 0) ok = 0;
    } else if (fflush(ctx->out.stream) != 0) {
      ok = 0;
    }
  }
  ctx->out.stream = NULL;
  ctx->out.owns_stream = 0;
  ctx->out.created = 0;
  ctx->out.named_stream = 0;
  ctx->out.start = 0;
  ctx->out.append_only = 0;
  pdw_release_held_file(ctx);
  ctx->io.write = NULL;
  ctx->io.read = NULL;
  ctx->io.seek = NULL;
  ctx->io.tell = NULL;
  if (!ok) pdw_signal_error(ctx, PDW_ERR_IO, "closing the output file failed");
  return ok;
}

// Closes the output file and frees every per-document table and list.
void pdw_free_document(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return;
  pdw_abandon_stream_data(ctx);
  // An appended update still open here was not finished, nor was a new
  // file whose output is still open.
  pdw_roll_back_update(ctx);
  close_output(ctx, 0);
  pdw_concerns_free(ctx);
  // Keys and values of this document go with it.
  pdw_clear_encryption(ctx);
}

void pdw_abandon_document(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return;
  pdw_free_document(ctx);
  pdw_set_scope(ctx, PDW_SCOPE_OBJECT);
}

// Document start: no catalog, information object, page mode or outline
// count yet.
int pdw_reset_catalog(PdwContext* ctx) {
  memset(&ctx->catalog, 0, sizeof ctx->catalog);
  return 1;
}
