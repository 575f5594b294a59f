// Memory in huge pages.
//
// A batch run touches most of what it allocates once: the file, the rule
// table and its index.  In 4 KiB pages every first touch is a page fault, and
// on a virtual machine a fault costs more than the parse spends on the page;
// one 2 MiB page takes a single fault for 512 of them.  Huge pages are only
// asked for (MADV_HUGEPAGE): where the kernel gives none, all stays as it was.
#include <cstdint>
#include <cstdlib>
#include <new>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// A block of at least 2 MiB starts on a huge page boundary and its whole
// 2 MiB pieces are marked.  Its last, partial piece stays in small pages, so
// a block that is reserved to size and filled holds no memory it does not use.
void* Allocate(std::size_t size) {
  if (size < kHugePage) return std::malloc(size == 0 ? 1 : size);
  void* block = nullptr;
  if (posix_memalign(&block, kHugePage, size) != 0) return nullptr;
  madvise(block, size / kHugePage * kHugePage, MADV_HUGEPAGE);
  return block;
}

// The heap's room below its first huge page boundary, held by one block that
// is never touched.  Volatile, or the compiler may drop a block nobody reads.
void* volatile below_boundary = nullptr;

// Small blocks live in the heap.  Its next 32 MiB start on a boundary and are
// marked, so that a small grammar takes a few faults instead of a hundred and
// a large one's blocks under 2 MiB are in huge pages too; only what is
// touched takes memory.  The room below the boundary goes to one block, which
// holds none.
void HeapInHugePages() {
  constexpr std::size_t kReach = 16 * kHugePage;
  // Large blocks are mapped on their own and unmapped when freed; left to
  // itself malloc would raise this threshold once one is freed and put later
  // ones in the heap, which keeps them.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHugePage));
  // Every growth of the heap adds this much, and a trim leaves it: the marked
  // range stays mapped.
  mallopt(M_TOP_PAD, static_cast<int>(kReach + kHugePage));

  // The heap's free top runs from `start` to the break; asking for more than
  // it holds grows the heap by the request and the pad.
  const std::size_t top = mallinfo2().keepcost;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(sbrk(0)) - top;
  void* volatile grow = std::malloc(top + 64);
  std::free(grow);
  const std::uintptr_t boundary = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (boundary + kReach > reinterpret_cast<std::uintptr_t>(sbrk(0))) return;
  // Marked before anything is written there: a range that already has a
  // small page gets no huge one.
  madvise(reinterpret_cast<void*>(boundary), kReach, MADV_HUGEPAGE);
  // The block's header and its 16-byte rounding end it right at the boundary.
  if (boundary - start >= 64) below_boundary = std::malloc(boundary - start - 16);
}

const bool kHeapPrepared = (HeapInHugePages(), true);

}  // namespace

void* operator new(std::size_t size) {
  for (;;) {
    if (void* block = Allocate(size)) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
