// The whole contents of an input file read into memory: the font and image
// readers parse their files from there, every length checked against the
// size read.
#ifndef SHEAF_WRITER_CORE_FILE_CONTENTS_H
#define SHEAF_WRITER_CORE_FILE_CONTENTS_H

#include <stddef.h>
#include <stdio.h>

struct PdwContext;

// Reads a whole open file into a new block (freed with pdw_free). Result the
// block (size set) or null when a seek, tell, read or allocation fails.
unsigned char* pdw_read_whole_file(PdwContext* ctx, FILE* file, size_t* size);

#endif  // SHEAF_WRITER_CORE_FILE_CONTENTS_H
