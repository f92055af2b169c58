// Starting "/bin/sh -c COMMAND" as a child that inherits nothing of its parent but the
// descriptors it is given and its standard error.
#pragma once

#include <sys/types.h>

struct ShellSpawn {
  int input = -1;           // becomes the child's standard input; -1 keeps the parent's
  int output = -1;          // becomes its standard output; -1 keeps the parent's
  bool ownGroup = false;    // a process group of its own, so the caller can end all it starts
};

// Descriptors above standard error are closed in the child, close-on-exec or not; signal
// dispositions are reset to their defaults and the signal mask emptied. Answers 0 with the
// child's pid, or the error number of the failure.
int shell_spawn(const char* command, const ShellSpawn& how, pid_t* pid);

// The child's wait status, waiting through interruptions; -1 when it cannot be had.
int shell_wait(pid_t pid);
