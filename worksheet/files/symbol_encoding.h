// The Symbol font's character codes as Unicode characters.
#pragma once

// The Unicode character that a code of the Symbol encoding stands for; 0 for a code with none.
// Pieces of large brackets, braces and the radical extender map to the private-use characters
// that the Symbol faces carry for them.
char32_t symbolToUnicode(unsigned char code);
