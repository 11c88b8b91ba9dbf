// pdw: the PDF writer library. Public header.
//
// Every call takes a writer context (PdwContext) first, apart from those
// that create one. Results are integers; memory goes through the context's
// callbacks. Each concern declares its records and functions in its own
// header; this header gathers them.
//
// Writing a document:
//   PdwContext* ctx = pdw_create_file("out.pdf", 14);   // or pdw_new + pdw_open_output
//   pdw_begin_page(ctx, 612, 792, 0);                   // opens the first content stream
//   pdw_printf(ctx, "0 0 m 100 100 l S\n");             // content goes through the stream chain
//   pdw_end_page(ctx);
//   int ok = pdw_finish_file(ctx);                      // 1 when the whole file was written
// In-memory output (pdw_open_output with a null or empty path): end with
// pdw_end_document, take the bytes with pdw_output_data and
// pdw_output_consume, then pdw_delete.
#ifndef PDW_H
#define PDW_H

#include "writer/core/context.h"          // context, life cycle, callbacks, scopes, errors
#include "writer/core/text_scan.h"        // scanners over raw PDF text
#include "writer/core/text_buffer.h"      // growing texts
#include "writer/core/output.h"           // output buffer, formats, strings, stream bodies
#include "writer/stream/output_cipher.h"  // per-object cipher stage of stream bodies
#include "writer/core/objects.h"          // objects, pages, content streams
#include "writer/core/document_end.h"     // page tree, catalog, xref table, trailer
#include "writer/core/document_info.h"    // document information
#include "writer/core/outlines.h"         // outlines, page transitions
#include "writer/update/update_state.h"   // existing file, old-object table, update sections
#include "writer/core/document_layer.h"   // document-layer fields, resource tag
#include "writer/content/graphics.h"      // save levels, matrices, line parameters, paths
#include "writer/content/color.h"         // colours, colour spaces, patterns

// Fonts: resource configuration, encodings, glyph names, font entries, metrics.
#include "writer/fonts/resource_config.h"
#include "writer/fonts/encodings.h"
#include "writer/fonts/glyph_names.h"
#include "writer/fonts/font_entry.h"
#include "writer/fonts/font_metrics.h"

#endif  // PDW_H
