// The worksheet record streams: the lexical rules of the record format, over C streams.
#include "worksheet/files/record_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/io/mformat.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/files/limits.h"
#include "worksheet/files/quoted_data.h"

namespace {

constexpr char LINUX_PLATFORM[] = "IBM INTEL LINUX";
constexpr char WINDOWS_PLATFORM[] = "MS-Windows";
// Written when a line breaks after a blank inside a quoted field, so that the line does not end in
// a bare blank. ReadQuotedChar drops it again.
constexpr char CONTINUATION[] = "\\+";
constexpr int CONTINUATION_LENGTH = 2;

[[noreturn]] void read_failed() { record_stream_raise(STREAM_READ_FAILED); }

// A fixed ASCII range, independent of the locale. Bytes outside it are written as escapes, and
// ReadChar skips them when they stand raw in the source.
bool is_printable(int c) { return c >= 0x20 && c < 0x7f; }
bool is_octal(char c) { return c >= '0' && c <= '7'; }

// .m writer and reader callbacks: every byte through the stream, no messages.
void put_escaped(void* context, int byte) {
  static_cast<ZOutStream*>(context)->WriteEscapedChar(byte);
}
void ignore_write_error(void*, const char*) {}
void ignore_end(void*, std::int64_t) {}
void ignore_message(void*, std::int64_t, const char*) {}

// A field's characters, and -1 from its end on: nothing beyond the closing quote is read.
struct FieldReading {
  ZInStream* in;
  bool ended;
  bool keepCR;
};
int field_byte(FieldReading& field) {
  char c;
  // Once the field has ended, further requests must not touch the stream, or they would consume
  // what follows the closing quote.
  if (field.ended) return -1;
  if (!field.in->ReadQuotedChar(c, field.keepCR)) {
    field.ended = true;
    return -1;
  }
  return static_cast<unsigned char>(c);
}
int quoted_byte(void* context) { return field_byte(*static_cast<FieldReading*>(context)); }
// Newlines are dropped here, so .m text that was broken across lines reads back joined.
int record_byte(void* context) {
  char c;
  if (!static_cast<ZInStream*>(context)->ReadChar(c, true)) return -1;
  return static_cast<unsigned char>(c);
}

int file_byte(void* file) {
  int c = std::fgetc(static_cast<std::FILE*>(file));
  return c == EOF ? -1 : c;
}
void file_put(void* file, int byte) { std::fputc(byte, static_cast<std::FILE*>(file)); }

// The decoder hands one context pointer to both of its callbacks, so the source field and the
// output file travel together.
struct PackedReading {
  FieldReading field;
  std::FILE* output;
};
int packed_char(void* context) { return field_byte(static_cast<PackedReading*>(context)->field); }
void packed_put(void* context, int byte) {
  file_put(static_cast<PackedReading*>(context)->output, byte);
}
struct PackedWriting {
  std::FILE* input;
  ZOutStream* out;
};
int packed_byte(void* context) { return file_byte(static_cast<PackedWriting*>(context)->input); }
void packed_escaped(void* context, int c) {
  static_cast<PackedWriting*>(context)->out->WriteEscapedChar(c);
}

}  // namespace

// ---- ZOutStream ----

ZOutStream::ZOutStream() = default;
ZOutStream::~ZOutStream() { Release(); }

// The stream is closed before its buffer is freed, because open_memstream still updates memory_
// during fclose. A caller's stream is left open, and the caller's buffer is only forgotten.
void ZOutStream::Release() {
  if (destination_ != nullptr && destination_kind_ != STREAM_CALLER) std::fclose(destination_);
  destination_ = nullptr;
  std::free(memory_);
  memory_ = nullptr;
  memory_size_ = 0;
  caller_buffer_ = nullptr;
  column_ = 0;
  last_character_ = '\0';
  in_quoted_field_ = 0;
  file_name_.Clear();
}

bool ZOutStream::Attach(std::FILE* stream, int kind) {
  destination_ = stream;
  destination_kind_ = kind;
  return stream != nullptr;
}

// The descriptor is opened for reading as well as writing because GetContents reads the file back
// through the same stream.
bool ZOutStream::OpenFile(const char* path) {
  Release();
  int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC, 0664);
  if (fd < 0) return false;
  std::FILE* stream = ::fdopen(fd, "w+");
  if (stream == nullptr) {
    ::close(fd);
    return false;
  }
  file_name_.Assign(path);
  return Attach(stream, STREAM_FILE);
}

// An unset or empty TMPDIR means /tmp. mkstemp replaces the X's inside name itself, so the name is
// recorded only afterwards. Release closes the file without unlinking it and clears FileName, so a
// caller who needs the path must copy it first.
bool ZOutStream::OpenTempFile() {
  Release();
  const char* dir = std::getenv("TMPDIR");
  ZString name(dir != nullptr && *dir != '\0' ? dir : "/tmp");
  name.Append("/oxwXXXXXX");
  int fd = ::mkstemp(name.At(0));
  if (fd < 0) return false;
  std::FILE* stream = ::fdopen(fd, "w+");
  if (stream == nullptr) {
    ::close(fd);
    return false;
  }
  file_name_.Assign(name);
  return Attach(stream, STREAM_TEMP_FILE);
}

bool ZOutStream::OpenStream(std::FILE* stream) {
  Release();
  return Attach(stream, STREAM_CALLER);
}

// With a caller's buffer, fmemopen bounds the output to size bytes. Otherwise open_memstream
// allocates memory_, which Release frees.
bool ZOutStream::OpenBuffer(char* data, std::size_t size) {
  Release();
  if (data != nullptr) {
    caller_buffer_ = data;
    return Attach(::fmemopen(data, size, "w"), STREAM_MEMORY);
  }
  return Attach(::open_memstream(&memory_, &memory_size_), STREAM_MEMORY);
}

std::FILE* ZOutStream::GetStream() { return destination_; }

void ZOutStream::GetContents(char** data, std::size_t* length) {
  *data = nullptr;
  *length = 0;
  if (destination_ == nullptr) return;
  // memory_ and memory_size_ are only brought up to date by a flush or a close, so they must not
  // be read before this.
  std::fflush(destination_);
  if (destination_kind_ == STREAM_MEMORY) {
    const char* text = memory_ != nullptr ? memory_ : caller_buffer_;
    std::size_t size = memory_ != nullptr ? memory_size_ : 0;
    if (memory_ == nullptr) {
      // fmemopen reports no length of its own, so the stream position stands for the number of
      // bytes written.
      long written = std::ftell(destination_);
      size = written > 0 ? static_cast<std::size_t>(written) : 0;
    }
    *data = new char[size + 1];
    if (size > 0) std::memcpy(*data, text, size);
    (*data)[size] = '\0';
    *length = size;
    return;
  }
  // A file is read back from its start; writing goes on at its end.
  long end = std::ftell(destination_);
  // Moving the position is also what C requires between writing and reading on one stream. A
  // destination that cannot seek, such as a pipe, leaves the results null and 0.
  if (end < 0 || std::fseek(destination_, 0, SEEK_SET) != 0) return;
  std::size_t size = static_cast<std::size_t>(end);
  char* contents = new char[size + 1];
  std::size_t got = std::fread(contents, 1, size, destination_);
  contents[got] = '\0';
  // Back to the end, so that the next Write appends instead of overwriting what was just read.
  std::fseek(destination_, 0, SEEK_END);
  *data = contents;
  *length = got;
}

// A piece is never split: when it does not fit, the line is broken before it. A negative length
// means up to the NUL. The column restarts only when a newline is the piece's last character, so a
// newline belongs at the end of a piece.
void ZOutStream::Write(const char* piece, int length) {
  // The stream's error flag stays set, so an earlier failed write is also reported here.
  if (destination_ == nullptr || std::ferror(destination_))
    record_stream_raise(STREAM_WRITE_FAILED);
  if (length < 0) length = static_cast<int>(std::strlen(piece));
  if (length == 0) return;
  // A blank inside a quoted field goes where a break after it still leaves room for the
  // continuation mark, so that no line passes the limit.
  int room = length;
  // With a limit of 70, a blank at column 67 needs 3 places and fits, leaving 68. If the next
  // piece is a four-character escape, the mark fills 69 and 70 before the break. At column 68 the
  // blank itself moves to a new line.
  if (in_quoted_field_ != 0 && length == 1 && piece[0] == ' ') room += CONTINUATION_LENGTH;
  // A line's own end takes no column: a full line may still end where it is.
  if (piece[length - 1] == '\n') --room;
  if (column_ + room > RECORD_LINE_LIMIT) {
    if (in_quoted_field_ != 0 && last_character_ == ' ') std::fputs(CONTINUATION, destination_);
    std::fputc('\n', destination_);
    column_ = 0;
  }
  std::fwrite(piece, 1, static_cast<std::size_t>(length), destination_);
  column_ = piece[length - 1] == '\n' ? 0 : column_ + length;
  last_character_ = piece[length - 1];
}

void ZOutStream::OpenQuote() {
  Write("\"", 1);
  in_quoted_field_ = 1;
}

// The flag is cleared first because the closing quote is no longer field text. A blank just before
// it left room for two more characters, exactly what the quote and its blank take, so no break
// falls between them.
void ZOutStream::CloseQuote() {
  in_quoted_field_ = 0;
  Write("\" ", 2);
}

// Braces are escaped so that SkipRecord can count nesting without tracking quotes. A newline needs
// an escape because the reader drops raw ones.
void ZOutStream::WriteEscapedChar(int c) {
  char piece[8];
  int length;
  unsigned char byte = static_cast<unsigned char>(c);
  switch (byte) {
    case '\n':
      length = std::snprintf(piece, sizeof piece, "\\n");
      break;
    case '"':
    case '\\':
    case '{':
    case '}':
      length = std::snprintf(piece, sizeof piece, "\\%c", byte);
      break;
    default:
      if (is_printable(byte)) {
        piece[0] = static_cast<char>(byte);
        length = 1;
      } else {
        // Three digits are written even for small values, since the reader takes up to three. Byte
        // 1 followed by the text "2" becomes \0012, which reads back as byte 1 and then '2'.
        length = std::snprintf(piece, sizeof piece, "\\%03o", byte);
      }
  }
  Write(piece, length);
}

void ZOutStream::WriteString(const ZString& text) { Write(text.Chars(), text.Length()); }

void ZOutStream::WriteChars(const char* text, int length) {
  if (text == nullptr) return;
  Write(text, length);
}

void ZOutStream::WriteQuoted(const char* text, int length) {
  OpenQuote();
  if (text != nullptr) {
    if (length < 0) length = static_cast<int>(std::strlen(text));
    for (int i = 0; i < length; ++i) WriteEscapedChar(static_cast<unsigned char>(text[i]));
  }
  CloseQuote();
}

void ZOutStream::WriteQuoted(const char* text) { WriteQuoted(text, -1); }
void ZOutStream::WriteQuoted(const ZString& text) { WriteQuoted(text.Chars(), text.Length()); }

// The trailing blank ends the number for ReadNumberText, so 42 is written as "42 ".
void ZOutStream::WriteInt(int value) {
  char piece[24];
  Write(piece, std::snprintf(piece, sizeof piece, "%d ", value));
}

void ZOutStream::WriteLong(long value) {
  char piece[32];
  Write(piece, std::snprintf(piece, sizeof piece, "%ld ", value));
}

void ZOutStream::WriteDouble(double value) {
  int n = std::snprintf(nullptr, 0, "%f ", value);
  std::string piece(static_cast<std::size_t>(n), '\0');
  std::snprintf(piece.data(), piece.size() + 1, "%f ", value);
  Write(piece.data(), n);
}

// A null expression leaves an empty quoted field. Otherwise each byte of the .m text is escaped on
// its own, so lines can break between any two of them.
void ZOutStream::WriteExpr(Dag expression) {
  OpenQuote();
  if (expression) mformat_write(expression, put_escaped, ignore_write_error, 0, 0, this);
  CloseQuote();
}

// The input is encoded from its current position to its end, in the same way whatever the kind.
// Group 34 comes out as a backslash, which WriteEscapedChar doubles and ReadQuotedChar undoes.
void ZOutStream::WritePacked(std::FILE* input, int kind) {
  WriteInt(kind);
  OpenQuote();
  PackedWriting writing{input, this};
  encode_quoted_data(packed_byte, packed_escaped, &writing);
  CloseQuote();
}

// ---- ZInStream ----

ZInStream::ZInStream() = default;
ZInStream::~ZInStream() { Release(); }

// The stream goes first because a memory source reads from memory_. Version, platform and the
// unsupported flag survive into the next source.
void ZInStream::Release() {
  if (source_ != nullptr && source_kind_ != STREAM_CALLER) std::fclose(source_);
  source_ = nullptr;
  std::free(memory_);
  memory_ = nullptr;
  has_pushed_ = false;
  field_closed_ = false;
}

bool ZInStream::Attach(std::FILE* stream, int kind) {
  source_ = stream;
  source_kind_ = kind;
  return stream != nullptr;
}

bool ZInStream::OpenFile(const char* path) {
  Release();
  return Attach(std::fopen(path, "rb"), STREAM_FILE);
}

bool ZInStream::OpenStream(std::FILE* stream) {
  Release();
  return Attach(stream, STREAM_CALLER);
}

bool ZInStream::OpenBuffer(const char* data, std::size_t length) {
  Release();
  // fmemopen refuses an empty buffer: an empty source is a buffer of one byte never read.
  memory_ = static_cast<char*>(std::malloc(length + 1));
  if (memory_ == nullptr) return false;
  if (length > 0) std::memcpy(memory_, data, length);
  memory_[length] = '\0';
  std::FILE* stream = ::fmemopen(memory_, length > 0 ? length : 1, "r");
  // Consumes the filler byte, so that the first real read meets the end of the source.
  if (stream != nullptr && length == 0) std::fgetc(stream);
  return Attach(stream, STREAM_MEMORY);
}

std::FILE* ZInStream::GetStream() { return source_; }

void ZInStream::SetVersion(int major, int minor) {
  major_ = major;
  minor_ = minor;
}

// The match is exact, so any other platform name leaves both flags at 0.
void ZInStream::SetPlatform(const char* platform) {
  platform_.Assign(platform);
  platform_linux_ = platform_.Equals(LINUX_PLATFORM) ? 1 : 0;
  platform_windows_ = platform_.Equals(WINDOWS_PLATFORM) ? 1 : 0;
}

int ZInStream::NextByte() {
  if (has_pushed_) {
    has_pushed_ = false;
    return static_cast<unsigned char>(pushed_);
  }
  if (source_ == nullptr) return -1;
  int c = std::fgetc(source_);
  return c == EOF ? -1 : c;
}

// A kept newline is not printable and falls through to the next byte, so "a", newline, "b" reads
// as "ab" with keepNewlines and as "a b" without. A tab is dropped either way.
bool ZInStream::ReadChar(char& out, bool keepNewlines) {
  if (has_pushed_) {
    has_pushed_ = false;
    out = pushed_;
    return true;
  }
  for (;;) {
    int c = NextByte();
    if (c < 0) return false;
    if (c == '\n' && !keepNewlines) {
      out = ' ';
      return true;
    }
    if (is_printable(c)) {
      out = static_cast<char>(c);
      return true;
    }
  }
}

// There is one slot, so a second push before a read replaces the first.
void ZInStream::UngetChar(char c) {
  pushed_ = c;
  has_pushed_ = true;
}

// Newlines are passed over too, since ReadChar drops them in this mode.
void ZInStream::SkipBlanks() {
  char c;
  while (ReadChar(c, true)) {
    if (c != ' ') {
      UngetChar(c);
      return;
    }
  }
}

// A false answer has two causes, and field_closed_ tells them apart: true for the closing quote,
// false when the source ran out. Callers that need a complete field check it after their loop.
bool ZInStream::ReadQuotedChar(char& out, bool keepCR) {
  field_closed_ = false;
  char c;
  for (;;) {
    if (!ReadChar(c, true)) return false;
    if (c == '"') {
      field_closed_ = true;
      return false;
    }
    if (c != '\\') {
      out = c;
      return true;
    }
    if (!ReadChar(c, true)) return false;
    if (c != '+') break;  // backslash '+' stands for nothing
  }
  if (c == 'n') {
    out = '\n';
  } else if (c >= '0' && c <= '9') {
    // The digit and up to two more octal digits.
    int value = (c - '0') & 7;
    // "\101" gives 65, 'A'. In "\7x" the x ends the escape and is pushed back as the next
    // character of the field.
    for (int i = 0; i < 2; ++i) {
      char d;
      if (!ReadChar(d, true)) break;
      if (!is_octal(d)) {
        UngetChar(d);
        break;
      }
      value = value * 8 + (d - '0');
    }
    value &= 0xff;
    // A carriage return written as \015 becomes a newline unless the caller asked to keep it.
    if (value == '\r' && !keepCR) value = '\n';
    out = static_cast<char>(value);
  } else {
    out = c;
  }
  return true;
}

void ZInStream::SkipToRecord() {
  char c;
  while (ReadChar(c, true)) {
    if (c == '{') {
      UngetChar(c);
      return;
    }
  }
}

// The depth starts at 1 because the caller has already consumed the opening brace. In "a {b} c}"
// the inner pair goes to 2 and back, and the last brace is consumed and ends the skip.
void ZInStream::SkipRecord() {
  long depth = 1;
  char c;
  while (ReadChar(c, true)) {
    if (c == '\\') {
      if (!ReadChar(c, true)) return;  // an escaped character never opens or closes
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (depth == 1) return;
      --depth;
    }
  }
}

// The end of the source counts as a record end, so a loop over fields stops there. A closing brace
// is left for the caller to read.
bool ZInStream::AtRecordEnd() {
  SkipBlanks();
  char c;
  if (!ReadChar(c, true)) return true;
  UngetChar(c);
  return c == '}';
}

// Looks at the raw next byte, so a trailing newline still counts as more input.
bool ZInStream::AtEnd() {
  if (has_pushed_) return false;
  if (source_ == nullptr) return true;
  int c = std::fgetc(source_);
  if (c == EOF) return true;
  std::ungetc(c, source_);
  return false;
}

// A word ends before a blank or newline, or just after a closing brace, which becomes part of it:
// "abc}" is one word. At the end of the source the word is empty and no failure is raised.
ZInStream& ZInStream::ReadWord(ZString& word) {
  word.Clear();
  SkipBlanks();
  char c;
  while (ReadChar(c, false)) {
    if (c == ' ') {
      UngetChar(c);
      break;
    }
    word.AppendChar(c);
    if (c == '}') break;
  }
  return *this;
}

ZInStream& ZInStream::ReadWordBuf(char* buffer, int size) {
  int n = 0;
  SkipBlanks();
  char c;
  while (ReadChar(c, false)) {
    if (c == ' ') {
      UngetChar(c);
      break;
    }
    // Characters beyond the buffer are consumed but not stored, so the stream still stands after
    // the whole word: "hello" into 4 bytes gives "hel".
    if (n < size - 1) buffer[n++] = c;
    if (c == '}') break;
  }
  if (size > 0) buffer[n] = '\0';
  return *this;
}

void ZInStream::ExpectQuote() {
  SkipBlanks();
  char c;
  if (!ReadChar(c, true)) read_failed();
  if (c != '"') {
    UngetChar(c);  // a brace stays for the record's own end
    read_failed();
  }
}

// An overlong field is cut to size - 1 characters but read through to its closing quote, which
// keeps the next field aligned. A source that ends first raises a failure.
ZInStream& ZInStream::ReadQuotedBuf(char* buffer, int size, bool keepCR) {
  ExpectQuote();
  int n = 0;
  char c;
  while (ReadQuotedChar(c, keepCR))
    if (n < size - 1) buffer[n++] = c;
  if (size > 0) buffer[n] = '\0';
  if (!field_closed_) read_failed();
  return *this;
}

ZInStream& ZInStream::ReadQuoted(ZString& text, bool keepCR) {
  text.Clear();
  ExpectQuote();
  char c;
  while (ReadQuotedChar(c, keepCR)) text.AppendChar(c);
  if (!field_closed_) read_failed();
  return *this;
}

ZInStream& ZInStream::ReadQuoted(ZString& text) { return ReadQuoted(text, false); }

// The buffer must hold RECORD_NUMBER_FIELD_LIMIT + 1 characters. In "12}" the brace ends the
// number and is pushed back for the record's end. A minus is accepted in any place here, and the
// callers' parse check sorts out the order.
void ZInStream::ReadNumberText(char* text, bool decimals) {
  SkipBlanks();
  int n = 0;
  char c;
  while (ReadChar(c, false)) {
    bool part = (c >= '0' && c <= '9') || c == '-' || (decimals && c == '.');
    if (!part) {
      UngetChar(c);
      break;
    }
    if (n == RECORD_NUMBER_FIELD_LIMIT) read_failed();
    text[n++] = c;
  }
  text[n] = '\0';
  if (n == 0) read_failed();
}

ZInStream& ZInStream::ReadInt(int& value) {
  long wide = 0;
  ReadLong(wide);
  // long may be wider than int, so the range is checked before the cast, and value stays untouched
  // on failure.
  if (wide < INT_MIN || wide > INT_MAX) read_failed();
  value = static_cast<int>(wide);
  return *this;
}

ZInStream& ZInStream::ReadLong(long& value) {
  char text[RECORD_NUMBER_FIELD_LIMIT + 1];
  ReadNumberText(text, false);
  // The whole field must be one number of the type's range: a malformed or huge field is bad data.
  errno = 0;
  char* end = nullptr;
  long parsed = std::strtol(text, &end, 10);
  // "1-2" passes the character test but strtol stops at the second minus, so end is not at the NUL
  // and the field is refused.
  if (end == text || *end != '\0' || errno == ERANGE) read_failed();
  value = parsed;
  return *this;
}

ZInStream& ZInStream::ReadDouble(double& value) {
  char text[RECORD_NUMBER_FIELD_LIMIT + 1];
  ReadNumberText(text, true);
  char* end = nullptr;
  double parsed = std::strtod(text, &end);
  // An overflowing number parses as infinity and is refused here.
  if (end == text || *end != '\0' || !std::isfinite(parsed)) read_failed();
  value = parsed;
  return *this;
}

// Files of major version 1 or lower select the Release-3 encoding, for which ReadExpr raises a
// read failure.
ZInStream& ZInStream::ReadExprAuto(Dag& expression) {
  return ReadExpr(expression, major_ > 1 ? EXPR_QUOTED : EXPR_RELEASE3);
}

ZInStream& ZInStream::ReadExpr(Dag& expression, int encoding) {
  record_stream_expression_begin();
  // Set before anything can fail, so that a raised failure leaves a null expression behind.
  expression = DAG_NULLREF;
  SkipBlanks();
  switch (encoding) {
    case EXPR_MFORMAT:
      expression = mformat_read(record_byte, ignore_end, ignore_message, ignore_message, 0, this);
      return *this;
    case EXPR_QUOTED: {
      char c;
      ExpectQuote();
      FieldReading field{this, false, false};
      expression = mformat_read(quoted_byte, ignore_end, ignore_message, ignore_message, 0, &field);
      // A reader that stopped before the field's end found no expression of the whole field:
      // the rest is dropped, and the field must still be closed.
      if (!field.ended) {
        bool extra = false;
        while (ReadQuotedChar(c, false)) extra = true;
        // Any leftover character, even a blank, voids the expression without raising a failure,
        // and the stream stands after the field.
        if (extra) expression = DAG_NULLREF;
      }
      if (!field_closed_) read_failed();
      return *this;
    }
    default:
      // The Release-3 expression encoding has no reader in this build.
      read_failed();
  }
}

ZInStream& ZInStream::ReadPacked(std::FILE* output) {
  int kind = 0;
  ReadInt(kind);
  if (kind != PACKED_QUOTED_DATA) read_failed();
  ExpectQuote();
  // One field reading serves the whole decode, so its ended flag records whether the decoder asked
  // for a character past the last one.
  PackedReading reading{{this, false, true}, output};
  decode_quoted_data(packed_char, packed_put, &reading);
  // A decoder that ran into the closing quote or the end of the source ran out of data.
  if (reading.field.ended) read_failed();
  char c;
  // The decoder stops right after the last group, so the closing quote is still unread. ReadChar
  // skips a line break that the writer may have put before it.
  if (!ReadChar(c, true)) read_failed();
  if (c != '"') {
    UngetChar(c);
    read_failed();
  }
  return *this;
}
