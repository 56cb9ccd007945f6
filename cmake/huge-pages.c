/* Preloaded into the compilers and linkers of the build (ZelCompilerMemory.cmake)
 * where the system gives transparent huge pages only on request
 * (transparent_hugepage=madvise). On a virtual machine a compile spends a
 * fifth to a third of its time on 4 KiB pages: page faults, and walks of the
 * guest's and the host's page tables on TLB misses. This library asks for
 * huge pages on each large mapping the process makes itself:
 * - an anonymous one (the compiler's collected heap) gets the request;
 * - a writable private mapping of a file (the compiler loading a
 *   precompiled header, 80 MB and more) becomes an anonymous one at the same
 *   place, with the request, that holds the file's bytes, read at once:
 *   faulting in and copying the file's pages one by one cost more than the
 *   compile of a test source.
 * What the process reads and writes is unchanged; a private mapping never
 * showed later changes of its file to the compiler in any case. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

typedef void *(*MapFunction)(void *, size_t, int, int, int, off_t);

/* The size of a huge page on x86-64; the kernel places an anonymous mapping
 * of a multiple of it on a huge-page boundary. */
enum { kHugePageBytes = 2 << 20 };

static int isPrivateWritableFile(int protection, int flags, int file) {
  return file >= 0 && !(flags & MAP_ANONYMOUS) && (flags & MAP_PRIVATE) && (protection & PROT_WRITE);
}

/* Fills [mapped, mapped + length) with the file's bytes from offset; past the
 * file's end it stays zero. Returns 0, or -1 with errno set. */
static int readWhole(int file, char *mapped, size_t length, off_t offset) {
  size_t done = 0;
  while (done < length) {
    ssize_t got = pread(file, mapped + done, length - done, offset + (off_t)done);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return -1;
    }
    if (got == 0)
      break;
    done += (size_t)got;
  }
  return 0;
}

static void *mapWithHugePages(const char *name, MapFunction *cache, void *address, size_t length,
                              int protection, int flags, int file, off_t offset) {
  MapFunction next = __atomic_load_n(cache, __ATOMIC_ACQUIRE);
  if (!next) {
    next = (MapFunction)dlsym(RTLD_NEXT, name);
    if (!next) {
      errno = ENOSYS;
      return MAP_FAILED;
    }
    __atomic_store_n(cache, next, __ATOMIC_RELEASE);
  }
  if (length < kHugePageBytes)
    return next(address, length, protection, flags, file, offset);
  if (isPrivateWritableFile(protection, flags, file)) {
    char *copy = next(address, length, protection, flags | MAP_ANONYMOUS, -1, 0);
    if (copy == MAP_FAILED)
      return MAP_FAILED;
    (void)madvise(copy, length, MADV_HUGEPAGE); /* a refusal leaves 4 KiB pages */
    if (readWhole(file, copy, length, offset) != 0) {
      int error = errno;
      munmap(copy, length);
      errno = error;
      return MAP_FAILED;
    }
    return copy;
  }
  void *mapped = next(address, length, protection, flags, file, offset);
  if (mapped != MAP_FAILED && (flags & MAP_ANONYMOUS))
    (void)madvise(mapped, length, MADV_HUGEPAGE);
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
