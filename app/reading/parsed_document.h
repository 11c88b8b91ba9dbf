// A PDF file parsed by the reading core (poppler), opened by us for reading
// and writing so that an incremental update can be appended to it.
#ifndef SHEAF_APP_READING_PARSED_DOCUMENT_H
#define SHEAF_APP_READING_PARSED_DOCUMENT_H

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <Object.h>

#include "app/reading/file_state.h"
#include "app/reading/object_stream_cache.h"
#include "app/reading/page_list.h"
#include "app/reading/parsed_encryption.h"
#include "app/reading/read_blocks.h"

class Catalog;
class Page;
class PDFDoc;
class XRef;

class ParsedDocument {
 public:
  // Results of open.
  enum { kOpened = 1, kFailed = -1, kNeedsPassword = -2 };
  // Cross-reference entry types of entry().
  enum { kEntryFree = 0, kEntryInUse = 1, kEntryCompressed = 2 };

  ParsedDocument();
  ~ParsedDocument();
  ParsedDocument(const ParsedDocument&) = delete;
  ParsedDocument& operator=(const ParsedDocument&) = delete;

  // Opens and parses the regular file at path; a password may be null.
  // Gives 1 when parsed, -2 when the file is encrypted and neither password
  // fits, -1 for every other failure (missing, not a regular file, not a
  // PDF, damaged beyond repair), 0 for an empty path or a document already
  // open. The file is opened for reading and writing; when writing is
  // refused (no permission, read-only file system) it is opened for reading
  // only and writable() gives 0. read_only 1 builds no page-object flags.
  // progress, when given, is set to 3, 5, 7 and then counts up while the
  // page-object flags are built. descriptor, when not -1, is a descriptor
  // of the file at path (open for reading and writing, or for reading) that
  // is read, through a copy of it, instead of opening path: a file the
  // caller made and keeps, whose name another program may give to another
  // file. Memory that cannot be had throws std::bad_alloc (the document is
  // then closed).
  int open(const char* path, const char* owner_password, const char* user_password,
           int* progress = nullptr, int read_only = 0, int descriptor = -1);
  // Releases everything; the file is closed here and nowhere else. Gives 1,
  // or 0 when closing a file opened for writing failed (what an update
  // appended may not have reached the file).
  int close();

  int is_open() const { return document_ != nullptr; }
  // The core's error code of the last failed open (1 cannot open, 4 encrypted
  // without a fitting password, ...); 0 after success.
  int error_code() const { return error_code_; }
  int read_only() const { return read_only_; }
  // 1 when the file was opened for writing, so that an update can be appended.
  int writable() const { return writable_; }
  // 1 when the core rebuilt the cross-reference table of a damaged file.
  int was_reconstructed() const { return reconstructed_; }

  PDFDoc* pdf() const { return document_; }
  XRef* xref() const;
  Catalog* catalog() const;
  const char* file_name() const { return file_name_.c_str(); }
  // PDF version as a number such as 1.4.
  double pdf_version() const;

  // Pages are numbered from 1.
  int page_count() const;
  // 1 when the catalog has a page tree the core can use: it gives pages, or
  // it is a root with /Count 0 and no kids (a document without pages). 0
  // for no /Pages, a /Pages that is no page-tree node, or a tree whose
  // pages the core cannot count.
  int has_usable_page_tree() const;
  Page* page(int number) const;
  // 1 and the page's object number and generation; 0 for a page outside the document.
  int page_ref(int number, int* object_number, int* generation) const;
  // Crop box (the media box when there is none) and rotation 0, 90, 180, 270.
  int page_box(int number, double* x1, double* y1, double* x2, double* y2) const;
  int page_rotation(int number) const;

  // An object as the core fetches it; the objects of object streams come
  // through a cache that unpacks each stream once for all its objects.
  Object fetch(int object_number, int generation) const;
  // An object fetched once and kept until close, for objects that every
  // copied page or part looks up again: the intermediate nodes of the page
  // tree (a node with thousands of /Kids is costly to parse) and the catalog.
  Object fetch_kept(int object_number, int generation) const;
  // Work that the object copier does once per source and keeps until close
  // (the catalog's object texts, which every part of a split copies).
  std::shared_ptr<void>& kept_copy_work() const { return kept_copy_work_; }
  Object* trailer() const;
  int root_number() const;
  int root_generation() const;
  // Highest cross-reference entry number (entries are 0..last).
  int last_entry_number() const;
  // One cross-reference entry: offset (for a compressed entry the number of
  // its object stream), generation (the index in that stream) and type
  // kEntryFree, kEntryInUse or kEntryCompressed. 0 for a number outside 0..last.
  int entry(int object_number, long long* offset, int* generation, int* type) const;
  // Offset named by the file's last "startxref"; -1 when there is none.
  long long last_xref_offset() const { return last_xref_offset_; }
  // 1 when the section that startxref names is a cross-reference stream;
  // 0 for a classic table and for a table rebuilt from a damaged file.
  int last_section_is_xref_stream() const;
  // 1 when the object number belongs to a page of the page tree.
  int is_page_object(int object_number) const;

  const ParsedEncryption& encryption() const { return encryption_; }
  // Copies the file key to destination (room for 32 bytes) and its length;
  // gives 0 when there is no key.
  int copy_file_key(unsigned char* destination, int* length) const;

  // The data of a stream object as stored in the file, decrypted but with
  // its filters not applied. Gives 1, or 0 when object is not a stream.
  int read_raw_stream(Object* stream, std::vector<unsigned char>* data) const;

  // The file stream over our own descriptor: the update writer appends
  // through it and never closes it. Null when no document is open.
  FILE* file_stream() const { return stream_; }
  // Size of the file when it was opened.
  long long file_size() const { return state_at_open_.size; }
  // The file's identity, size and times when it was opened.
  const FileState& state_at_open() const { return state_at_open_; }
  // What the reading core has read of the file so far (null when no
  // document is open).
  const std::shared_ptr<const ReadBlocks>& read_blocks() const { return read_blocks_; }
  // 1 when the file behind our descriptor is no longer the one that was
  // read (still_as_read): its size or modification time differ from those
  // at the open, or its change time moved and a block read holds other
  // bytes now, or they cannot be read. Another program that writes to the
  // file while it is read makes what was read from it unreliable; the
  // change time also shows a rewrite whose modification time was put back,
  // while a link made or removed, an access time or a mode set change no
  // byte. 0 when it is unchanged or no document is open. Memory for
  // reading the bytes again throws std::bad_alloc.
  int changed_since_open() const;
  // 1 when the file behind our descriptor is the file read as then, as
  // read noted it (still_as_read): an earlier open's view of the same file.
  int holds_file_as_read(const FileState& then, const ReadBlocks* read) const;

  // Name of a file that takes the place of this one at close (set by the
  // document layer); null when there is none.
  const char* replacement_file_name() const;
  void set_replacement_file_name(const char* name);

 private:
  int open_descriptor(const char* path, int given);
  void build_page_flags(int* progress);

  PDFDoc* document_ = nullptr;
  FILE* stream_ = nullptr;
  int error_code_ = 0;
  int read_only_ = 0;
  int writable_ = 0;
  int reconstructed_ = 0;
  FileState state_at_open_;
  // The state that the last look found the file as read in: a change time
  // that moved alone with the bytes read unchanged is taken from there on,
  // so that those bytes are not read again at every look.
  mutable FileState checked_state_;
  std::shared_ptr<const ReadBlocks> read_blocks_;
  long long last_xref_offset_ = -1;
  std::string file_name_;
  std::string replacement_name_;
  int has_replacement_ = 0;
  std::vector<unsigned char> page_flags_;
  mutable std::unordered_map<unsigned long long, Object> kept_objects_;
  mutable ObjectStreamCache stream_objects_;
  mutable std::shared_ptr<void> kept_copy_work_;
  // The page list read by read_page_list, when it could be read; otherwise
  // the core's page cache answers page questions.
  const PageListEntry* listed_page(int number) const;
  mutable std::vector<PageListEntry> page_list_;
  mutable int page_list_state_ = 0;  // 0 not read yet, 1 read, -1 not readable
  ParsedEncryption encryption_;
};

#endif  // SHEAF_APP_READING_PARSED_DOCUMENT_H
