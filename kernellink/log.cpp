// The kernel link's log.
#include "kernellink/log.h"

#include <unistd.h>

#include <cstdarg>
#include <cstring>

#include "kernel/parse/printer.h"
#include "kernel/sysio/broken_pipe.h"
#include "kernellink/limits.h"
#include "kernellink/messages.h"

namespace {

int log_off = 1;
std::FILE* log_stream = nullptr;  // null: standard error
unsigned process_id = 0;

std::FILE* stream() { return log_stream != nullptr ? log_stream : stderr; }

void put_log_char(void* stream, int ch) { std::fputc(ch, static_cast<std::FILE*>(stream)); }
// A failure inside the printer ends the dump; what was written stays.
void ignore_print_error(void*, const char*) {}

}  // namespace

void print_message(const char* format, ...) {
  if (log_off != 0) return;
  if (process_id == 0) process_id = static_cast<unsigned>(getpid());
  char line[KL_LOG_LINE_BYTES];
  int used = std::snprintf(line, sizeof line, kl_messages::line_prefix, process_id);
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(line + used, sizeof line - static_cast<std::size_t>(used), format, args);
  va_end(args);
  std::size_t length = std::strlen(line);
  if (length == sizeof line - 1) --length;  // room for the newline of a cut line
  if (length == 0 || line[length - 1] != '\n') {
    line[length++] = '\n';
    line[length] = '\0';
  }
  BrokenPipeGuard guard;  // a log on a pipe whose reader is gone loses the line, not the process
  std::fprintf(stream(), "%s", line);
  std::fflush(stream());
}

void kl_log_enable() { log_off = 0; }
void kl_log_disable() { log_off = 1; }

int kl_log_open(const char* path) {
  std::FILE* opened = std::fopen(path, "a");
  if (opened == nullptr) return 1;
  log_stream = opened;
  return 0;
}

void kl_log_set_stream(std::FILE* s) { log_stream = s; }

void kl_log_close() {
  if (log_stream != nullptr && log_stream != stderr) std::fclose(log_stream);
  log_stream = nullptr;
}

void kl_log_dag(Dag dag) {
  if (log_off != 0) return;
  BrokenPipeGuard guard;
  if (!dag) {
    std::fputs(kl_messages::null_dag, stream());
  } else {
    print_linear(dag, put_log_char, ignore_print_error, 0, 0, stream());
    std::fputc('\n', stream());
  }
  std::fflush(stream());
}
