// The kernel-link framing.
#include "kernellink/framing.h"

#include <cstdint>
#include <cstring>

#include "kernel/io/mformat.h"
#include "kernellink/limits.h"

// Builds strings, end bytes and DAGs out of a transport's ReadCh and WriteBytes. Writing a DAG
// passes the bytes of mformat_write one at a time through put_byte and then adds KL_END_BYTE;
// reading takes one object through get_byte and demands that byte next. The transport itself
// travels as the void pointer.
int KL_Transport::PutString(const char* text) {
  return WriteBytes(text, static_cast<int>(std::strlen(text)) + 1) == 0 ? 0 : -1;
}

int KL_Transport::GetString(char* buffer, int size) {
  for (int i = 0; i < size; ++i) {
    int ch = ReadCh();
    if (ch == -1) return -1;
    buffer[i] = static_cast<char>(ch);
    if (ch == 0) return 0;
  }
  // No NUL came within size bytes; the rest of the string stays unread in the transport.
  return size;
}

int KL_Transport::PutEnd() { return WriteBytes(&KL_END_BYTE, 1); }

int KL_Transport::ExpectEnd() { return ReadCh() == KL_END_BYTE ? 0 : -1; }

namespace {

void put_byte(void* transport, int byte) {
  char c = static_cast<char>(byte);
  static_cast<KL_Transport*>(transport)->WriteBytes(&c, 1);
}

int get_byte(void* transport) { return static_cast<KL_Transport*>(transport)->ReadCh(); }

void quiet_end_of_input(void*, std::int64_t) {}

}  // namespace

int kl_write_dag(KL_Transport& transport, Dag dag) {
  mformat_write(dag, put_byte, nullptr, 0, MFORMAT_NAME_WITHOUT_VALUE, &transport);
  return transport.PutEnd();
}

Dag kl_read_dag(KL_Transport& transport, bool report_end_of_input) {
  Dag dag = mformat_read(get_byte, report_end_of_input ? nullptr : quiet_end_of_input, nullptr,
                         nullptr, 0, &transport);
  if (transport.ExpectEnd() != 0) return Dag();
  return dag;
}
