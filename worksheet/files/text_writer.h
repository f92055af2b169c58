// ZTextWriter: plain text written character by character, broken at blanks before a width, with
// a line prefix chosen by the kind of paragraph being written (comment, input, other).
#pragma once

#include <cstdio>

#include "worksheet/app/zstring.h"

// Prefix kinds.
constexpr int TEXT_PREFIX_COMMENT = 0;
constexpr int TEXT_PREFIX_INPUT = 1;
constexpr int TEXT_PREFIX_OTHER = 2;
constexpr int TEXT_PREFIX_KINDS = 3;
// The width of the text and LaTeX exports.
constexpr int TEXT_EXPORT_WIDTH = 70;

using ZTextSink = void (*)(void* userData, char c);

class ZTextWriter {
 public:
  // Width 0 or less: no wrapping.
  ZTextWriter(std::FILE* stream, int width);
  ZTextWriter(ZTextSink callback, void* userData, int width);
  virtual ~ZTextWriter();
  ZTextWriter(const ZTextWriter&) = delete;
  ZTextWriter& operator=(const ZTextWriter&) = delete;

  // direct: past the line buffer; breakAtBackslash: a long line may break before a backslash.
  void PutChar(char c, int direct = 0, int breakAtBackslash = 0);
  void PutString(const char* text, int direct = 0, int breakAtBackslash = 0);
  void PutChars(const char* data, int length, int direct = 0, int breakAtBackslash = 0);

  void SetPrefixKind(int kind);  // both the next and the current kind
  int NextPrefixKind() const { return nextPrefixKind_; }
  // A comment inside an input paragraph: the comment prefix as text, and comment lines after it.
  void FlushPrefix(int elementKind);
  void SetPrefix(int kind, const char* text);
  void SetSkipPrefixOnce(int skip) { skipPrefixOnce_ = skip; }
  void PutPrefix(const char* text) { PutString(text); }

  void BreakLine(int atBlank, int breakAtBackslash);
  void EndLine();
  // Newlines until the output ends with an empty line.
  void BlankLine();
  // A newline unless at the start of a line, then the text (none for null).
  void StartLine(const char* text);
  // Backslashes and braces escaped with a backslash; non-printing characters but newline dropped.
  void PutEscapedBraces(const char* text);
  // Sends a partial last line, so that nothing stays in the line buffer.
  void Flush();

  int Sent() const { return sent_; }
  int Width() const { return width_; }

 protected:
  virtual void PutToSink(char c);

 private:
  void Init(int width);
  void Send(char c);  // to the sink, tracking the last character; newlines through EndLine
  void SendPrefix(int kind);

  std::FILE* stream_ = nullptr;
  ZTextSink callback_ = nullptr;
  void* userData_ = nullptr;
  int width_ = 0;
  char* lineBuffer_ = nullptr;  // width + 2 bytes while wrapping
  int buffered_ = 0;
  char lastChar_ = '\n';
  int sent_ = 0;
  int nextPrefixKind_ = TEXT_PREFIX_OTHER;
  int currentPrefixKind_ = TEXT_PREFIX_OTHER;
  int skipPrefixOnce_ = 0;
  ZString prefixes_[TEXT_PREFIX_KINDS];
  int newlineRun_ = 2;
};

// Printable single-byte characters: the blank up to the tilde.
inline bool isPrintableText(char c) { return c >= ' ' && c <= '~'; }
