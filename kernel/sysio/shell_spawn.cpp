// Shell commands started with posix_spawn: the child's descriptors, signals and group.
#include "kernel/sysio/shell_spawn.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

// Starts a shell command line in a child with the parent's environment and collects its wait
// status. The descriptor changes and attributes are built first, handed to posix_spawn together
// and then destroyed whether it succeeded or not. The pid stored on success is what shell_wait
// takes; a child never waited for stays a zombie after it ends.
extern char** environ;

int shell_spawn(const char* command, const ShellSpawn& how, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  if (how.input >= 0) posix_spawn_file_actions_adddup2(&actions, how.input, STDIN_FILENO);
  if (how.output >= 0) posix_spawn_file_actions_adddup2(&actions, how.output, STDOUT_FILENO);
  // File actions run in the order added, so this must follow the dup2 calls: an input of 7 would
  // otherwise be closed before it was copied to 0.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (how.ownGroup) {
    posix_spawnattr_setpgroup(&attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  // The parent's signal dispositions and mask are not the command's.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  // The setters above only store values; posix_spawn ignores each one whose flag bit is missing
  // here.
  posix_spawnattr_setflags(&attributes, flags);
  char shell[] = "/bin/sh", flag[] = "-c";
  std::string text = command;
  char* argv[] = {shell, flag, text.data(), nullptr};
  const int failed = posix_spawn(pid, shell, &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return failed;
}

int shell_wait(pid_t pid) {
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  return done < 0 ? -1 : status;
}
