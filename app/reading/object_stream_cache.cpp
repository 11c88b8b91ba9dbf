#include "app/reading/object_stream_cache.h"

#include <algorithm>

#include <XRef.h>

// Lists, once, every object that the cross-reference table puts in an object
// stream, by stream and place; false when there is none.
bool ObjectStreamCache::index_members(XRef* xref) {
  if (indexed_ == 0) {
    indexed_ = -1;
    int count = xref->getNumObjects();
    for (int number = 0; number < count; ++number) {
      XRefEntry* entry = xref->getEntry(number, false);
      if (!entry || entry->type != xrefEntryCompressed) continue;
      members_.push_back(Member{(long long)entry->offset, entry->gen, number});
    }
    std::sort(members_.begin(), members_.end(), [](const Member& a, const Member& b) {
      return a.stream != b.stream ? a.stream < b.stream : a.index < b.index;
    });
    if (!members_.empty()) indexed_ = 1;
  }
  return indexed_ == 1;
}

// Fetches every object of the stream and keeps them, making room by letting
// go of the streams used longest ago. Null when the stream has no objects or
// more than may be held.
ObjectStreamCache::Held* ObjectStreamCache::unpack(XRef* xref, long long stream) {
  auto first = std::lower_bound(members_.begin(), members_.end(), stream,
                                [](const Member& m, long long s) { return m.stream < s; });
  auto last = first;
  while (last != members_.end() && last->stream == stream) ++last;
  size_t count = (size_t)(last - first);
  if (count == 0 || count > (size_t)kHeldObjects) return nullptr;
  while (!held_.empty() &&
         (held_.size() >= (size_t)kHeldStreams || held_objects_ + count > (size_t)kHeldObjects)) {
    auto oldest = held_.begin();
    for (auto it = held_.begin(); it != held_.end(); ++it)
      if (it->second.last_use < oldest->second.last_use) oldest = it;
    held_objects_ -= oldest->second.objects.size();
    held_.erase(oldest);
  }
  Held& held = held_[stream];
  held.indexes.reserve(count);
  held.numbers.reserve(count);
  held.objects.reserve(count);
  for (auto m = first; m != last; ++m) {
    // The core takes an object of a stream whatever generation is asked for.
    held.indexes.push_back(m->index);
    held.numbers.push_back(m->number);
    held.objects.push_back(xref->fetch(m->number, 0));
  }
  held_objects_ += count;
  return &held;
}

// The object from its stream's kept objects, unpacking the stream first.
Object ObjectStreamCache::fetch(XRef* xref, int number) {
  if (!xref || number < 0 || number >= xref->getNumObjects()) return Object(objNone);
  XRefEntry* entry = xref->getEntry(number, false);
  if (!entry || entry->type != xrefEntryCompressed) return Object(objNone);
  long long stream = (long long)entry->offset;
  int index = entry->gen;
  Held* held = nullptr;
  auto found = held_.find(stream);
  if (found != held_.end()) {
    held = &found->second;
  } else {
    if (!index_members(xref)) return Object(objNone);
    held = unpack(xref, stream);
    if (!held) return Object(objNone);
  }
  held->last_use = ++clock_;
  auto at = std::lower_bound(held->indexes.begin(), held->indexes.end(), index);
  size_t k = (size_t)(at - held->indexes.begin());
  if (at == held->indexes.end() || *at != index || held->numbers[k] != number)
    return Object(objNone);
  return held->objects[k].copy();
}

// Lets go of every stream and of the list of their objects.
void ObjectStreamCache::clear() {
  indexed_ = 0;
  members_.clear();
  members_.shrink_to_fit();
  held_.clear();
  held_objects_ = 0;
}
