// The help pages' side of the record streams: a field that cannot be read goes back to the page
// being rendered, and expressions are read into the kernel's storage as it is.
#include "tty/help/front_internal.h"
#include "worksheet/files/record_stream.h"

void record_stream_raise(std::int32_t code) { throw HelpRecordFailure{code}; }

void record_stream_expression_begin() {}
