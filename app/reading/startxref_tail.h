// The offset that a PDF file's last "startxref" keyword names, read from the
// file's tail.
#ifndef SHEAF_APP_READING_STARTXREF_TAIL_H
#define SHEAF_APP_READING_STARTXREF_TAIL_H

// Looks at the last 1024 bytes of the file open on descriptor fd (of size
// file_size) for the last "startxref" keyword and the decimal number after it.
// Gives 1 and *offset, or 0 when there is none or the number does not fit.
int read_last_startxref(int fd, long long file_size, long long* offset);

// The same search over a block already in memory.
int find_last_startxref(const char* tail, long length, long long* offset);

#endif  // SHEAF_APP_READING_STARTXREF_TAIL_H
