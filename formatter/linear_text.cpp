// The one-dimensional text of a DAG, for strings and for what the layout has no form for.
#include <algorithm>
#include <cstring>

#include "formatter/layout.h"
#include "kernel/core/dag_services.h"
#include "kernel/parse/printer.h"

namespace {

// The printer's output, counted in a first pass and stored in a second.
struct Collector {
  char* text;
  std::size_t count;
  std::size_t capacity;
};

void collect(void* user_data, int c) {
  auto* sink = static_cast<Collector*>(user_data);
  if (sink->text && sink->count < sink->capacity) sink->text[sink->count] = static_cast<char>(c);
  ++sink->count;
}

void ignore_error(void*, const char*) {}

constexpr unsigned LINEAR_FLAGS = PRINT_ASSUMPTION_MARKS;
constexpr int UNLIMITED_WIDTH = 0;

}  // namespace

const char* fmt_linear_text(FmtContext* ctx, Dag dag) {
  if (dag.type() == NAME && !ctx->current_proc) {
    const char* text = names_symbol_text(dag);
    return *text ? text : " ";
  }
  Collector sink{nullptr, 0, 0};
  print_linear(dag, collect, ignore_error, UNLIMITED_WIDTH, LINEAR_FLAGS, &sink);
  std::size_t n = sink.count;
  sink.text = static_cast<char*>(fmt_pool_alloc(&ctx->box_pool, n + 1));
  sink.capacity = n;
  sink.count = 0;
  print_linear(dag, collect, ignore_error, UNLIMITED_WIDTH, LINEAR_FLAGS, &sink);
  sink.text[std::min(sink.count, n)] = '\0';
  return sink.text;
}
