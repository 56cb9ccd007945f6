/* Preloaded into the compilers and linkers of the build (ZelCompilerMemory.cmake):
 * asks the kernel for transparent huge pages on each large anonymous mapping
 * the process makes itself, the compiler's collected heap among them, where
 * the system gives them only on request (transparent_hugepage=madvise). On a
 * virtual machine a compile spends a third of its time on 4 KiB pages: page
 * faults, and walks of the guest's and the host's page tables on TLB misses.
 * The mappings and what the process reads and writes are unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/types.h>

typedef void *(*MapFunction)(void *, size_t, int, int, int, off_t);

/* The size of a huge page on x86-64; the kernel places an anonymous mapping
 * of a multiple of it on a huge-page boundary. */
enum { kHugePageBytes = 2 << 20 };

static void *mapWithHugePages(const char *name, MapFunction *cache, void *address, size_t length,
                              int protection, int flags, int file, off_t offset) {
  MapFunction next = __atomic_load_n(cache, __ATOMIC_ACQUIRE);
  if (!next) {
    next = (MapFunction)dlsym(RTLD_NEXT, name);
    __atomic_store_n(cache, next, __ATOMIC_RELEASE);
  }
  void *mapped = next(address, length, protection, flags, file, offset);
  if (mapped != MAP_FAILED && (flags & MAP_ANONYMOUS) && length >= kHugePageBytes)
    (void)madvise(mapped, length, MADV_HUGEPAGE); /* a refusal leaves 4 KiB pages */
  return mapped;
}

void *mmap(void *address, size_t length, int protection, int flags, int file, off_t offset) {
  static MapFunction next;
  return mapWithHugePages("mmap", &next, address, length, protection, flags, file, offset);
}

void *mmap64(void *address, size_t length, int protection, int flags, int file, off_t offset) {
  static MapFunction next;
  return mapWithHugePages("mmap64", &next, address, length, protection, flags, file, offset);
}
