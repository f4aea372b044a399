#include "exports/handle.h"

#include <atomic>
#include <cstdint>
#include <new>

#include "base/errors.h"
#include "tessark/extra.h"

namespace tsk {
namespace {

// The registry is a table of slots that are never freed. A handle is a
// slot's index with the slot's generation at the time it was handed out:
//
//   token = generation << kIndexBits | index
//
// A slot's generation is odd while an image is in it and even while it is
// free; every registration and every release adds one. So looking a handle
// up is a load of the table's chunk, a load of the slot's generation and a
// compare: no lock, and nothing written that other threads read. A released
// handle names a slot whose generation has moved on, and a made-up one most
// likely a slot that is not there or a generation that is even or not the
// slot's.
//
// A generation never wraps: a slot whose next generation would not fit the
// token is retired instead of freed, so no token is ever handed out twice.
// With 64-bit tokens that happens after 2^39 uses of one slot.
//
// Registration and release take no lock either. Each thread keeps a few
// slots it released for its next registrations, so a thread that opens and
// closes one file after another reuses its own slot and writes no line that
// another thread uses; beyond those, slots go to and come from a shared
// free list (a lock-free stack whose head carries a count against ABA).
constexpr unsigned kIndexBits = sizeof(uintptr_t) >= 8 ? 24 : 12;
constexpr uintptr_t kIndexMask = (uintptr_t(1) << kIndexBits) - 1;
constexpr unsigned kGenerationBits = sizeof(uintptr_t) * 8 - kIndexBits;
constexpr uintptr_t kGenerationLimit = (uintptr_t(1) << (kGenerationBits - 1)) * 2 - 1;  // all ones
constexpr unsigned kChunkBits = 8;
constexpr size_t kChunkSlots = size_t(1) << kChunkBits;
constexpr size_t kChunks = size_t(1) << (kIndexBits - kChunkBits);
constexpr uint32_t kNoSlot = UINT32_MAX;

// One cache line per slot: registering or releasing one thread's handle does
// not take the line of another thread's handle away from its core.
struct alignas(64) Slot {
  std::atomic<uintptr_t> generation{0};
  std::atomic<CExifImage*> image{nullptr};
  std::atomic<uint32_t> nextFree{kNoSlot};  // while on the free list
};

struct Chunk {
  Slot slots[kChunkSlots];
};

// Constant-initialised and never destroyed: usable from any static
// initialiser or destructor, before or after this file's others.
std::atomic<Chunk*> g_chunks[kChunks];
std::atomic<uint32_t> g_unused{0};  // slots [g_unused, capacity) never handed out
// Free list: low 32 bits the top slot (kNoSlot: empty), high bits a count of
// the changes, so that a slot taken and put back meanwhile fails the swap.
std::atomic<uint64_t> g_freeHead{kNoSlot};

uint64_t Head(uint32_t slot, uint64_t previous) { return ((previous >> 32) + 1) << 32 | slot; }

// The slot at index when its chunk exists; null otherwise.
Slot* SlotAt(uintptr_t index) {
  Chunk* chunk = g_chunks[index >> kChunkBits].load(std::memory_order_acquire);
  return chunk ? &chunk->slots[index & (kChunkSlots - 1)] : nullptr;
}

// The slot at index, its chunk made when missing; null when memory ran out.
Slot* MakeSlotAt(uint32_t index) {
  std::atomic<Chunk*>& place = g_chunks[index >> kChunkBits];
  Chunk* chunk = place.load(std::memory_order_acquire);
  if (!chunk) {
    Chunk* made = new (std::nothrow) Chunk;
    if (!made) return nullptr;
    if (place.compare_exchange_strong(chunk, made, std::memory_order_acq_rel, std::memory_order_acquire)) {
      chunk = made;
    } else {
      delete made;  // another thread made it first; chunk is theirs
    }
  }
  return &chunk->slots[index & (kChunkSlots - 1)];
}

void PushFree(uint32_t index, Slot& slot) {
  uint64_t head = g_freeHead.load(std::memory_order_relaxed);
  do {
    slot.nextFree.store(static_cast<uint32_t>(head), std::memory_order_relaxed);
  } while (!g_freeHead.compare_exchange_weak(head, Head(index, head), std::memory_order_release,
                                             std::memory_order_relaxed));
}

// The slots this thread released and keeps for its next registrations.
// Trivially destructible, so still there for releases from destructors that
// run after the thread's own: those go to the shared list.
constexpr uint32_t kThreadSlots = 8;
struct ThreadSlots {
  uint32_t count = 0;
  uint32_t index[kThreadSlots];
  bool ended = false;  // the thread's slots went back to the shared list
};
thread_local ThreadSlots t_slots;

// The thread's slots, looked up once per call: kept out of line, since an
// inlined reference to t_slots is looked up again at every use of it.
__attribute__((noinline)) ThreadSlots& MySlots() { return t_slots; }

struct ThreadSlotsReturner {
  ~ThreadSlotsReturner() {
    while (t_slots.count > 0) {
      const uint32_t index = t_slots.index[--t_slots.count];
      PushFree(index, *SlotAt(index));
    }
    t_slots.ended = true;
  }
};

// Frees a released slot: kept by this thread while it has room.
void Free(uint32_t index, Slot& slot) {
  ThreadSlots& mine = MySlots();
  if (!mine.ended && mine.count < kThreadSlots) {
    thread_local ThreadSlotsReturner returner;  // gives them back when the thread ends
    (void)returner;
    mine.index[mine.count++] = index;
    return;
  }
  PushFree(index, slot);
}

// A free slot: one this thread released, one from the shared list or one
// never used; false when the table is full or memory ran out.
bool TakeFree(uint32_t* index, Slot** slot) {
  ThreadSlots& mine = MySlots();
  if (mine.count > 0) {
    *index = mine.index[--mine.count];
    *slot = SlotAt(*index);
    return true;
  }
  uint64_t head = g_freeHead.load(std::memory_order_acquire);
  while (static_cast<uint32_t>(head) != kNoSlot) {
    const uint32_t top = static_cast<uint32_t>(head);
    // Every slot on the list has its chunk. Its link may be stale when
    // another thread takes the slot meanwhile: then the count has moved and
    // the swap fails.
    Slot* s = SlotAt(top);
    const uint32_t next = s->nextFree.load(std::memory_order_relaxed);
    if (g_freeHead.compare_exchange_weak(head, Head(next, head), std::memory_order_acquire,
                                         std::memory_order_acquire)) {
      *index = top;
      *slot = s;
      return true;
    }
  }
  uint32_t fresh = g_unused.load(std::memory_order_relaxed);
  do {
    if (fresh > kIndexMask) return false;
  } while (!g_unused.compare_exchange_weak(fresh, fresh + 1, std::memory_order_relaxed));
  Slot* s = MakeSlotAt(fresh);
  if (!s) return false;  // this index is never used; the chunk is tried again for the next
  *index = fresh;
  *slot = s;
  return true;
}

// The slot a handle names while it is registered; null otherwise.
Slot* Registered(void* handle, uintptr_t* generation) {
  const uintptr_t token = reinterpret_cast<uintptr_t>(handle);
  const uintptr_t g = token >> kIndexBits;
  if ((g & 1) == 0) return nullptr;  // null, small numbers: never a live generation
  Slot* slot = SlotAt(token & kIndexMask);
  if (!slot || slot->generation.load(std::memory_order_acquire) != g) return nullptr;
  *generation = g;
  return slot;
}

}  // namespace

void* RegisterImage(std::unique_ptr<CExifImage> image) {
  uint32_t index = 0;
  Slot* slot = nullptr;
  if (!TakeFree(&index, &slot)) {
    ReportError(ERR_MEMORY);
    return nullptr;
  }
  // The slot is this thread's alone until its generation is published.
  slot->image.store(image.release(), std::memory_order_relaxed);
  const uintptr_t g = slot->generation.load(std::memory_order_relaxed) + 1;
  slot->generation.store(g, std::memory_order_release);
  return reinterpret_cast<void*>(g << kIndexBits | index);
}

std::unique_ptr<CExifImage> ReleaseImage(void* handle) {
  uintptr_t g = 0;
  Slot* slot = Registered(handle, &g);
  // Of two releases of one handle only one moves the generation on.
  if (!slot || !slot->generation.compare_exchange_strong(g, g + 1, std::memory_order_acq_rel)) {
    ReportError(TSK_ERR_BAD_ARGUMENT);
    return nullptr;
  }
  std::unique_ptr<CExifImage> image(slot->image.exchange(nullptr, std::memory_order_relaxed));
  // g + 1 is even (free); the slot is used again only while g + 2 fits.
  if (g + 2 <= kGenerationLimit) Free(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle) & kIndexMask), *slot);
  return image;
}

CExifImage* ImageOf(void* handle) {
  uintptr_t g = 0;
  if (Slot* slot = Registered(handle, &g)) return slot->image.load(std::memory_order_relaxed);
  ReportError(TSK_ERR_BAD_ARGUMENT);
  return nullptr;
}

}  // namespace tsk
