// selection_to_text: a walk over the laid-out boxes that writes, box by box, the linear print of
// what is wholly selected and the joined texts of what is partly selected.
#include "worksheet/model/math_selection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel/parse/printer.h"

namespace {

// Turns the selection rectangle over a laid-out formula into one line of text. The walk starts at
// the root box and carries absolute coordinates downwards; walk_child compares a box with the
// rectangle and then skips it, writes it in one go, or hands it to walk_partly, which picks a
// joining rule by the box's kind and sends the children back to walk_child. One Walk record goes
// by reference through the recursion and holds the output buffer, the rectangle, the error flag
// and the enclosing procedure. The buffer is joined into a single string after the walk.
constexpr int CHUNK_CHARACTERS = 511;
constexpr int MAX_WALK_DEPTH = FMT_MAX_DEPTH;
constexpr int UNLIMITED_WIDTH = 0;
constexpr const char* UNKNOWN_TOKEN = " `?` ";

// Chunks of 511 characters; a chunk that cannot be had loses the character being written.
class TextBuffer {
 public:
  TextBuffer() = default;
  ~TextBuffer() {
    for (char* chunk : chunks_) std::free(chunk);
  }
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  void Put(char c) {
    // The first character opens a chunk, and so does the 512th, because a chunk takes 511. When
    // malloc fails, neither used_ nor count_ has moved, so the next Put tries again.
    if (used_ == CHUNK_CHARACTERS || chunks_.empty()) {
      char* chunk = static_cast<char*>(std::malloc(CHUNK_CHARACTERS + 1));
      if (chunk == nullptr) return;
      chunks_.push_back(chunk);
      used_ = 0;
    }
    chunks_.back()[used_++] = c;
    ++count_;
  }
  char* Join() const {
    char* text = static_cast<char*>(std::malloc(count_ + 1));
    if (text == nullptr) return nullptr;
    std::size_t at = 0;
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
      // Chunks before the last are full: 1000 characters are 511 from the first chunk and 489 from
      // the second.
      std::size_t n = i + 1 == chunks_.size() ? used_ : CHUNK_CHARACTERS;
      std::memcpy(text + at, chunks_[i], n);
      at += n;
    }
    text[at] = '\0';
    return text;
  }

 private:
  std::vector<char*> chunks_;
  std::size_t used_ = 0;
  std::size_t count_ = 0;
};

struct Walk {
  TextBuffer buffer;
  bool failed = false;  // the linear printer reported an error: nothing more is written
  Dag proc;             // the innermost enclosing procedure box's PROC
  std::int64_t sx, sy, sw, sh;

  void Write(const char* text) {
    if (failed || text == nullptr) return;
    for (const char* p = text; *p != '\0'; ++p) buffer.Put(*p);
  }
};

// The two callbacks for print_linear get the Walk as their cookie. Characters that arrived before
// an error stay in the buffer, later ones are dropped.
void put_char(void* cookie, int c) {
  auto* walk = static_cast<Walk*>(cookie);
  if (!walk->failed) walk->buffer.Put(static_cast<char>(c));
}
void stop_on_error(void* cookie, const char*) { static_cast<Walk*>(cookie)->failed = true; }

bool is_leaf(std::uint32_t kind) {
  switch (kind) {
    case INTNEG: case INTPOS: case FLOAT: case STRING: case NAME: case LOCAL: case PARAM:
    case LEXICAL: case FMT_KIND_TEXT_VERBATIM:
      return true;
    default:
      return false;
  }
}
bool is_glyph(std::uint32_t kind) { return kind > 128; }
bool is_structure(std::uint32_t kind) { return !is_glyph(kind) && !is_leaf(kind); }

// Keyword tokens carry their own blanks because walk_merged writes neighbours with nothing between
// them: the keyword if before the name x must not become ifx. A kind missing from the table yields
// UNKNOWN_TOKEN and so leaves a visible mark in the text.
const char* glyph_token(const FmtBox* box) {
  switch (box->kind) {
    case G_PLUS: return "+";
    case G_MINUS: case G_LEADING_MINUS: return "-";
    case G_LPAREN: case G_BIG_LPAREN: return "(";
    case G_RPAREN: case G_BIG_RPAREN: return ")";
    case G_EQUALS: return "=";
    case G_NOT_EQUAL: return "<>";
    case G_LESS: case G_LANGLE: return "<";
    case G_LESS_EQUAL: return "<=";
    case G_AND: return " and ";
    case G_NOT: return " not ";
    case G_OR: return " or ";
    case G_COMMA: return ",";
    case G_RANGE: return "..";
    case G_ASSIGN: return ":=";
    case G_ELLIPSIS: return " ... ";
    case G_SLASH: case G_BIG_SLASH: return "/";
    case G_LBRACE: case G_BIG_LBRACE: return "{";
    case G_RBRACE: case G_BIG_RBRACE: return "}";
    case G_LBRACKET: case G_BIG_LBRACKET: return "[";
    case G_RBRACKET: case G_BIG_RBRACKET: return "]";
    case G_SEMICOLON: return ";";
    case G_ARROW: return " -> ";
    case G_RANGLE: return ">";
    case G_QUOTE: return "'";
    case G_PERIOD: return ".";
    case G_DCOLON: return "::";
    case G_PARTIAL: return "d";
    case G_KW_LOCAL: return " local ";
    case G_KW_GLOBAL: return " global ";
    case G_KW_DESCRIPTION: return " description ";
    case G_KW_OPTION: return " option ";
    case G_KW_PROC: return " proc ";
    case G_KW_END: return " end ";
    case G_KW_IF: return " if ";
    case G_KW_THEN: return " then ";
    case G_KW_ELIF: return " elif ";
    case G_KW_ELSE: return " else ";
    case G_KW_FI: return " fi ";
    case G_KW_FOR: return " for ";
    case G_KW_IN: return " in ";
    case G_KW_FROM: return " from ";
    case G_KW_BY: return " by ";
    case G_KW_TO: return " to ";
    case G_KW_WHILE: return " while ";
    case G_KW_DO: return " do ";
    case G_KW_OD: return " od ";
    case G_CARET: return "^";
    case G_POWER_MARKER: return "";
    case G_HASH: return "#";
    case G_READ: return "read ";
    case G_SAVE: return "save ";
    case G_QUIT: return "quit";
    case G_TIMES: return "*";
    case G_INTEGRAL: return "int";
    case G_RADICAL: return "sqrt";
    case G_TEXT: return box->text != nullptr ? box->text : "";
    case G_SUMMATION: return " sum ";
    case G_PRODUCT: return " prod ";
    case G_LEFT_BAR: case G_RIGHT_BAR: return " abs ";
    case G_OVERBAR: return " conjugate ";
    default: return UNKNOWN_TOKEN;
  }
}

// 0 apart, 2 wholly inside the selection, 1 overlapping.
int overlap(const Walk& walk, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  // Boxes that merely touch the rectangle are apart. With sx 10 and sw 20, a box at x 30 is
  // outside and so is one at x 5 with width 5, while one at x 5 with width 6 overlaps. The same
  // holds for y.
  if (x >= walk.sx + walk.sw || walk.sx >= x + w || y >= walk.sy + walk.sh || walk.sy >= y + h) return 0;
  if (x >= walk.sx && x + w <= walk.sx + walk.sw && y >= walk.sy && y + h <= walk.sy + walk.sh) return 2;
  return 1;
}

int overlap_of(const Walk& walk, const FmtChild& child, std::int64_t a, std::int64_t b) {
  if (child.box == nullptr) return 2;
  return overlap(walk, a + child.x, b + child.y, child.box->width, child.box->height);
}

void walk_child(Walk& walk, const FmtChild& child, std::int64_t a, std::int64_t b, int depth);

// Products and quotients: "/" before a factor stacked under the one before it, else "*".
void walk_product(Walk& walk, const FmtBox* box, std::int64_t x, std::int64_t y, int depth) {
  bool any = false;
  std::int64_t previous_end = 0;
  for (int i = 0; i < box->n_parts; ++i) {
    const FmtChild& child = box->parts[i];
    if (child.box == nullptr || overlap_of(walk, child, x, y) == 0) continue;
    std::int64_t start = x + child.x;
    // The comparison is with the right end of the last selected factor, not of the last one in the
    // list. A denominator at x 5 under a numerator reaching from 0 to 30 gives 5 < 30 and a slash;
    // a factor starting at 30 gives a star.
    if (any) walk.Write(start < previous_end ? "/" : "*");
    any = true;
    previous_end = start + child.box->width;
    walk_child(walk, child, x, y, depth);
  }
}

// Powers and roots: base, then "^" and the exponent, or "^(1/2)" for a wholly selected
// radical sign.
void walk_power(Walk& walk, const FmtBox* box, std::int64_t x, std::int64_t y, int depth) {
  if (box->n_parts < 1) return;
  walk_child(walk, box->parts[0], x, y, depth);
  if (box->n_parts > 1 && box->parts[1].box != nullptr) {
    if (overlap_of(walk, box->parts[0], x, y) != 0 && overlap_of(walk, box->parts[1], x, y) != 0)
      walk.Write("^");
    walk_child(walk, box->parts[1], x, y, depth);
    return;
  }
  if (box->n_decor == 1 && box->decor[0].box != nullptr && box->decor[0].box->kind == G_RADICAL) {
    const FmtChild& sign = box->decor[0];
    // The stretched size serves as the sign's width here, and only the result 2 counts: a base
    // selected without the whole sign is written bare.
    if (overlap(walk, x + sign.x, y + sign.y, sign.box->stretched, sign.box->height) == 2) walk.Write("^(1/2)");
  }
}

void walk_sequence(Walk& walk, const FmtBox* box, std::int64_t x, std::int64_t y, int depth) {
  bool previous_selected = false;
  for (int i = 0; i < box->n_parts; ++i) {
    bool selected = box->parts[i].box != nullptr && overlap_of(walk, box->parts[i], x, y) != 0;
    // A comma goes only between two direct neighbours that are both selected, so a single selected
    // element is written without one.
    if (selected && previous_selected) walk.Write(", ");
    previous_selected = selected;
    walk_child(walk, box->parts[i], x, y, depth);
  }
}

// Both child lists in order of x offset, the decorations first on equal offsets.
void walk_merged(Walk& walk, const FmtBox* box, std::int64_t x, std::int64_t y, int depth) {
  struct Entry {
    const FmtChild* child;
    bool part;
  };
  std::vector<Entry> entries;
  for (int i = 0; i < box->n_parts; ++i)
    if (box->parts[i].box != nullptr) entries.push_back({&box->parts[i], true});
  for (int i = 0; i < box->n_decor; ++i)
    if (box->decor[i].box != nullptr) entries.push_back({&box->decor[i], false});
  // Parts were pushed before decorations, so the tie rule in the comparison is needed to move a
  // decoration ahead. The early break in the loop below also relies on this order.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.child->x != b.child->x) return a.child->x < b.child->x;
    return !a.part && b.part;
  });
  bool sum = box->kind == SUM;
  bool previous_part_selected = false;
  for (const Entry& entry : entries) {
    const FmtChild& child = *entry.child;
    std::int64_t start = x + child.x;
    if (start >= walk.sx + walk.sw) break;
    if (start + child.box->width <= walk.sx) {
      previous_part_selected = false;
      continue;
    }
    bool selected = overlap_of(walk, child, x, y) != 0;
    // In a sum, two selected parts with no decoration between them have no sign to separate them
    // and are written as factors. A plus sign between them clears the flag and brings its own
    // token.
    if (sum && entry.part && previous_part_selected && selected) walk.Write("*");
    previous_part_selected = entry.part && selected;
    walk_child(walk, child, x, y, depth);
  }
}

void walk_partly(Walk& walk, const FmtBox* box, std::int64_t x, std::int64_t y, int depth) {
  if (is_leaf(box->kind)) {
    // A leaf cannot be cut: a selection over half of the name alpha still writes alpha. A partly
    // covered glyph, by contrast, writes nothing.
    walk.Write(box->text);
    return;
  }
  if (is_glyph(box->kind)) return;
  switch (box->kind) {
    case RATIONAL:
    case PROD:
      // walk_product does not look at the decorations, so it is chosen only when there are none or
      // a single G_RULE. With others, such as parentheses, the box goes to walk_merged, which
      // writes them.
      if (box->n_decor == 0 ||
          (box->n_decor == 1 && box->decor[0].box != nullptr && box->decor[0].box->kind == G_RULE)) {
        walk_product(walk, box, x, y, depth);
        return;
      }
      break;
    case POWER:
    case FMT_KIND_SQRT:
      walk_power(walk, box, x, y, depth);
      return;
    case EXPSEQ:
      walk_sequence(walk, box, x, y, depth);
      return;
    case LIST:
    case FMT_KIND_PIECEWISE_ROW:
      if (box->n_decor == 0) {
        walk_sequence(walk, box, x, y, depth);
        return;
      }
      break;
    default:
      break;
  }
  walk_merged(walk, box, x, y, depth);
}

void walk_child(Walk& walk, const FmtChild& child, std::int64_t a, std::int64_t b, int depth) {
  const FmtBox* box = child.box;
  if (box == nullptr || walk.failed || depth > MAX_WALK_DEPTH) return;
  std::int64_t x = a + child.x, y = b + child.y;
  int how = overlap(walk, x, y, box->width, box->height);
  if (how == 0) return;
  // Inside a procedure the printer would not know its locals' and parameters' names, which the
  // layout shows: what lies in one is written from its boxes.
  bool payload = box->dag && (!walk.proc || box->kind == PROC);
  // A wholly covered structure without a usable dag is not written here but goes on to its
  // children, like a partly covered one. A glyph takes its token even if it has a dag, since that
  // test comes first.
  if (how == 2 && (!is_structure(box->kind) || payload)) {
    if (is_glyph(box->kind)) {
      walk.Write(glyph_token(box));
    } else if (payload) {
      print_linear(box->dag, put_char, stop_on_error, UNLIMITED_WIDTH, 0, &walk);
    } else {
      walk.Write(box->text);
    }
    return;
  }
  // The outer procedure is put back after the descent, so that the siblings of a PROC box are not
  // treated as lying inside it.
  Dag outer = walk.proc;
  if (box->kind == PROC && box->dag) walk.proc = box->dag;
  walk_partly(walk, box, x, y, depth + 1);
  walk.proc = outer;
}

}  // namespace

char* selection_to_text(FmtContext* ctx) {
  Walk walk;
  // A null context gives an empty rectangle and no walk, and Join then returns an allocated empty
  // string rather than null.
  walk.sx = ctx != nullptr ? ctx->selection_box[1] : 0;
  walk.sy = ctx != nullptr ? ctx->selection_box[2] : 0;
  walk.sw = ctx != nullptr ? ctx->selection_box[3] : 0;
  walk.sh = ctx != nullptr ? ctx->selection_box[4] : 0;
  if (ctx != nullptr && ctx->lines != nullptr) walk_child(walk, ctx->lines->root, 0, 0, 0);
  return walk.buffer.Join();
}
