// Stream handler table: requests are unwrapped and routed by their stream name.
#include "kernel/iface/streams.h"

#include <cstdlib>
#include <cstring>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"

namespace {

// Picks the handler for a request from the name at its head and calls it with a cookie and the
// request's arguments. A table is a fixed-capacity array searched in order of installation, and
// installing or dispatching with a null table uses one shared static table. That shared table
// starts with no room, so stream_table_init has to run before anything is installed in it.
constexpr const char REQUEST_PREFIX[] = "INTERFACE_";
constexpr std::size_t REQUEST_PREFIX_LENGTH = sizeof REQUEST_PREFIX - 1;

StreamHandlerTable default_table;

StreamHandlerTable* table_or_default(StreamHandlerTable* table) {
  return table != nullptr ? table : &default_table;
}

StreamEntry* allocate_entries(std::uint32_t capacity) {
  // calloc may answer null for zero entries, which would look like a failure, so at least one is
  // requested.
  auto* entries = static_cast<StreamEntry*>(std::calloc(capacity ? capacity : 1, sizeof(StreamEntry)));
  if (entries == nullptr) kernel_error("could not allocate stream handler table");
  return entries;
}

StreamEntry* stream_find_entry(StreamHandlerTable* table, const char* stream) {
  Word hash = string_hash(stream);
  for (std::uint32_t i = 0; i < table->count; ++i) {
    StreamEntry& e = table->entries[i];
    if (e.hash == hash && e.name[0] == stream[0] && std::strcmp(e.name, stream) == 0) return &e;
  }
  return nullptr;
}

}  // namespace

const char* stream_request_name(Dag d) {
  if (d.type() != FUNCTION) return nullptr;
  Dag head = d.op(1);
  if (head.type() != NAME) return nullptr;
  const char* text = names_symbol_text(head);
  if (std::strncmp(text, REQUEST_PREFIX, REQUEST_PREFIX_LENGTH) != 0) return nullptr;
  return text + REQUEST_PREFIX_LENGTH;
}

void stream_table_init(std::uint32_t capacity) {
  // Allocated first: if this raises, the old table is still whole.
  StreamEntry* entries = allocate_entries(capacity);
  std::free(default_table.entries);
  default_table.entries = entries;
  default_table.capacity = capacity;
  default_table.count = 0;
  default_table.default_handler = nullptr;
}

void stream_table_release() {
  std::free(default_table.entries);
  default_table = StreamHandlerTable{};
}

StreamHandlerTable* stream_table_new(std::uint32_t capacity) {
  auto* table = static_cast<StreamHandlerTable*>(std::calloc(1, sizeof(StreamHandlerTable)));
  if (table == nullptr) return nullptr;
  try {
    table->entries = allocate_entries(capacity);
  } catch (const KernelUnwind&) {
    // The caller never receives the table when the allocation raises, so it has to be freed here.
    std::free(table);
    throw;
  }
  table->capacity = capacity;
  return table;
}

void stream_table_free(StreamHandlerTable* table) {
  // The shared table is static storage and must not reach free; stream_table_release empties it
  // instead.
  if (table == nullptr || table == &default_table) return;
  std::free(table->entries);
  std::free(table);
}

// A name installed twice keeps both entries, but lookup stops at the first, so the later handler
// is not reached.
void stream_install(StreamHandlerTable* table, const char* stream, StreamHandler handler) {
  table = table_or_default(table);
  if (table->count >= table->capacity) kernel_error("stream handler table is full");
  table->entries[table->count++] = StreamEntry{stream, string_hash(stream), handler};
}

StreamHandlerTable* stream_set_default_handler(StreamHandlerTable* table, StreamHandler handler) {
  table = table_or_default(table);
  table->default_handler = handler;
  return table;
}

Dag stream_dispatch(StreamHandlerTable* table, Dag d, void* cookie) {
  table = table_or_default(table);
  const char* stream = nullptr;
  Dag args = d;
  // A request sent as the single argument of PRINT or RESULT goes under its own stream.
  while (const char* name = stream_request_name(d)) {
    stream = name;
    args = d.op(2);
    bool single = args.length() == 2;
    if (single && (std::strcmp(stream, "PRINT") == 0 || std::strcmp(stream, "RESULT") == 0)) {
      // INTERFACE_PRINT(INTERFACE_HELP(x)) goes round again and ends as stream HELP with the inner
      // arguments; INTERFACE_PRINT(5) leaves the loop as PRINT with its own argument sequence.
      d = args.op(1);
      continue;
    }
    break;
  }
  if (stream == nullptr) stream = "PRINT";
  // Order of choice: the stream's own handler, the table's default, then PRINT; a table with none
  // of them raises an error.
  if (StreamEntry* e = stream_find_entry(table, stream)) return e->handler(cookie, args);
  if (table->default_handler != nullptr) return table->default_handler(cookie, args);
  if (StreamEntry* e = stream_find_entry(table, "PRINT")) return e->handler(cookie, args);
  kernel_error("no PRINT stream handler installed");
}
