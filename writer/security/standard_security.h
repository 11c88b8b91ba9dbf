// The standard security handler (password-based, ISO 32000-1 7.6.3): the
// owner value O, the file key and the user value U made from two passwords,
// the file identifier of an encrypted document, the /Encrypt dictionary,
// and the check of a password against an existing file's values.
//
// Variants written: RC4 with a 5-byte key (revision 2), RC4 with a 16-byte
// key (revision 3) and AES-128 (revision 4, computed with the revision 3
// algorithms). Metadata is always encrypted with the rest. The revision is
// kept with the key: the password algorithms follow it, never the key
// length alone.
//
// pdw_setup_encryption and pdw_add_permission_bit are in writer/pdw.h.
#ifndef SHEAF_WRITER_SECURITY_STANDARD_SECURITY_H
#define SHEAF_WRITER_SECURITY_STANDARD_SECURITY_H

#include <stddef.h>
#include <stdint.h>

struct PdwContext;
struct PdwEncryptionState;

// The 32-byte padding string of the standard (Algorithm 2).
extern const unsigned char kPdwPasswordPadding[32];

// The first min(length, 32) bytes of password, filled up to 32 bytes with
// the start of the padding string.
void pdw_pad_password(const unsigned char* password, size_t length, unsigned char out[32]);

// Stores a password (at most its first 32 bytes) in the block's owner
// (which 0) or user (which 1) password field; null is the empty password.
void pdw_store_password(PdwEncryptionState* block, int which, const void* password, size_t length);

// The computing steps over a block holding the revision, key length, P,
// identifier and the values that each step reads. Each result is 1, or 0
// when the revision and key length do not form a supported pair (nothing
// is changed then).
// O from the owner and user passwords (Algorithm 3).
int pdw_compute_owner_value(PdwEncryptionState* block);
// The file key from a password and O, P and the identifier (Algorithm 2).
int pdw_compute_file_key(PdwEncryptionState* block, const unsigned char* password, size_t length);
// File key from the user password, then U (Algorithm 4: revision 2).
int pdw_compute_user_value_r2(PdwEncryptionState* block);
// File key from the user password, then U (Algorithm 5: revisions 3, 4).
int pdw_compute_user_value_r3(PdwEncryptionState* block);
// The padded user password recovered from O with the block's owner
// password (Algorithm 7, step b).
int pdw_recover_user_password(const PdwEncryptionState* block, unsigned char out[32]);
// U as the block's file key makes it (the part of Algorithms 4 and 5 after
// the key): 32 bytes; for revisions 3 and 4 only the first 16 count.
int pdw_user_value_from_key(const PdwEncryptionState* block, unsigned char out[32]);

// 1 when the revision and key length form a pair these algorithms handle:
// revision 2 with a 5-byte key, revisions 3 and 4 with 5 to 16 bytes.
int pdw_revision_supported(int32_t revision, int32_t key_length);
// The PDF version (times ten) that a document encrypted with the kind and
// revision needs: AES-128 1.6, RC4 through a crypt filter (revision 4) 1.5,
// revision 3 1.4, revision 2 1.1.
int32_t pdw_encryption_version(int32_t kind, int32_t revision);

// Password checks against the block's O, U, P, key length, revision and
// identifier. Success copies the file key into the block and gives 1; a
// failure gives 0 and changes nothing. The block's password fields are
// never changed.
int pdw_check_user_password(PdwEncryptionState* block);
int pdw_check_owner_password(PdwEncryptionState* block);
// The user password, then the owner password, of the context's block.
int pdw_check_password(PdwContext* ctx);

// The 16-byte file identifier of an encrypted document: MD5 over fresh
// random bytes and the first five information texts that are set. Nothing
// secret enters it. Result 1, or 0 when memory runs out.
int pdw_make_document_id(PdwContext* ctx);

// Writes the /Encrypt dictionary of a new file as a new object and records
// its number; pdw_write_encrypt_dict_aes is its AES-128 form. Result 1, or
// 0 when the block holds no values to write (the output then fails).
int pdw_write_encrypt_dict(PdwContext* ctx);
int pdw_write_encrypt_dict_aes(PdwContext* ctx);

// Overwrites length bytes with zeros in a way the compiler keeps, for
// passwords and keys that go out of use.
void pdw_wipe(void* bytes, size_t length);

// Clears the whole block (key, values, passwords); the vector source stays.
void pdw_clear_encryption(PdwContext* ctx);

#endif  // SHEAF_WRITER_SECURITY_STANDARD_SECURITY_H
