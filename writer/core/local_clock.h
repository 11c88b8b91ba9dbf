// The writer's one clock: the local date and time that dates in documents
// and stamp texts are made from. Tests replace the clock to fix the time,
// before any other thread uses the writer (it is read without a lock).
#ifndef SHEAF_WRITER_CORE_LOCAL_CLOCK_H
#define SHEAF_WRITER_CORE_LOCAL_CLOCK_H

#include <stdint.h>

// A moment in local time; month and day count from 1.
struct PdwLocalTime {
  int32_t year;
  int32_t month;
  int32_t day;
  int32_t hour;
  int32_t minute;
  int32_t second;
  long utc_offset;  // seconds east of UTC
};

typedef void (*PdwClockFn)(PdwLocalTime* now);
// The clock that pdw_local_time reads: the system's local time by default.
extern PdwClockFn pdw_clock;
// The system's local time (localtime_r); all zero when it cannot be read.
void pdw_system_local_time(PdwLocalTime* now);
// The local time now, from pdw_clock.
void pdw_local_time(PdwLocalTime* now);

#endif  // SHEAF_WRITER_CORE_LOCAL_CLOCK_H
