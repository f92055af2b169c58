// The help history: a doubly linked list of topics in an arena of its own.
#include "worksheet/app/help_history.h"

#include <cstddef>
#include <cstring>

#include "kernel/arena/arena.h"
#include "worksheet/app/help_limits.h"

namespace {

// Arena memory for a record of the given size followed by a topic text.
void* allocate_with_text(Arena* arena, std::size_t record, const char* topic) {
  // The text goes inline at the end of the record, so callers pass the offset of the topic field
  // as the record size. The sum is rounded up to whole arena words: 16 bytes before "plot" make 16
  // + 4 + 1 = 21 bytes, which is 3 words if a word has 8 bytes.
  std::size_t bytes = record + std::strlen(topic) + 1;
  return arena_alloc(arena, (bytes + sizeof(ArenaWord) - 1) / sizeof(ArenaWord));
}

}  // namespace

HelpHistory* help_history_create() {
  // The history record lives in the arena it points to, so one arena_destroy frees the record and
  // its entries together.
  Arena* arena = arena_create(ARENA_ALIGN8, HELP_HISTORY_ARENA);
  auto* history = static_cast<HelpHistory*>(
      arena_alloc(arena, (sizeof(HelpHistory) + sizeof(ArenaWord) - 1) / sizeof(ArenaWord)));
  history->arena = arena;
  history->oldest = history->current = history->newest = nullptr;
  return history;
}

void help_history_destroy(HelpHistory* history) {
  if (history != nullptr) arena_destroy(history->arena);
}

// Only the newest entry is compared, so A, B, A keeps three entries. A repeat of the newest
// returns before the position is touched.
void help_history_add(HelpHistory* history, const char* topic) {
  if (history->newest != nullptr && std::strcmp(history->newest->topic, topic) == 0) return;
  auto* entry = static_cast<HelpHistoryEntry*>(
      allocate_with_text(history->arena, offsetof(HelpHistoryEntry, topic), topic));
  std::strcpy(entry->topic, topic);
  entry->newer = nullptr;
  entry->older = history->newest;
  if (history->newest != nullptr)
    history->newest->newer = entry;
  else
    history->oldest = entry;
  history->newest = history->current = entry;
}

// Moves the position and unlinks nothing, so the newer entries stay reachable for
// help_history_forward.
const char* help_history_back(HelpHistory* history) {
  if (history->current == nullptr || history->current->older == nullptr) return nullptr;
  history->current = history->current->older;
  return history->current->topic;
}

const char* help_history_forward(HelpHistory* history) {
  if (history->current == nullptr || history->current->newer == nullptr) return nullptr;
  history->current = history->current->newer;
  return history->current->topic;
}

const char* help_history_current(HelpHistory* history) {
  return history->current != nullptr ? history->current->topic : nullptr;
}

HelpHistorySnapshot* help_history_snapshot(HelpHistory* history, Arena* arena) {
  HelpHistorySnapshot* first = nullptr;
  // Points at the link to fill next, first the head and then each copy's next field, so an empty
  // history needs no special case and returns null.
  HelpHistorySnapshot** tail = &first;
  for (HelpHistoryEntry* entry = history->oldest; entry != nullptr; entry = entry->newer) {
    auto* copy = static_cast<HelpHistorySnapshot*>(
        allocate_with_text(arena, offsetof(HelpHistorySnapshot, topic), entry->topic));
    copy->next = nullptr;
    copy->current = entry == history->current ? 1 : 0;
    std::strcpy(copy->topic, entry->topic);
    *tail = copy;
    tail = &copy->next;
  }
  return first;
}
