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
constexpr int TTY_KEY_REDRAW = 12;

// The raw keyboard's key queue starts with room for this many keys and doubles when full.
constexpr int TTY_KEY_QUEUE_INITIAL = 1019;
// The line editor: the widest tab, and the most columns a tab may have.
constexpr int TTY_TAB_WIDTH = 8;
constexpr int TTY_COUNT_MODULUS = 1000;  // a command count is taken modulo this

// LaTeX filter mode.
constexpr int TTY_LATEX_ARGUMENT_BYTES = 4048;  // the argument line of \begin{orvexinput}
constexpr double TTY_LATEX_DEFAULT_WIDTH = 5.0;  // inches
constexpr double TTY_POINTS_PER_INCH = 72.0;
constexpr int TTY_LATEX_PAGE_HEIGHT = 576;       // points
constexpr int TTY_LATEX_NARROWEST_SCREEN = 9;    // -l s= must be wider than this
constexpr int TTY_LATEX_PLOT_NAME_BYTES = 1100;  // a plot root of 1023 characters, "99.eps"
constexpr int TTY_LATEX_PLOT_FILES = 100;        // plot file numbers run 01 .. 99, 00
