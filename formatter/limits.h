// Formatter limits, sizes and fixed codes, named once.
#pragma once

#include <cstdint>

// Status codes of a formatting run (texts in fmt_error_text).
constexpr int FMT_OK = 0;
constexpr int FMT_INVALID_ARGUMENTS = 1;
constexpr int FMT_FONTS_UNAVAILABLE = 2;
constexpr int FMT_OUT_OF_MEMORY = 3;
constexpr int FMT_TOO_LARGE = 4;
constexpr int FMT_INTERNAL_ERROR = 5;
constexpr int FMT_INTERRUPTED = 6;

// Device kinds (fmt_default_settings and FmtDeviceClass::kind).
constexpr int FMT_DEVICE_SCREEN = 0;
constexpr int FMT_DEVICE_CHARS = 1;
constexpr int FMT_DEVICE_METRIC = 3;
constexpr int FMT_DEVICE_PAGE_LAST = 5;

// Size levels kept per share record (normal, script, script of a script).
constexpr int FMT_SIZE_LEVELS = 3;

constexpr std::uint32_t FMT_SHARE_BUCKETS = 256;
constexpr int FMT_LABEL_TABLE_STEP = 8;
constexpr int FMT_ASSUMED_STEP = 8;
constexpr int FMT_VECTOR_STEP = 16;
constexpr int FMT_GLYPH_CACHE_SIZE = 193;
constexpr int FMT_NAME_CLASS_BUCKETS = 229;
constexpr int FMT_NAME_CLASS_MAX_LENGTH = 64;
constexpr int FMT_FLOAT_EXPONENT_WORDS_MAX = 1;  // a longer exponent shows Float(m, e)

// Widths and heights above this abandon the layout as too large, so that sums of two extents
// never overflow and a box graph of shared boxes cannot describe an endless row.
constexpr std::int32_t FMT_MAX_EXTENT = 1 << 29;

// The largest width, height, margin or gap that settings may ask for.
constexpr std::int32_t FMT_MAX_SETTINGS_SIZE = 1 << 20;

// Deepest nesting of DAGs that a layout descends into; deeper ones are "too large", so that the
// recursive layout, breaking and drawing never exhaust the stack.
constexpr int FMT_MAX_DEPTH = 3000;

// Box flag bits.
constexpr std::uint8_t FMT_LEVEL_MASK = 0x03;
constexpr std::uint8_t FMT_ATOMIC = 0x04;
constexpr std::uint8_t FMT_INERT = 0x08;
constexpr std::uint8_t FMT_MUST_BREAK = 0x10;
constexpr std::uint8_t FMT_MUST_BREAK_UP = 0x20;
constexpr std::uint8_t FMT_TWO_D = 0x40;
constexpr std::uint8_t FMT_GROUPED = 0x80;

// Layout box kinds.
constexpr std::uint32_t FMT_KIND_TEXT_VERBATIM = 70;
constexpr std::uint32_t FMT_KIND_GROUP = 50;
constexpr std::uint32_t FMT_KIND_LABEL_ROOT = 52;
constexpr std::uint32_t FMT_KIND_SCI_FLOAT = 53;
constexpr std::uint32_t FMT_KIND_SPECIAL_FUNCTION = 54;
constexpr std::uint32_t FMT_KIND_ASSUMPTIONS = 71;
constexpr std::uint32_t FMT_KIND_MATRIX = 47;
constexpr std::uint32_t FMT_KIND_TABLE_DISPLAY = 48;
constexpr std::uint32_t FMT_KIND_ARRAY_DISPLAY = 49;
constexpr std::uint32_t FMT_KIND_LIMIT_ROW = 51;
constexpr std::uint32_t FMT_KIND_INTEGRAL_SIGN = 55;
constexpr std::uint32_t FMT_KIND_SUMMATION_SIGN = 56;
constexpr std::uint32_t FMT_KIND_PRODUCT_SIGN = 57;
constexpr std::uint32_t FMT_KIND_LIMIT = 58;
constexpr std::uint32_t FMT_KIND_DERIVATIVE = 59;
constexpr std::uint32_t FMT_KIND_EXPONENTIAL = 60;
constexpr std::uint32_t FMT_KIND_REPEATED_COMPOSITION = 61;
constexpr std::uint32_t FMT_KIND_VECTOR = 62;
constexpr std::uint32_t FMT_KIND_CONDITION = 63;
constexpr std::uint32_t FMT_KIND_PIECEWISE_ROW = 64;
constexpr std::uint32_t FMT_KIND_PIECEWISE = 65;
constexpr std::uint32_t FMT_KIND_CONJUGATE = 66;
constexpr std::uint32_t FMT_KIND_ARROW = 67;
constexpr std::uint32_t FMT_KIND_REMEMBER = 68;
constexpr std::uint32_t FMT_KIND_REMEMBER_ENTRY = 69;
constexpr std::uint32_t FMT_KIND_SQRT = 72;
constexpr std::uint32_t FMT_KIND_EVAL_BAR = 73;

// Glyph codes.
enum FmtGlyph : std::uint32_t {
  G_EMPTY = 128, G_PLUS, G_MINUS, G_LPAREN, G_RPAREN, G_EQUALS, G_NOT_EQUAL, G_LESS,
  G_LESS_EQUAL, G_AND, G_NOT, G_OR, G_COMMA, G_RANGE, G_ASSIGN, G_ELLIPSIS, G_SLASH,
  G_LBRACE, G_RBRACE, G_LBRACKET, G_RBRACKET, G_LEADING_MINUS, G_SEMICOLON, G_ARROW,
  G_LANGLE, G_RANGLE, G_QUOTE, G_PERIOD, G_DCOLON, G_PARTIAL,
  G_KW_LOCAL = 158, G_KW_GLOBAL, G_KW_DESCRIPTION, G_KW_OPTION, G_KW_PROC, G_KW_END, G_KW_IF,
  G_KW_THEN, G_KW_ELIF, G_KW_ELSE, G_KW_FI, G_KW_FOR, G_KW_IN, G_KW_FROM, G_KW_BY, G_KW_TO,
  G_KW_WHILE, G_KW_DO, G_KW_OD,
  G_CARET = 177, G_POWER_MARKER = 178, G_HASH = 179, G_READ = 180, G_SAVE = 181, G_QUIT = 182,
  G_TIMES = 183,
  G_LAST_SMALL = 192,
  G_BIG_LPAREN = 194, G_BIG_RPAREN, G_BIG_LBRACE, G_BIG_RBRACE, G_BIG_LBRACKET,
  G_BIG_RBRACKET, G_INTEGRAL, G_RULE, G_RADICAL, G_TEXT, G_BIG_SLASH, G_SUMMATION,
  G_PRODUCT, G_LEFT_BAR, G_RIGHT_BAR, G_OVERBAR, G_EVAL_BAR,
};

// Box precedences (a larger value binds more loosely).
constexpr std::int32_t PREC_NONE = 0;
constexpr std::int32_t PREC_ATOM = 0x40000;
constexpr std::int32_t PREC_NAME = 0xc0000;
constexpr std::int32_t PREC_CATENATE = 0xc0001;
constexpr std::int32_t PREC_CALL = 0xe0000;
constexpr std::int32_t PREC_CALLEE = 0x120001;
constexpr std::int32_t PREC_POWER_OPERAND = 0x13ffff;
constexpr std::int32_t PREC_POWER = 0x140000;
constexpr std::int32_t PREC_DENOMINATOR = 0x15ffff;
constexpr std::int32_t PREC_PRODUCT = 0x160000;
constexpr std::int32_t PREC_SERIES = 0x180000;
constexpr std::int32_t PREC_SUM = 0x1a0000;
constexpr std::int32_t PREC_WORD_OPERATOR = 0x1a0001;
constexpr std::int32_t PREC_BIG_OPERATOR = 0x1e0000;
constexpr std::int32_t PREC_NOT = 0x200000;
constexpr std::int32_t PREC_SEQUENCE_ITEM = 0x300000;
constexpr std::int32_t PREC_EVAL_OPERAND = 0x19ffff;
constexpr std::int32_t PREC_KEY = 0x20000;
constexpr std::int32_t PREC_FLOAT_IN_CATENATE = 0x7ffff;
constexpr std::int32_t PREC_RATIONAL_EXPONENT = 0xc0000;   // linear mode, against 0x60000
constexpr std::int32_t PREC_LINEAR_EXPONENT_CONTEXT = 0x60000;

// AFM font metrics.
constexpr int AFM_TOKEN_BUFFER = 4096;     // tokens and line tokens, with their NUL
constexpr int AFM_DIRECTORY_MAX = 511;     // characters of the directory that are kept
constexpr int AFM_CODES = 256;             // character codes whose widths are kept
