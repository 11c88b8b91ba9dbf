// The handle table of the handle interface (writer/pdw.h): a process-wide
// table of contexts indexed by small integer handles, locked: handles may be
// opened and closed on several threads, each handle used by one at a time.
#ifndef SHEAF_WRITER_HANDLES_HANDLES_H
#define SHEAF_WRITER_HANDLES_HANDLES_H

// Slots of the table; slot 0 is never handed out, so at most
// PDW_HANDLE_SLOTS - 1 handles are open at once.
#define PDW_HANDLE_SLOTS 1024

// 1 when a handle can be registered now (another thread may take the last
// free slot before this one registers).
int pdw_handle_available(void);

#endif  // SHEAF_WRITER_HANDLES_HANDLES_H
