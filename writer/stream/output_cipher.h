// The per-object cipher stage of the stream chain (deflate -> cipher ->
// buffer), and of encrypted strings.
//
// This is the one place where the output layer calls the per-object
// encryption of the security handler. With encryption kind 0 every function
// here lets the bytes pass unchanged. For RC4 kinds a body is encrypted
// piece by piece as the pieces are produced; for AES (kind 3) the body stays
// whole in the output buffer (no flush while a body is open) and is
// encrypted at its end.
#ifndef SHEAF_WRITER_STREAM_OUTPUT_CIPHER_H
#define SHEAF_WRITER_STREAM_OUTPUT_CIPHER_H

#include <stddef.h>
#include <stdint.h>

#include "writer/security/rc4.h"

struct PdwContext;

// Cipher state kept in the output record for the object being written.
struct PdwCipherStage {
  int32_t active;   // 1 between pdw_cipher_begin and pdw_cipher_end
  PdwRc4State rc4;  // keyed for the current object (RC4 kinds)
};

// Starts the cipher for one object: records the object number (base already
// added) and generation in the output record and keys the cipher for it.
// Result 1, or 0 when the cipher cannot be set up (the output then fails).
int pdw_cipher_begin(PdwContext* ctx, int32_t object_number, int32_t generation);

// Encrypts a piece of the current body in place (RC4 kinds); nothing for
// AES or without encryption.
void pdw_cipher_piece(PdwContext* ctx, unsigned char* bytes, size_t length);

// Ends the body whose data began at body_offset in the output buffer. For
// AES the body is replaced in place by vector and cipher text, and the
// cursor advances over the added bytes. Result 1, or 0 on failure.
int pdw_cipher_end(PdwContext* ctx, size_t body_offset);

// Encrypts a whole string for the object set by pdw_cipher_begin into a new
// block allocated through the context (*out, *out_length); the caller frees
// it. Without encryption the block is a plain copy. Result 1, or 0.
int pdw_cipher_string(PdwContext* ctx, const unsigned char* bytes, size_t length,
                      unsigned char** out, size_t* out_length);

#endif  // SHEAF_WRITER_STREAM_OUTPUT_CIPHER_H
