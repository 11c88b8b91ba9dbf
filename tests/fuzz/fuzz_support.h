// What the fuzz targets share: a folder of their own for the files they
// write (the readers take file names; the files through the tests' support),
// an in-memory document to draw on, and a resource configuration of the
// target's own.
#ifndef SHEAF_TESTS_FUZZ_FUZZ_SUPPORT_H
#define SHEAF_TESTS_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/temp_folder.h"

struct PdwContext;

namespace sheaf_test {

// The process's folder for the files the targets write (made on first use,
// removed at a normal exit).
const TempFolder& folder();

// Writes the bytes to the named file of the folder; gives its path. Stops
// the process when the file cannot be written (the run would prove nothing).
std::string write_input(const std::string& name, const std::uint8_t* data, std::size_t size);
// Stops the process with the message on standard error (libFuzzer takes it
// for a crash and keeps the input).
[[noreturn]] void fail(const std::string& message);

// Writes a resource configuration of the given entries ("Category" then
// lines "Name==file") to the folder and names it in SHEAF_RESOURCES, so that
// every context made afterwards reads it.
void use_resources(const std::string& sections);

// A new document kept in memory; the destructor ends it and frees it.
class MemoryDocument {
 public:
  MemoryDocument();
  ~MemoryDocument();
  MemoryDocument(const MemoryDocument&) = delete;
  MemoryDocument& operator=(const MemoryDocument&) = delete;
  PdwContext* ctx() const { return ctx_; }

 private:
  PdwContext* ctx_;
};

// Opens the file as an image of the type keyword (and, for a TIFF, also its
// second page) in a new document, places it on a page when it opens, and
// closes it.
void draw_image_file(const char* type, const std::string& path);

// Finds the font in a new document in each of the encodings (with embed),
// shows text and its width on a page, and ends the document, which writes
// the font's objects (and reads and embeds its program).
void draw_with_font(const char* name, const char* const* encodings, int count, int embed,
                    const std::string& text);

// Writes the bytes as the metrics file of a font that the resource
// configuration names in the category (PDW_RESOURCE_AFM or PDW_RESOURCE_PFM),
// and draws with it in the standard encoding and the font's own.
void draw_with_metrics_file(const char* category, const std::string& file_name,
                            const std::uint8_t* data, std::size_t size);

}  // namespace sheaf_test

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

#endif  // SHEAF_TESTS_FUZZ_FUZZ_SUPPORT_H
