// The quoted-data codec: the characters of known inputs, its errors, and round trips.
#include "worksheet/files/quoted_data.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

struct Bytes {
  std::string text;
  std::size_t at = 0;
};
int next_byte(void* user) {
  Bytes& b = *static_cast<Bytes*>(user);
  return b.at < b.text.size() ? static_cast<unsigned char>(b.text[b.at++]) : -1;
}
void append(void* user, int c) { static_cast<Bytes*>(user)->text.push_back(static_cast<char>(c)); }

std::string encode(const std::string& bytes) {
  Bytes in{bytes};
  struct Both {
    Bytes in;
    Bytes out;
  } both{in, {}};
  encode_quoted_data([](void* u) { return next_byte(&static_cast<Both*>(u)->in); },
                     [](void* u, int c) { append(&static_cast<Both*>(u)->out, c); }, &both);
  return both.out.text;
}

struct Decoded {
  const char* error;
  std::string bytes;
  std::size_t unread;  // characters of the input left after the decoder stopped
};
Decoded decode(const std::string& chars) {
  struct Both {
    Bytes in;
    Bytes out;
  } both{{chars}, {}};
  const char* error =
      decode_quoted_data([](void* u) { return next_byte(&static_cast<Both*>(u)->in); },
                         [](void* u, int c) { append(&static_cast<Both*>(u)->out, c); }, &both);
  return {error, both.out.text, chars.size() - both.in.at};
}

TEST(QuotedData, KnownEncodings) {
  EXPECT_EQ(encode("A"), "=4<");
  EXPECT_EQ(encode(""), "1:");
  EXPECT_EQ(encode(std::string(1000, '\0')), std::string(166, ':') + "5:");
  Decoded d = decode("=4<");
  EXPECT_EQ(d.error, nullptr);
  EXPECT_EQ(d.bytes, "A");
  EXPECT_EQ(decode(std::string(166, ':') + "5:").bytes, std::string(1000, '\0'));
  EXPECT_EQ(decode("1:").bytes, "");
  EXPECT_EQ(decode("0").bytes, "");  // the digit 0 ends the data at once
}

TEST(QuotedData, Errors) {
  EXPECT_STREQ(decode("=4").error, "unexpected EOF");
  EXPECT_STREQ(decode("").error, "unexpected EOF");
  EXPECT_STREQ(decode("::=").error, "unexpected EOF");
  // The flag of a literal and too few of its bits.
  EXPECT_STREQ(decode("3;").error, "ran out of bits in the middle of a byte");
}

TEST(QuotedData, RandomBytesRoundTripAndLeaveTheNextCharacter) {
  std::mt19937 random(1013);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(random() % 600, '\0');
    // Runs of repeats as well as noise, so that hits and misses mix.
    for (char& b : bytes) b = static_cast<char>(random() % 3 == 0 ? random() : 'z');
    std::string chars = encode(bytes);
    for (char c : chars) EXPECT_TRUE((c >= ':' && c <= 'y') || (c >= '1' && c <= '6'));
    Decoded d = decode(chars + "\"");
    EXPECT_EQ(d.error, nullptr);
    EXPECT_EQ(d.bytes, bytes);
    EXPECT_EQ(d.unread, 1u);
  }
}

}  // namespace
