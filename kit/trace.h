// The test trace: one line on standard error per event a test waits on.
#pragma once

#include <string>
#include <string_view>

namespace kit {

// On when the environment variable ORVEX_TEST_TRACE is set (read once).
bool TraceOn();

// "status: TEXT", "box KIND: TEXT", "title: TEXT", "command: N ARG", "bell"; a newline inside
// TEXT is written as \n. Nothing when the trace is off.
void TraceStatus(std::string_view text);
void TraceBox(std::string_view kind, std::string_view text);
void TraceTitle(std::string_view text);
void TraceCommand(int command, long argument);
void TraceBell();

// TEXT as the trace writes it: each newline becomes the two characters \n.
std::string EscapeForTrace(std::string_view text);

}  // namespace kit
