// Text as single-byte characters: the word at an offset and the character-class set that line
// breaking and caret movement go through.
#pragma once

class ZString;

constexpr int WORD_AT_LIMIT = 32;

// The word at the position: a letter starts a run of anything but separators, any other
// character a run of separators. exact 0 also looks back from a blank or the end.
void getWordAt(const char* text, int position, int exact, ZString& result);

inline int charSize() { return 1; }
inline int nextCharPos(const char*, int position) { return position + 1; }
inline int prevCharPos(const char*, int position) { return position - 1; }
inline int charBoundary(const char*, int position) { return position; }
inline int isWideChar(unsigned char) { return 0; }
inline int isLeadByte(unsigned char) { return 0; }
inline int canBreakBefore(const char*, int) { return 1; }
inline int canBreakAfter(const char*, int) { return 1; }
inline int platformMultiByteText() { return 0; }
