#include "app/reading/parsed_document.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Catalog.h>
#include <ErrorCodes.h>
#include <goo/GooString.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>
#include <XRef.h>

#include "app/reading/descriptor_stream.h"
#include "app/reading/reading_core_params.h"
#include "app/reading/startxref_tail.h"
#include "platform/named_files.h"

ParsedDocument::ParsedDocument() {
  ReadingCoreParams::acquire();
}

ParsedDocument::~ParsedDocument() {
  close();
  ReadingCoreParams::release();
}

// Opens path for reading and writing, or for reading only when writing is
// refused; only regular files are taken. given, when not -1, is opened
// already: a copy of it is taken. Gives the descriptor or -1.
int ParsedDocument::open_descriptor(const char* path, int given) {
  // Anything but a regular file is refused without being opened, also one
  // renamed onto the name as it is opened (where /proc is missing, such a
  // file is opened without waiting and refused then): the open of a FIFO
  // counts as its reader and writer, handing the programs at its other ends
  // an end of data or a broken pipe, and the open of a device can have
  // effects of its own. A lease on the file is waited for.
  const int flags = O_CLOEXEC | O_NOCTTY;
  int fd;
  if (given >= 0) {
    fd = fcntl(given, F_DUPFD_CLOEXEC, 0);
    const int access = fd >= 0 ? fcntl(fd, F_GETFL) & O_ACCMODE : -1;
    writable_ = access == O_RDWR;
  } else {
    writable_ = 1;
    fd = open_regular_file_by_name(path, O_RDWR | flags);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
      fd = open_regular_file_by_name(path, O_RDONLY | flags);
      writable_ = 0;
    }
  }
  if (fd < 0) {
    writable_ = 0;
    return -1;
  }
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    writable_ = 0;
    return -1;
  }
  // The state at the open, for changed_since_open.
  state_at_open_ = file_state_of(status);
  return fd;
}

int ParsedDocument::open(const char* path, const char* owner_password, const char* user_password,
                         int* progress, int read_only, int descriptor) {
  if (document_ || !path || !*path) return 0;
  error_code_ = 0;
  reconstructed_ = 0;
  read_only_ = read_only ? 1 : 0;
  if (progress) *progress = 3;

  int fd = open_descriptor(path, descriptor);
  if (fd < 0) {
    error_code_ = errOpenFile;
    return kFailed;
  }
  stream_ = fdopen(fd, writable_ ? "r+b" : "rb");
  if (!stream_) {
    const int error = errno;
    ::close(fd);
    error_code_ = errOpenFile;
    writable_ = 0;
    // A file that can be read but for memory is no file that cannot be opened.
    if (error == ENOMEM) throw std::bad_alloc();
    return kFailed;
  }
  // The core reads through its own descriptor (with positioned reads), so
  // the position of our stream is never moved by parsing.
  int core_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (core_fd < 0) {
    close();
    error_code_ = errOpenFile;
    return kFailed;
  }

  std::optional<GooString> owner;
  std::optional<GooString> user;
  if (owner_password) owner.emplace(owner_password);
  if (user_password) user.emplace(user_password);
  // The core's document takes the stream over once it is made; until then
  // (memory for it may not be had) the stream is ours.
  std::unique_ptr<DescriptorStream> base(
      DescriptorStream::over_descriptor(core_fd, (Goffset)state_at_open_.size));
  read_blocks_ = base->read_blocks();
  checked_state_ = state_at_open_;
  document_ = new PDFDoc(base.get(), owner, user, nullptr, [this]() { reconstructed_ = 1; });
  base.release();
  if (!document_->isOk()) {
    error_code_ = document_->getErrorCode();
    close();
    return error_code_ == errEncrypted ? kNeedsPassword : kFailed;
  }
  if (progress) *progress = 5;
  if (progress) *progress = 7;

  file_name_ = path;
  long long offset = -1;
  if (read_last_startxref(fd, state_at_open_.size, &offset)) last_xref_offset_ = offset;
  read_encryption_values(document_, &encryption_);
  if (!read_only_) build_page_flags(progress);
  return kOpened;
}

void ParsedDocument::build_page_flags(int* progress) {
  int last = last_entry_number();
  page_flags_.assign((size_t)(last + 2), 0);
  int pages = page_count();
  double step = pages / 8.0;
  double mark = step;
  for (int i = 1; i <= pages; ++i) {
    int number = 0, generation = 0;
    if (page_ref(i, &number, &generation) && number >= 0 && number <= last + 1)
      page_flags_[(size_t)number] = 1;
    if (progress && (step <= 1.0 || i >= (int)mark)) {
      ++*progress;
      mark += step;
    }
  }
}

int ParsedDocument::close() {
  kept_objects_.clear();
  stream_objects_.clear();
  kept_copy_work_.reset();
  page_list_.clear();
  page_list_.shrink_to_fit();
  page_list_state_ = 0;
  // Our stream is closed first: a file system that defers writes reports
  // them at the first close of the file, which is then the one checked.
  int closed = 1;
  if (stream_ && fclose(stream_) != 0 && writable_) closed = 0;
  stream_ = nullptr;
  delete document_;  // deletes the core's file stream and, with it, its descriptor
  document_ = nullptr;
  writable_ = 0;
  reconstructed_ = 0;
  read_only_ = 0;
  state_at_open_ = FileState();
  checked_state_ = FileState();
  read_blocks_.reset();
  last_xref_offset_ = -1;
  file_name_.clear();
  replacement_name_.clear();
  has_replacement_ = 0;
  page_flags_.clear();
  encryption_ = ParsedEncryption();
  return closed;
}

int ParsedDocument::changed_since_open() const {
  if (!stream_) return 0;
  FileState now;
  if (!still_as_read(fileno(stream_), checked_state_, read_blocks_.get(), &now)) return 1;
  checked_state_ = now;
  return 0;
}

int ParsedDocument::holds_file_as_read(const FileState& then, const ReadBlocks* read) const {
  return stream_ && still_as_read(fileno(stream_), then, read);
}

XRef* ParsedDocument::xref() const {
  return document_ ? document_->getXRef() : nullptr;
}

Catalog* ParsedDocument::catalog() const {
  return document_ ? document_->getCatalog() : nullptr;
}

double ParsedDocument::pdf_version() const {
  if (!document_) return 0.0;
  return document_->getPDFMajorVersion() + document_->getPDFMinorVersion() / 10.0;
}

int ParsedDocument::page_count() const {
  Catalog* pages = catalog();
  return pages ? pages->getNumPages() : 0;
}

int ParsedDocument::has_usable_page_tree() const {
  if (!document_) return 0;
  if (page_count() > 0) return 1;
  Object catalog = xref()->getCatalog();
  if (!catalog.isDict()) return 0;
  Object root = catalog.dictLookup("Pages");
  if (!root.isDict() || root.isDict("Page")) return 0;
  Object count = root.dictLookup("Count");
  if (!count.isNum() || count.getNum() != 0) return 0;
  Object kids = root.dictLookup("Kids");
  return kids.isNull() || (kids.isArray() && kids.arrayGetLength() == 0);
}

Page* ParsedDocument::page(int number) const {
  if (number < 1 || number > page_count()) return nullptr;
  return catalog()->getPage(number);
}

const PageListEntry* ParsedDocument::listed_page(int number) const {
  if (page_list_state_ == 0)
    page_list_state_ = read_page_list(*this, page_count(), &page_list_) ? 1 : -1;
  if (page_list_state_ != 1 || number < 1 || (size_t)number > page_list_.size()) return nullptr;
  return &page_list_[(size_t)number - 1];
}

int ParsedDocument::page_ref(int number, int* object_number, int* generation) const {
  if (number < 1 || number > page_count()) return 0;
  if (const PageListEntry* listed = listed_page(number)) {
    *object_number = listed->number;
    *generation = listed->generation;
    return 1;
  }
  if (page_list_state_ == 1) return 0;
  Ref* ref = catalog()->getPageRef(number);
  if (!ref) return 0;
  *object_number = ref->num;
  *generation = ref->gen;
  return 1;
}

int ParsedDocument::page_box(int number, double* x1, double* y1, double* x2, double* y2) const {
  if (number < 1 || number > page_count()) return 0;
  if (const PageListEntry* listed = listed_page(number)) {
    *x1 = listed->x1;
    *y1 = listed->y1;
    *x2 = listed->x2;
    *y2 = listed->y2;
    return 1;
  }
  if (page_list_state_ == 1) return 0;
  Page* p = page(number);
  if (!p) return 0;
  const PDFRectangle* box = p->getCropBox();
  *x1 = box->x1;
  *y1 = box->y1;
  *x2 = box->x2;
  *y2 = box->y2;
  return 1;
}

int ParsedDocument::page_rotation(int number) const {
  if (number < 1 || number > page_count()) return 0;
  if (const PageListEntry* listed = listed_page(number)) return listed->rotation;
  if (page_list_state_ == 1) return 0;
  Page* p = page(number);
  return p ? p->getRotate() : 0;
}

Object ParsedDocument::fetch(int object_number, int generation) const {
  if (!document_ || object_number < 0) return Object(objNull);
  XRef* table = document_->getXRef();
  int was_reconstructed = reconstructed_;
  Object held = stream_objects_.fetch(table, object_number);
  if (reconstructed_ != was_reconstructed) {
    // The table changed while a stream was unpacked: what was kept may be stale.
    stream_objects_.clear();
  } else if (!held.isNone()) {
    return held;
  }
  return table->fetch(object_number, generation);
}

Object ParsedDocument::fetch_kept(int object_number, int generation) const {
  if (!document_ || object_number < 0) return Object(objNull);
  const unsigned long long key =
      ((unsigned long long)(unsigned)object_number << 32) | (unsigned)generation;
  auto found = kept_objects_.find(key);
  if (found != kept_objects_.end()) return found->second.copy();
  Object node = fetch(object_number, generation);
  kept_objects_.emplace(key, node.copy());
  return node;
}

Object* ParsedDocument::trailer() const {
  return document_ ? document_->getXRef()->getTrailerDict() : nullptr;
}

int ParsedDocument::root_number() const {
  return document_ ? document_->getXRef()->getRootNum() : 0;
}

int ParsedDocument::root_generation() const {
  return document_ ? document_->getXRef()->getRootGen() : 0;
}

int ParsedDocument::last_entry_number() const {
  return document_ ? document_->getXRef()->getNumObjects() - 1 : -1;
}

int ParsedDocument::entry(int object_number, long long* offset, int* generation, int* type) const {
  if (!document_ || object_number < 0 || object_number > last_entry_number()) return 0;
  XRefEntry* e = document_->getXRef()->getEntry(object_number, false);
  if (!e) return 0;
  *offset = (long long)e->offset;
  *generation = e->gen;
  switch (e->type) {
    case xrefEntryUncompressed:
      *type = kEntryInUse;
      break;
    case xrefEntryCompressed:
      *type = kEntryCompressed;
      break;
    default:
      *type = kEntryFree;
      break;
  }
  return 1;
}

int ParsedDocument::last_section_is_xref_stream() const {
  if (!document_ || reconstructed_) return 0;
  return document_->getXRef()->isXRefStream() ? 1 : 0;
}

int ParsedDocument::is_page_object(int object_number) const {
  if (object_number < 0 || (size_t)object_number >= page_flags_.size()) return 0;
  return page_flags_[(size_t)object_number];
}

int ParsedDocument::copy_file_key(unsigned char* destination, int* length) const {
  if (!encryption_.encrypted || encryption_.key_length <= 0) return 0;
  memcpy(destination, encryption_.key, (size_t)encryption_.key_length);
  *length = encryption_.key_length;
  return 1;
}

int ParsedDocument::read_raw_stream(Object* stream, std::vector<unsigned char>* data) const {
  data->clear();
  if (!stream || !stream->isStream()) return 0;
  // Below the filters: the file's bytes, decrypted when the file is encrypted.
  Stream* raw = stream->getStream()->getUndecodedStream();
  raw->reset();
  unsigned char block[4096];
  for (;;) {
    int n = raw->doGetChars((int)sizeof(block), block);
    if (n <= 0) break;
    data->insert(data->end(), block, block + n);
  }
  raw->close();
  return 1;
}

const char* ParsedDocument::replacement_file_name() const {
  return has_replacement_ ? replacement_name_.c_str() : nullptr;
}

void ParsedDocument::set_replacement_file_name(const char* name) {
  if (name) {
    replacement_name_ = name;
    has_replacement_ = 1;
  } else {
    replacement_name_.clear();
    has_replacement_ = 0;
  }
}
