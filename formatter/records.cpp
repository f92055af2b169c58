// Status texts, default settings per device kind and the box-kind classes.
#include "formatter/records.h"

#include "kernel/iface/interface.h"

// Success gives null, not an empty text, so a caller must test the pointer before printing it. A
// code outside the listed ones gives "unknown error". The other results are string literals, which
// the caller must not free.
const char* fmt_error_text(int code) {
  switch (code) {
    case FMT_OK: return nullptr;
    case FMT_INVALID_ARGUMENTS: return "invalid arguments";
    case FMT_FONTS_UNAVAILABLE: return "unable to load requested fonts";
    case FMT_OUT_OF_MEMORY: return "out of memory";
    case FMT_TOO_LARGE: return "formatted expression too large";
    case FMT_INTERNAL_ERROR: return "internal error";
    case FMT_INTERRUPTED: return "interrupted";
    default: return "unknown error";
  }
}

// Clears the whole record first, so fields not assigned here, such as size_levels, end up zero. A
// null iface selects the built-in defaults.
void fmt_default_settings(int device_kind, FmtSettings* settings, const InterfaceSettings* iface) {
  if (!settings) return;
  *settings = FmtSettings{};
  settings->float_digits = -1;
  settings->label_sink = nullptr;
  struct Sizes { std::int32_t width, height, first_margin, rest_margin, line_gap; };
  Sizes sizes{0, 0, 0, 0, 0};
  // A device kind that matches no branch keeps all five sizes at zero.
  if (device_kind == FMT_DEVICE_CHARS) {
    sizes = {79, 24, 2, 8, 1};
  } else if (device_kind == FMT_DEVICE_SCREEN) {
    sizes = {500, 500, 0, 30, 10};
  } else if (device_kind >= 2 && device_kind <= FMT_DEVICE_PAGE_LAST) {
    sizes = {432, 576, 0, 36, 8};
  }
  settings->width = sizes.width;
  settings->height = sizes.height;
  settings->first_margin = sizes.first_margin;
  settings->rest_margin = sizes.rest_margin;
  settings->line_gap = sizes.line_gap;
  if (iface) {
    settings->labelling = iface->labelling;
    settings->label_width = iface->labelwidth;
    settings->verboseproc = iface->verboseproc;
    settings->showassumed = iface->showassumed;
    settings->indent_amount = iface->indentamount;
  } else {
    settings->labelling = 1;
    settings->label_width = 20;
    settings->verboseproc = 1;
    settings->showassumed = 1;
    settings->indent_amount = 4;
  }
}

// Leaves are listed one by one; a kind missing from this switch and not above 128 counts as
// composite below.
bool fmt_box_is_leaf(std::uint32_t kind) {
  switch (kind) {
    case INTNEG: case INTPOS: case FLOAT: case STRING: case NAME:
    case LOCAL: case PARAM: case LEXICAL: case FMT_KIND_TEXT_VERBATIM:
      return true;
    default:
      return false;
  }
}

bool fmt_kind_is_glyph(std::uint32_t kind) { return kind > 128; }

// The limit itself belongs here: kind 128 is composite unless the switch above lists it.
bool fmt_kind_is_composite(std::uint32_t kind) { return kind <= 128 && !fmt_box_is_leaf(kind); }
