// Sizes and limits of the text terminal, named once.
#pragma once

constexpr int TTY_STREAM_HANDLERS = 50;       // room in the stream handler table
constexpr int TTY_LINE_BYTES = 1025;          // 1023 characters, the newline and the terminator
constexpr int TTY_LINE_CHARS = 1023;          // most characters of one input line
constexpr int TTY_PLAIN_LINE_CHARS = 1022;    // most characters one plain read takes
constexpr int TTY_HISTORY_LINES = 100;
constexpr int TTY_HISTORY_LINE_BYTES = 1024;
constexpr int TTY_READLINE_CHARS = 511;       // most characters a READLINE answer holds
constexpr int TTY_INSTALL_DIR_BYTES = 1024;
constexpr int TTY_VERSION_BYTES = 128;
constexpr int TTY_PAGER_PROMPT_BYTES = 256;
constexpr int TTY_PRINTF_BYTES = 16384;
constexpr int TTY_DEFAULT_ROWS = 24;          // window size when it cannot be read at start-up
constexpr int TTY_DEFAULT_COLUMNS = 80;

// Keys the line editor understands (queued for it after a syntax error).
constexpr int TTY_KEY_ENTER = 10;
constexpr int TTY_KEY_NEXT = 14;
constexpr int TTY_KEY_PREVIOUS = 16;
constexpr int TTY_KEY_SEARCH = 18;
constexpr int TTY_KEY_RIGHT = 6;
constexpr int TTY_KEY_END = -1;
