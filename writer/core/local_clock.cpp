// The writer's clock over the system's local time.
#include "writer/core/local_clock.h"

#include <string.h>
#include <time.h>

#include <mutex>

namespace {
// tzset sets the process's time-zone variables: contexts on several
// threads read the clock one at a time.
std::mutex g_time_zone_lock;
}  // namespace

PdwClockFn pdw_clock = pdw_system_local_time;

// Reads the local time with localtime_r (the time zone read afresh).
void pdw_system_local_time(PdwLocalTime* now) {
  memset(now, 0, sizeof *now);
  time_t seconds = time(NULL);
  struct tm local;
  {
    std::lock_guard<std::mutex> guard(g_time_zone_lock);
    tzset();
    if (!localtime_r(&seconds, &local)) return;
  }
  now->year = local.tm_year + 1900;
  now->month = local.tm_mon + 1;
  now->day = local.tm_mday;
  now->hour = local.tm_hour;
  now->minute = local.tm_min;
  now->second = local.tm_sec;
  now->utc_offset = local.tm_gmtoff;
}

// The time of the installed clock (the system's when none is).
void pdw_local_time(PdwLocalTime* now) {
  (pdw_clock ? pdw_clock : pdw_system_local_time)(now);
}
