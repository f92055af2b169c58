// Sizes and limits of source-file reading and of reading and saving files.
#pragma once

#include <cstddef>
#include <cstdint>

// The stack of open source files: levels 1 to 124 (0: no file is being read).
constexpr int INPUT_FILES_MAX = 124;

// One level's line buffer, and the line widths the reader takes from it: a line is read 80
// characters less the prompt at a time; a line longer than that is continued 60 less the prompt
// at a time, behind the last 20 characters it keeps for the caret display.
constexpr std::size_t INPUT_LINE_BYTES = 82;
constexpr int INPUT_LINE_CHARS = 80;
constexpr int INPUT_CONTINUATION_CHARS = 60;
constexpr int INPUT_KEPT_CHARS = 20;
// A prompt longer than this counts as this long, so that every read still takes characters.
constexpr int INPUT_PROMPT_COUNTED_MAX = 50;

// Warning levels of the requests sent while reading.
constexpr int LEXICAL_WARNING_LEVEL = 3;
constexpr int READ_WARNING_LEVEL = 2;

// Error-break severities.
constexpr int SEVERITY_INTERRUPT = 0;
constexpr int SEVERITY_SYNTAX = 1;
constexpr int SEVERITY_ERROR = 2;

// .m files
constexpr std::size_t MFILE_BUFFER_BYTES = 2048;
constexpr std::int32_t MFILE_LINE_LENGTH = 79;
constexpr char MFILE_HEADER[] = "OVR5";
constexpr char MFILE_OLD_VERSION = '4';

// Saved source text and qualified paths.
constexpr int SAVE_LINE_WIDTH = 79;
constexpr std::size_t QUALIFY_DIRECTORY_BYTES = 1024;
