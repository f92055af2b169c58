// The LaTeX writer: lays an expression out with the metric device and writes its lines as LaTeX.
#include "formatter/latex.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "formatter/device.h"
#include "formatter/linebreak.h"
#include "formatter/run.h"
#include "formatter/storage.h"

namespace {

constexpr int LATEX_WRAP_COLUMN = 65;
constexpr int LATEX_TEXT_BUFFER = 128;
constexpr int FONT_ROMAN = 0;
constexpr int FONT_ITALIC = 1;
constexpr int FONT_SYMBOL = 2;

// Thrown as soon as the caller's put callback returns nonzero, from however deep in the recursion,
// and caught in fmt_print_latex, which turns it into FMT_INTERRUPTED after unwinding.
struct LatexAbort {};

struct Writer {
  FmtLatexPut put;
  void* user;
  // Count of characters since the last newline, kept by write to decide where to wrap.
  std::int32_t column = 0;
  // Above zero while a subscript, superscript or operator limit is being written; open_display
  // then leaves \displaystyle out.
  std::int32_t script_depth = 0;
  // Set by open_display and not cleared by it. matrix clears it before each row and reads it
  // afterwards to learn whether that row opened a display-style group.
  bool displaystyle = false;
  bool inline_form = false;
  // The x limits of the output line being written, in the same device units as box positions. They
  // must be set before any box is written, because slot, clipped_leaf and sequence compare against
  // them.
  std::int64_t left = 0;
  std::int64_t right = 0;
  FmtContext* ctx = nullptr;
};

// Printable bytes and line ends go out unchanged; any other byte becomes a TeX character code in
// uppercase hex. Byte 0xE9, for example, is sent as the seven characters \char"E9.
void put_char(Writer* w, unsigned char c) {
  if (c == '\n' || c == '\r' || (c >= 32 && c <= 127)) {
    if (w->put(w->user, c)) throw LatexAbort{};
    return;
  }
  char text[16];
  std::snprintf(text, sizeof text, "\\char\"%02X", c);
  for (const char* p = text; *p; ++p)
    if (w->put(w->user, static_cast<unsigned char>(*p))) throw LatexAbort{};
}

// Wraps only in front of the given text, never inside it, so a LaTeX command passed in one call
// stays whole. At column 60 a text of 5 characters still fits, giving 65, while one of 6 would
// give 66 and goes to a new line. Text that starts with its own newline needs no extra one.
void write(Writer* w, const char* text, std::size_t length) {
  if (w->column + static_cast<std::int64_t>(length) > LATEX_WRAP_COLUMN && length > 0 && text[0] != '\n') {
    put_char(w, '\n');
    w->column = 0;
  }
  const char* last_newline = nullptr;
  for (std::size_t i = 0; i < length; ++i) {
    put_char(w, static_cast<unsigned char>(text[i]));
    if (text[i] == '\n') last_newline = text + i;
  }
  // Only what follows the last newline counts toward the new column: "a\nbc" has length 4 with the
  // newline at index 1, so the column becomes 4 - 1 - 1 = 2.
  if (last_newline) w->column = static_cast<std::int32_t>(text + length - last_newline - 1);
  else w->column += static_cast<std::int32_t>(length);
}

void puts(Writer* w, const char* text) { write(w, text, std::strlen(text)); }

void printf_text(Writer* w, const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  puts(w, text);
}

// Replaces the characters that LaTeX treats specially. text_mode is true for content that goes
// inside \mbox, where a space becomes a tie and a backslash needs its own dollar signs; in math
// mode the same characters need math commands instead.
void escaped(Writer* w, const char* text, std::size_t length, bool text_mode) {
  char buffer[LATEX_TEXT_BUFFER];
  std::size_t n = 0;
  auto flush = [&] {
    if (n) write(w, buffer, n);
    n = 0;
  };
  for (std::size_t i = 0; i < length; ++i) {
    char c = text[i];
    const char* replacement = nullptr;
    switch (c) {
      case ' ': replacement = text_mode ? "~" : "\\ "; break;
      case '\'': replacement = text_mode ? "'" : "^{\\prime }"; break;
      case '\\': replacement = text_mode ? "$\\backslash$" : "\\backslash "; break;
      case '^': replacement = "\\symbol{94}"; break;
      case '~': replacement = "\\symbol{126}"; break;
      // Position alone picks the quote form: the last character of the run becomes a closing quote
      // and any earlier one an opening quote, so "ab" with its quotes comes out as ``ab''.
      case '"': replacement = i + 1 == length ? "''" : "``"; break;
      case '#': replacement = "\\#"; break;
      case '$': replacement = "\\$"; break;
      case '%': replacement = "\\%"; break;
      case '&': replacement = "\\&"; break;
      case '_': replacement = "\\_"; break;
      case '{': replacement = "\\{"; break;
      case '}': replacement = "\\}"; break;
      default: break;
    }
    if (replacement) {
      // Pending plain characters must go out before the replacement, or the output order would
      // change.
      flush();
      puts(w, replacement);
      continue;
    }
    // A full buffer is written and reused, so a plain run of 300 characters goes out as 128, 128
    // and 44, and write may wrap between those pieces.
    if (n == sizeof buffer) flush();
    buffer[n++] = c;
  }
  flush();
}

// Maps character codes of the Symbol font to LaTeX commands. Capital rho and upsilon have no
// command of their own in standard LaTeX, so the Latin letters P and Y stand in for them. A null
// result means the code has no entry and the caller writes the character itself.
const char* symbol_name(unsigned char c) {
  switch (c) {
    case 'D': return "\\Delta"; case 'F': return "\\Phi"; case 'G': return "\\Gamma";
    case 'J': return "\\vartheta"; case 'L': return "\\Lambda"; case 'P': return "\\Pi";
    case 'Q': return "\\Theta"; case 'R': return "P"; case 'S': return "\\Sigma";
    case 'U': return "Y"; case 'V': return "\\varsigma"; case 'W': return "\\Omega";
    case 'X': return "\\Xi"; case 'Y': return "\\Psi"; case 'a': return "\\alpha";
    case 'b': return "\\beta"; case 'c': return "\\chi"; case 'd': return "\\delta";
    case 'e': return "\\varepsilon"; case 'f': return "\\phi"; case 'g': return "\\gamma";
    case 'h': return "\\eta"; case 'i': return "\\iota"; case 'j': return "\\varphi";
    case 'k': return "\\kappa"; case 'l': return "\\lambda"; case 'm': return "\\mu";
    case 'n': return "\\nu"; case 'p': return "\\pi"; case 'q': return "\\theta";
    case 'r': return "\\rho"; case 's': return "\\sigma"; case 't': return "\\tau";
    case 'u': return "\\upsilon"; case 'v': return "\\varpi"; case 'w': return "\\omega";
    case 'x': return "\\xi"; case 'y': return "\\psi"; case 'z': return "\\zeta";
    case 0xA5: return "\\infty"; case 0xB4: return "\\times"; case 0xB6: return "\\partial";
    case 0xBD: return "\\mid"; case 0xC0: return "\\aleph"; case 0xC1: return "\\Im";
    case 0xC2: return "\\Re"; case 0xC3: return "\\wp";
    default: return nullptr;
  }
}

bool is_text_leaf(std::uint32_t kind) {
  return kind == STRING || kind == NAME || kind == LOCAL || kind == PARAM || kind == LEXICAL ||
         kind == G_TEXT;
}

// Writes a leaf that fits on the line. Leaves outside the text kinds get no font wrapper. A
// one-letter italic name also goes bare, since math mode already sets single letters in italic;
// longer names need \mathit to be spaced as one word.
void leaf(Writer* w, const FmtBox* box) {
  const char* text = box->text ? box->text : "";
  std::size_t n = std::strlen(text);
  if (!is_text_leaf(box->kind)) {
    escaped(w, text, n, false);
    return;
  }
  int font = fmt_box_font(box);
  const char* open = nullptr;
  // The string test comes first, so a string gets \mbox whatever its font is, and the escaped call
  // below then uses text mode to match.
  if (box->kind == STRING) open = "\\mbox{";
  else if (font == FONT_ITALIC && n > 1) open = "\\mathit{";
  else if (font == FONT_ROMAN) open = "\\mathrm{";
  if (open) puts(w, open);
  if (font == FONT_SYMBOL) {
    for (std::size_t i = 0; i < n; ++i) {
      if (const char* name = symbol_name(static_cast<unsigned char>(text[i]))) {
        puts(w, name);
        // The space ends the command name; without it \alpha followed by the letter x would read
        // as the unknown command \alphax.
        puts(w, " ");
      } else {
        escaped(w, text + i, 1, false);
      }
    }
  } else {
    escaped(w, text, n, box->kind == STRING);
  }
  if (open) puts(w, "}");
}

// Writes the part of a leaf that falls between the line limits, measuring one character at a time
// with the device. With x 0 and five characters 500 wide, limits 0 to 1600 give the first three
// and a continuation mark; limits 1500 to 3000 give the other two and no mark.
void clipped_leaf(Writer* w, const FmtBox* box, std::int64_t x) {
  const char* text = box->text ? box->text : "";
  std::size_t n = std::strlen(text);
  int font = fmt_box_font(box), level = fmt_box_level(box);
  // Each branch opens a group, so the closing brace at the end can be written without a test.
  const char* open = "";
  if (box->kind == STRING) open = "\\mbox{";
  else if (font == FONT_ITALIC) open = n > 1 ? "\\mathit{" : "{";
  else if (font == FONT_SYMBOL || font == 3) open = "{";
  else open = "\\mathrm{";
  puts(w, open);
  std::size_t start = 0;
  std::int64_t at = x;
  while (start < n) {
    std::int32_t cw = w->ctx->device->char_width(w->ctx, static_cast<unsigned char>(text[start]), font, level);
    // A character is skipped only if it ends at or before the left limit, so one that straddles
    // the limit is written on this line.
    if (at + cw > w->left) break;
    at += cw;
    ++start;
  }
  std::size_t end = start;
  while (end < n) {
    std::int32_t cw = w->ctx->device->char_width(w->ctx, static_cast<unsigned char>(text[end]), font, level);
    if (at + cw > w->right) break;
    at += cw;
    ++end;
  }
  escaped(w, text + start, end - start, box->kind == STRING);
  // Characters remain for a later line, so a visible backslash marks the break. It goes through
  // escaped because a bare backslash would start a command.
  if (end < n) escaped(w, "\\", 1, box->kind == STRING);
  puts(w, "}");
}

// Both edges are inclusive: a box that ends exactly on the right limit still counts as inside. The
// 64-bit x keeps the addition from being done in 32 bits.
bool wholly_inside(const Writer* w, std::int64_t x, const FmtBox* box) {
  return x >= w->left && x + box->width <= w->right;
}

// The absolute x of a delimiter's partner is not kept; the pair is balanced on this line when
// both lie inside the limits, which is known when the partner is met in the same walk.
struct PartnerPositions {
  const FmtChild* slot;
  std::int64_t x;
};

// TeX demands that each \left has its \right in the same group. When the partner falls outside
// this line, the invisible delimiter \left. or \right. completes the pair, with a strut between
// them because there is no content there to set the height.
void delimiter(Writer* w, const FmtBox* box, bool balanced) {
  const char* text = nullptr;
  bool opening = true;
  switch (box->kind) {
    case G_BIG_LPAREN: text = " \\left( "; break;
    case G_BIG_LBRACE: text = " \\left\\{ "; break;
    case G_BIG_LBRACKET: text = " \\left[ "; break;
    case G_LEFT_BAR: text = " \\left| "; break;
    case G_BIG_SLASH: text = " \\left/ "; break;
    case G_BIG_RPAREN: text = " \\right) "; opening = false; break;
    case G_BIG_RBRACE: text = " \\right\\} "; opening = false; break;
    case G_BIG_RBRACKET: text = " \\right] "; opening = false; break;
    default: text = " \\right| "; opening = false; break;
  }
  auto strut = [&] {
    std::int32_t m = w->ctx->device->char_width(w->ctx, 'M', FONT_ROMAN, fmt_box_level(box));
    // The guard avoids dividing by zero when the device reports no width for M; the strut then has
    // zero size.
    double size = m > 0 ? box->height * 0.5 / m / 2 : 0.0;
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "{\\vrule height%.2fem width0em depth%.2fem}", size, size);
    puts(w, buffer);
  };
  if (opening) {
    puts(w, text);
    if (!balanced) {
      strut();
      puts(w, " \\right. \\! ");
    }
    puts(w, " \\! ");
  } else {
    puts(w, " \\! ");
    // A closing delimiter mirrors the opening case: the invisible \left. and the strut have to
    // come before the real \right.
    if (!balanced) {
      puts(w, "\\! \\left. ");
      strut();
    }
    puts(w, text);
  }
}

// The range test depends on the order of the enum: a kind added between G_BIG_LPAREN and
// G_BIG_RBRACKET becomes a delimiter too.
bool is_delimiter(std::uint32_t kind) {
  return (kind >= G_BIG_LPAREN && kind <= G_BIG_RBRACKET) || kind == G_BIG_SLASH ||
         kind == G_LEFT_BAR || kind == G_RIGHT_BAR;
}

void glyph(Writer* w, const FmtBox* box, std::int64_t x, const FmtBox* parent, std::int64_t parent_x);

void full(Writer* w, const FmtBox* box, std::int64_t x);
void clipped(Writer* w, const FmtBox* box, std::int64_t x);

// The step that every child goes through. Child positions are relative to the parent, so the
// absolute x is formed here; then the child is written as a glyph, whole, as a cut leaf, or as a
// cut composite. A null box writes nothing.
void slot(Writer* w, const FmtChild* child, std::int64_t parent_x, const FmtBox* parent) {
  const FmtBox* box = child->box;
  if (!box) return;
  std::int64_t x = parent_x + child->x;
  if (fmt_kind_is_glyph(box->kind)) {
    glyph(w, box, x, parent, parent_x);
    return;
  }
  if (wholly_inside(w, x, box)) full(w, box, x);
  else if (fmt_box_is_leaf(box->kind) || box->kind == G_TEXT) clipped_leaf(w, box, x);
  else clipped(w, box, x);
}

void glyph(Writer* w, const FmtBox* box, std::int64_t x, const FmtBox* parent, std::int64_t parent_x) {
  if (is_delimiter(box->kind)) {
    bool balanced = false;
    if (box->partner && box->partner->box && parent) {
      // The partner's x is taken relative to the same parent, so the two delimiters must be
      // siblings. Without a parent, as when full is given a glyph directly, the delimiter is
      // treated as unbalanced.
      std::int64_t px = parent_x + box->partner->x;
      balanced = wholly_inside(w, px, box->partner->box);
    }
    delimiter(w, box, balanced);
    return;
  }
  (void)x;
  switch (box->kind) {
    case G_PLUS: puts(w, " + "); return;
    case G_MINUS: case G_LEADING_MINUS: puts(w, " - "); return;
    case G_LPAREN: puts(w, "("); return;
    case G_RPAREN: puts(w, ")"); return;
    case G_EQUALS: puts(w, "="); return;
    case G_NOT_EQUAL: puts(w, "\\neq "); return;
    case G_LESS: puts(w, " < "); return;
    case G_LESS_EQUAL: puts(w, "\\leq "); return;
    case G_AND: puts(w, "\\ \\textbf{and}\\ "); return;
    case G_NOT: puts(w, "\\ \\textbf{not}\\ "); return;
    case G_OR: puts(w, "\\ \\textbf{or}\\ "); return;
    case G_COMMA: puts(w, ", "); return;
    case G_RANGE: puts(w, " .. "); return;
    case G_ASSIGN: puts(w, " := "); return;
    case G_ELLIPSIS: puts(w, "\\ldots "); return;
    case G_SLASH: puts(w, "/"); return;
    case G_LBRACE: puts(w, "\\{"); return;
    case G_RBRACE: puts(w, "\\}"); return;
    case G_LBRACKET: puts(w, "["); return;
    case G_RBRACKET: puts(w, "]"); return;
    case G_SEMICOLON: puts(w, ";"); return;
    case G_ARROW: puts(w, "\\rightarrow "); return;
    case G_LANGLE: puts(w, "\\langle "); return;
    case G_RANGLE: puts(w, "\\rangle "); return;
    case G_QUOTE: puts(w, "\\hbox{'}"); return;
    case G_PERIOD: puts(w, "."); return;
    case G_DCOLON: puts(w, "\\hbox{::}"); return;
    case G_PARTIAL: puts(w, "\\partial "); return;
    case G_CARET: case G_POWER_MARKER: puts(w, "**"); return;
    case G_HASH: puts(w, "\\#"); return;
    case G_TIMES: puts(w, " \\times "); return;
    case G_TEXT: leaf(w, box); return;
    case G_EVAL_BAR: {
      char text[64];
      // For this glyph n_parts holds a distance in hundredths of a point, not a count: 1200 gives
      // "\lower 12pt". TeX expects a box straight after that, which the FMT_KIND_EVAL_BAR case of
      // full supplies with its \hbox.
      std::snprintf(text, sizeof text, "\\vrule \\lower %dpt ", box->n_parts / 100);
      puts(w, text);
      return;
    }
    default: break;
  }
  // Keywords must stay contiguous in the enum for this range test to cover them.
  if (box->kind >= G_KW_LOCAL && box->kind <= G_KW_OD) {
    puts(w, "\\textbf{");
    puts(w, fmt_glyph_text(box->kind));
    puts(w, "} ");
    return;
  }
  if (box->kind == G_EMPTY) return;
  puts(w, " ? ");
}

bool visible(const FmtChild& c) { return c.box != nullptr; }

// Opens a display-style group unless inside a script or an inline formula. The caller has to write
// the closing brace when opened comes back true.
void open_display(Writer* w, bool* opened) {
  *opened = w->script_depth == 0 && !w->inline_form;
  if (*opened) {
    puts(w, "{\\displaystyle ");
    w->displaystyle = true;
  }
}

// Parts and decorations in x order, with the sequence rules.
void sequence(Writer* w, const FmtBox* box, std::int64_t x, bool clip) {
  int np = box->n_parts, nd = box->n_decor;
  int i = 0, j = 0;
  bool first = true;
  int decor_seen = 0;
  std::int64_t last_end = 0;
  while (i < np || j < nd) {
    bool take_part;
    if (i >= np) take_part = false;
    else if (j >= nd) take_part = true;
    else take_part = box->parts[i].x < box->decor[j].x;
    const FmtChild& c = take_part ? box->parts[i++] : box->decor[j++];
    // Counted before the null and clip tests, so decorations that are absent or belong to earlier
    // lines are included.
    if (!take_part) ++decor_seen;
    if (!c.box) continue;
    std::int64_t cx = x + c.x;
    // Stopping is right only because x never decreases: everything after this piece also starts at
    // or beyond the limit.
    if (clip && cx >= w->right) break;
    if (clip && cx + c.box->width <= w->left) continue;
    bool inside = !clip || wholly_inside(w, cx, c.box);
    if (inside) {
      // Any gap in the layout becomes one thin space, whatever its size: a piece ending at 500
      // followed by one at 700 gets it, one at 500 does not.
      if (!first && cx > last_end) puts(w, "\\,");
      // The line starts with a plus or minus from the middle of a sum. The empty box gives the
      // sign a left operand, so TeX spaces it as a binary operator rather than a unary sign.
      if (first && box->kind == SUM && !take_part && decor_seen > 1 &&
          (c.box->kind == G_PLUS || c.box->kind == G_MINUS))
        puts(w, "\\mbox{}");
    }
    slot(w, &c, x, box);
    first = false;
    last_end = cx + c.box->width;
  }
}

bool is_integer_box(const FmtBox* box) { return box && (box->kind == INTPOS || box->kind == INTNEG); }

// Writes the matrix as an array without testing entries against the line limits. The first row
// decides the column layout, so there must be at least one row and its box must not be null.
void matrix(Writer* w, const FmtBox* box, std::int64_t x) {
  bool brackets = box->n_decor == 2;
  if (brackets && box->decor[0].box && box->decor[0].box->kind == G_BIG_LBRACKET) puts(w, " \\left[ ");
  puts(w, "\n{\\begin{array}");
  const FmtBox* first_row = box->parts[0].box;
  if (first_row->n_decor > 0) {
    puts(w, "{c}\n");
  } else {
    puts(w, "{");
    for (int j = 0; j < first_row->n_parts; ++j) {
      bool integers = true;
      // A column is right-aligned only if every row has an integer there: 1 above -2 gives r,
      // while 1 above x, or a row too short to reach the column, gives c.
      for (int i = 0; i < box->n_parts; ++i)
        integers = integers && j < box->parts[i].box->n_parts && is_integer_box(box->parts[i].box->parts[j].box);
      puts(w, integers ? "r" : "c");
    }
    puts(w, "}\n");
  }
  bool saved = w->displaystyle;
  for (int i = 0; i < box->n_parts; ++i) {
    // Cleared for each row so that, after the row is written, a true value means one of its
    // entries opened display style and needs extra space below.
    w->displaystyle = false;
    const FmtChild& row = box->parts[i];
    std::int64_t rx = x + row.x;
    if (row.box->n_decor > 0) {
      full(w, row.box, rx);
    } else {
      for (int j = 0; j < row.box->n_parts; ++j) {
        if (j > 0) puts(w, " & ");
        const FmtChild& entry = row.box->parts[j];
        if (entry.box) full(w, entry.box, rx + entry.x);
      }
    }
    if (i + 1 < box->n_parts) {
      puts(w, " \\\\");
      if (w->displaystyle) puts(w, " [2ex]");
      puts(w, "\n");
    }
  }
  w->displaystyle = saved;
  puts(w, "\n\\end{array}}\n");
  if (brackets && box->decor[1].box && box->decor[1].box->kind == G_BIG_RBRACKET) puts(w, " \\right] ");
}

// Raises the script depth just for this child, so a fraction inside an exponent is not forced to
// display size.
void part_at_depth(Writer* w, const FmtChild& c, std::int64_t x, const FmtBox* parent) {
  ++w->script_depth;
  slot(w, &c, x, parent);
  --w->script_depth;
}

// Writes a box that fits on the line, using the two-dimensional LaTeX form for its kind. Cases
// that break out of the switch have no such form and end in sequence, which writes the pieces in a
// row.
void full(Writer* w, const FmtBox* box, std::int64_t x) {
  if (fmt_box_is_leaf(box->kind) || box->kind == G_TEXT) {
    leaf(w, box);
    return;
  }
  if (fmt_kind_is_glyph(box->kind)) {
    glyph(w, box, x, nullptr, x);
    return;
  }
  switch (box->kind) {
    case RATIONAL:
    case PROD:
      if (box->n_decor == 1 && box->decor[0].box && box->decor[0].box->kind == G_RULE) {
        bool opened = false;
        open_display(w, &opened);
        puts(w, "\\frac {");
        for (int i = 0; i < box->n_parts; ++i) {
          const FmtChild& c = box->parts[i];
          if (!c.box) continue;
          if (i > 0) {
            const FmtChild& before = box->parts[i - 1];
            // The parts of numerator and denominator share one array, and a step back in x marks
            // the change. With parts at 0 and 700, each 500 wide, then one at 300: 700 is past
            // 500, so a thin space; 300 is before 1200, so "}{".
            std::int32_t end = before.box ? before.x + before.box->width : 0;
            if (c.x < end) puts(w, "}{");
            else if (c.x != end) puts(w, "\\,");
          }
          slot(w, &c, x, box);
        }
        puts(w, "}");
        if (opened) puts(w, "} ");
        return;
      }
      break;
    case TABLEREF: {
      puts(w, "{");
      bool base = box->n_parts > 0 && visible(box->parts[0]);
      if (base) slot(w, &box->parts[0], x, box);
      if (box->n_parts > 1 && visible(box->parts[1])) {
        // With no base to write, an empty box gives the subscript something to attach to.
        if (!base) puts(w, "\\mbox{}");
        if (box->n_decor > 0) {
          sequence(w, box, x, false);  // an index in brackets
        } else {
          puts(w, "_{");
          part_at_depth(w, box->parts[1], x, box);
          puts(w, "}");
        }
      }
      puts(w, "}");
      return;
    }
    case POWER:
    case FMT_KIND_REPEATED_COMPOSITION:
    case FMT_KIND_SQRT:
      if (box->kind == FMT_KIND_SQRT ||
          (box->n_decor == 1 && box->decor[0].box && box->decor[0].box->kind == G_RADICAL)) {
        puts(w, "\\sqrt{");
        if (box->n_parts > 0) slot(w, &box->parts[0], x, box);
        puts(w, "}");
        return;
      }
      if (box->n_parts == 0) break;
      // A caret decoration means the power was laid out on one line, so sequence writes it in that
      // form.
      if (box->n_decor > 0 && box->decor[0].box && box->decor[0].box->kind == G_CARET) break;
      if (box->n_parts == 1 && box->n_decor == 1 && box->decor[0].box &&
          box->decor[0].box->kind == G_PARTIAL) {
        // The numerator of a derivative: the d is the decoration, its order the part.
        slot(w, &box->decor[0], x, box);
        puts(w, "^{");
        part_at_depth(w, box->parts[0], x, box);
        puts(w, "}");
        return;
      }
      // When the base part is absent, the first decoration serves as the base.
      if (visible(box->parts[0])) slot(w, &box->parts[0], x, box);
      else if (box->n_decor > 0 && box->decor[0].box) slot(w, &box->decor[0], x, box);
      if (box->n_parts > 1 && visible(box->parts[1])) {
        puts(w, "^{");
        part_at_depth(w, box->parts[1], x, box);
        puts(w, "}");
      }
      return;
    case FMT_KIND_MATRIX:
      if (box->flags & FMT_TWO_D) {
        matrix(w, box, x);
        return;
      }
      break;
    case FMT_KIND_INTEGRAL_SIGN:
    case FMT_KIND_SUMMATION_SIGN:
    case FMT_KIND_PRODUCT_SIGN:
    case FMT_KIND_LIMIT: {
      bool opened = false;
      open_display(w, &opened);
      const char* op = box->kind == FMT_KIND_INTEGRAL_SIGN   ? "\\int "
                       : box->kind == FMT_KIND_SUMMATION_SIGN ? "\\sum "
                       : box->kind == FMT_KIND_PRODUCT_SIGN   ? "\\prod "
                                                              : "\\lim ";
      puts(w, op);
      ++w->script_depth;
      // The limit builds its subscript from parts and decorations in turn: variable part,
      // decor[1], second part, decor[2]. decor[0] is not written, as the operator text comes from
      // op.
      if (box->kind == FMT_KIND_LIMIT) {
        puts(w, "_{");
        slot(w, &box->parts[0], x, box);
        if (box->n_decor > 1) slot(w, &box->decor[1], x, box);
        slot(w, &box->parts[1], x, box);
        if (box->n_decor > 2) slot(w, &box->decor[2], x, box);
        puts(w, "}");
      } else if (box->n_parts > 0) {
        bool has_lower = visible(box->parts[0]);
        if (has_lower) {
          puts(w, "_{");
          slot(w, &box->parts[0], x, box);
          puts(w, "}");
        }
        if (box->n_parts > 1 && visible(box->parts[1])) {
          puts(w, "^{");
          slot(w, &box->parts[1], x, box);
          puts(w, "}");
        }
      }
      --w->script_depth;
      if (opened) puts(w, "} ");
      return;
    }
    case FMT_KIND_DERIVATIVE: {
      puts(w, "{\\frac {");
      slot(w, &box->parts[0], x, box);
      puts(w, "}{");
      // Denominator children are placed relative to the denominator box, hence dx. Each decoration
      // is written just before the part with the same index, with thin spaces between the pairs.
      const FmtBox* den = box->parts[1].box;
      std::int64_t dx = x + box->parts[1].x;
      for (int i = 0; i < den->n_parts; ++i) {
        if (i > 0) puts(w, "\\,");
        if (i < den->n_decor) slot(w, &den->decor[i], dx, den);
        slot(w, &den->parts[i], dx, den);
      }
      puts(w, "}}");
      return;
    }
    case FMT_KIND_EXPONENTIAL:
      if (box->n_decor > 0) slot(w, &box->decor[0], x, box);
      if (box->n_parts > 0 && visible(box->parts[0])) {
        puts(w, "^{");
        part_at_depth(w, box->parts[0], x, box);
        puts(w, "}");
      }
      return;
    case FMT_KIND_PIECEWISE:
      puts(w, "\\cases{");
      for (int i = 0; i < box->n_parts; ++i) {
        const FmtBox* row = box->parts[i].box;
        std::int64_t rx = x + box->parts[i].x;
        slot(w, &row->parts[0], rx, row);
        // \cases sets its second column as text, so the condition needs its own dollar signs to be
        // in math mode.
        puts(w, "&$");
        slot(w, &row->parts[1], rx, row);
        puts(w, "$\\cr ");
      }
      puts(w, "}");
      return;
    case FMT_KIND_CONJUGATE:
      puts(w, "\\overline{");
      slot(w, &box->parts[0], x, box);
      puts(w, "}");
      return;
    case FMT_KIND_EVAL_BAR:
      puts(w, "{");
      slot(w, &box->parts[0], x, box);
      slot(w, &box->decor[0], x, box);
      puts(w, "\\hbox{$\\displaystyle \\, ");
      slot(w, &box->parts[1], x, box);
      puts(w, "$}}");
      return;
    default:
      break;
  }
  sequence(w, box, x, false);
}

// A composite cut by a line limit loses its two-dimensional form at this level; children that fit
// whole still reach full through slot.
void clipped(Writer* w, const FmtBox* box, std::int64_t x) { sequence(w, box, x, true); }

void write_display(Writer* w, FmtLines* lines) {
  int count = lines->count;
  std::int64_t end_gap = 0;
  if (count > 1) {
    // Finds the line that reaches furthest right; on a tie the earliest wins.
    int widest = 0;
    std::int64_t most = 0;
    for (int i = 0; i < count; ++i) {
      std::int64_t end = static_cast<std::int64_t>(lines->lines[i]->x) + lines->lines[i]->width;
      if (end > most) {
        most = end;
        widest = i;
      }
    }
    const FmtLine* last = lines->lines[count - 1];
    // \lefteqn gives the first line no width, so if that line is the widest the display would be
    // measured too narrow. The difference is added after the last line: ends at 30000 and 12000
    // leave 18000, written as 180pt.
    if (widest == 0) end_gap = most - (static_cast<std::int64_t>(last->x) + last->width);
  }
  puts(w, count == 1 ? "\\[\n" : "\\begin{eqnarray*}\n\\lefteqn{");
  for (int i = 0; i < count; ++i) {
    FmtLine* line = lines->lines[i];
    // The limits are measured from the left edge of the anchor box, which is written at x 0 below.
    // They select the slice of the box that belongs to this line.
    w->left = line->leftmost;
    w->right = line->rightmost;
    if (i > 0) {
      puts(w, "\n & & ");
      if (line->indent_level != 0) {
        char text[48];
        // This indent command is not part of standard LaTeX, so the document that takes the output
        // has to define it.
        std::snprintf(text, sizeof text, "\\orvexIndent{%d} ", line->indent_level);
        puts(w, text);
      }
    }
    if (line->anchor && line->anchor->box) {
      const FmtBox* box = line->anchor->box;
      if (wholly_inside(w, 0, box)) full(w, box, 0);
      else if (fmt_box_is_leaf(box->kind)) clipped_leaf(w, box, 0);
      else clipped(w, box, 0);
    }
    // The \lefteqn group must close before the row separator.
    if (i == 0 && count > 1) puts(w, "}");
    if (i + 1 < count) puts(w, " \\\\");
    else if (end_gap != 0) printf_text(w, "\\mbox{\\hspace{%.0fpt}}", static_cast<double>(end_gap / 100));
  }
  puts(w, count == 1 ? "\n\\]\n" : "\n\\end{eqnarray*}\n");
}

}  // namespace

// Lays the expression out, then sends it to put one character at a time. A nonzero return from put
// stops the output and gives FMT_INTERRUPTED; a failed layout returns its own status with nothing
// written.
int fmt_print_latex(Dag dag, const FmtSettings* settings, int inline_form, FmtLatexPut put,
                    void* user_data) {
  if (!put) return FMT_INVALID_ARGUMENTS;
  int status = FMT_OK;
  FmtContext* ctx = fmt_laid_out(&afm_metric_device, dag, settings, &status);
  if (!ctx) return status;
  Writer w{put, user_data};
  w.inline_form = inline_form != 0;
  w.ctx = ctx;
  ctx->device_state = &w;
  try {
    if (w.inline_form) {
      FmtBox* root = ctx->lines->root.box;
      // The limits span the whole root, so it counts as inside and nothing is cut.
      w.left = 0;
      w.right = root->width;
      puts(&w, "$");
      full(&w, root, 0);
      puts(&w, "$");
    } else {
      write_display(&w, ctx->lines);
    }
  } catch (const LatexAbort&) {
    status = FMT_INTERRUPTED;
  }
  // The writer lives on this stack frame, so the context must not keep pointing to it. Both the
  // normal and the interrupted path reach this cleanup.
  ctx->device_state = nullptr;
  fmt_context_free(ctx);
  return status;
}
