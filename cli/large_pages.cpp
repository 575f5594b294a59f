// Memory in huge pages.
//
// A batch run touches most of what it allocates once: the file, the rule
// table and its index.  In 4 KiB pages every first touch is a page fault, and
// on a virtual machine a fault costs more than the parse spends on the page;
// one 2 MiB page takes a single fault for 512 of them.  Huge pages are only
// asked for (MADV_HUGEPAGE): where the kernel gives none, all stays as it was.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// A block of 256 KiB or more is mapped on its own; one of at least 2 MiB
// starts on a huge page boundary, and its whole 2 MiB pieces are marked but
// the first.  Its first piece and its last, partial one stay in small pages:
// a block that is reserved to size gets its first bytes at once (what it
// held before, or a string's end) and is filled later, and one that is
// filled to its size holds no memory it does not use.  Left to malloc, a large
// block would be cut from the heap's padded top, whose pieces are all marked:
// the headers malloc writes at the block's two ends would each take a huge
// page long before the block is filled, and the block's memory would stay
// with the heap once freed.
//
// The mappings are found again by their start when freed: a table of them,
// searched only for a block that starts on a page boundary.
constexpr std::size_t kMapped = std::size_t{256} << 10;
struct Mapping {
  void* block;
  std::size_t length;
};
constexpr std::size_t kMappings = 4096;
Mapping mappings[kMappings];
std::atomic_flag mappings_busy = ATOMIC_FLAG_INIT;

struct MappingsLock {
  MappingsLock() {
    while (mappings_busy.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~MappingsLock() { mappings_busy.clear(std::memory_order_release); }
};

// Asked for on first use: a block may be allocated before this file's
// statics are set.
std::size_t PageSize() {
  static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

void* Map(std::size_t size) {
  const std::size_t length = (size + PageSize() - 1) / PageSize() * PageSize();
  const std::size_t slack = size >= kHugePage ? kHugePage : 0;
  void* const raw = mmap(nullptr, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto from = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t start = slack == 0 ? from : (from + kHugePage - 1) & ~(kHugePage - 1);
  if (start > from) munmap(raw, start - from);
  if (from + slack > start) munmap(reinterpret_cast<void*>(start + length), from + slack - start);
  void* const block = reinterpret_cast<void*>(start);
  {
    const MappingsLock lock;
    for (Mapping& m : mappings) {
      if (m.block == nullptr) {
        m = {block, length};
        if (size >= 2 * kHugePage) {
          madvise(static_cast<char*>(block) + kHugePage, (size / kHugePage - 1) * kHugePage, MADV_HUGEPAGE);
        }
        return block;
      }
    }
  }
  munmap(block, length);  // the table is full: malloc's way, then
  return nullptr;
}

// Unmaps a block that Map gave; false for any other.
bool Unmap(void* block) {
  if ((reinterpret_cast<std::uintptr_t>(block) & (PageSize() - 1)) != 0) return false;
  std::size_t length = 0;
  {
    const MappingsLock lock;
    for (Mapping& m : mappings) {
      if (m.block == block) {
        length = m.length;
        m = {nullptr, 0};
        break;
      }
    }
  }
  if (length == 0) return false;
  munmap(block, length);
  return true;
}

void* Allocate(std::size_t size) {
  if (size < kMapped) return std::malloc(size == 0 ? 1 : size);
  if (void* block = Map(size)) return block;
  if (size < kHugePage) return std::malloc(size);
  void* block = nullptr;
  if (posix_memalign(&block, kHugePage, size) != 0) return nullptr;
  madvise(block, size / kHugePage * kHugePage, MADV_HUGEPAGE);
  return block;
}

void Free(void* block) {
  if (block != nullptr && !Unmap(block)) std::free(block);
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
  // Blocks that malloc is asked for directly, large ones too, are mapped on
  // their own once the top cannot hold them; left to itself malloc would
  // raise this threshold once one is freed and put later ones in the heap.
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

void operator delete(void* block) noexcept { Free(block); }
void operator delete(void* block, std::size_t) noexcept { Free(block); }
