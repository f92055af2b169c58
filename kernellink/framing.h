// The kernel-link framing over a byte transport: strings, end bytes and DAGs in the .m encoding.
// Both ends of a connection (the worksheet's links, the server's pipes, the in-process kernel)
// speak it through the same operations.
#pragma once

#include "kernel/core/dag.h"

class KL_Transport {
 public:
  KL_Transport() = default;
  KL_Transport(const KL_Transport&) = delete;
  KL_Transport& operator=(const KL_Transport&) = delete;
  virtual ~KL_Transport() = default;

  // The next byte, or -1 when the connection ended or failed.
  virtual int ReadCh() = 0;
  // 0 when every byte was accepted; everything up to an end byte reaches the connection first.
  virtual int WriteBytes(const char* data, int count) = 0;

  // The text and its NUL: 0, or -1.
  virtual int PutString(const char* text);
  // Up to size bytes up to and including a NUL: 0 after the NUL, size when none came (the
  // buffer then holds no terminator), -1 when the input ended.
  virtual int GetString(char* buffer, int size);
  virtual int PutEnd();
  // 0 when the next byte is the end byte, else -1.
  virtual int ExpectEnd();
};

// The DAG in the .m encoding without line breaks (a top-level name without its value), then the
// end byte: what PutEnd answered. The writer's own result is not consulted: a transport that
// failed meanwhile fails the end byte too.
int kl_write_dag(KL_Transport& transport, Dag dag);
// One .m object and the end byte after it; null when either failed (the reader has reported
// why on standard error). With report_end_of_input false the end of the input is not reported.
Dag kl_read_dag(KL_Transport& transport, bool report_end_of_input);
