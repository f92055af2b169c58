// What the parts of iolib share: the stream table, opening and closing, character output and
// input, system failures and argument helpers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "kernel/core/dag.h"
#include "kernel/eval/builtins.h"
#include "kernel/iolib/limits.h"
#include "kernel/numbers/integer.h"
#include "kernel/sysio/broken_pipe.h"

enum StreamKind : int {
  KIND_UNUSED = 0,
  KIND_STREAM = 1,     // a buffered file
  KIND_DIRECT = 2,     // the interface's `terminal` or `default` channel
  KIND_RAW = 3,        // an unbuffered descriptor
  KIND_PIPE = 4,       // one end of a pipe
  KIND_PROCESS = 5,    // a command run through the shell
  KIND_INTERFACE = 6,  // output collected into requests to the user interface
};

constexpr int TERMINAL_DESCRIPTOR = -1;
constexpr int DEFAULT_DESCRIPTOR = -2;

struct IolibEntry {
  Dag name;                   // protected while the entry is in use
  std::FILE* file = nullptr;  // STREAM and PROCESS
  std::string text;           // INTERFACE: the text not yet sent
  int fd = -1;                // RAW and PIPE; -1 terminal, -2 default
  bool read = false;          // opened for reading
  bool text_mode = true;
  StreamKind kind = KIND_UNUSED;
  std::string path;           // STREAM and RAW: the absolute file name
  bool last_was_write = false;  // STREAM: a change of direction needs a seek first
  // A write may raise SIGPIPE (a pipe, FIFO or socket): only then is the signal blocked around
  // it, since blocking costs system calls on every write.
  bool can_break_pipe = true;
};

extern IolibEntry iolib_table[IOLIB_STREAMS];

// The six names made at start.
struct IolibNames {
  Dag terminal, default_name, read, write, text, binary;
};
extern IolibNames iolib_names;

// The current output target: `terminal`, or the STRING absolute file name of writeto/appendto.
extern Dag iolib_output_target;
// Its file name as text, empty for `terminal`: a restart renews the names, not the front end's
// redirection.
extern std::string iolib_output_target_path;

// ---- Opening and closing ----
enum OpenHow { OPEN_STREAM, OPEN_PROCESS, OPEN_RAW };
// A NAME other than terminal, default and the INTERFACE_ names becomes the STRING of its text.
Dag iolib_canonical_name(Dag name);
// The entry in use with that canonical name, or -1.
int iolib_find_entry(Dag canonical);
// Opens a stream (the checks and the choice of kind as fopen, popen and open have them) and
// answers its number.
int stream_open(Dag name, bool read, bool text, OpenHow how);
// "too many files already open" unless k more streams fit.
void streams_require_room(int k);
// A new PIPE entry named "pipe:<fd>" for one end of a pipe.
int stream_add_pipe_end(int fd, bool read);
// Frees the entry and closes what it holds; the error number of a failing close, else 0.
int stream_close(int index);
// A write to a stream opened for reading reopens a file for writing at its position.
void stream_make_writable(int index, bool text);
// Sends what a DIRECT or INTERFACE stream holds and flushes buffered files. `always`: an
// INTERFACE stream sends its text even when it is empty.
void stream_flush(int index, bool always);
// Every stream and the interface output, as fork and exec want them.
void streams_flush_all();
// Text of a path made absolute without raising; the text itself when that fails.
std::string iolib_absolute_path(const char* path);

// ---- Characters ----
// Writes one character; failures close the stream and raise.
void stream_putc(int index, int ch);
// The next byte 0..255, or -1 at the end of input.
int stream_getc(int index);
// Sends any output line the terminal and default streams hold.
void iolib_direct_line_send();
// Characters written by the current operation.
extern std::uint64_t iolib_characters_written;

// ---- Failures ----
const char* iolib_system_error_text(int error_number);
// Closes the stream and raises the error's text with " - file closed".
[[noreturn]] void iolib_fail_closing(int index, int error_number);
[[noreturn]] void iolib_fail_system(int error_number);

// ---- Arguments ----
// A descriptor (an entry in use) or a file named by a NAME or STRING, opened first as fopen
// would in the direction and type the operation needs. *named tells which it was.
int iolib_file_argument(Dag f, bool read, bool text, bool* named = nullptr);
// ---- The operations of the processes part ----
Dag iolib_pipe(Dag args);
Dag iolib_fork(Dag args);
Dag iolib_exec(Dag args);
Dag iolib_wait(Dag args);
Dag iolib_select(Dag args);
Dag iolib_kill(Dag args);
// Set in a process made by fork: the files it inherited share their offsets with the parent.
extern bool iolib_in_forked_child;
// Forgets the child table (in a forked child, whose children they are not).
void iolib_children_forget();
// SIGTERM to every remembered child, then waits for each.
void iolib_children_terminate();

