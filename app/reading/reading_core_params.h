// Process-wide state of the reading core (poppler): its parameters object
// exists exactly while at least one parsed document (or other holder) is alive.
#ifndef SHEAF_APP_READING_READING_CORE_PARAMS_H
#define SHEAF_APP_READING_READING_CORE_PARAMS_H

class ReadingCoreParams {
 public:
  // The first holder creates the parameters and silences the core's
  // diagnostics; every acquire needs one release.
  static void acquire();
  // The last holder deletes the parameters.
  static void release();
  // Number of live holders.
  static int live_count();
};

#endif  // SHEAF_APP_READING_READING_CORE_PARAMS_H
