// Fuzz target: statement text through the parser and the top level (evaluation, simplification
// and printing of the results).
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_kernel.h"
#include "kernel/parse/parser.h"

namespace {

// Feeds one input to the parser byte by byte and runs up to eight statements from it in the
// kernel. The cursor in Source is shared by the parser's callback and the loop, which stops once
// the last byte has been handed out.
struct Source {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t index;
};

// Bytes come out as 0 to 255, so 0xFF stays distinct from the -1 that marks the end.
int next_byte(void* user) {
  auto* s = static_cast<Source*>(user);
  return s->index < s->size ? s->data[s->index++] : -1;
}
void ignore_end(void*, long) {}
void ignore_report(void*, long, const char*) {}

constexpr int STATEMENTS_PER_INPUT = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::start_kernel();
  Source source{data, size, 0};
  unsigned flags = PARSE_RESET_LOOKAHEAD;
  for (int i = 0; i < STATEMENTS_PER_INPUT && source.index < size; ++i) {
    int terminator = 1;
    Dag statement = parse_statement(next_byte, ignore_end, ignore_report, ignore_report, nullptr,
                                    flags, &terminator, &source);
    flags = 0;
    if (!statement) {
      // After a failed parse the next call resets the look-ahead again, as the first call of an
      // input does.
      flags = PARSE_RESET_LOOKAHEAD;
      continue;
    }
    if (statement.type() == CONTROL) break;
    if (fuzz::ends_the_run(statement)) continue;
    fuzz::run_statement(statement);
  }
  return 0;
}
