// The word at an offset, for help on a word.
#include "worksheet/model/text_classes.h"

#include <cctype>
#include <cstring>

#include "worksheet/app/zstring.h"

namespace {

bool isSeparator(char c) { return c != '\0' && std::strchr(",;+-!@#$%^&*():'`\"<>.?= ", c) != nullptr; }

bool isLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// Whether c continues a word whose first character was a letter (or not).
bool continuesWord(bool startsWithLetter, char c) {
  if (c == '\0') return false;
  return startsWithLetter ? !isSeparator(c) : isSeparator(c);
}

}  // namespace

void getWordAt(const char* text, int position, int exact, ZString& result) {
  result.Clear();
  if (text == nullptr || position < 0) return;
  int length = static_cast<int>(std::strlen(text));
  if (position > length) return;
  const char* p = text + position;
  if (exact == 0 && position > 0) {
    if (*p == ' ' || *p == '\0') {
      if (p[-1] == ' ') return;
      --p;
      --position;
    }
    bool letter = isLetter(*p);
    while (position > 0 && continuesWord(letter, p[-1])) {
      --p;
      --position;
    }
  }
  if ((exact == 0 && *p == ' ') || *p == '\0') return;
  bool letter = isLetter(*p);
  int n = 1;
  while (continuesWord(letter, p[n])) ++n;
  result.Append(p, n < WORD_AT_LIMIT ? n : WORD_AT_LIMIT);
}
