// The plot-driver launcher: device names, driver processes, the pipes and the reply.
#include "kernel/plotlaunch/plotlaunch.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kernel/arena/arena.h"
#include "kernel/plotlaunch/limits.h"
#include "kernel/plotlaunch/messages.h"
#include "kernel/plotxfer/limits.h"
#include "kernel/plotxfer/wire.h"
#include "kernel/sysio/broken_pipe.h"

using namespace plotlaunch_messages;

namespace {

constexpr char REPLY_ERROR = 'E';
constexpr int CHILD_EXEC_FAILED = 1;

struct DeviceEntry {
  char device[PLOT_PROGRAM_NAME_BYTES];
  char program[PLOT_PROGRAM_NAME_BYTES];
  PlotDeviceHandler handler;
};

DeviceEntry devices[PLOT_DEVICE_TABLE_SIZE];

const DeviceEntry* find_device(const char* device) {
  for (const DeviceEntry& e : devices) {
    if (e.device[0] == '\0') break;
    if (std::strcmp(e.device, device) == 0) return &e;
  }
  return nullptr;
}

// Drivers not yet seen to end. Those that found every slot taken wait in the overflow list, so
// that they too are collected and never stay behind as zombies.
pid_t driver_slots[PLOT_DRIVER_SLOTS];
std::vector<pid_t> unrecorded_drivers;

// The reply's message, NUL-terminated.
char reply_text[PLOT_REPLY_TEXT_BYTES];

// Our own children only: a wait for any child would take the statuses that iolib's fork and
// wait are owed.
bool driver_ended(pid_t pid) {
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid, &status, WNOHANG);
  } while (done < 0 && errno == EINTR);
  return done == pid || (done < 0 && errno == ECHILD);
}

void remember_driver(pid_t pid) {
  for (pid_t& slot : driver_slots) {
    if (slot == 0) {
      slot = pid;
      return;
    }
  }
  unrecorded_drivers.push_back(pid);
}

// A device name becomes part of a program name found through the search path: a '/' would make
// it a path, so only letters, digits and '_' are accepted.
bool device_name_is_safe(const char* device) {
  if (device == nullptr || *device == '\0') return false;
  for (const char* c = device; *c != '\0'; ++c) {
    bool letter = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z');
    if (!letter && !(*c >= '0' && *c <= '9') && *c != '_') return false;
  }
  return true;
}

// Closes its descriptors however the transfer ends.
struct Descriptors {
  int fd[4] = {-1, -1, -1, -1};
  ~Descriptors() {
    for (int& d : fd) close_one(d);
  }
  static void close_one(int& d) {
    if (d >= 0) ::close(d);
    d = -1;
  }
};

// A close-on-exec pipe whose ends lie above the standard descriptors, so that placing them on
// the child's 0 and 1 can never overwrite one with the other.
bool make_pipe(int* ends) {
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    if (ends[i] > 2) continue;
    int moved = ::fcntl(ends[i], F_DUPFD_CLOEXEC, 3);
    ::close(ends[i]);
    ends[i] = moved;
  }
  if (ends[0] >= 0 && ends[1] >= 0) return true;
  for (int i = 0; i < 2; ++i)
    if (ends[i] >= 0) ::close(ends[i]);
  return false;
}

void child_read_failed(const char*) {}

// In the child when the program could not be run: the request is read to its end, so that the
// parent, writing all of it before it reads the reply, never blocks on a full pipe.
[[noreturn]] void refuse_request() {
  // A forked child never returns into its parent's code, whatever fails here.
  try {
    Arena* arena = arena_create(ARENA_ALIGN8, "buffer");
    if (arena != nullptr) {
      PlotStream* input = plot_buffer_open(0, 'r', arena, child_read_failed);
      PlotHeader header;
      if (input != nullptr && plot_read_header(input, arena, &header)) plot_read(input, arena);
    }
    constexpr std::size_t length = sizeof PLOT_DRIVER_NOT_FOUND - 1;
    unsigned char reply[1 + 4 + length];
    reply[0] = REPLY_ERROR;
    wire_put_int(reply + 1, static_cast<std::int32_t>(length));
    std::memcpy(reply + 5, PLOT_DRIVER_NOT_FOUND, length);
    PlotStream output;
    plot_buffer_init(&output, 1, 'w', child_read_failed);
    plot_buffer_write(&output, reply, sizeof reply);
    plot_buffer_flush(&output);
  } catch (...) {
  }
  ::_exit(CHILD_EXEC_FAILED);
}

[[noreturn]] void run_driver(const char* program, int output_fd, int request_read, int reply_write) {
  // The picture's descriptor must survive the exec and must not be one the pipes take over.
  if (output_fd >= 0 && output_fd <= 2) output_fd = ::fcntl(output_fd, F_DUPFD, 3);
  if (output_fd >= 0) ::fcntl(output_fd, F_SETFD, 0);
  ::dup2(request_read, 0);
  ::dup2(reply_write, 1);
  ::close(request_read);
  ::close(reply_write);
  char descriptor[16];
  std::snprintf(descriptor, sizeof descriptor, "%d", output_fd);
  char* argv[] = {const_cast<char*>(program), descriptor, nullptr};
  // Drivers are installed beside the program that starts them, so that plots work from an
  // installation that is not on PATH; the search path comes after.
  if (std::strchr(program, '/') == nullptr) {
    char path[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) {
      path[n] = '\0';
      char* slash = std::strrchr(path, '/');
      std::size_t length = std::strlen(program);
      if (slash != nullptr && static_cast<std::size_t>(slash + 1 - path) + length < sizeof path) {
        std::memcpy(slash + 1, program, length + 1);
        ::execv(path, argv);
      }
    }
  }
  ::execvp(program, argv);
  refuse_request();
}

// Reads what is left of a reply message that did not fit.
bool drain(PlotStream* stream, std::int64_t n) {
  unsigned char scratch[256];
  while (n > 0) {
    std::size_t take = n < static_cast<std::int64_t>(sizeof scratch) ? static_cast<std::size_t>(n) : sizeof scratch;
    if (plot_buffer_read(stream, scratch, take) != 0) return false;
    n -= static_cast<std::int64_t>(take);
  }
  return true;
}

// The reply: 0 for done, -1 after a failure told to error.
int read_reply(PlotStream* reply, PlotStreamError error, bool* refused) {
  unsigned char byte = 0;
  if (plot_buffer_read(reply, &byte, 1) != 0) return -1;
  if (byte != REPLY_ERROR) return 0;
  unsigned char word[4];
  if (plot_buffer_read(reply, word, 4) != 0) return -1;
  std::int32_t length = wire_get_int(word);
  if (length < 0) {
    error(PLOT_READ_FAILED);
    return -1;
  }
  // A message longer than the buffer keeps its first 511 bytes; the rest is read and dropped.
  std::int32_t kept = length < PLOT_REPLY_TEXT_BYTES ? length : PLOT_REPLY_TEXT_BYTES - 1;
  if (plot_buffer_read(reply, reply_text, static_cast<std::size_t>(kept)) != 0) return -1;
  reply_text[kept] = '\0';
  if (!drain(reply, length - kept)) return -1;
  *refused = true;
  return 0;
}

}  // namespace

int plot_register_device(const char* device, const char* program) {
  return plot_register_device(device, nullptr, program);
}

int plot_register_device(const char* device, PlotDeviceHandler handler, const char* program) {
  if (device == nullptr) return 0;
  for (DeviceEntry& e : devices) {
    // A handler given again for a device replaces the one it had.
    const bool same = handler != nullptr && e.handler != nullptr && std::strcmp(e.device, device) == 0;
    if (e.device[0] != '\0' && !same) continue;
    std::snprintf(e.device, sizeof e.device, "%s", device);
    std::snprintf(e.program, sizeof e.program, "%s", program != nullptr ? program : "");
    e.handler = handler;
    return 1;
  }
  return 0;
}

int plot_device_is_external(const char* device) {
  const DeviceEntry* e = find_device(device != nullptr ? device : "");
  return e == nullptr || e->handler == nullptr ? 1 : 0;
}

void plot_reap_drivers() {
  for (pid_t& slot : driver_slots)
    if (slot != 0 && driver_ended(slot)) slot = 0;
  std::erase_if(unrecorded_drivers, driver_ended);
}

int plot_drivers_alive() {
  int alive = static_cast<int>(unrecorded_drivers.size());
  for (pid_t slot : driver_slots) alive += slot != 0;
  return alive;
}

int plot_run_device(const PlotHeader* header, PlotRecord* record, int output_fd,
                    PlotStreamError error) {
  const char* device = header->device != nullptr ? header->device : "";
  if (const DeviceEntry* e = find_device(device)) {
    if (e->handler != nullptr) {
      e->handler(header, record);
      return 0;
    }
    return start_plot_driver(header, record, e->program, output_fd, error);
  }
  if (!device_name_is_safe(device)) {
    error(PLOT_DRIVER_NOT_FOUND);
    return -1;
  }
  char program[PLOT_PROGRAM_NAME_BYTES];
  std::snprintf(program, sizeof program, "oplot%s", device);
  return start_plot_driver(header, record, program, output_fd, error);
}

int start_plot_driver(const PlotHeader* header, PlotRecord* record, const char* program,
                      int output_fd, PlotStreamError error) {
  plot_reap_drivers();
  Descriptors pipes;
  int* reply = pipes.fd;
  int* request = pipes.fd + 2;
  if (!make_pipe(reply)) {
    error(send_pipe);
    return -1;
  }
  if (!make_pipe(request)) {
    error(receive_pipe);
    return -1;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    error(fork_failed);
    return -1;
  }
  if (pid == 0) {
    ::close(reply[0]);
    ::close(request[1]);
    run_driver(program, output_fd, request[0], reply[1]);
  }
  remember_driver(pid);
  Descriptors::close_one(reply[1]);
  Descriptors::close_one(request[0]);
  int reply_fd = reply[0], request_fd = request[1];
  reply[0] = request[1] = -1;  // plot_send closes them
  return plot_send(header, record, reply_fd, request_fd, error);
}

int plot_send(const PlotHeader* header, PlotRecord* record, int reply_fd, int request_fd,
              PlotStreamError error) {
  Descriptors ends;
  ends.fd[0] = reply_fd;
  ends.fd[1] = request_fd;
  PlotStream* reply = plot_buffer_open(reply_fd, 'r', record->arena, error);
  PlotStream* request = plot_buffer_open(request_fd, 'w', record->arena, error);
  if (reply == nullptr || request == nullptr) return -1;
  {
    // A driver that dies mid-transfer makes the write fail; it never ends this process.
    BrokenPipeGuard guard;
    plot_write_header(request, header);
    plot_write(request, record);
    plot_buffer_flush(request);
  }
  if (request->failed) return -1;
  bool refused = false;
  if (read_reply(reply, error, &refused) != 0) return -1;
  plot_buffer_close(reply);
  plot_buffer_close(request);
  Descriptors::close_one(ends.fd[0]);
  Descriptors::close_one(ends.fd[1]);
  if (refused) {
    error(reply_text);
    return -1;
  }
  return 0;
}
