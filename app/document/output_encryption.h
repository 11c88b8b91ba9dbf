// The encryption of a new file written by a DocumentHandle: set from a
// cipher choice, permissions and passwords, or repeated from a source file.
#ifndef SHEAF_APP_DOCUMENT_OUTPUT_ENCRYPTION_H
#define SHEAF_APP_DOCUMENT_OUTPUT_ENCRYPTION_H

struct ParsedEncryption;
struct PdwContext;

// Permission flags of set_output_encryption.
enum {
  kAllowPrinting = 1,  // print, and print in high quality
  kAllowCopying = 2,   // copy, and extract for accessibility
  kAllowChanging = 4,  // modify, annotate, fill forms, assemble
};

// Cipher choice 3: AES-128; 1, 5 or 40: RC4 with a 40-bit key; any other:
// RC4 with a 128-bit key. Each password counts up to its first 32 bytes
// (null: empty). Choice, flags and both passwords all 0 or null switch
// encryption off. Result 1, or 0 when the writer refused (nothing changed).
int set_output_encryption(PdwContext* writer, int cipher, int flags, const char* owner,
                          const char* user);

// Repeats an encrypted source's encryption in the new file, so that its
// passwords open it with the same permissions. Result 1; 0 for one the
// writer cannot repeat: another security handler, AES-256, unencrypted
// metadata, crypt filters that differ for strings and streams, a revision
// or key length it does not handle, values missing or of the wrong size.
// Nothing is changed then.
int repeat_source_encryption(PdwContext* writer, const ParsedEncryption& source);

#endif  // SHEAF_APP_DOCUMENT_OUTPUT_ENCRYPTION_H
