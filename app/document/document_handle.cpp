// DocumentHandle: new files written through a writer context, existing
// files opened through the reading core with an update context beside them.
#include "app/document/document_handle.h"

#include "app/reading/parsed_document.h"
#include "app/reading/reading_core_params.h"
#include "app/document/output_encryption.h"
#include "app/document/page_edit.h"
#include "app/document/update_context.h"
#include "writer/pdw.h"
#include "platform/temporary_output.h"
#include "writer/pdw_bridge.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <goo/GooString.h>
#include <goo/gmem.h>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

// Makes the writer context of a new file at path, written through
// descriptor when it is not -1.
PdwContext* make_new_file_writer(int descriptor, const char* path, int version) {
  return descriptor < 0 ? pdw_create_file(path, version)
                        : pdw_create_file_on_descriptor(descriptor, path, version);
}

// Makes the writer context of a new file (set_new_file_writer_maker, for tests).
PdwContext* (*new_file_writer_maker)(int descriptor, const char* path,
                                     int version) = make_new_file_writer;

void release_text(char** text) {
  free(*text);
  *text = nullptr;
}

char* copy_text(const char* text) {
  return text ? copyString(text) : nullptr;
}

// A box side in whole points. A file may give any real number: sides beyond
// the range of int are held at its ends, and a side that is not a number is 0.
int whole_points(double side) {
  double rounded = std::floor(side + 0.5);
  if (std::isnan(rounded)) return 0;
  if (rounded >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (rounded <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(rounded);
}

// A fresh copy queue, freed with everything queued when it goes (also
// when memory runs out on the way).
class CopyQueue {
 public:
  explicit CopyQueue(PdwContext* writer) : writer_(writer), head_(new CopyQueueNode()) {}
  ~CopyQueue() { free_copy_queue(writer_, head_); }
  CopyQueue(const CopyQueue&) = delete;
  CopyQueue& operator=(const CopyQueue&) = delete;
  CopyQueueNode* head() const { return head_; }

 private:
  PdwContext* writer_;
  CopyQueueNode* head_;
};

// Makes a fresh copy queue, runs one walk over it, writes and frees it. 1
// when the walk queued everything (it gives 1) and all of it was written.
template <typename Walk>
int copy_through_queue(PdwContext* writer, Walk walk) {
  CopyQueue queue(writer);
  CopyQueueNode* tail = queue.head();
  int queued = walk(&tail);
  return flush_copied_objects(writer, queue.head()) && queued;
}

}  // namespace

void set_new_file_writer_maker(PdwContext* (*make)(int descriptor, const char* path, int version)) {
  new_file_writer_maker = make ? make : make_new_file_writer;
}

DocumentHandle::DocumentHandle() {
  ReadingCoreParams::acquire();
}

DocumentHandle::~DocumentHandle() {
  close();
  ReadingCoreParams::release();
  free_items();
}

int DocumentHandle::create(const char* path, int version, int descriptor) {
  if (mode_ != kClosed || !path || !*path) return 0;
  PdwContext* writer = new_file_writer_maker(descriptor, path, version);
  if (!writer) return 0;
  writer_ = writer;
  pdw_reset_page_defaults(writer_, 0);
  mode_ = kNewFile;
  return 1;
}

int DocumentHandle::open(const char* path, const char* owner_password, const char* user_password,
                         int* progress, int read_only, int descriptor) {
  if (mode_ != kClosed || !path || !*path) return 0;
  // The passwords stay with the handle, whatever the outcome, until close.
  release_text(&owner_password_);
  release_text(&user_password_);
  owner_password_ = copy_text(owner_password);
  user_password_ = copy_text(user_password);

  auto document = std::make_unique<ParsedDocument>();
  int opened = document->open(path, owner_password, user_password, progress, read_only, descriptor);
  if (opened != ParsedDocument::kOpened) return opened == ParsedDocument::kNeedsPassword ? -2 : -1;
  // A catalog without a page tree that can be read is a damaged file: its
  // pages, if it has any, cannot be reached.
  if (!document->has_usable_page_tree()) return -1;
  PdwContext* writer = open_update_context(document.get(), progress);
  if (!writer) return -1;
  document_ = document.release();
  writer_ = writer;
  progress_ = progress;
  mode_ = kOpenedFile;
  pdw_reset_page_defaults(writer_, 0);
  return 1;
}

void DocumentHandle::set_shown_file_name(const char* name) {
  if (mode_ == kOpenedFile && name && *name) pdw_set_output_name(writer_, name);
}

int DocumentHandle::close() {
  int written = 1;
  if (mode_ == kNewFile && writer_) {
    write_unreached_objects(writer_);
    written = pdw_finish_file(writer_) == 1;
  } else if (mode_ == kOpenedFile) {
    // save_update releases the context, whatever follows: a close that
    // memory leaves half way never reaches it again.
    PdwContext* writer = writer_;
    writer_ = nullptr;
    if (writer && save_update(writer, document_) != 1) written = 0;
    int copy_written = 1;
    if (temporary_copy_) {
      copy_written = temporary_copy_->close();
      temporary_copy_.reset();
    }
    if (progress_) *progress_ = 99;
    std::string original;
    TemporaryOutput replacement;
    if (document_) {
      // The names are kept past the document's close only for a copy that
      // is to take its place: the close of any other takes no memory.
      const char* name = document_->replacement_file_name();
      if (name) {
        original = document_->file_name();
        // The copy this handle made is known by its descriptor too.
        if (copy_file_.path == name) {
          replacement = std::move(copy_file_);
          copy_file_.descriptor = -1;
        } else
          replacement.path = name;
      }
      // A file whose update the close could not write out was not written.
      if (document_->close() != 1) written = 0;
    }
    delete document_;
    // The replacement takes the original's name in one atomic step; the
    // original is never removed first. Either way the temporary copy is
    // done with (the signal handler no longer removes it).
    if (!replacement.path.empty() && copy_written != 1) {
      // A copy whose drawing could not be written does not replace the file.
      discard_temporary_output(replacement);
      written = 0;
    } else if (!replacement.path.empty() && !original.empty() &&
               !commit_temporary_output(replacement, original)) {
      written = 0;
    }
    // A copy that no longer takes the file's place stays as it is.
    if (copy_file_.descriptor >= 0) ::close(copy_file_.descriptor);
    copy_file_ = TemporaryOutput();
  }
  release_text(&owner_password_);
  release_text(&user_password_);
  mode_ = kClosed;
  temporary_copy_.reset();
  writer_ = nullptr;
  document_ = nullptr;
  progress_ = nullptr;
  page_flags_.clear();
  return written;
}

PageSpec* DocumentHandle::select_page(int page) {
  if (!document_ || page < 1 || page > document_->page_count()) return nullptr;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (!document_->page_box(page, &x1, &y1, &x2, &y2)) return nullptr;
  int rotation = document_->page_rotation(page);
  int width = whole_points(x2 - x1);
  int height = whole_points(y2 - y1);
  if (rotation == 90 || rotation == 270) std::swap(width, height);
  set_geometry(0, width, height, 0);
  source = this;
  source_page = page;
  return this;
}

int DocumentHandle::draw_items(PageSpec* spec) {
  if (!spec) return 0;
  int drawn = 1;
  for (PageItemNode* node = spec->head.next; node; node = node->next) {
    switch (node->kind) {
      case PAGE_ITEM_TEXT:
        if (!draw_text_item(static_cast<const TextItem*>(node->item))) drawn = 0;
        break;
      case PAGE_ITEM_IMAGE:
        if (!draw_image_item(static_cast<const ImageItem*>(node->item))) drawn = 0;
        break;
      case PAGE_ITEM_LINE:
        if (!draw_line_item(static_cast<const LineItem*>(node->item))) drawn = 0;
        break;
      case PAGE_ITEM_PARAGRAPH:
        if (!draw_paragraph_item(static_cast<const ParagraphItem*>(node->item), spec)) drawn = 0;
        break;
      // The head and any other kind are skipped.
      default:
        break;
    }
  }
  return drawn;
}

int DocumentHandle::import_page(PageSpec* spec) {
  if (!spec || !spec->source || mode_ != kNewFile || !writer_) return 0;
  ParsedDocument* from = spec->source->document_;
  if (!from) return 0;
  int number = 0, generation = 0;
  if (!from->page_ref(spec->source_page, &number, &generation)) return 0;

  // The output's version only rises. The version is rounded, not cut, so
  // that 1.3 (12.99... times ten) stays 13.
  int version = static_cast<int>(std::lround(from->pdf_version() * 10.0));
  pdw_raise_version(writer_, version);

  pdw_use_default_source(writer_, from->file_name());

  return copy_through_queue(writer_, [&](CopyQueueNode** tail) {
    return copy_page_objects(from, writer_, number, generation, tail);
  });
}

namespace {

// PDF version of the temporary copies, times ten; copied pages raise it.
constexpr int kNewFileVersion = 14;

// Progress while pages are handled one after the other: with a step of
// count * fraction, the counter rises by one at each page that reaches the
// next mark.
class ProgressTicks {
 public:
  ProgressTicks(int* counter, int count, double fraction)
      : counter_(counter), step_(count * fraction), mark_(step_) {}
  void page_done(int page) {
    if (!counter_) return;
    if (step_ <= 1 || page >= static_cast<int>(mark_)) {
      ++*counter_;
      mark_ += step_;
    }
  }

 private:
  int* counter_;
  double step_;
  double mark_;
};

}  // namespace

int DocumentHandle::edit_page(PageSpec* spec, int page) {
  if (!begin_page_edit(document_, writer_, page)) return 0;
  drawing_page_ = kDrawingEditedPage;
  const int drawn = draw_items(spec);
  drawing_page_ = kDrawingNewPage;
  const int ended = end_page_edit(document_, writer_, page);
  return drawn && ended;
}

int DocumentHandle::add(PageSpec* spec, int mode, int page) {
  if (mode_ == kNewFile) {
    if (!spec) return 0;
    if (spec->source) return import_page(spec);
    return add_drawn_page(spec, 0);
  }
  if (mode_ != kOpenedFile || !spec) return 0;
  const int count = page_count();
  if (mode == kDrawOnPages) {
    if (!page_flags_.empty()) {
      if (progress_) *progress_ = 21;
      // A file whose last section is a cross-reference stream takes no
      // classic update: it is stamped through a full copy.
      if (document_->last_section_is_xref_stream()) {
        int result = stamp_through_temporary_copy(spec, kEveryFlaggedPage);
        return result <= 0 ? result : 1;
      }
      ProgressTicks ticks(progress_, count, 1.0 / 59);
      int edited = 1;
      for (int i = 1; i <= count && i <= static_cast<int>(page_flags_.size()); ++i) {
        if (!page_flags_[i - 1]) continue;
        if (!edit_page(spec, i)) edited = 0;
        ticks.page_done(i);
      }
      set_update_changed(writer_, 1);
      return edited;
    }
    if (page < 1 || page > count) return 0;
    int edited = edit_page(spec, page);
    set_update_changed(writer_, 1);
    return edited;
  }
  // A new page at position `page`.
  if (!document_->last_section_is_xref_stream()) return add_drawn_page(spec, page);
  if (temporary_copy_) return temporary_copy_->add_drawn_page(spec, page);
  int result = stamp_through_temporary_copy(spec, page);
  return result <= 0 ? result : 1;
}

int DocumentHandle::add_drawn_page(PageSpec* spec, int position) {
  pdw_begin_page(writer_, static_cast<float>(spec->width(-1)), static_cast<float>(spec->height(-1)),
                 position);
  drawing_page_ = std::max(position, 0);
  const int drawn = draw_items(spec);
  drawing_page_ = kDrawingNewPage;
  pdw_end_page(writer_);
  if (mode_ == kOpenedFile) set_update_changed(writer_, 1);
  return drawn;
}

int DocumentHandle::stamp_through_temporary_copy(PageSpec* spec, int page) {
  if (mode_ != kOpenedFile || !document_ || !spec) return 0;
  // The copy is made exclusively beside the opened file, under a name no
  // one can guess, and takes the opened file's permissions.
  // It is written and read again through the descriptor of the file made,
  // never through its name. It is removed on every way out (memory that
  // runs out among them) until it is to take the file's place.
  struct CopyFile {
    TemporaryOutput file;
    ~CopyFile() { discard_temporary_output(file); }
  } copy_file;
  if (!create_temporary_output(document_->file_name(), copy_file.file)) return 0;
  const char* copy_name = copy_file.file.path.c_str();
  const int count = page_count();

  // 1. A full copy with every copy option on, keeping this file's encryption.
  auto copy = std::make_unique<DocumentHandle>();
  int created = copy->create(copy_name, kNewFileVersion, copy_file.file.descriptor);
  if (created <= 0) return created;
  // A copy that cannot keep the file's encryption would put the file's
  // content in the clear: nothing is changed then.
  if (copy->set_option(kOptionTakeEncryption, reinterpret_cast<intptr_t>(this), 0, nullptr,
                       nullptr) != 1) {
    copy->close();
    return 0;
  }
  for (int option = kOptionCopyOutlines; option <= kOptionCopyAnnotations; ++option)
    copy->set_option(option, 1, 0, nullptr, nullptr);
  ProgressTicks copying(progress_, count, 1.0 / 28);
  // A copy that lacks a page or the document's data does not take the
  // file's place.
  int copied = 1;
  for (int i = 1; i <= count; ++i) {
    if (!copy->add(select_page(i), -1, -1)) copied = 0;
    copying.page_done(i);
  }
  if (!copy->copy_document_data_from(this)) copied = 0;
  if (progress_) *progress_ = 51;
  int written = copy->close();
  copy.reset();
  if (progress_) *progress_ = 52;
  if (!copied) return 0;

  // 2. The copy reopened with this file's passwords takes the drawing.
  auto reopened = std::make_unique<DocumentHandle>();
  int opened = written == 1 ? reopened->open(copy_name, owner_password_, user_password_, nullptr, 0,
                                             copy_file.file.descriptor)
                            : -1;
  if (opened <= 0) return opened;
  if (progress_) *progress_ = 53;
  int result = 1;
  if (page == kEveryFlaggedPage) {
    ProgressTicks drawing(progress_, reopened->page_count(), 1.0 / 27);
    int edited = 1;
    for (int i = 1; i <= reopened->page_count(); ++i) {
      if (i > static_cast<int>(page_flags_.size()) || !page_flags_[i - 1]) continue;
      if (!reopened->edit_page(spec, i)) edited = 0;
      drawing.page_done(i);
    }
    set_update_changed(reopened->writer_, 1);
    written = reopened->close();
    reopened.reset();
    // A drawing that failed leaves the opened file as it was.
    if (written != 1 || !edited) return 0;
  } else {
    if (!reopened->add_drawn_page(spec, page)) result = 0;
    // Closed, and its update written, when this handle is closed.
    temporary_copy_ = std::move(reopened);
  }
  // 3. At close the copy takes the opened file's place (a copy made before
  // by this handle no longer does).
  discard_temporary_output(copy_file_);
  document_->set_replacement_file_name(copy_name);
  copy_file_ = std::move(copy_file.file);
  copy_file.file = TemporaryOutput();
  return result;
}

int DocumentHandle::page_count() const {
  return document_ ? document_->page_count() : 0;
}

int DocumentHandle::memory_refused() const {
  return writer_ && pdw_refused_allocations(writer_) > 0 ? 1 : 0;
}

int DocumentHandle::changed_since_open() const {
  return mode_ == kOpenedFile && document_ ? document_->changed_since_open() : 0;
}

int DocumentHandle::encryption_kind() const {
  if (!writer_ || !document_) return kEncryptionNone;
  const ParsedEncryption& e = document_->encryption();
  if (!e.encrypted) return kEncryptionNone;
  switch (e.algorithm) {
    case ParsedEncryption::kRc4:
      return e.version == 1 ? kEncryptionRc4V1 : kEncryptionRc4Longer;
    case ParsedEncryption::kAes128:
      return kEncryptionAes128;
    case ParsedEncryption::kAes256:
      return kEncryptionAes256;
    default:
      return kEncryptionNone;
  }
}

int DocumentHandle::set_option(int code, intptr_t value, int flags, const char* text1,
                               const char* text2) {
  if (!writer_) return 0;
  if (code >= kOptionCopyOutlines && code <= kOptionCopyAnnotations) {
    pdw_set_copy_option(writer_, code - kOptionCopyBase, value != 0);
    return 1;
  }
  switch (code) {
    case kOptionNewSource:
      if (text1 && *text1) pdw_fix_copy_source(writer_, text1);
      return 1;
    case kOptionPageFlags:
      if (text1) {
        size_t count = static_cast<size_t>(page_count());
        page_flags_.assign(text1, text1 + count);
      }
      return 1;
    case kOptionTakeEncryption:
      return copy_encryption_from(reinterpret_cast<DocumentHandle*>(value), flags);
    case kOptionEncrypt:
      // Only a new file is encrypted: an update must keep its file's own
      // encryption.
      if (mode_ != kNewFile) return 0;
      return set_output_encryption(writer_, static_cast<int>(value), flags, text1, text2);
    default:
      return 0;
  }
}

int DocumentHandle::copy_encryption_from(DocumentHandle* source, int replace) {
  if (!source) return 1;
  if (mode_ != kNewFile || !source->document_) return 0;
  // Without replace, an encryption set already stays.
  if (!replace && pdw_cipher_enabled(writer_)) return 1;
  if (source->encryption_kind() == kEncryptionNone)
    return pdw_setup_encryption(writer_, PDW_ENCRYPTION_NONE, 0, 0, nullptr, 0, nullptr, 0);
  return repeat_source_encryption(writer_, source->document_->encryption());
}

int DocumentHandle::copy_document_data_from(DocumentHandle* source) {
  if (!source || !writer_ || mode_ != kNewFile || !source->document_) return 0;
  ParsedDocument* from = source->document_;
  // The catalog refers to pages through the numbers its pages got, which
  // are those of the source's own entry.
  pdw_use_default_source(writer_, from->file_name());

  CopyQueue queue(writer_);
  CopyQueueNode* tail = queue.head();
  int copied =
      copy_catalog_objects(from, writer_, from->root_number(), from->root_generation(), &tail);
  if (tail && tail != queue.head()) {
    // The catalog's own text, not linked into the queue, becomes the
    // writer's catalog.
    if (!pdw_set_catalog_text(writer_, copy_record_text(tail),
                              static_cast<size_t>(copy_record_length(tail))))
      copied = 0;
    free_copy_queue(writer_, tail);
  }
  if (!flush_copied_objects(writer_, queue.head())) copied = 0;

  // Document information: each value this file does not have yet.
  Object* trailer = from->trailer();
  if (!trailer || !trailer->isDict()) return copied;
  Object info = trailer->dictLookup("Info");
  if (!info.isDict()) return copied;
  copy_info_values(writer_, &info, 1);
  return copied;
}
