// XML: expressions as elements. A call name(args) is the element OM_name with args as its
// content; comments, CDATA sections and declarations are calls of COMMENT, CDATA and SPECIAL_...
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"
#include "kernel/parse/lineout.h"

// Reader options.
constexpr std::uint32_t XML_SPLIT_TEXT = 1;       // white space outside quotes separates children
constexpr std::uint32_t XML_DECODE_ENTITIES = 2;  // &lt; &gt; &amp; &quot; &apos;
constexpr std::uint32_t XML_CONVERT_NUMBERS = 4;  // digit texts become integers
// Writer options.
constexpr std::uint32_t XML_QUOTE_STRINGS = 1;  // strings holding white space go in double quotes
constexpr std::uint32_t XML_ESCAPE = 2;         // special characters of strings as entities
constexpr std::uint32_t XML_BARE_NUMBERS = 4;   // numeric attribute values without quotes

// Reader callbacks; positions count the characters read. Null callbacks select the defaults
// (standard input, messages on standard error).
using XmlGetChar = int (*)(void* user_data);  // next character, or -1 at the end
using XmlEndOfInput = void (*)(void* user_data, std::int64_t position);
using XmlReadError = void (*)(void* user_data, std::int64_t position, const char* message);

// Reads one element and returns its simplified DAG; null after an error (already reported). The
// reader takes no character past the element's closing `>`.
Dag xml_read(XmlGetChar get_char, XmlEndOfInput on_end_of_input, XmlReadError on_error,
             std::uint32_t flags, void* user_data);

// Writes one element through line output; a width of 0 means no line breaks. Errors go to
// on_error and end the write.
void xml_write(Dag d, PutCharFn put_char, OutputErrorFn on_error, int width, std::uint32_t flags,
               void* user_data);
