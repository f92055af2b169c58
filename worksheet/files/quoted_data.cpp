// The quoted-data codec: one flag bit per byte (0 when the byte is the one that followed the same
// context last time), the byte's eight bits after a miss, cut into six-bit groups.
#include "worksheet/files/quoted_data.h"

#include <array>

#include "worksheet/files/messages.h"

namespace {

constexpr int TABLE_SIZE = 4096;  // one prediction per 12-bit context
constexpr int GROUP_BITS = 6;
constexpr int FIRST_GROUP_CHAR = ':';  // groups 0..63 are ':' .. 'y'

using PredictionTable = std::array<unsigned char, TABLE_SIZE>;

// Each step shifts the context by four bits, so a byte's last traces are gone after three more
// steps. From 0, the bytes 0x61, 0x62, 0x63 give 0x061, 0x672, 0x783. Encoder and decoder must
// step identically or their tables diverge.
unsigned next_context(unsigned h, int byte) {
  return (h * 16 + static_cast<unsigned>(byte)) % TABLE_SIZE;
}

struct GroupWriter {
  QuotedCharSink sink;
  void* user;
  int group = 0;
  int bits = 0;

  // Bits fill a group from its low end: 1 followed by five zeros is group 1, sent as ';'.
  void put(int bit) {
    group |= bit << bits;
    if (++bits == GROUP_BITS) {
      sink(user, FIRST_GROUP_CHAR + group);
      group = 0;
      bits = 0;
    }
  }
};

}  // namespace

// The single byte 0x41 misses the zeroed table and gives nine bits, 1 then 10000010 low bit first.
// The first six make '=', and the other three leave as marker '4' and group '<'. Empty input gives
// "1:".
void encode_quoted_data(QuotedByteSource source, QuotedCharSink sink, void* user) {
  PredictionTable table{};
  unsigned h = 0;
  GroupWriter out{sink, user};
  for (int b; (b = source(user)) != -1;) {
    b &= 0xff;
    if (b == table[h]) {
      out.put(0);
    } else {
      table[h] = static_cast<unsigned char>(b);
      out.put(1);
      for (int i = 0; i < 8; ++i) out.put((b >> i) & 1);
    }
    h = next_context(h, b);
  }
  // The marker is one more than the number of valid bits in the last group, '1' to '6'. Digits lie
  // below ':', so the decoder can tell it from a group.
  sink(user, '0' + out.bits + 1);
  sink(user, FIRST_GROUP_CHAR + out.group);
}

const char* decode_quoted_data(QuotedCharSource source, QuotedByteSink sink, void* user) {
  PredictionTable table{};
  unsigned h = 0;
  bool in_literal = false;
  int literal = 0;
  int literal_bits = 0;
  for (bool last = false; !last;) {
    int c = source(user);
    if (c == -1) return files_messages::unexpected_eof;
    int group;
    int bits = GROUP_BITS;
    if (c >= '0' && c <= '9') {
      bits = c - '0' - 1;
      last = true;
      if (bits < 0) break;  // '0' ends the data at once
      if (bits > GROUP_BITS) bits = GROUP_BITS;
      c = source(user);
      if (c == -1) return files_messages::unexpected_eof;
    }
    group = c - FIRST_GROUP_CHAR;
    for (int i = 0; i < bits; ++i) {
      int bit = (group >> i) & 1;
      // A literal's eight bits can straddle groups, so its state outlives this loop.
      if (in_literal) {
        literal |= bit << literal_bits;
        if (++literal_bits == 8) {
          sink(user, literal);
          table[h] = static_cast<unsigned char>(literal);
          h = next_context(h, literal);
          in_literal = false;
        }
      } else if (bit == 1) {
        in_literal = true;
        literal = 0;
        literal_bits = 0;
      } else {
        sink(user, table[h]);
        h = next_context(h, table[h]);
      }
    }
  }
  // The data ended inside a literal. Bytes completed earlier have already gone to the sink.
  if (in_literal) return files_messages::out_of_bits;
  return nullptr;
}
