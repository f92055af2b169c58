// The help history: additions, moves back and forward, and snapshots, as one table of steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/arena/arena.h"
#include "worksheet/app/help_history.h"

namespace {

// A step: "+topic" adds, "<" goes back, ">" goes forward; expect is the moved-to topic ("" for
// null), then the history as a snapshot shows it: topics oldest first, the current one in [].
struct HistoryCase {
  const char* name;
  std::vector<std::string> steps;
  std::string moved;     // what the last move answered; unused when the last step adds
  std::string snapshot;
};

std::string snapshot_text(HelpHistory* history) {
  Arena arena;
  arena_init(&arena, ARENA_ALIGN8, "snapshot");
  std::string text;
  for (HelpHistorySnapshot* entry = help_history_snapshot(history, &arena); entry != nullptr; entry = entry->next) {
    if (!text.empty()) text += ' ';
    text += entry->current ? "[" + std::string(entry->topic) + "]" : entry->topic;
  }
  arena_release(&arena);
  return text;
}

const HistoryCase cases[] = {
    {"a repeat of the newest topic is recorded once", {"+plot", "+plot"}, "", "[plot]"},
    {"a topic seen before is recorded again", {"+plot", "+sin", "+plot"}, "", "plot sin [plot]"},
    {"back twice", {"+plot", "+sin", "+int", "<", "<"}, "plot", "[plot] sin int"},
    {"back past the oldest stays", {"+plot", "+sin", "+int", "<", "<", "<"}, "", "[plot] sin int"},
    {"adding after going back appends at the newest end",
     {"+plot", "+sin", "+int", "<", "<", "<", "+exp"}, "", "plot sin int [exp]"},
    {"forward on the newest", {"+plot", "+sin", ">"}, "", "plot [sin]"},
    {"forward after back", {"+plot", "+sin", "+int", "<", "<", ">"}, "sin", "plot [sin] int"},
    {"a snapshot marks the current entry", {"+plot", "+sin", "+int", "<"}, "sin", "plot [sin] int"},
    {"moves on an empty history", {"<", ">"}, "", ""},
    {"the newest is compared byte for byte", {"+plot", "+Plot"}, "", "plot [Plot]"},
};

TEST(HelpHistory, Cases) {
  for (const HistoryCase& c : cases) {
    HelpHistory* history = help_history_create();
    std::string moved = "unmoved";
    for (const std::string& step : c.steps) {
      if (step[0] == '+') {
        help_history_add(history, step.c_str() + 1);
        continue;
      }
      const char* topic = step == "<" ? help_history_back(history) : help_history_forward(history);
      moved = topic != nullptr ? topic : "";
    }
    if (moved != "unmoved") {
      EXPECT_EQ(moved, c.moved) << c.name;
    }
    EXPECT_EQ(snapshot_text(history), c.snapshot) << c.name;
    const char* current = help_history_current(history);
    if (c.snapshot.empty()) {
      EXPECT_EQ(current, nullptr) << c.name;
    }
    help_history_destroy(history);
  }
}

}  // namespace
