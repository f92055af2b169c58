// What the element handlers of the conversion share: its state, argument access and helpers.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"
#include "kernel/plotxfer/plot_record.h"

// One conversion at a time; plot_convert resets it.
struct PlotConversion {
  PlotRecord* record = nullptr;
  Arena* arena = nullptr;
  int dimension = 2;
  PlotOptions* options = nullptr;         // where plot options go
  PlotObjectOptions* object = nullptr;    // where object options go
  PlotFrame* frame = nullptr;             // where new objects go
  bool animated = false;
  std::int32_t font_capacity = 0;
  Word* font_specs = nullptr;             // the FONT argument sequence of every font entry
};
extern PlotConversion conv_current;

// ---- Arguments (an EXPSEQ) ----
inline std::uint32_t conv_arg_count(Dag args) { return args.length() - 1; }
// The NAME's text, or null for anything else.
const char* conv_name_text(Dag d);
bool is_name(Dag d, const char* text);
// A FUNCTION whose head is a NAME: its head's text; null otherwise.
const char* conv_element_name(Dag d);
inline Dag conv_element_args(Dag element) { return element.op(2); }
// The entries of a LIST as an EXPSEQ.
inline Dag conv_list_entries(Dag list) { return list.op(1); }
double conv_number_value(Dag d);
// A positive integer that fits a machine int, else false.
bool conv_positive_int(Dag d, std::int32_t* value);
// The arguments of an element that takes one NAME, else null.
const char* conv_single_name(Dag args);

// ---- Memory from the plot's arena; a full arena is a kernel error ----
void* conv_alloc_bytes(std::size_t bytes);
template <typename T>
T* conv_new(std::size_t count = 1) {
  if (count > SIZE_MAX / sizeof(T)) count = SIZE_MAX / sizeof(T);
  return static_cast<T*>(conv_alloc_bytes(count * sizeof(T)));
}
char* conv_copy_text(const char* text);

// ---- Keyword tables: a NAME's code, or -1 ----
struct PlotKeyword {
  const char* name;
  std::int32_t code;
};
std::int32_t conv_keyword_code_in(const PlotKeyword* table, std::size_t n, const char* text);
template <std::size_t N>
std::int32_t conv_keyword_code(const PlotKeyword (&table)[N], const char* text) {
  return conv_keyword_code_in(table, N, text);
}

// ---- Handlers: element arguments in, the current targets changed ----
using PlotElementHandler = void (*)(Dag args);
struct PlotElement {
  const char* name;
  PlotElementHandler handler;
};
PlotElementHandler conv_find_element_handler(const PlotElement* table, std::size_t n, const char* name);
// The handler of an object element, a plot option or an object option; null when the name is
// none of them.
PlotElementHandler conv_find_object_element(const char* name);
PlotElementHandler conv_find_plot_option(const char* name);
PlotElementHandler conv_find_object_option(const char* name);

// Reads the object's trailing arguments args[first..] as its options.
void conv_read_object_options(PlotObject* object, Dag args, std::uint32_t first, std::int32_t colours);
// COLOUR(...) argument sequence into the current object-options target, for that many colours.
void plot_parse_colour(Dag args, std::int32_t colours);
// FONT(...) argument sequence to a font index.
std::int32_t conv_parse_font(Dag args);
// Vertex to point: null for a missing vertex.
PlotPoint* conv_convert_vertex(Dag vertex);
