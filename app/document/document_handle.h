// DocumentHandle: the one object through which the commands touch a PDF
// document: either a new file being written (a writer context), or an
// existing file that was opened (a parsed document with a writer context in
// update mode over the same file).
#ifndef SHEAF_APP_DOCUMENT_DOCUMENT_HANDLE_H
#define SHEAF_APP_DOCUMENT_DOCUMENT_HANDLE_H

#include "app/copy/object_copier.h"
#include "app/document/page_spec.h"
#include "platform/temporary_output.h"

#include <cstdint>
#include <memory>
#include <vector>

class ParsedDocument;
struct PdwContext;

class DocumentHandle : public PageSpec {
 public:
  enum { kClosed = 0, kNewFile = 1, kOpenedFile = 2 };
  // Encryption kinds of an opened file (encryption_kind).
  enum {
    kEncryptionNone = 0,
    kEncryptionRc4V1 = 1,      // RC4 with a 40-bit key (/V 1)
    kEncryptionRc4Longer = 2,  // RC4 with a longer key
    kEncryptionAes128 = 3,
    kEncryptionAes256 = 4
  };
  // Option codes of set_option. The copy options 301..307 are
  // COPY_OPTION_* (object_copier.h) plus kOptionCopyBase.
  enum {
    kOptionCopyBase = 300,
    kOptionCopyOutlines = kOptionCopyBase + 1,
    kOptionCopyAnnotations = kOptionCopyBase + 7,
    kOptionNewSource = 311,      // text1: the file that becomes a new source entry
    kOptionPageFlags = 312,      // text1: one flag byte per page of the opened file
    kOptionEncrypt = 313,        // encrypt the file being written
    kOptionTakeEncryption = 177  // take over a source's encryption
  };

  DocumentHandle();
  ~DocumentHandle() override;

  // A new file at path with the PDF version times ten. 1, or 0 for an
  // empty path, a handle that is not closed, or a file that cannot be made.
  // descriptor, when not -1, is a descriptor of the file at path that the
  // caller made and keeps: the file is written through it, and path is
  // never opened.
  int create(const char* path, int version, int descriptor = -1);
  // Opens an existing file: 1; 0 for an empty path or a handle that is not
  // closed; -2 when the file is encrypted and neither password fits; -1 for
  // every other failure (also a catalog without a page tree that can be
  // read). The passwords are kept until close. descriptor, when not -1, is
  // a descriptor of the file at path that is read and appended to instead
  // of opening path (ParsedDocument::open).
  int open(const char* path, const char* owner_password, const char* user_password,
           int* progress = nullptr, int read_only = 0, int descriptor = -1);
  // The name that the \f and \F macros of items drawn on the opened file
  // give (its own path by default): the name the user will find the file
  // under when it is written under another for now.
  void set_shown_file_name(const char* name);
  // Finishes a new file, or ends an opened one; the handle is closed after.
  // 1 when everything due was written (the new file whole, the update of
  // an opened file), 0 when a write failed.
  int close();

  // Selects page `page` of the opened document and gives this handle as
  // its description; null without a document or for a page outside it.
  PageSpec* select_page(int page);
  // Draws the items of spec on the open page of this handle's writer, in
  // list order. 0 for a null spec, or when an item could not be drawn (the
  // others are drawn all the same).
  int draw_items(PageSpec* spec);
  // Draws one text item on the open page: 1, or 0 when its font cannot be
  // had or memory runs out (nothing is drawn then).
  int draw_text_item(const TextItem* item);
  // Draws one line item on the open page: 1.
  int draw_line_item(const LineItem* item);
  // Draws one image item on the open page: 1, or 0 when its file cannot be
  // read, is of no known image type or cannot be opened as one, or the
  // image is 14400 points or more in width or height (nothing is drawn
  // then).
  int draw_image_item(const ImageItem* item);
  // Draws a paragraph item on the open page, with spec the description of
  // the page (its width, height and rotation size the pages the paragraph
  // begins): 1, or 0 when the file cannot be read or the font cannot be
  // had (nothing is drawn then). On a page of the opened file the page keeps
  // its size and no pages are begun.
  int draw_paragraph_item(const ParagraphItem* item, PageSpec* spec);
  // Copies the page that spec names into this handle's new file: 1, or 0
  // when the page cannot be found or was not copied whole (memory ran out
  // for it or for an object it needs).
  int import_page(PageSpec* spec);
  // Puts a page description into the document. New file: the page that
  // spec names is copied, or a new page of spec's size gets its items.
  // Opened file, mode kDrawOnPages: spec's items are drawn onto page `page`
  // (every page flagged by kOptionPageFlags when flags are set); any other
  // mode: a new page of spec's size with its items is inserted at `page`.
  // 1 done, 0 refused (a page outside the document, a closed handle, a page
  // that could not be edited or copied whole) or an item that could not be
  // drawn (a new page is still added then).
  enum { kDrawOnPages = 1 };
  int add(PageSpec* spec, int mode, int page);
  // Draws on an opened file that cannot take an update directly, through a
  // full copy that takes the file's place at close; page is a position for
  // a new page, or kEveryFlaggedPage.
  enum { kEveryFlaggedPage = -888 };
  int stamp_through_temporary_copy(PageSpec* spec, int page);

  int page_count() const;
  // 1 when the opened file was changed since it was opened (by anyone: an
  // update this handle wrote to it counts too), so that what was read from
  // it may be wrong; 0 when unchanged or no file is opened.
  int changed_since_open() const;
  // 1 when the writer of this handle was refused memory since the handle
  // was created or opened (what it drew may then be missing).
  int memory_refused() const;
  // kEncryption*.
  int encryption_kind() const;
  // Options of the document (1 done, 0 refused or not an option):
  // kOptionTakeEncryption: value a DocumentHandle* whose opened, encrypted file lends its
  //   encryption to this new file (its passwords then open it); an
  //   encryption set already stays unless flags is not 0; an unencrypted
  //   source switches encryption off; 0 for one the writer cannot repeat,
  //   which leaves this file's encryption as it was.
  // kOptionCopyOutlines..kOptionCopyAnnotations: copy option (code -
  //   kOptionCopyBase) on when value is not 0.
  // kOptionNewSource: text1 becomes a new source of every later copy.
  // kOptionPageFlags: text1 holds one flag byte per page of the opened file.
  // kOptionEncrypt: encrypt this new file: value the cipher choice, flags the
  //   permissions, text1 the owner and text2 the user password (see
  //   set_output_encryption); all 0 or null switch encryption off.
  int set_option(int code, intptr_t value, int flags, const char* text1, const char* text2);
  // Copies the source's catalog entries and document information: 1, or 0
  // when the catalog's entries were not copied whole (memory ran out).
  int copy_document_data_from(DocumentHandle* source);

  int mode() const { return mode_; }
  PdwContext* writer() const { return writer_; }
  ParsedDocument* document() const { return document_; }

 private:
  int copy_encryption_from(DocumentHandle* source, int replace);
  // Draws spec's items onto page `page` of the opened file as a page edit.
  int edit_page(PageSpec* spec, int page);
  // Begins a new page of spec's size at position (0: after the last page),
  // draws spec's items on it and ends it; an opened file's update is then
  // marked changed. Gives draw_items' result.
  int add_drawn_page(PageSpec* spec, int position);

  // The open page that items are drawn on: a new page at the end, an
  // existing page of the opened file, or (above 0) a new page inserted at
  // that position, before which the pages a paragraph begins follow it.
  enum { kDrawingNewPage = 0, kDrawingEditedPage = -1 };
  int drawing_page_ = kDrawingNewPage;
  int mode_ = kClosed;
  std::unique_ptr<DocumentHandle> temporary_copy_;
  // The file of a full copy that takes the opened file's place at close.
  TemporaryOutput copy_file_;
  PdwContext* writer_ = nullptr;
  ParsedDocument* document_ = nullptr;
  char* owner_password_ = nullptr;
  char* user_password_ = nullptr;
  int* progress_ = nullptr;
  std::vector<unsigned char> page_flags_;
};

// For tests only: the writer context of each new file that create makes is
// made by make (descriptor, path and version as create got them), so that a
// test can give it an allocator it controls. Null, the program's setting,
// makes it with pdw_create_file, or pdw_create_file_on_descriptor for a
// descriptor.
void set_new_file_writer_maker(PdwContext* (*make)(int descriptor, const char* path, int version));

#endif  // SHEAF_APP_DOCUMENT_DOCUMENT_HANDLE_H
