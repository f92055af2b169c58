// The source updater: reads old source, runs the source-update engine over it, writes the result.
#pragma once

// The engine's report callback: the message and a newline on standard error.
void srcupdate_report(void* context, long position, const char* message);
// The error hook: "srcupdate: " and the message on standard error, then exit status 1.
[[noreturn]] void srcupdate_fatal(const char* message);
// The shared small integers and the name tables of the kernel support layer, in that order.
void srcupdate_init();
// The whole program: arguments, input, update, output. Answers the exit status.
int srcupdate_main(int argc, char** argv);
