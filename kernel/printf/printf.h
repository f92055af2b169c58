// The formatted-output and formatted-input engines behind printf, fprintf, sprintf, sscanf and
// fscanf: C-like conversions over DAG arguments, numbers from their exact decimal digits.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/core/dag.h"

// Where the output engine's characters go, and where errors of the printers it calls (the
// linear printer, the .m writer) are reported; the caller raises a reported error after the
// output, so what was written stays written.
using PrintfPutChar = void (*)(void* context, int ch);
using PrintfError = void (*)(void* context, const char* message);

struct PrintfRequest {
  PrintfPutChar put = nullptr;
  PrintfError error = nullptr;
  void* context = nullptr;
  const char* format = nullptr;
  Dag args;                  // EXPSEQ of all the caller's arguments
  std::uint32_t count = 0;    // number of elements of args
  std::uint32_t consumed = 0; // elements already taken by the caller (each conversion takes the next)
};

// Writes the formatted text through request.put. Errors of the engine itself are kernel errors.
void printf_engine(PrintfRequest& request);

// The input engine's characters: the next byte 0..255, or -1 at the end of input.
using ScanfGetChar = int (*)(void* context);

// The LIST of converted values, or the integer 0 when the input is empty from the start.
Dag scanf_engine(ScanfGetChar get, void* context, const char* format);

// ---- Hardware-float arrays in text ----
// Every element of an HFARRAY printed with one conversion: "%...e/f/g/E/G" through the
// platform's formatter, "x"/"X" as 16-hex-digit images. Blanks separate elements, k-1 newlines
// separate the blocks of rank k.
void hfarray_printf(Dag hfarray, const char* conversion, PrintfPutChar put, void* context);

// Reads an array of numbers (letter e, f, g or x) starting at *lookahead, which is left on the
// first character after the array. A new HFARRAY of rank 1 or 2, or FAIL when no number was read.
Dag hfarray_scan(char letter, ScanfGetChar get, void* context, int* lookahead,
                 std::int32_t capacity);

// The 16 hexadecimal digits of a double, most significant byte first, in the case of letter.
std::string hfloat_hex_image(double value, char letter);
// The double whose image is the first 16 hexadecimal digits of text.
double hfloat_from_hex(const char* text);
