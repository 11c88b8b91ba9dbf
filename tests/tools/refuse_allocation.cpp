// librefuse_allocation.so: loaded into a program with LD_PRELOAD, it refuses
// one allocation, so that a test can see what the program does when memory
// cannot be had at any chosen point. With SHEAF_REFUSE_ALLOCATION=N (N from
// 1) the N-th call of the program's allocation functions, counted from the
// start of main, fails as the function fails when memory runs out: malloc,
// calloc, realloc, reallocarray, the aligned allocations and a nothrow
// operator new give null, a throwing operator new throws std::bad_alloc.
// Every other call, and every call without the variable, is passed to the
// next definition (the C library's or a sanitizer's). The library is never
// built with sanitizers and never installed.
//
// SHEAF_COUNT_ALLOCATIONS=path writes the number of calls counted up to the
// end of the program into the file at path, so that a test can choose N
// within a run, and on a second line the size in bytes of the largest block
// that one of them asked for.
//
// With SHEAF_COUNT_ONLY_NEW=1 only the calls of operator new are counted,
// and the N-th of them refused: the allocations of C++ code, which throw,
// apart from those of the C libraries beneath it (fontconfig, iconv), which
// are passed on uncounted.
//
// With SHEAF_COUNT_ONLY_FROM=name only the calls made from code of a loaded
// library whose file name contains name (libtiff.so) are counted, and the
// N-th of them refused: the allocations of that library alone, as the
// writer's calls reach it, apart from those of the program and of the other
// libraries. The caller is the code that the call returns to: a call that
// ends a function of the library (a tail call) counts for that function's
// caller.
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using MallocFn = void* (*)(size_t);
using CallocFn = void* (*)(size_t, size_t);
using ReallocFn = void* (*)(void*, size_t);
using ReallocArrayFn = void* (*)(void*, size_t, size_t);
using FreeFn = void (*)(void*);
using PosixMemalignFn = int (*)(void**, size_t, size_t);
using AlignedFn = void* (*)(size_t, size_t);
using NewFn = void* (*)(size_t);
using NewNothrowFn = void* (*)(size_t, const std::nothrow_t&);
using NewAlignedFn = void* (*)(size_t, std::align_val_t);
using NewAlignedNothrowFn = void* (*)(size_t, std::align_val_t, const std::nothrow_t&);
using MainFn = int (*)(int, char**, char**);
using StartMainFn = int (*)(MainFn, int, char**, void (*)(), void (*)(), void (*)(), void*);

// Calls counted since main began; armed once main begins and N is set.
std::atomic<long> counted{0};
std::atomic<size_t> largest{0};  // the largest block that a counted call asked for
std::atomic<bool> armed{false};
long refused_call = 0;
bool only_new = false;            // SHEAF_COUNT_ONLY_NEW: calls of operator new alone count
const char* only_from = nullptr;  // SHEAF_COUNT_ONLY_FROM: calls from that library alone count
const char* count_path = nullptr;

// dlsym may allocate (calloc) while the next definitions are looked up:
// those blocks come from here and are never given back.
alignas(std::max_align_t) char bootstrap[8192];
std::size_t bootstrap_used = 0;
__attribute__((tls_model("initial-exec"))) thread_local bool looking_up = false;

bool from_bootstrap(const void* block) {
  return block >= static_cast<const void*>(bootstrap) &&
         block < static_cast<const void*>(bootstrap + sizeof bootstrap);
}

void* bootstrap_block(size_t size) {
  size = (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
  if (size > sizeof bootstrap - bootstrap_used) return nullptr;
  void* block = bootstrap + bootstrap_used;
  bootstrap_used += size;
  return block;
}

// The next definition of name (the C library's or a sanitizer's).
template <typename Fn>
Fn next(Fn& cached, const char* name) {
  if (!cached) {
    looking_up = true;
    cached = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
    looking_up = false;
  }
  return cached;
}

// True when the code at address lies in a loaded object whose file name
// contains only_from. dladdr allocates nothing.
bool called_from_library(const void* address) {
  Dl_info info;
  return dladdr(address, &info) != 0 && info.dli_fname && std::strstr(info.dli_fname, only_from);
}

// The bytes of count blocks of size bytes each, SIZE_MAX when that overflows.
size_t block_size(size_t count, size_t size) {
  return size && count > SIZE_MAX / size ? SIZE_MAX : count * size;
}

// Counts one call (of operator new when from_new) made from caller for a
// block of size bytes; true when it is the one to refuse.
bool refuse_this_call(const void* caller, size_t size, bool from_new = false) {
  if (!armed.load(std::memory_order_relaxed) || (only_new && !from_new)) return false;
  if (only_from && !called_from_library(caller)) return false;
  // largest becomes size unless it is above already (another thread's call
  // may have raised it meanwhile: seen then holds its value).
  size_t seen = largest.load(std::memory_order_relaxed);
  while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    // seen is the current value: compared again.
  }
  long n = counted.fetch_add(1, std::memory_order_relaxed) + 1;
  return n == refused_call;
}

// Writes the count at the end of the program (SHEAF_COUNT_ALLOCATIONS).
void write_count() {
  if (!count_path) return;
  armed.store(false);
  char text[64];
  int length = std::snprintf(text, sizeof text, "%ld\n%zu\n", counted.load(), largest.load());
  int fd = open(count_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (write(fd, text, static_cast<size_t>(length)) != length) {
    // Nothing to do: the test sees a short file.
  }
  close(fd);
}

MainFn program_main = nullptr;

int counting_main(int argc, char** argv, char** envp) {
  const char* refused = std::getenv("SHEAF_REFUSE_ALLOCATION");
  refused_call = refused ? std::strtol(refused, nullptr, 10) : 0;
  count_path = std::getenv("SHEAF_COUNT_ALLOCATIONS");
  const char* new_only = std::getenv("SHEAF_COUNT_ONLY_NEW");
  only_new = new_only && std::strcmp(new_only, "1") == 0;
  const char* from = std::getenv("SHEAF_COUNT_ONLY_FROM");
  if (from && *from) only_from = from;
  if (count_path) std::atexit(write_count);
  armed.store(refused_call > 0 || count_path);
  return program_main(argc, argv, envp);
}

MallocFn next_malloc;
CallocFn next_calloc;
ReallocFn next_realloc;
ReallocArrayFn next_reallocarray;
FreeFn next_free;
PosixMemalignFn next_posix_memalign;
AlignedFn next_aligned_alloc;
AlignedFn next_memalign;
MallocFn next_valloc;
MallocFn next_pvalloc;
NewFn next_new;
NewFn next_new_array;
NewNothrowFn next_new_nothrow;
NewNothrowFn next_new_array_nothrow;
NewAlignedFn next_new_aligned;
NewAlignedFn next_new_array_aligned;
NewAlignedNothrowFn next_new_aligned_nothrow;
NewAlignedNothrowFn next_new_array_aligned_nothrow;
StartMainFn next_start_main;

}  // namespace

extern "C" {

// The program's main runs through counting_main, which arms the count.
int __libc_start_main(MainFn main, int argc, char** argv, void (*init)(), void (*fini)(),
                      void (*rtld_fini)(), void* stack_end) {
  program_main = main;
  return next(next_start_main, "__libc_start_main")(counting_main, argc, argv, init, fini,
                                                    rtld_fini, stack_end);
}

void* malloc(size_t size) {
  if (looking_up) return bootstrap_block(size);
  if (refuse_this_call(__builtin_return_address(0), size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return next(next_malloc, "malloc")(size);
}

void* calloc(size_t count, size_t size) {
  if (looking_up) {
    if (size && count > sizeof bootstrap / size) return nullptr;
    return bootstrap_block(count * size);  // static storage: already zero
  }
  if (refuse_this_call(__builtin_return_address(0), block_size(count, size))) {
    errno = ENOMEM;
    return nullptr;
  }
  return next(next_calloc, "calloc")(count, size);
}

void* realloc(void* block, size_t size) {
  if (from_bootstrap(block)) return nullptr;
  if (refuse_this_call(__builtin_return_address(0), size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return next(next_realloc, "realloc")(block, size);
}

void* reallocarray(void* block, size_t count, size_t size) {
  if (from_bootstrap(block)) return nullptr;
  if (refuse_this_call(__builtin_return_address(0), block_size(count, size))) {
    errno = ENOMEM;
    return nullptr;
  }
  return next(next_reallocarray, "reallocarray")(block, count, size);
}

void free(void* block) {
  // A block that dlsym gives back while the next free is looked up stays.
  if (!block || from_bootstrap(block) || looking_up) return;
  next(next_free, "free")(block);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
  if (refuse_this_call(__builtin_return_address(0), size)) return ENOMEM;
  return next(next_posix_memalign, "posix_memalign")(out, alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  if (refuse_this_call(__builtin_return_address(0), size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return next(next_aligned_alloc, "aligned_alloc")(alignment, size);
}

void* memalign(size_t alignment, size_t size) {
  if (refuse_this_call(__builtin_return_address(0), size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return next(next_memalign, "memalign")(alignment, size);
}

void* valloc(size_t size) {
  if (refuse_this_call(__builtin_return_address(0), size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return next(next_valloc, "valloc")(size);
}

void* pvalloc(size_t size) {
  if (refuse_this_call(__builtin_return_address(0), size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return next(next_pvalloc, "pvalloc")(size);
}

}  // extern "C"

void* operator new(size_t size) {
  if (refuse_this_call(__builtin_return_address(0), size, true)) throw std::bad_alloc();
  return next(next_new, "_Znwm")(size);
}

void* operator new[](size_t size) {
  if (refuse_this_call(__builtin_return_address(0), size, true)) throw std::bad_alloc();
  return next(next_new_array, "_Znam")(size);
}

void* operator new(size_t size, const std::nothrow_t& tag) noexcept {
  if (refuse_this_call(__builtin_return_address(0), size, true)) return nullptr;
  return next(next_new_nothrow, "_ZnwmRKSt9nothrow_t")(size, tag);
}

void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
  if (refuse_this_call(__builtin_return_address(0), size, true)) return nullptr;
  return next(next_new_array_nothrow, "_ZnamRKSt9nothrow_t")(size, tag);
}

void* operator new(size_t size, std::align_val_t alignment) {
  if (refuse_this_call(__builtin_return_address(0), size, true)) throw std::bad_alloc();
  return next(next_new_aligned, "_ZnwmSt11align_val_t")(size, alignment);
}

void* operator new[](size_t size, std::align_val_t alignment) {
  if (refuse_this_call(__builtin_return_address(0), size, true)) throw std::bad_alloc();
  return next(next_new_array_aligned, "_ZnamSt11align_val_t")(size, alignment);
}

void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept {
  if (refuse_this_call(__builtin_return_address(0), size, true)) return nullptr;
  return next(next_new_aligned_nothrow, "_ZnwmSt11align_val_tRKSt9nothrow_t")(size, alignment, tag);
}

void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept {
  if (refuse_this_call(__builtin_return_address(0), size, true)) return nullptr;
  return next(next_new_array_aligned_nothrow, "_ZnamSt11align_val_tRKSt9nothrow_t")(size, alignment,
                                                                                    tag);
}
