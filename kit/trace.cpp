// The test trace on standard error.
#include "kit/trace.h"

#include <cstdio>
#include <cstdlib>

#include "kit/limits.h"

namespace kit {

bool TraceOn() {
  static const bool on = std::getenv(kTraceVariable) != nullptr;
  return on;
}

std::string EscapeForTrace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

namespace {

// One whole line per write, flushed at once: tests read the trace while the program runs.
void TraceLine(std::string_view head, std::string_view text) {
  if (!TraceOn()) return;
  std::string line(head);
  line += EscapeForTrace(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void TraceStatus(std::string_view text) { TraceLine("status: ", text); }

void TraceBox(std::string_view kind, std::string_view text) {
  std::string head = "box ";
  head += kind;
  head += ": ";
  TraceLine(head, text);
}

void TraceTitle(std::string_view text) { TraceLine("title: ", text); }

void TraceCommand(int command, long argument) {
  TraceLine("command: " + std::to_string(command) + " " + std::to_string(argument), "");
}

void TraceBell() { TraceLine("bell", ""); }

}  // namespace kit
