// The commands of oxwtool, one row each, and the dispatch.
#include <cstdio>
#include <cstring>

#include "tests/tools/oxwtool/oxwtool.h"

// Looks the command word up in a table and runs its handler with the arguments that follow the
// word, returning the handler's result as the exit status. A row's count is exact when it is zero
// or more and a minimum when it is negative. The row with the null name ends both loops over the
// table.
const OxwCommand OXW_COMMANDS[] = {
    {"roundtrip", "IN OUT", 2, oxwRoundtrip},
    {"load-report", "IN", 1, oxwLoadReport},
    {"bookmarks", "IN [NAME...]", -1, oxwBookmarks},
    {"edit", "IN SCRIPT OUT", 3, oxwEdit},
    {"layout", "IN [WIDTH]", -1, oxwLayout},
    {"export", "latex|text IN OUT, or html IN DIR", 3, oxwExport},
    {"execute", "IN OUT [SERVER]", -2, oxwExecute},
    {"show", "IN [--select PATH OFFSET PATH OFFSET] [--test-mode] [--export-html PAGE]", -1, oxwShow},
    {"print-ps", "IN OUT [--landscape] [--colour] [--paper N] [--command CMD]", -2, oxwPrintPs},
    {"launch", "IN TEXT OUT", 3, oxwLaunch},
    {"paste", "IN TARGET", 2, oxwPaste},
    {nullptr, nullptr, 0, nullptr},
};

namespace {
int usage() {
  std::fprintf(stderr, "Usage: oxwtool [--answers FILE] COMMAND ARGUMENTS\n");
  for (const OxwCommand* c = OXW_COMMANDS; c->name != nullptr; ++c)
    std::fprintf(stderr, "  %s %s\n", c->name, c->usage);
  return 2;
}
}  // namespace

int oxwtoolMain(int argc, char** argv) {
  OxwSession session;
  int at = 1;
  // As the last word, "--answers" has no file after it and is looked up as a command, which ends
  // in the usage text.
  if (at + 1 < argc && std::strcmp(argv[at], "--answers") == 0) {
    if (!session.ReadAnswers(argv[at + 1])) {
      std::fprintf(stderr, "oxwtool: cannot read the answers %s\n", argv[at + 1]);
      return 2;
    }
    at += 2;
  }
  if (at >= argc) return usage();
  for (const OxwCommand* c = OXW_COMMANDS; c->name != nullptr; ++c) {
    if (std::strcmp(c->name, argv[at]) != 0) continue;
    const int count = argc - at - 1;
    // For -2, two arguments or more fit and one does not. No maximum is checked here, so a handler
    // with a negative count has to limit surplus arguments itself.
    const bool fits = c->argumentCount >= 0 ? count == c->argumentCount : count >= -c->argumentCount;
    if (!fits) return usage();
    return c->run(session, argv + at + 1, count);
  }
  return usage();
}
