// Drawing on an existing page of an opened document: begin_page_edit opens
// the page in the update context for the drawing calls of the writer;
// end_page_edit writes the page object again, its /Contents extended by the
// new streams (those beneath the old content before it, the others after
// it), its links and resources merged, the entries it inherited made its
// own, and its /Parent pointed at its leaf of the update's page tree.
#ifndef SHEAF_APP_DOCUMENT_PAGE_EDIT_H
#define SHEAF_APP_DOCUMENT_PAGE_EDIT_H

class ParsedDocument;
struct PdwContext;

// Prepares page `page` (from 1) for drawing. 1, or 0 when the page does not
// exist or the writer is not in document scope.
int begin_page_edit(ParsedDocument* document, PdwContext* writer, int page);

// Ends the drawing and appends the page's new version to the file. 1, or 0
// when the page object could not be read or its text not built (nothing of
// the page object is written then); the writer is back in document scope
// either way.
int end_page_edit(ParsedDocument* document, PdwContext* writer, int page);

#endif  // SHEAF_APP_DOCUMENT_PAGE_EDIT_H
