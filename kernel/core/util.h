// Kernel utilities: text buffers, reachable names, reserved words, and the kernel's side of deep
// copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kernel/core/dag.h"
#include "kernel/core/dag_services.h"  // deep copies, attributes, dag_to_double, dag_proc_is_builtin

// realloc that raises the system error "out of memory" instead of returning null.
void* core_xrealloc(void* block, std::size_t bytes);

// A growable, always NUL-terminated text. Callers hold the address of the characters; every
// append may move them and returns the new address.
char* strbuf_new();
char* strbuf_append_char(char* chars, char c);
char* strbuf_append(char* chars, const char* text);
std::size_t strbuf_length(const char* chars);
std::size_t strbuf_capacity(const char* chars);
void strbuf_free(char* chars);
Dag strbuf_to_name(char* chars);    // frees the buffer
Dag strbuf_to_string(char* chars);  // frees the buffer

// dag_to_double, attributes_builtin, dag_proc_is_builtin and dag_deep_copy are DAG services
// (kernel/core/dag_services.h) written once in kernel/core/dag_common.cpp; the kernel's storage
// answers the memo and region services they ask for here.
Dag util_deep_copy_memo();  // the memo table, for the collector; null before the first copy

// An EXPSEQ of the NAMEs an object depends on.
Dag names_reachable(Dag d);

// Reserved words, sorted; keyword_lookup answers the 1-based index, or 0.
constexpr std::uint32_t KEYWORD_COUNT = 32;
extern const char* const KEYWORD_TEXTS[KEYWORD_COUNT];
std::uint32_t keyword_lookup(const char* text);

inline int int_min(int a, int b) { return a < b ? a : b; }
inline int int_max(int a, int b) { return a > b ? a : b; }

// The text of a format with one "%s" conversion, of any length (paths made from directories).
std::string util_format_with_text(const char* format, const char* text);
