// The system's option scanner, shared by the front ends and the tools.
#pragma once

// The argument of the option letter just returned (null for a letter that takes none).
extern const char* getopt_argument;
// Index of the next argument to scan; after the scan has ended, the first operand.
extern int getopt_index;
// The letter that was unknown or lacked its argument when getopt_next answered '?'.
extern int getopt_bad_letter;

// Answers the next option letter of argv, '?' for a letter that the option letters lack or whose
// argument is missing, or -1 when the options end. A letter followed by ':' in `letters` takes an
// argument: the rest of its group, or else the next argument. Several letters may share one
// argument (-qs). The options end at the first argument that does not begin with '-' (left as the
// first operand), or at "--" or a lone "-" (consumed).
// The scanner prints nothing: each front end words its own usage message, so `program` and
// `operands` (the texts for that message) are not read here.
int getopt_next(int argc, char* const argv[], const char* letters, const char* program,
                const char* operands);

// Restarts the scan at the first argument.
void getopt_reset();
