// ZString: the worksheet's own growable single-byte string, and two C-string helpers.
#pragma once

#include <iosfwd>

class ZString {
 public:
  ZString();
  explicit ZString(char c);
  ZString(const char* text);  // null gives the empty string
  // Exactly n characters copied from text and filled up with NUL bytes; n = 0 takes all of it.
  ZString(const char* text, int n);
  ZString(const ZString& other);
  ZString& operator=(const ZString& other);
  ~ZString();

  int Length() const { return length_; }
  int Capacity() const { return capacity_; }
  const char* Chars() const { return buffer_; }
  char* At(int i) const { return buffer_ + i; }  // no check

  void Clear();
  void AssignChar(char c);
  void Assign(const char* text);
  void Assign(const ZString& other);
  void AppendChar(char c);
  void Append(const char* text);
  void Append(const char* text, int n);  // the counted constructor's NUL filling
  void Append(const ZString& other);
  void AppendInt(int value);
  ZString& operator+=(char c);
  ZString& operator+=(const char* text);
  ZString& operator+=(const ZString& other);

  bool Equals(const char* text) const;
  bool Equals(const ZString& other) const;
  bool EqualsNoCase(const ZString& other, bool ignoreCase) const;
  bool operator==(const char* text) const { return Equals(text); }
  bool operator!=(const char* text) const { return !Equals(text); }
  bool operator==(const ZString& other) const { return Equals(other); }
  bool operator!=(const ZString& other) const { return !Equals(other); }
  bool operator==(char c) const { return length_ == 1 && buffer_[0] == c; }
  bool operator!=(char c) const { return !(*this == c); }

  // Indices are byte offsets and are never clamped; ranges include both ends.
  void OpenGap(int pos, int n);
  void InsertChar(int pos, char c);
  void Insert(int pos, const char* text);
  void Insert(int pos, const ZString& other);
  void InsertBeforeEach(char c, char d);
  void Remove(int from, int to);
  ZString Substring(int from, int to) const;

  int FindChar(int pos, char c) const;
  int FindCharBackward(int pos, char c) const;
  int FindClosing(int pos, char open, char close) const;

  // The growth rule, run after every change of the length.
  void Reserve();

 private:
  void SetLength(int length);  // sets the length, then grows
  void CopyCounted(char* to, const char* text, int n);

  int growth_step_;
  int length_;
  int capacity_;
  char* buffer_;
};

std::ostream& operator<<(std::ostream& out, const ZString& s);
// Empties s, then takes characters up to the first white space, which stays in the stream.
std::istream& operator>>(std::istream& in, ZString& s);

// A new array (freed with delete[]) holding a copy of text.
char* newStringCopy(const char* text);
// 0 when both are null, 1 when one is, else strcmp.
int compareNullable(const char* a, const char* b);
