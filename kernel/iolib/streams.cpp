// The stream table: opening by name and kind, reopening for writing, closing, character output
// and input, and the texts of system failures.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/files/source_reader.h"
#include "kernel/iolib/iolib.h"
#include "kernel/iolib/iolib_internal.h"
#include "kernel/iolib/messages.h"
#include "kernel/numbers/integer.h"
#include "kernel/sysio/fdio.h"
#include "kernel/toplevel/services.h"
#include "kernel/toplevel/toplevel.h"

using namespace iolib_messages;

IolibEntry iolib_table[IOLIB_STREAMS];
IolibNames iolib_names;
Dag iolib_output_target;
std::string iolib_output_target_path;
std::uint64_t iolib_characters_written = 0;

namespace {

int open_count = 0;
// The name table iolib_init made the names in; a restart makes a new one.
Dag names_made_in;

// The output line shared by `terminal` and `default`.
char direct_line[DIRECT_LINE_CHARS + 1];
std::size_t direct_used = 0;

// The text of the last interface answer of `terminal` and of `default`, and how far it is read.
struct InputLine {
  std::string text;
  std::size_t position = 0;
};
InputLine terminal_input, default_input;

InputLine& input_line_of(const IolibEntry& e) {
  return e.fd == DEFAULT_DESCRIPTOR ? default_input : terminal_input;
}

bool is_interface_name(Dag d) {
  return d.type() == NAME && std::strncmp(names_symbol_text(d), interface_prefix, sizeof interface_prefix - 1) == 0;
}

// Only pipes, FIFOs and sockets answer a write with SIGPIPE; what cannot be told may.
bool descriptor_can_break_pipe(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return true;
  return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

int lowest_free_entry() {
  for (int i = 0; i < IOLIB_STREAMS; ++i)
    if (iolib_table[i].kind == KIND_UNUSED) return i;
  return -1;
}

// The same file as the writeto/appendto target.
bool is_output_target(const std::string& path) {
  return iolib_output_target && iolib_output_target.type() == STRING && path == names_symbol_text(iolib_output_target);
}

void protect_name(Dag& slot, Dag value) {
  if (slot) gc_unprotect(slot);
  slot = value;
  gc_protect(slot);
}

// Sends one INTERFACE stream's text as the request named by the stream.
void interface_send(IolibEntry& e) {
  Dag text = intern_string(e.text.c_str());
  e.text.clear();
  toplevel_front_end_request(names_symbol_text(e.name) + (sizeof interface_prefix - 1), new_dag2(TAG_EXPSEQ, text.ref));
}

// A STREAM switching between reading and writing needs a positioning call in between.
void stream_direction(IolibEntry& e, bool writing) {
  if (e.kind == KIND_STREAM && e.last_was_write != writing) {
    std::fseek(e.file, 0, SEEK_CUR);
    e.last_was_write = writing;
  }
}

// The front end's answer to READLINE(args) as text; false at the end of input. An empty answer
// is the end too: a line that was read always holds at least its newline.
bool readline_answer(Dag args, std::string& text) {
  GcRoot answer(toplevel_front_end_request("READLINE", args));
  Dag a = answer;
  if (!dag_is_symbol(a) || names_symbol_text(a)[0] == '\0') return false;
  text = names_symbol_text(a);
  return true;
}

int raw_open(const char* path, bool read) {
  int flags = read ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, RAW_CREATE_MODE);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

// ---- Failures ----
const char* iolib_system_error_text(int error_number) {
  switch (error_number) {
    case EPERM: return permission_denied;
    case EACCES: return permission_denied;
    case ENOENT: return no_such_file;
    case EBADF: return invalid_descriptor;
    case EAGAIN: return try_again;
    case ENOTDIR: return no_such_directory;
    case EISDIR: return is_directory;
    case EINVAL: return invalid_mode;
    case ENFILE:
    case EMFILE: return too_many_files;
    case ETXTBSY: return active_executable;
    case ENOSPC: return no_space;
    case EROFS: return read_only;
    case ENAMETOOLONG: return name_too_long;
    case ELOOP: return symbolic_links;
    case EDQUOT: return quota_exceeded;
    default: return io_error;
  }
}

void iolib_fail_closing(int index, int error_number) {
  const char* text = iolib_system_error_text(error_number);
  stream_close(index);
  kernel_error_fmt("%s%s", text, file_closed_suffix);
}

void iolib_fail_system(int error_number) { kernel_error(iolib_system_error_text(error_number)); }

// ---- Names and entries ----
Dag iolib_canonical_name(Dag name) {
  if (name.type() != NAME) return name;
  if (name == iolib_names.terminal || name == iolib_names.default_name || is_interface_name(name))
    return name;
  return intern_string(names_symbol_text(name));
}

int iolib_find_entry(Dag canonical) {
  for (int i = 0; i < IOLIB_STREAMS; ++i)
    if (iolib_table[i].kind != KIND_UNUSED && iolib_table[i].name == canonical) return i;
  return -1;
}

std::string iolib_absolute_path(const char* path) {
  std::string text = path;
  std::size_t slash = text.rfind('/');
  std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : text.substr(0, slash);
  std::string rest = slash == std::string::npos ? text : text.substr(slash + 1);
  char* resolved = ::realpath(directory.c_str(), nullptr);
  if (resolved == nullptr) return text;
  std::string result = resolved;
  std::free(resolved);
  if (result.empty() || result.back() != '/') result.push_back('/');
  return result + rest;
}

int stream_open(Dag name, bool read, bool text, OpenHow how) {
  GcRoot keep(name);
  Dag canonical = iolib_canonical_name(name);
  GcRoot keep_canonical(canonical);
  int found = iolib_find_entry(canonical);
  if (found >= 0) {
    if (canonical == iolib_names.terminal || canonical == iolib_names.default_name) return found;
    kernel_error(already_open);
  }
  int index = lowest_free_entry();
  if (index < 0 || open_count + files_input_depth() >= IOLIB_STREAMS) kernel_error(too_many_files);

  IolibEntry e;
  e.name = canonical;
  e.read = read;
  e.text_mode = text;
  if (canonical == iolib_names.terminal || canonical == iolib_names.default_name) {
    e.kind = KIND_DIRECT;
    e.fd = canonical == iolib_names.terminal ? TERMINAL_DESCRIPTOR : DEFAULT_DESCRIPTOR;
    e.text_mode = true;
    input_line_of(e) = InputLine{};
  } else if (is_interface_name(canonical)) {
    if (toplevel_startup_options.restricted && std::strcmp(names_symbol_text(canonical), redirect_stream) == 0)
      kernel_error(redirection_disabled);
    e.kind = KIND_INTERFACE;
    e.text_mode = true;
  } else {
    if (toplevel_startup_options.restricted) kernel_error(file_io_disabled);
    const char* path = names_symbol_text(canonical);
    if (how != OPEN_PROCESS) {
      e.path = iolib_absolute_path(path);
      if (is_output_target(e.path)) kernel_error(used_by_writeto);
    }
    switch (how) {
      case OPEN_STREAM:
        e.kind = KIND_STREAM;
        e.file = std::fopen(path, read ? "re" : "w+e");
        if (e.file == nullptr) iolib_fail_system(errno);
        e.last_was_write = !read;
        break;
      case OPEN_RAW:
        if (text) kernel_error(raw_text_mode);
        e.kind = KIND_RAW;
        e.fd = raw_open(path, read);
        if (e.fd < 0) iolib_fail_system(errno);
        break;
      case OPEN_PROCESS: {
        // The command may write where the front end writes: what is buffered goes first. The
        // guard ends before the command starts, which would otherwise inherit the blocked
        // signal and keep writing to a reader that has gone.
        {
          BrokenPipeGuard guard;
          std::fflush(nullptr);
        }
        e.kind = KIND_PROCESS;
        e.file = ::popen(path, read ? "r" : "w");
        if (e.file == nullptr) iolib_fail_system(errno);
        break;
      }
    }
  }
  if (e.kind == KIND_STREAM || e.kind == KIND_RAW)
    e.can_break_pipe = descriptor_can_break_pipe(e.file ? ::fileno(e.file) : e.fd);
  gc_protect(canonical);
  iolib_table[index] = std::move(e);
  ++open_count;
  return index;
}

void streams_require_room(int k) {
  int free_count = 0;
  for (const IolibEntry& e : iolib_table)
    if (e.kind == KIND_UNUSED) ++free_count;
  if (free_count < k || open_count + files_input_depth() + k > IOLIB_STREAMS) kernel_error(too_many_files);
}

int stream_add_pipe_end(int fd, bool read) {
  int index = lowest_free_entry();
  char name[32];
  std::snprintf(name, sizeof name, pipe_name_format, fd);
  IolibEntry e;
  e.name = intern_string(name);
  e.fd = fd;
  e.read = read;
  e.text_mode = false;
  e.kind = KIND_PIPE;
  gc_protect(e.name);
  iolib_table[index] = std::move(e);
  ++open_count;
  return index;
}

int stream_close(int index) {
  IolibEntry& slot = iolib_table[index];
  if (slot.kind == KIND_INTERFACE && !slot.text.empty()) interface_send(slot);
  IolibEntry e = std::move(slot);
  slot = IolibEntry{};
  gc_unprotect(e.name);
  --open_count;
  BrokenPipeGuard guard;
  switch (e.kind) {
    case KIND_STREAM:
      // Closing a file read through a buffer moves the offset back to what was used; in a
      // child that offset is the parent's too, so the descriptor goes first.
      if (iolib_in_forked_child && e.read && e.file != nullptr) ::close(::fileno(e.file));
      if (e.file != nullptr && std::fclose(e.file) != 0 && !(iolib_in_forked_child && e.read)) return errno;
      break;
    case KIND_PROCESS:
      // The command may still write where the front end writes: the front end's text first.
      std::fflush(nullptr);
      if (e.file != nullptr && ::pclose(e.file) == -1) return errno;
      break;
    case KIND_RAW:
    case KIND_PIPE:
      if (e.fd >= 0 && ::close(e.fd) != 0 && errno != EINTR) return errno;
      break;
    default:
      break;
  }
  return 0;
}

void stream_make_writable(int index, bool text) {
  IolibEntry& e = iolib_table[index];
  if (!e.read) return;
  switch (e.kind) {
    case KIND_DIRECT:
      return;
    case KIND_STREAM: {
      long position = std::ftell(e.file);
      if (position < 0) iolib_fail_closing(index, errno);
      std::fclose(e.file);
      e.file = nullptr;
      // By the absolute name: the current directory may have changed since the open.
      e.file = std::fopen(e.path.c_str(), "r+e");
      if (e.file == nullptr) iolib_fail_closing(index, errno);
      if (std::fseek(e.file, position, SEEK_SET) != 0 || std::ftell(e.file) != position) {
        stream_close(index);
        kernel_error(seek_failed);
      }
      e.read = false;
      e.text_mode = text;
      e.last_was_write = true;
      return;
    }
    case KIND_RAW: {
      off_t position = ::lseek(e.fd, 0, SEEK_CUR);
      if (position < 0) iolib_fail_closing(index, errno);
      ::close(e.fd);
      e.fd = -1;
      do {
        e.fd = ::open(e.path.c_str(), O_RDWR | O_CLOEXEC);
      } while (e.fd < 0 && errno == EINTR);
      if (e.fd < 0) iolib_fail_closing(index, errno);
      if (::lseek(e.fd, position, SEEK_SET) != position) {
        stream_close(index);
        kernel_error(seek_failed);
      }
      e.read = false;
      return;
    }
    default:
      kernel_error(open_for_reading);
  }
}

// ---- Character output ----
void iolib_direct_line_send() {
  if (direct_used == 0) return;
  direct_line[direct_used] = '\0';
  direct_used = 0;
  interface_char(direct_line);
  interface_flush();
}

void stream_putc(int index, int ch) {
  IolibEntry& e = iolib_table[index];
  ++iolib_characters_written;
  // The interface gets text, which ends at a NUL: the byte is left out so that what follows it
  // still arrives.
  if (ch == '\0' && (e.kind == KIND_DIRECT || e.kind == KIND_INTERFACE)) return;
  switch (e.kind) {
    case KIND_DIRECT:
      if (direct_used >= DIRECT_LINE_CHARS) iolib_direct_line_send();
      direct_line[direct_used++] = static_cast<char>(ch);
      if (ch == '\n') iolib_direct_line_send();
      return;
    case KIND_RAW:
    case KIND_PIPE: {
      unsigned char byte = static_cast<unsigned char>(ch);
      ssize_t n = fd_write_once(e.fd, &byte, 1);
      if (n == 1) return;
      iolib_fail_closing(index, n < 0 ? errno : EIO);
    }
    case KIND_INTERFACE:
      e.text.push_back(static_cast<char>(ch));
      if (ch == '\n') interface_send(e);
      return;
    case KIND_STREAM:
    case KIND_PROCESS:
      stream_direction(e, true);
      if (std::fputc(ch, e.file) == EOF) iolib_fail_closing(index, errno);
      return;
    default:
      return;
  }
}

// ---- Character input ----
int stream_getc(int index) {
  IolibEntry& e = iolib_table[index];
  switch (e.kind) {
    case KIND_DIRECT: {
      InputLine& line = input_line_of(e);
      while (line.position >= line.text.size()) {
        Dag args = e.fd == TERMINAL_DESCRIPTOR ? new_dag2(TAG_EXPSEQ, iolib_names.terminal.ref) : NULL_DAG;
        line = InputLine{};
        if (!readline_answer(args, line.text)) return -1;
      }
      return static_cast<unsigned char>(line.text[line.position++]);
    }
    case KIND_RAW:
    case KIND_PIPE: {
      unsigned char byte = 0;
      ssize_t n = fd_read_once(e.fd, &byte, 1);
      if (n == 1) return byte;
      if (n == 0) return -1;
      iolib_fail_closing(index, errno);
    }
    case KIND_STREAM:
    case KIND_PROCESS: {
      stream_direction(e, false);
      int c = std::getc(e.file);
      if (c == EOF && std::ferror(e.file)) iolib_fail_closing(index, errno);
      return c == EOF ? -1 : c;
    }
    default:
      // An INTERFACE stream has no input.
      return -1;
  }
}

// ---- Flushing ----
void stream_flush(int index, bool always) {
  IolibEntry& e = iolib_table[index];
  switch (e.kind) {
    case KIND_DIRECT:
      iolib_direct_line_send();
      return;
    case KIND_INTERFACE:
      if (always || !e.text.empty()) interface_send(e);
      return;
    case KIND_STREAM:
    case KIND_PROCESS: {
      BrokenPipeGuard guard;
      if (std::fflush(e.file) != 0) iolib_fail_closing(index, errno);
      return;
    }
    default:
      return;
  }
}

void streams_flush_all() {
  iolib_direct_line_send();
  for (int i = 0; i < IOLIB_STREAMS; ++i)
    if (iolib_table[i].kind != KIND_UNUSED) stream_flush(i, true);
  interface_flush();
  // The front end's own buffered output, which a child would otherwise write a second time.
  BrokenPipeGuard guard;
  std::fflush(nullptr);
}

// ---- Start and exit ----

void iolib_init() {
  names_made_in = name_table_dag();
  for (IolibEntry& e : iolib_table) e = IolibEntry{};
  open_count = 0;
  direct_used = 0;
  terminal_input = InputLine{};
  default_input = InputLine{};
  iolib_children_forget();
  Dag* slots[] = {&iolib_names.terminal, &iolib_names.default_name, &iolib_names.read,
                  &iolib_names.write, &iolib_names.text, &iolib_names.binary};
  const char* texts[] = {"terminal", "default", "READ", "WRITE", "TEXT", "BINARY"};
  for (int i = 0; i < 6; ++i) protect_name(*slots[i], intern_name(texts[i]));
  if (iolib_output_target) gc_unprotect(iolib_output_target);
  // The front end goes on writing a writeto or appendto file across a restart: it stays in use.
  iolib_output_target = iolib_output_target_path.empty() ? iolib_names.terminal
                                             : intern_string(iolib_output_target_path.c_str());
  gc_protect(iolib_output_target);
}

void iolib_close_all() {
  BrokenPipeGuard guard;
  for (int i = 0; i < IOLIB_STREAMS; ++i) {
    IolibEntry& e = iolib_table[i];
    if (e.kind == KIND_UNUSED) continue;
    e.text.clear();  // nothing more is sent at exit
    stream_close(i);
  }
  iolib_children_terminate();
}
