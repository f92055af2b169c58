// Stream handler table: routes interface requests to the front end's handler by stream name.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

using StreamHandler = Dag (*)(void* cookie, Dag args);

struct StreamEntry {
  const char* name;  // the caller's text, which outlives the entry
  Word hash;
  StreamHandler handler;
};

struct StreamHandlerTable {
  std::uint32_t count = 0;
  std::uint32_t capacity = 0;
  StreamHandler default_handler = nullptr;
  StreamEntry* entries = nullptr;
};

void stream_table_init(std::uint32_t capacity);
void stream_table_release();
StreamHandlerTable* stream_table_new(std::uint32_t capacity);
void stream_table_free(StreamHandlerTable* table);
void stream_install(StreamHandlerTable* table, const char* stream, StreamHandler handler);
StreamHandlerTable* stream_set_default_handler(StreamHandlerTable* table, StreamHandler handler);
Dag stream_dispatch(StreamHandlerTable* table, Dag request, void* cookie);

// The stream name of a request ("PRINT" for INTERFACE_PRINT), or null when d is not a request.
const char* stream_request_name(Dag d);
