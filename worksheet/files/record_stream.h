// The worksheet record streams: brace records of words, quoted texts, integers, doubles,
// expressions and packed binary fields, written in lines of at most 70 characters and read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "kernel/core/dag.h"
#include "worksheet/app/zstring.h"

// Where the streams' kinds of destination and source come from.
constexpr int STREAM_FILE = 0;       // opened by name, owned
constexpr int STREAM_CALLER = 1;     // given by the caller, not owned
constexpr int STREAM_MEMORY = 2;     // a memory buffer, owned
constexpr int STREAM_TEMP_FILE = 4;  // a temporary file, owned

// Expression encodings of ZInStream::ReadExpr.
constexpr int EXPR_RELEASE3 = 0;  // the Release-3 expression encoding
constexpr int EXPR_MFORMAT = 1;   // .m text standing in the record itself
constexpr int EXPR_QUOTED = 2;    // .m text in a quoted field

// The kind of packed field that WritePacked writes and ReadPacked accepts.
constexpr int PACKED_QUOTED_DATA = 1;

// ---- What the program around the streams provides ----
// Each program that links the streams gives one definition of both: the worksheet's raise its
// error frames with the stream failure and empty its scratch storage; the terminal's help pages
// turn a failure into their own message and keep the kernel's storage as it is.
// Raises a read (2) or write (3) failure; never returns.
[[noreturn]] void record_stream_raise(std::int32_t code);
// Runs before an expression field is read.
void record_stream_expression_begin();

class ZOutStream {
 public:
  ZOutStream();
  virtual ~ZOutStream();
  ZOutStream(const ZOutStream&) = delete;
  ZOutStream& operator=(const ZOutStream&) = delete;

  // Each releases the previous destination and answers whether the stream is usable.
  bool OpenFile(const char* path);  // created or truncated, 0664 before the process mask
  bool OpenTempFile();
  bool OpenStream(std::FILE* stream);
  // Into the caller's buffer of size bytes, or into a growing buffer of its own when data is null.
  bool OpenBuffer(char* data, std::size_t size);

  virtual std::FILE* GetStream();
  // A new array (delete[]) with everything written so far; a file stays open at its end.
  virtual void GetContents(char** data, std::size_t* length);
  virtual void WriteString(const ZString& text);
  virtual void WriteChars(const char* text, int length = -1);  // -1: up to the NUL
  virtual void WriteQuoted(const char* text, int length);      // null: an empty field
  virtual void WriteQuoted(const char* text);
  virtual void WriteQuoted(const ZString& text);
  virtual void WriteInt(int value);
  virtual void WriteLong(long value);
  virtual void WriteDouble(double value);
  virtual void WriteExpr(Dag expression);  // .m text in a quoted field
  // The kind, then a quoted field of the stream's bytes through the quoted-data encoder.
  virtual void WritePacked(std::FILE* input, int kind);

  // One character of a quoted field, escaped.
  void WriteEscapedChar(int c);
  const ZString& FileName() const { return file_name_; }
  int Column() const { return column_; }

 private:
  void Release();
  bool Attach(std::FILE* stream, int kind);
  // The one low-level write: breaks the line first when the piece would pass the limit.
  void Write(const char* piece, int length);
  void OpenQuote();
  void CloseQuote();

  std::FILE* destination_ = nullptr;
  int column_ = 0;
  char last_character_ = '\0';
  int in_quoted_field_ = 0;
  int destination_kind_ = STREAM_CALLER;
  ZString file_name_;
  char* memory_ = nullptr;  // the growing buffer of a memory destination
  std::size_t memory_size_ = 0;
  const char* caller_buffer_ = nullptr;
};

class ZInStream {
 public:
  ZInStream();
  virtual ~ZInStream();
  ZInStream(const ZInStream&) = delete;
  ZInStream& operator=(const ZInStream&) = delete;

  bool OpenFile(const char* path);
  bool OpenStream(std::FILE* stream);
  bool OpenBuffer(const char* data, std::size_t length);  // the bytes are copied

  // The next printable character; a newline is a blank unless newlines are kept, when it is
  // skipped like every other non-printing character. False at the end of the source.
  bool ReadChar(char& out, bool keepNewlines);
  void UngetChar(char c);
  void SkipBlanks();
  // The next character of a quoted field, escapes applied; false at the unescaped closing quote
  // (consumed) or at the end of the source.
  bool ReadQuotedChar(char& out, bool keepCR);

  virtual std::FILE* GetStream();
  virtual void SkipToRecord();
  virtual void SkipRecord();
  virtual bool AtRecordEnd();
  virtual bool AtEnd();
  virtual ZInStream& ReadWord(ZString& word);
  virtual ZInStream& ReadWordBuf(char* buffer, int size);
  virtual ZInStream& ReadQuotedBuf(char* buffer, int size, bool keepCR);
  virtual ZInStream& ReadQuoted(ZString& text, bool keepCR);
  virtual ZInStream& ReadQuoted(ZString& text);
  virtual ZInStream& ReadInt(int& value);
  virtual ZInStream& ReadLong(long& value);
  virtual ZInStream& ReadDouble(double& value);
  virtual ZInStream& ReadExprAuto(Dag& expression);
  virtual ZInStream& ReadExpr(Dag& expression, int encoding);
  virtual ZInStream& ReadPacked(std::FILE* output);

  // The file's VERSION record and platform, as the file reader found them.
  int Major() const { return major_; }
  int Minor() const { return minor_; }
  void SetVersion(int major, int minor);
  const ZString& Platform() const { return platform_; }
  void SetPlatform(const char* platform);
  bool IsLinuxPlatform() const { return platform_linux_ != 0; }
  bool IsWindowsPlatform() const { return platform_windows_ != 0; }
  bool Unsupported() const { return unsupported_ != 0; }
  void SetUnsupported(bool on) { unsupported_ = on ? 1 : 0; }
  // Whether the file is later than version 2.2 (style records carry the pitch from then on).
  bool LaterThan2_2() const { return major_ > 2 || (major_ == 2 && minor_ > 2); }

  // Whether the last ReadQuotedChar that answered false stopped at the closing quote.
  bool FieldClosed() const { return field_closed_; }

 private:
  void Release();
  bool Attach(std::FILE* stream, int kind);
  int NextByte();  // the pushed-back character or the next byte of the source, -1 at its end
  void ExpectQuote();
  // Characters of a number field: digits, '-', and '.' when decimals are allowed.
  void ReadNumberText(char* text, bool decimals);

  std::FILE* source_ = nullptr;
  char pushed_ = '\0';
  bool has_pushed_ = false;
  int source_kind_ = STREAM_CALLER;
  int major_ = 3;
  int minor_ = 0;
  int platform_linux_ = 0;
  int platform_windows_ = 0;
  ZString platform_;
  int unsupported_ = 0;
  char* memory_ = nullptr;  // the copy a memory source reads
  bool field_closed_ = false;
};
