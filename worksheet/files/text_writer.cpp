// The line-wrapping text writer: a line buffer broken at its last blank on overflow, whole on a
// newline, with the prefix of its kind in front of every line.
#include "worksheet/files/text_writer.h"

#include <cstring>

namespace {

// In the order of the TEXT_PREFIX constants, which index it.
const char* const DEFAULT_PREFIXES[TEXT_PREFIX_KINDS] = {"# ", "> ", ""};

}  // namespace

ZTextWriter::ZTextWriter(std::FILE* stream, int width) : stream_(stream) { Init(width); }

ZTextWriter::ZTextWriter(ZTextSink callback, void* userData, int width)
    : callback_(callback), userData_(userData) {
  Init(width);
}

// Text still in the line buffer is dropped here, so Flush has to come first. The stream stays
// open.
ZTextWriter::~ZTextWriter() { delete[] lineBuffer_; }

void ZTextWriter::Init(int width) {
  width_ = width;
  buffered_ = 0;
  sent_ = 0;
  delete[] lineBuffer_;
  // Overflow shows only after the character is stored, so width + 1 characters are held for a
  // moment: 71 at width 70.
  lineBuffer_ = width > 0 ? new char[static_cast<std::size_t>(width) + 2] : nullptr;
  for (int kind = 0; kind < TEXT_PREFIX_KINDS; ++kind) prefixes_[kind].Assign(DEFAULT_PREFIXES[kind]);
  nextPrefixKind_ = TEXT_PREFIX_OTHER;
  currentPrefixKind_ = TEXT_PREFIX_OTHER;
  skipPrefixOnce_ = 0;
  lastChar_ = '\n';
  // Counts as an empty line already written, so BlankLine adds nothing at the very start.
  newlineRun_ = 2;
}

// Prefixes, wrapped line ends and text all pass here, so Sent() counts them all.
void ZTextWriter::PutToSink(char c) {
  ++sent_;
  if (callback_ != nullptr) callback_(userData_, c);
  else if (stream_ != nullptr) std::fputc(static_cast<unsigned char>(c), stream_);
}

void ZTextWriter::Send(char c) {
  if (c == '\n') {
    EndLine();
    return;
  }
  lastChar_ = c;
  PutToSink(c);
}

void ZTextWriter::SendPrefix(int kind) {
  const ZString& prefix = prefixes_[kind];
  for (int i = 0; i < prefix.Length(); ++i) Send(prefix.Chars()[i]);
}

// Wrapped characters wait in the buffer until BreakLine sends them; direct ones, or all at width 0
// or less, go straight to Send. Only newlines put through here count in newlineRun_, not those
// that wrapping adds.
void ZTextWriter::PutChar(char c, int direct, int breakAtBackslash) {
  newlineRun_ = c == '\n' ? newlineRun_ + 1 : 0;
  if (width_ > 0 && !direct) {
    lineBuffer_[buffered_++] = c;
    // Overflow breaks at the last blank; a newline sends the whole line.
    if (c == '\n') BreakLine(0, breakAtBackslash);
    else if (buffered_ > width_) BreakLine(1, breakAtBackslash);
    return;
  }
  // A buffered line goes first, with its prefix.
  if (direct && buffered_ > 0) BreakLine(0, 0);
  if (lastChar_ == '\n' && !skipPrefixOnce_) SendPrefix(nextPrefixKind_);
  skipPrefixOnce_ = 0;
  Send(c);
}

void ZTextWriter::PutString(const char* text, int direct, int breakAtBackslash) {
  if (text == nullptr) return;
  for (; *text != '\0'; ++text) PutChar(*text, direct, breakAtBackslash);
}

void ZTextWriter::PutChars(const char* data, int length, int direct, int breakAtBackslash) {
  for (int i = 0; i < length; ++i) PutChar(data[i], direct, breakAtBackslash);
}

// The prefix is sent when the buffered line breaks, so text already waiting at a line's start gets
// the new kind too.
void ZTextWriter::SetPrefixKind(int kind) {
  if (kind < 0 || kind >= TEXT_PREFIX_KINDS) return;
  nextPrefixKind_ = kind;
  currentPrefixKind_ = kind;
}

void ZTextWriter::FlushPrefix(int elementKind) {
  if (nextPrefixKind_ != TEXT_PREFIX_INPUT || elementKind != TEXT_PREFIX_COMMENT) return;
  PutString(prefixes_[TEXT_PREFIX_COMMENT].Chars());
  // Only the next kind changes: the line still in the buffer keeps its input prefix, and BreakLine
  // takes up the comment kind after it.
  nextPrefixKind_ = TEXT_PREFIX_COMMENT;
}

void ZTextWriter::SetPrefix(int kind, const char* text) {
  if (kind >= 0 && kind < TEXT_PREFIX_KINDS) prefixes_[kind].Assign(text);
}

// At width 10, "hello world" overflows with 11 characters: the blank at 5 sends "hello" and a
// newline, the blank is skipped and "world" stays. The prefix comes on top of the width.
void ZTextWriter::BreakLine(int atBlank, int breakAtBackslash) {
  if (buffered_ == 0) return;
  int count = buffered_;
  if (atBlank) {
    count = -1;
    for (int i = buffered_ - 1; i >= 0 && count < 0; --i)
      if (lineBuffer_[i] == ' ') count = i;
    // A backslash at the very start would leave the line as long as it was: it breaks nowhere.
    if (count < 0 && breakAtBackslash)
      for (int i = buffered_ - 1; i > 0 && count < 0; --i)
        if (lineBuffer_[i] == '\\') count = i;
    // No place to break: a full width of characters goes out and the last one starts the next
    // line.
    if (count < 0) count = buffered_ - 1;
  }
  // Only a line's start takes a prefix: direct characters may have begun the line already.
  if (lastChar_ == '\n') {
    if (!skipPrefixOnce_) SendPrefix(currentPrefixKind_);
    skipPrefixOnce_ = 0;
  }
  currentPrefixKind_ = nextPrefixKind_;
  for (int i = 0; i < count; ++i) Send(lineBuffer_[i]);
  int rest = count;
  if (atBlank) {
    EndLine();
    if (rest < buffered_ && (lineBuffer_[rest] == '\n' || lineBuffer_[rest] == ' ')) ++rest;
  }
  buffered_ -= rest;
  // The ranges can overlap, which memcpy does not allow.
  std::memmove(lineBuffer_, lineBuffer_ + rest, static_cast<std::size_t>(buffered_));
}

void ZTextWriter::EndLine() {
  lastChar_ = '\n';
  PutToSink('\n');
  if (callback_ == nullptr && stream_ != nullptr) std::fflush(stream_);
}

void ZTextWriter::BlankLine() {
  while (newlineRun_ < 2) PutChar('\n');
}

void ZTextWriter::StartLine(const char* text) {
  if (newlineRun_ == 0) PutChar('\n');
  PutString(text);
}

void ZTextWriter::PutEscapedBraces(const char* text) {
  if (text == nullptr) return;
  for (; *text != '\0'; ++text) {
    const char c = *text;
    // Flag 1 lets a line without blanks break before a backslash, which then starts the next line.
    if (c == '\\' || c == '{' || c == '}') PutChar('\\', 0, 1);
    if (c == '\n' || isPrintableText(c)) PutChar(c, 0, 1);
  }
}

void ZTextWriter::Flush() { BreakLine(0, 0); }
