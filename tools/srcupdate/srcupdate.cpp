// The source updater program: argument handling, the input buffer with room to grow, the host
// functions the engine needs, and the output.

#include "tools/srcupdate/srcupdate.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "kernel/core/errors.h"
#include "worksheet/app/kernel_support.h"
#include "worksheet/files/source_update.h"

namespace {

// Buffer sizes: a file's text gets twice its size (at least twice this), standard input starts
// with the second, and a buffer more than half full grows by the second.
constexpr long SRCUPDATE_MIN_FILE_BYTES = 2048;
constexpr long SRCUPDATE_STDIN_BYTES = 4096;
constexpr long SRCUPDATE_GROWTH_BYTES = 4096;

constexpr char usage_text[] = "Usage: %s [infile [outfile]]\n";
constexpr char open_for_reading[] = "%s: could not open \"%s\" for reading\n";
constexpr char open_for_writing[] = "%s: could not open \"%s\" for writing\n";
constexpr char allocation_failed[] = "%s: could not allocate %ld byte buffer\n";
constexpr char fatal_format[] = "srcupdate: %s\n";

// The text's buffer holds capacity bytes and one more for the NUL.
char* srcupdate_allocate(const char* program, char* old, long capacity) {
  char* buffer = static_cast<char*>(std::realloc(old, static_cast<std::size_t>(capacity) + 1));
  if (buffer == nullptr) {
    std::fprintf(stderr, allocation_failed, program, capacity + 1);
    std::exit(1);
  }
  return buffer;
}

long srcupdate_file_size(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  long size = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  return size;
}

}  // namespace

void srcupdate_report(void*, long, const char* message) { std::fprintf(stderr, "%s\n", message); }

void srcupdate_fatal(const char* message) {
  std::fprintf(stderr, fatal_format, message);
  std::exit(1);
}

void srcupdate_init() {
  std::set_new_handler([] { ws_system_error("out of memory"); });
  ws_kernel_init();
  ws_dag_arena_init();
}

int srcupdate_main(int argc, char** argv) {
  const char* program = argc > 0 ? argv[0] : "srcupdate";
  if (argc > 3 || (argc > 1 && argv[1][0] == '-')) {
    std::fprintf(stderr, usage_text, program);
    return 1;
  }

  std::FILE* input = stdin;
  long capacity = SRCUPDATE_STDIN_BYTES;
  if (argc > 1) {
    input = std::fopen(argv[1], "r");
    if (input == nullptr) {
      std::fprintf(stderr, open_for_reading, program, argv[1]);
      return 1;
    }
    long size = srcupdate_file_size(input);
    capacity = 2 * (size > SRCUPDATE_MIN_FILE_BYTES ? size : SRCUPDATE_MIN_FILE_BYTES);
  }
  char* text = srcupdate_allocate(program, nullptr, capacity);
  long length = 0;
  for (int c = std::getc(input); c != EOF; c = std::getc(input)) {
    text[length] = static_cast<char>(c);
    if (length > capacity / 2) {
      capacity += SRCUPDATE_GROWTH_BYTES;
      text = srcupdate_allocate(program, text, capacity);
    }
    ++length;
  }
  text[length] = '\0';
  if (input != stdin) std::fclose(input);

  srcupdate_init();
  {
    ErrorHookScope hook(srcupdate_fatal);
    update_source_text(text, capacity, srcupdate_report, nullptr);
  }

  std::FILE* output = stdout;
  if (argc > 2) {
    output = std::fopen(argv[2], "w");
    if (output == nullptr) {
      std::fprintf(stderr, open_for_writing, program, argv[2]);
      return 1;
    }
  }
  std::fputs(text, output);
  if (output != stdout) std::fclose(output);
  std::free(text);
  return 0;
}
