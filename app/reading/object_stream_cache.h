// Objects of a document's object streams, unpacked a whole stream at a time
// and kept for the streams used last. The reading core keeps only a few
// unpacked streams, so a walk that comes back to a stream (page after page,
// wave after wave of a name tree) would have it unpack the stream again.
#ifndef SHEAF_APP_READING_OBJECT_STREAM_CACHE_H
#define SHEAF_APP_READING_OBJECT_STREAM_CACHE_H

#include <cstddef>
#include <unordered_map>
#include <vector>

#include <Object.h>

class XRef;

class ObjectStreamCache {
 public:
  // Streams kept at once, and the objects they may hold together.
  enum { kHeldStreams = 64, kHeldObjects = 65536 };

  // The object `number` as the core fetches it, when the cross-reference
  // table puts it in an object stream; objNone when it does not (or the
  // stream is too large to keep): the caller then fetches it itself. Every
  // object of the stream is fetched and kept with it.
  Object fetch(XRef* xref, int number);
  // Forgets every stream and the table of their objects (after the core
  // rebuilt the cross-reference table).
  void clear();

 private:
  struct Member {
    long long stream;  // number of the object stream
    int index;         // place in the stream
    int number;        // object number
  };
  struct Held {
    std::vector<int> indexes;  // ascending
    std::vector<int> numbers;
    std::vector<Object> objects;
    unsigned long long last_use = 0;
  };

  bool index_members(XRef* xref);
  Held* unpack(XRef* xref, long long stream);

  int indexed_ = 0;              // 0 not yet, 1 done, -1 no object streams
  std::vector<Member> members_;  // ordered by stream, then index
  std::unordered_map<long long, Held> held_;
  size_t held_objects_ = 0;
  unsigned long long clock_ = 0;
};

#endif  // SHEAF_APP_READING_OBJECT_STREAM_CACHE_H
