// The handle table: small integer handles of the handle interface, each
// the slot of a process-wide table of contexts. Slot 0 is never used, so
// handles run from 1 to PDW_HANDLE_SLOTS - 1. One thread only.
#include "writer/core/context.h"

namespace {
PdwContext* g_handles[PDW_HANDLE_SLOTS];
}  // namespace

int32_t pdw_handle_register(PdwContext* ctx) {
  if (!ctx) return 0;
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
  return g_handles[handle];
}

int pdw_handle_release(int32_t handle) {
  if (handle < 1 || handle >= PDW_HANDLE_SLOTS) return 0;
  g_handles[handle] = NULL;
  return 1;
}

int pdw_handle_available(void) {
  for (int32_t slot = 1; slot < PDW_HANDLE_SLOTS; slot++)
    if (!g_handles[slot]) return 1;
  return 0;
}
