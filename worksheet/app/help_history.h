// The help history: the topics shown, oldest to newest, with the current position that going
// back and forward moves; one per program, in memory only.
#pragma once

struct Arena;

struct HelpHistoryEntry {
  HelpHistoryEntry* newer;  // null for the newest
  HelpHistoryEntry* older;  // null for the oldest
  char topic[1];            // the topic text, stored inline
};

struct HelpHistory {
  Arena* arena;  // "history": the record and every entry
  HelpHistoryEntry* oldest;
  HelpHistoryEntry* current;
  HelpHistoryEntry* newest;
};

// A copy of one entry, in a caller's arena.
struct HelpHistorySnapshot {
  HelpHistorySnapshot* next;  // towards the newest
  int current;                // 1 for the entry that was current
  char topic[1];
};

HelpHistory* help_history_create();
void help_history_destroy(HelpHistory* history);
// A shown topic: nothing when it is the newest already; otherwise appended at the newest end,
// which becomes the current position too.
void help_history_add(HelpHistory* history, const char* topic);
// One entry older or newer and its topic; null, and the position stays, when there is none.
const char* help_history_back(HelpHistory* history);
const char* help_history_forward(HelpHistory* history);
const char* help_history_current(HelpHistory* history);
// Every entry, oldest first, copied into arena.
HelpHistorySnapshot* help_history_snapshot(HelpHistory* history, Arena* arena);
