#include "app/reading/reading_core_params.h"

#include <memory>

#include <Error.h>
#include <GlobalParams.h>

namespace {

int live_holders = 0;

// The reading core reports syntax problems of damaged files as it meets them;
// nothing below the commands prints, so its messages are dropped.
void ignore_core_message(ErrorCategory, Goffset, const char*) {}

}  // namespace

void ReadingCoreParams::acquire() {
  if (live_holders == 0) {
    setErrorCallback(ignore_core_message);
    if (!globalParams) globalParams = std::make_unique<GlobalParams>();
  }
  ++live_holders;
}

void ReadingCoreParams::release() {
  if (live_holders > 0) --live_holders;
  if (live_holders == 0) globalParams.reset();
}

int ReadingCoreParams::live_count() {
  return live_holders;
}
