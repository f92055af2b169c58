// ZString: growth rule, whole-value operations, editing, searching and stream operators.
#include "worksheet/app/zstring.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>

namespace {

// Implements a string with a counted length in a heap buffer, keeping a NUL at buffer_[length_].
// Size changes pass through SetLength, which records the new length and lets Reserve enlarge the
// buffer; the caller then writes the bytes and the terminator. Because the length is counted, NULs
// inside the text survive copying between ZStrings, while plain char text ends at its first NUL.
// The editing methods expect positions inside the string.
constexpr int ZSTRING_GROWTH_STEP = 16;
constexpr int ZSTRING_LINEAR_STEPS = 10;  // below ten steps the buffer grows one step at a time

}  // namespace

ZString::ZString()
    : growth_step_(ZSTRING_GROWTH_STEP), length_(0), capacity_(ZSTRING_GROWTH_STEP),
      buffer_(new char[ZSTRING_GROWTH_STEP]) {
  buffer_[0] = '\0';
}

ZString::ZString(char c) : ZString() { AssignChar(c); }

ZString::ZString(const char* text) : ZString() { Assign(text); }

// A count of 0 means the whole text, and a negative one leaves the string empty. A count beyond
// the text pads with NULs: "ab" with 4 has length 4.
ZString::ZString(const char* text, int n) : ZString() {
  if (text == nullptr) return;
  if (n == 0) {
    Assign(text);
    return;
  }
  Append(text, n);
}

ZString::ZString(const ZString& other) : ZString() { Assign(other); }

ZString& ZString::operator=(const ZString& other) {
  if (this != &other) Assign(other);
  return *this;
}

ZString::~ZString() { delete[] buffer_; }

// The old capacity picks the rule once for the whole growth. With step 16, going from 16 to length
// 1000 stays linear and ends at 1008, while a full 160 doubles to 336.
void ZString::Reserve() {
  if (capacity_ > length_ + 1) return;
  int needed = length_ + 1;
  int c = capacity_;
  if (capacity_ < ZSTRING_LINEAR_STEPS * growth_step_) {
    while (c < needed) c += growth_step_;
  } else {
    while (c < needed) c = 2 * c + growth_step_;
  }
  char* grown = new char[c];
  // Copies by the old capacity, since length_ already holds the new length and may exceed the old
  // buffer.
  std::memcpy(grown, buffer_, static_cast<std::size_t>(capacity_));
  delete[] buffer_;
  buffer_ = grown;
  capacity_ = c;
}

// The buffer never shrinks, and the terminator is left to the caller.
void ZString::SetLength(int length) {
  length_ = length;
  Reserve();
}

// n bytes from text up to its terminator, the rest NUL.
void ZString::CopyCounted(char* to, const char* text, int n) {
  // The search stops after n bytes, so text needs no terminator within them.
  std::size_t available = strnlen(text, static_cast<std::size_t>(n));
  std::memcpy(to, text, available);
  std::memset(to + available, 0, static_cast<std::size_t>(n) - available);
}

void ZString::Clear() {
  SetLength(0);
  buffer_[0] = '\0';
}

void ZString::AssignChar(char c) {
  SetLength(1);
  buffer_[0] = c;
  buffer_[1] = '\0';
}

void ZString::Assign(const char* text) {
  if (text == nullptr) {
    Clear();
    return;
  }
  int n = static_cast<int>(std::strlen(text));
  SetLength(n);
  std::memcpy(buffer_, text, static_cast<std::size_t>(n) + 1);
}

void ZString::Assign(const ZString& other) {
  if (this == &other) return;
  SetLength(other.length_);
  std::memcpy(buffer_, other.buffer_, static_cast<std::size_t>(length_) + 1);
}

void ZString::AppendChar(char c) {
  SetLength(length_ + 1);
  buffer_[length_ - 1] = c;
  buffer_[length_] = '\0';
}

void ZString::Append(const char* text) { Append(text, static_cast<int>(std::strlen(text))); }

void ZString::Append(const char* text, int n) {
  if (n <= 0) return;
  int old = length_;
  SetLength(old + n);
  CopyCounted(buffer_ + old, text, n);
  buffer_[length_] = '\0';
}

void ZString::Append(const ZString& other) {
  int old = length_;
  // Read before SetLength changes it, so that a string can be appended to itself: "ab" becomes
  // "abab".
  int n = other.length_;
  SetLength(old + n);
  std::memcpy(buffer_ + old, other.buffer_, static_cast<std::size_t>(n));
  buffer_[length_] = '\0';
}

void ZString::AppendInt(int value) {
  // The longest value, -2147483648, takes 11 characters and the NUL.
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", value);
  Append(digits);
}

ZString& ZString::operator+=(char c) {
  AppendChar(c);
  return *this;
}
ZString& ZString::operator+=(const char* text) {
  Append(text);
  return *this;
}
ZString& ZString::operator+=(const ZString& other) {
  Append(other);
  return *this;
}

bool ZString::Equals(const char* text) const {
  std::size_t n = std::strlen(text);
  return n == static_cast<std::size_t>(length_) && std::memcmp(buffer_, text, n) == 0;
}

bool ZString::Equals(const ZString& other) const {
  return length_ == other.length_ &&
         std::memcmp(buffer_, other.buffer_, static_cast<std::size_t>(length_)) == 0;
}

bool ZString::EqualsNoCase(const ZString& other, bool ignoreCase) const {
  if (!ignoreCase) return Equals(other);
  return length_ == other.length_ && strcasecmp(buffer_, other.buffer_) == 0;
}

void ZString::OpenGap(int pos, int n) {
  int old = length_;
  SetLength(old + n);
  // The extra byte carries the terminator along. Opening 2 places at 1 in "abcd" moves 4 bytes to
  // index 3 and leaves length 6.
  std::memmove(buffer_ + pos + n, buffer_ + pos, static_cast<std::size_t>(old - pos) + 1);
}

void ZString::InsertChar(int pos, char c) {
  OpenGap(pos, 1);
  buffer_[pos] = c;
}

void ZString::Insert(int pos, const char* text) {
  int n = static_cast<int>(std::strlen(text));
  OpenGap(pos, n);
  std::memcpy(buffer_ + pos, text, static_cast<std::size_t>(n));
}

void ZString::Insert(int pos, const ZString& other) {
  int n = other.length_;
  OpenGap(pos, n);
  std::memcpy(buffer_ + pos, other.buffer_, static_cast<std::size_t>(n));
}

// Also doubles a character when c and d are the same: a'b becomes a''b.
void ZString::InsertBeforeEach(char c, char d) {
  for (int i = 0; i < length_; ++i) {
    if (buffer_[i] != c) continue;
    InsertChar(i, d);
    ++i;  // behind the occurrence: the inserted d is never tested
  }
}

// Both ends are included: removing 1 to 3 from "abcdef" moves "ef" and its NUL forward and leaves
// "aef".
void ZString::Remove(int from, int to) {
  int n = to - from + 1;
  if (n <= 0) return;
  std::memmove(buffer_ + from, buffer_ + to + 1, static_cast<std::size_t>(length_ - to));
  SetLength(length_ - n);
}

ZString ZString::Substring(int from, int to) const {
  // Must be caught here, because the counted constructor takes a count of 0 as the whole rest of
  // the text.
  if (to < from) return ZString();
  return ZString(buffer_ + from, to - from + 1);
}

int ZString::FindChar(int pos, char c) const {
  if (pos < 0 || pos > length_) return -1;
  // The terminator's place is searched too, so looking for NUL in "abc" gives 3.
  for (int i = pos; i <= length_; ++i)
    if (buffer_[i] == c) return i;
  return -1;
}

int ZString::FindCharBackward(int pos, char c) const {
  if (pos < 0 || pos > length_) return -1;
  for (int i = pos; i >= 0; --i)
    if (buffer_[i] == c) return i;
  return -1;
}

// Each open character met needs a close of its own before the one answered; a count of the opens
// still unclosed does what nested searches would, at any depth.
int ZString::FindClosing(int pos, char open, char close) const {
  // The position lies behind the opening character: in "(a(b)c)" a search from 1 passes the inner
  // pair and gives 6.
  if (pos < 0) return -1;
  long unclosed = 0;
  for (int i = pos; i < length_; ++i) {
    if (buffer_[i] == close) {
      if (unclosed == 0) return i;
      --unclosed;
    } else if (buffer_[i] == open) {
      ++unclosed;
    }
  }
  return -1;
}

std::ostream& operator<<(std::ostream& out, const ZString& s) {
  return out.write(s.Chars(), s.Length());
}

// Leading white space is not skipped: a stream that begins with a blank gives an empty string. The
// blank that ends a word stays in the stream.
std::istream& operator>>(std::istream& in, ZString& s) {
  s.Clear();
  for (;;) {
    int c = in.peek();
    if (c == std::char_traits<char>::eof() || std::isspace(c)) break;
    s.AppendChar(static_cast<char>(in.get()));
  }
  return in;
}

// The caller owns the copy and frees it with delete[].
char* newStringCopy(const char* text) {
  std::size_t n = std::strlen(text) + 1;
  char* copy = new char[n];
  std::memcpy(copy, text, n);
  return copy;
}

// One null gives 1 on whichever side it stands, so the result tells equal from different but
// cannot be used for sorting.
int compareNullable(const char* a, const char* b) {
  if (a == nullptr && b == nullptr) return 0;
  if (a == nullptr || b == nullptr) return 1;
  return std::strcmp(a, b);
}
