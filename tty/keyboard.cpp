// The raw keyboard: the terminal's raw and normal modes, the key queue, and SIGQUIT and SIGTSTP
// while the terminal is raw.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "kernel/iolib/iolib.h"
#include "tty/limits.h"
#include "tty/messages.h"
#include "tty/tty.h"

namespace {

struct Keyboard {
  termios saved{};
  termios raw{};
  bool initialised = false;
  bool have_modes = false;  // descriptor 0 is a terminal whose modes could be read
  bool raw_active = false;
  pid_t pid = 0;
};
Keyboard keyboard;

volatile std::sig_atomic_t quit_flag = 0;
volatile std::sig_atomic_t stop_flag = 0;

// The handlers only note the signal; the interrupted read queues a blank, and the editor acts
// on the flags when it reads it.
void on_sigquit(int) { quit_flag = 1; }
void on_sigtstp(int) { stop_flag = 1; }

// A ring of key bytes. It doubles when full: every byte is copied to both halves of the new
// block and the read index moves into the upper copy, so the ring's order stays intact while the
// write index, unchanged, points into free space.
struct KeyQueue {
  std::vector<char> bytes;
  int capacity = 0;
  int count = 0;
  int write_index = 0;
  int read_index = 0;
};
KeyQueue queue;

void make_room() {
  if (queue.capacity == 0) {
    queue.bytes.assign(TTY_KEY_QUEUE_INITIAL, '\0');
    queue.capacity = TTY_KEY_QUEUE_INITIAL;
  }
  if (queue.count < queue.capacity) return;
  std::vector<char> grown(2 * static_cast<std::size_t>(queue.capacity));
  for (int i = 0; i < queue.capacity; ++i) grown[i] = grown[i + queue.capacity] = queue.bytes[i];
  queue.read_index += queue.capacity;
  queue.bytes.swap(grown);
  queue.capacity *= 2;
}

void install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the waiting read must return
  sigaction(signal, &action, nullptr);
}

void set_modes(const termios& modes) {
  if (keyboard.have_modes) tcsetattr(0, TCSADRAIN, &modes);
}

}  // namespace

void tty_raw_init() {
  keyboard.have_modes = tcgetattr(0, &keyboard.saved) == 0;
  keyboard.raw = keyboard.saved;
  keyboard.raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  keyboard.raw.c_cc[VMIN] = 1;
  keyboard.raw.c_cc[VTIME] = 0;
  keyboard.pid = getpid();
  keyboard.initialised = true;
}

void tty_raw_on() {
  tty_drain_input();
  if (!keyboard.initialised) tty_raw_init();
  set_modes(keyboard.raw);
  keyboard.raw_active = true;
  install(SIGQUIT, on_sigquit);
  install(SIGTSTP, on_sigtstp);
}

void tty_raw_off() {
  set_modes(keyboard.saved);
  keyboard.raw_active = false;
  std::signal(SIGQUIT, SIG_DFL);
  if (quit_flag) tty_do_quit();
  std::signal(SIGTSTP, SIG_DFL);
  if (stop_flag) tty_do_stop();
}

bool tty_quit_pending() { return quit_flag != 0; }
bool tty_stop_pending() { return stop_flag != 0; }

void tty_do_quit() {
  quit_flag = 0;
  tty_raw_off();
  iolib_close_all();
  std::fputs(MSG_QUITTING, stderr);
  std::fflush(stderr);
  kill(keyboard.pid != 0 ? keyboard.pid : getpid(), SIGQUIT);
}

void tty_do_stop() {
  stop_flag = 0;
  // A stop noticed as raw mode ends comes back to normal modes; one noticed by the editor comes
  // back to raw mode and a redrawn line.
  bool was_raw = keyboard.raw_active;
  tty_raw_off();
  std::fflush(stdout);
  kill(keyboard.pid != 0 ? keyboard.pid : getpid(), SIGTSTP);
  if (was_raw) {
    tty_raw_on();
    tty_push_key(TTY_KEY_REDRAW);
  }
}

void tty_push_key(int byte) {
  make_room();
  ++queue.count;
  queue.bytes[queue.write_index] = static_cast<char>(byte);
  queue.write_index = (queue.write_index + 1) % queue.capacity;
}

void tty_push_key_front(int byte) {
  make_room();
  ++queue.count;
  queue.read_index = (queue.read_index + queue.capacity - 1) % queue.capacity;
  queue.bytes[queue.read_index] = static_cast<char>(byte);
}

int tty_pop_key() {
  if (queue.count == 0) return -1;
  --queue.count;
  int byte = static_cast<signed char>(queue.bytes[queue.read_index]);
  queue.read_index = (queue.read_index + 1) % queue.capacity;
  return byte;
}

bool tty_queue_keys(const int* keys, int count) {
  for (int i = 0; i < count; ++i) tty_push_key(keys[i]);
  return true;
}

void tty_drain_input() {
  for (;;) {
    int waiting = 0;
    if (ioctl(0, FIONREAD, &waiting) != 0 || waiting <= 0) return;
    char bytes[256];
    ssize_t got = read(0, bytes, waiting < 256 ? waiting : 256);
    if (got <= 0) return;
    for (ssize_t i = 0; i < got; ++i) tty_push_key(bytes[i] & 0x7f);
  }
}

int tty_read_key() {
  tty_drain_input();
  std::fflush(stdout);
  for (;;) {
    int key = tty_pop_key();
    if (key >= 0) return key == '\r' ? '\n' : key;
    unsigned char byte = 0;
    ssize_t got = read(0, &byte, 1);
    if (got == 1) {
      tty_push_key(byte & 0x7f);
      tty_drain_input();
      continue;
    }
    if (got < 0 && errno == EINTR) {
      // Interrupted by SIGQUIT or SIGTSTP: the blank lets the editor act on the flag.
      if (quit_flag || stop_flag) tty_push_key(' ');
      continue;
    }
    return TTY_KEY_END;  // end of file or a failed read, for example after a hang-up
  }
}

int tty_get_key() {
  tty_raw_on();
  int key = tty_read_key();
  tty_raw_off();
  return key;
}
