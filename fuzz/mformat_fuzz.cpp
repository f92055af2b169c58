// Fuzz target: bytes through the .m reader; what it accepts is written back, and handed to the
// top level as the kernel server would hand a statement that came over its link.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_kernel.h"
#include "kernel/core/roots.h"
#include "kernel/io/mformat.h"

namespace {

struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t index;
};

int next_byte(void* user) {
  auto* b = static_cast<Bytes*>(user);
  return b->index < b->size ? b->data[b->index++] : -1;
}
void ignore_end(void*, std::int64_t) {}
void ignore_read_report(void*, std::int64_t, const char*) {}
void ignore_byte(void*, int) {}
void ignore_write_error(void*, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::start_kernel();
  Bytes bytes{data, size, 0};
  Dag object = mformat_read(next_byte, ignore_end, ignore_read_report, ignore_read_report, 0, &bytes);
  if (!object) return 0;
  GcRoot held(object);
  mformat_write(object, ignore_byte, ignore_write_error, 79, 0, nullptr);
  if (!fuzz::ends_the_run(object)) fuzz::run_statement(object);
  return 0;
}
