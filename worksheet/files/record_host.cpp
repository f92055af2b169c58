// The worksheet's side of the record streams: failures go to its error frames, and each
// expression field is read into freshly emptied scratch storage.
#include "worksheet/app/error_frames.h"
#include "worksheet/app/kernel_support.h"
#include "worksheet/files/record_stream.h"

void record_stream_raise(std::int32_t code) {
  streamFailure.value = code;
  raiseFailure(&streamFailure);
}

void record_stream_expression_begin() { ws_reset_names(); }
