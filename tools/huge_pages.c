/* Preloaded into the compilers and linkers by ./dev build (see huge_pages_env there).

   Where the kernel gives transparent huge pages only to memory that asks for them ("madvise"), a
   compiler's heap is made of 4 KiB pages, each faulted in on first touch. On a virtual machine with
   paravirtualised paging that first touch costs 7-30 us, and a cold build takes some 60 million of
   them: a fifth of its CPU time. GCC's collector takes its memory in 2 MiB mappings the kernel
   already aligns; advising those (and, through glibc.malloc.hugetlb, the malloc heap) for huge pages
   cuts a build's CPU time by about a third. Nothing else about a mapping changes. */
#define _GNU_SOURCE
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

enum { kHugePage = 2 << 20 };

void *mmap(void *addr, size_t len, int prot, int flags, int fd, off_t off)
{
    /* The raw call, so this never depends on (or recurses through) the symbol it replaces. */
    void *p = (void *)syscall(SYS_mmap, addr, len, prot, flags, fd, off);
    if (p != MAP_FAILED && len >= kHugePage && (flags & MAP_ANONYMOUS) && (flags & MAP_PRIVATE)
        && !(flags & (MAP_STACK | MAP_NORESERVE)) && (prot & PROT_WRITE))
        madvise(p, len, MADV_HUGEPAGE);
    return p;
}

void *mmap64(void *addr, size_t len, int prot, int flags, int fd, off_t off) __attribute__((alias("mmap")));
