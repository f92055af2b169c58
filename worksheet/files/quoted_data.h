// The quoted-data codec: binary data as printable characters ':' to 'y' with an end marker,
// compressed by predicting each byte from the three before it.
#pragma once

#include <cstdint>

// The next byte (0-255), or -1 at the end.
using QuotedByteSource = int (*)(void* user);
using QuotedCharSink = void (*)(void* user, int c);
// The next character, or -1 at the end.
using QuotedCharSource = int (*)(void* user);
using QuotedByteSink = void (*)(void* user, int byte);

void encode_quoted_data(QuotedByteSource source, QuotedCharSink sink, void* user);
// Null on success, else "unexpected EOF" or "ran out of bits in the middle of a byte". Reads no
// character beyond the end marker's last group.
const char* decode_quoted_data(QuotedCharSource source, QuotedByteSink sink, void* user);
