// The sweep's event queue: a binary min-heap on y whose events are recycled through an arena.
#include <cstdlib>

#include "plot/driver_main.h"
#include "plot/limits.h"
#include "plot/sweep_internal.h"

namespace {

// Keeps the pending events in an array heap with the smallest y at index 0, all in one shared
// queue that must be initialised before use and freed after it. Insertion takes a record from the
// arena and lets it climb to its place; popping hands the record to the caller, who recycles it
// when done. The slot after the last event is kept null.
struct EventQueue {
  SweepEvent** heap;
  std::int32_t count;
  std::int32_t capacity;
  Arena arena;
};

EventQueue queue;

// Rounds up to whole arena words: with 8-byte words, 33 bytes would need (33 + 7) / 8 = 5.
constexpr std::uint32_t EVENT_WORDS = (sizeof(SweepEvent) + sizeof(ArenaWord) - 1) / sizeof(ArenaWord);

}  // namespace

void eventq_init() {
  queue.heap = static_cast<SweepEvent**>(std::malloc(PLOT_EVENTQ_INITIAL * sizeof(SweepEvent*)));
  if (queue.heap == nullptr) plot_fatal(PLOT_SWEEP_MALLOC_FAILED);
  queue.capacity = PLOT_EVENTQ_INITIAL;
  queue.count = 0;
  queue.heap[0] = nullptr;
  arena_init(&queue.arena, PLOT_ARENA_SCRATCH, "event");
  arena_set_record_words(&queue.arena, EVENT_WORDS);
}

void eventq_free() {
  // This also ends events still queued or popped but not recycled.
  arena_release(&queue.arena);
  std::free(queue.heap);
  queue.heap = nullptr;
  queue.count = 0;
  queue.capacity = 0;
}

void eventq_insert(double x, double y, std::int32_t type, void* data, void* link) {
  auto* event = plot_alloc_array<SweepEvent>(&queue.arena, 1);
  if (event == nullptr) plot_fatal(PLOT_SWEEP_MALLOC_FAILED);
  *event = {x, y, data, link, type};
  // One slot stays spare for the closing null, so a capacity of 8 grows at 7 events.
  if (queue.count >= queue.capacity - 1) {
    std::size_t bytes = sizeof(SweepEvent*) * 2 * static_cast<std::size_t>(queue.capacity);
    auto* grown = static_cast<SweepEvent**>(std::realloc(queue.heap, bytes));
    if (grown == nullptr) plot_fatal(PLOT_EVENTQ_REALLOC_FAILED);
    queue.heap = grown;
    queue.capacity *= 2;
  }
  std::int32_t i = queue.count++;
  while (i > 0) {
    std::int32_t p = (i - 1) / 2;
    // An equal key climbs past its parent, so an event inserted at the lowest pending y is popped
    // next.
    if (y > queue.heap[p]->y) break;
    queue.heap[i] = queue.heap[p];
    i = p;
  }
  queue.heap[i] = event;
  queue.heap[queue.count] = nullptr;
}

SweepEvent* eventq_first() { return queue.count > 0 ? queue.heap[0] : nullptr; }

SweepEvent* eventq_pop() {
  if (queue.count == 0) return nullptr;
  std::int32_t n = --queue.count;
  SweepEvent* result = queue.heap[0];
  SweepEvent* last = queue.heap[n];
  std::int32_t h = 0;
  std::int32_t c = 1;
  // The hole sinks to the bottom along the smaller children, and the last event then climbs from
  // there. With y 1, 2, 3 the 2 moves to the root and the 3 takes slot 1.
  while (c < n - 1) {
    if (queue.heap[c]->y > queue.heap[c + 1]->y) ++c;
    queue.heap[h] = queue.heap[c];
    h = c;
    c = 2 * h + 1;
  }
  if (c == n - 1) {
    queue.heap[h] = queue.heap[c];
    h = c;
  }
  while (h > 0) {
    std::int32_t p = (h - 1) / 2;
    if (last->y > queue.heap[p]->y) break;
    queue.heap[h] = queue.heap[p];
    h = p;
  }
  if (n > 0) queue.heap[h] = last;
  queue.heap[n] = nullptr;
  return result;
}

void eventq_recycle(SweepEvent* event) { arena_recycle(&queue.arena, event); }

std::int32_t eventq_capacity() { return queue.capacity; }
