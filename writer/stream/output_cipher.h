// The cipher of the output: the current object's key, the cipher stages of
// the stream chain (writer/stream/stage.h) and encrypted strings.
//
// This is the one place where the output layer calls the per-object
// encryption of the security handler. Without encryption strings pass
// unchanged and no cipher stage is put in the chain. For RC4 a body is
// encrypted piece by piece as the pieces are produced; for AES the body is
// held whole and encrypted at its end.
#ifndef SHEAF_WRITER_STREAM_OUTPUT_CIPHER_H
#define SHEAF_WRITER_STREAM_OUTPUT_CIPHER_H

#include <stddef.h>
#include <stdint.h>

#include "writer/security/rc4.h"

struct PdwContext;

// Cipher state kept in the output record for the object being written.
struct PdwCipherState {
  PdwRc4State rc4;  // keyed for the current object (RC4 kinds)
};

// Starts the cipher for one object: records the object number (base already
// added) and generation in the output record and keys the cipher for it.
// Result 1, or 0 when the cipher cannot be set up (the output then fails).
int pdw_cipher_begin(PdwContext* ctx, int32_t object_number, int32_t generation);

// Encrypts a whole string for the object set by pdw_cipher_begin into a new
// block allocated through the context (*out, *out_length); the caller frees
// it. Without encryption the block is a plain copy. Result 1, or 0.
int pdw_cipher_string(PdwContext* ctx, const unsigned char* bytes, size_t length,
                      unsigned char** out, size_t* out_length);

#endif  // SHEAF_WRITER_STREAM_OUTPUT_CIPHER_H
