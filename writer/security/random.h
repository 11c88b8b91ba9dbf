// Random bytes from the operating system, for initialisation vectors.
#ifndef SHEAF_WRITER_SECURITY_RANDOM_H
#define SHEAF_WRITER_SECURITY_RANDOM_H

#include <cstddef>

// Fills the buffer; returns 1, or 0 when the system could not supply the bytes.
int pdw_random_bytes(unsigned char* buffer, size_t length);

#endif  // SHEAF_WRITER_SECURITY_RANDOM_H
