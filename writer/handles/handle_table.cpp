// The handle table: small integer handles of the handle interface, each
// the slot of a process-wide table of contexts. Slot 0 is never used, so
// handles run from 1 to PDW_HANDLE_SLOTS - 1. Every call on the table holds
// its lock, so that handles may be opened and closed on several threads.
#include <mutex>

#include "writer/core/context.h"

namespace {
std::mutex g_handles_lock;
PdwContext* g_handles[PDW_HANDLE_SLOTS];
}  // namespace

int32_t pdw_handle_register(PdwContext* ctx) {
  if (!ctx) return 0;
  std::lock_guard<std::mutex> guard(g_handles_lock);
  for (int32_t slot = 1; slot < PDW_HANDLE_SLOTS; slot++) {
    if (!g_handles[slot]) {
      g_handles[slot] = ctx;
      return slot;
    }
  }
  return 0;
}

PdwContext* pdw_handle_lookup(int32_t handle) {
  if (handle < 1 || handle >= PDW_HANDLE_SLOTS) return NULL;
  std::lock_guard<std::mutex> guard(g_handles_lock);
  return g_handles[handle];
}

int pdw_handle_release(int32_t handle) {
  if (handle < 1 || handle >= PDW_HANDLE_SLOTS) return 0;
  std::lock_guard<std::mutex> guard(g_handles_lock);
  g_handles[handle] = NULL;
  return 1;
}

int pdw_handle_available(void) {
  std::lock_guard<std::mutex> guard(g_handles_lock);
  for (int32_t slot = 1; slot < PDW_HANDLE_SLOTS; slot++)
    if (!g_handles[slot]) return 1;
  return 0;
}
