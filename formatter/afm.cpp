// The AFM font-metric reader: a tokenizer over the file, the global section, the widths section,
// and the sections that are read past.
#include "formatter/afm.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Reads a font's metrics in one forward pass over the file. next_token and line_token cut the
// input into words and line rests, keyword_of classifies the words, and Parse::run takes the
// global, widths and remaining sections in turn. The section methods return false when reading
// cannot go on, while Parse::code holds the result and done marks that EndFontMetrics was met.
// Malformed entries are recorded and reading continues, so afm_read can hand back a partly filled
// font, which afm_load_font rejects. This directory is shared by the whole process and is used by
// afm_load_font alone.
char afm_directory[AFM_DIRECTORY_MAX + 1];

// The keywords, sorted for the binary search; the enum follows the same order.
constexpr std::string_view KEYWORDS[] = {
    "Ascender", "B", "C", "CC", "CapHeight", "Comment", "Descender", "EncodingScheme",
    "EndCharMetrics", "EndComposites", "EndFontMetrics", "EndKernData", "EndKernPairs",
    "EndTrackKern", "FamilyName", "FontBBox", "FontName", "FullName", "IsFixedPitch",
    "ItalicAngle", "KP", "KPX", "L", "N", "Notice", "PCC", "StartCharMetrics",
    "StartComposites", "StartFontMetrics", "StartKernData", "StartKernPairs", "StartTrackKern",
    "TrackKern", "UnderlinePosition", "UnderlineThickness", "Version", "W", "WX", "Weight",
    "XHeight",
};

enum Keyword {
  K_ASCENDER, K_B, K_C, K_CC, K_CAP_HEIGHT, K_COMMENT, K_DESCENDER, K_ENCODING_SCHEME,
  K_END_CHAR_METRICS, K_END_COMPOSITES, K_END_FONT_METRICS, K_END_KERN_DATA, K_END_KERN_PAIRS,
  K_END_TRACK_KERN, K_FAMILY_NAME, K_FONT_BBOX, K_FONT_NAME, K_FULL_NAME, K_IS_FIXED_PITCH,
  K_ITALIC_ANGLE, K_KP, K_KPX, K_L, K_N, K_NOTICE, K_PCC, K_START_CHAR_METRICS,
  K_START_COMPOSITES, K_START_FONT_METRICS, K_START_KERN_DATA, K_START_KERN_PAIRS,
  K_START_TRACK_KERN, K_TRACK_KERN, K_UNDERLINE_POSITION, K_UNDERLINE_THICKNESS, K_VERSION, K_W,
  K_WX, K_WEIGHT, K_X_HEIGHT,
  K_COUNT,
  // One past the last keyword, so it can never equal a real one.
  K_NONE = K_COUNT,
};

// A keyword has to be added to both the table and the enum at the same place; these checks catch a
// missing entry or a wrong sort order, but not two enum names swapped. The order is by character
// code, so "WX" comes before "Weight".
static_assert(std::size(KEYWORDS) == K_COUNT);
static_assert(std::is_sorted(std::begin(KEYWORDS), std::end(KEYWORDS)));

Keyword keyword_of(const char* token) {
  std::string_view word(token);
  const std::string_view* at = std::lower_bound(std::begin(KEYWORDS), std::end(KEYWORDS), word);
  // lower_bound gives the first entry not less than the word, which may be a different keyword, so
  // equality is tested as well. Case matters.
  if (at == std::end(KEYWORDS) || *at != word) return K_NONE;
  return static_cast<Keyword>(at - std::begin(KEYWORDS));
}

// A carriage return counts as a newline, so that files with CR LF line ends read alike.
bool newline(int c) { return c == '\n' || c == '\r'; }

// The one buffer holds the current token or line, and the next read overwrites it; text to be kept
// has to be copied first.
struct Reader {
  std::FILE* file;
  char buffer[AFM_TOKEN_BUFFER];
};

// The next token, or null at the end of the file with nothing collected. A token longer than
// the buffer keeps its first characters; the rest is read and dropped.
const char* next_token(Reader* r) {
  int c;
  do {
    c = std::getc(r->file);
  } while (c == ' ' || c == '\t' || newline(c) || c == ',' || c == ';');
  if (c == EOF) return nullptr;
  // A colon at the start of a token is a token by itself, while one that ends a token is consumed
  // with it: "a:b" gives "a" and "b".
  if (c == ':') {
    r->buffer[0] = ':';
    r->buffer[1] = '\0';
    return r->buffer;
  }
  std::size_t n = 0;
  // A comma is skipped between tokens but does not end one, so "1,2" is a single token.
  while (c != EOF && c != ' ' && c != '\t' && !newline(c) && c != ':' && c != ';') {
    if (n < sizeof r->buffer - 1) r->buffer[n++] = static_cast<char>(c);
    c = std::getc(r->file);
  }
  r->buffer[n] = '\0';
  // The delimiter goes back so that a following line_token or skip_line still sees the line end.
  // Without this, a bare "Comment" line would make skip_line swallow the line after it.
  if (c != EOF && c != ':') std::ungetc(c, r->file);
  return r->buffer;
}

// The rest of the line after blanks and tabs, without its line end; empty at the end of the file.
const char* line_token(Reader* r) {
  int c;
  do {
    c = std::getc(r->file);
  } while (c == ' ' || c == '\t');
  std::size_t n = 0;
  while (c != EOF && !newline(c)) {
    if (n < sizeof r->buffer - 1) r->buffer[n++] = static_cast<char>(c);
    c = std::getc(r->file);
  }
  // The line feed of a CR LF pair is taken too; any other character belongs to the next line and
  // is put back.
  if (c == '\r') {
    int next = std::getc(r->file);
    if (next != '\n' && next != EOF) std::ungetc(next, r->file);
  }
  r->buffer[n] = '\0';
  return r->buffer;
}

// Stops after the first line-end character. The line feed of a CR LF pair stays behind, and
// next_token skips it as a blank.
void skip_line(Reader* r) {
  int c;
  do {
    c = std::getc(r->file);
  } while (c != EOF && !newline(c));
}

// A number written as a whole token, carried to an integer; false for anything else or a value
// outside 32 bits.
bool integer_of(const char* token, std::int32_t* out) {
  errno = 0;
  char* end = nullptr;
  double value = std::strtod(token, &end);
  if (end == token || *end != '\0' || errno == ERANGE || !std::isfinite(value)) return false;
  // The bounds are those for which truncation toward zero still fits: 2147483647.9 becomes
  // 2147483647, while 2147483648 is refused. A fraction is dropped, so "12.7" gives 12.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return false;
  *out = static_cast<std::int32_t>(value);
  return true;
}

// As integer_of, but keeps the fraction; on failure the output is left as it was.
bool float_of(const char* token, float* out) {
  errno = 0;
  char* end = nullptr;
  float value = std::strtof(token, &end);
  if (end == token || *end != '\0' || errno == ERANGE || !std::isfinite(value)) return false;
  *out = value;
  return true;
}

char* copy_text(const char* text) {
  std::size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(std::malloc(n));
  if (copy != nullptr) std::memcpy(copy, text, n);
  return copy;
}

// Fields that were not read are null from calloc, which free accepts, so a partly filled structure
// can be released too.
void free_global(AfmGlobalInfo* g) {
  if (g == nullptr) return;
  for (char* text : {g->afm_version, g->font_name, g->full_name, g->family_name, g->weight,
                     g->version, g->notice, g->encoding_scheme}) {
    std::free(text);
  }
  std::free(g);
}

// One pass over a file. Every step answers whether reading goes on; the result is kept in code.
struct Parse {
  Reader reader;
  AfmFont* font;
  AfmGlobalInfo* global;
  int what;
  int code = AFM_OK;
  bool done = false;  // EndFontMetrics was read

  void parse_error() {
    // The first parse error stays, and parsing goes on. An early end or lack of memory is assigned
    // without this test and so replaces a parse error.
    if (code == AFM_OK) code = AFM_PARSE_ERROR;
  }

  // The next token; null after recording the early end of the file.
  const char* token() {
    const char* t = next_token(&reader);
    if (t == nullptr) code = AFM_EARLY_EOF;
    return t;
  }

  bool text(char** field, const char* value) {
    char* copy = copy_text(value);
    if (copy == nullptr) {
      code = AFM_NO_MEMORY;
      return false;
    }
    // A repeated keyword replaces its earlier text. The old one is freed after the copy has
    // succeeded, so the field is valid even when memory runs out.
    std::free(*field);
    *field = copy;
    return true;
  }

  bool token_text(char** field) {
    const char* t = token();
    return t != nullptr && text(field, t);
  }

  bool integers(std::int32_t* out, int n) {
    for (int i = 0; i < n; ++i) {
      const char* t = token();
      if (t == nullptr) return false;
      // A malformed number leaves its output unchanged but still uses up its token, which keeps
      // the later numbers in step. False means just that the file ended.
      if (!integer_of(t, &out[i])) parse_error();
    }
    return true;
  }

  bool tokens(int n) {
    for (int i = 0; i < n; ++i) {
      if (token() == nullptr) return false;
    }
    return true;
  }

  // Until StartCharMetrics or EndFontMetrics.
  bool global_section() {
    AfmGlobalInfo* g = global;
    for (;;) {
      const char* t = token();
      if (t == nullptr) return false;
      bool going = true;
      switch (keyword_of(t)) {
        // Unknown words are passed over without error, and so are their values, which come through
        // this loop as further unknown words.
        case K_NONE: break;
        case K_START_FONT_METRICS: going = token_text(&g->afm_version); break;
        case K_FONT_NAME: going = token_text(&g->font_name); break;
        case K_WEIGHT: going = token_text(&g->weight); break;
        case K_VERSION: going = token_text(&g->version); break;
        case K_ENCODING_SCHEME: going = token_text(&g->encoding_scheme); break;
        // These texts may contain blanks, so the rest of the line is taken instead of one token.
        case K_FULL_NAME: going = text(&g->full_name, line_token(&reader)); break;
        case K_FAMILY_NAME: going = text(&g->family_name, line_token(&reader)); break;
        case K_NOTICE: going = text(&g->notice, line_token(&reader)); break;
        case K_COMMENT: skip_line(&reader); break;
        case K_IS_FIXED_PITCH:
          if ((t = token()) == nullptr) return false;
          // Any word other than "false" counts as true.
          g->is_fixed_pitch = std::strcmp(t, "false") == 0 ? 0 : 1;
          break;
        case K_ITALIC_ANGLE:
          if ((t = token()) == nullptr) return false;
          if (!float_of(t, &g->italic_angle)) parse_error();
          break;
        case K_FONT_BBOX: {
          std::int32_t box[4] = {};
          going = integers(box, 4);
          g->font_bbox = {box[0], box[1], box[2], box[3]};
          break;
        }
        case K_UNDERLINE_POSITION: going = integers(&g->underline_position, 1); break;
        case K_UNDERLINE_THICKNESS: going = integers(&g->underline_thickness, 1); break;
        case K_CAP_HEIGHT: going = integers(&g->cap_height, 1); break;
        case K_X_HEIGHT: going = integers(&g->x_height, 1); break;
        case K_ASCENDER: going = integers(&g->ascender, 1); break;
        case K_DESCENDER: going = integers(&g->descender, 1); break;
        case K_START_CHAR_METRICS: return true;
        case K_END_FONT_METRICS: done = true; return true;
        // A known keyword that does not belong in this section is an error, but reading continues.
        default: parse_error(); break;
      }
      if (!going) return false;
    }
  }

  // The character count, then C, WX, B, L, N and Comment entries until EndCharMetrics.
  bool widths_section() {
    if (!integers(&font->char_count, 1)) return false;
    std::int32_t current = -1;
    bool keep = (what & AFM_WIDTHS) != 0;
    // Entries whose code is negative or beyond the tables are still parsed, but not stored.
    auto stored = [&] { return keep && current >= 0 && current < AFM_CODES; };
    for (;;) {
      const char* t = token();
      if (t == nullptr) return false;
      bool going = true;
      switch (keyword_of(t)) {
        case K_C:
          // A failed conversion leaves its output alone, so without this reset the next WX or B
          // would overwrite the entry of the previous character.
          current = -1;
          going = integers(&current, 1);
          break;
        case K_WX: {
          std::int32_t width = 0;
          going = integers(&width, 1);
          if (stored()) font->widths[current] = width;
          break;
        }
        case K_B: {
          std::int32_t box[4] = {};
          going = integers(box, 4);
          // The first number of the bounding box is its left edge, kept as the left bearing. With
          // widths asked for and 65 inside the tables, "C 65 ; WX 722 ; B 15 0 706 674 ;" sets
          // widths[65] to 722 and left_bearings[65] to 15.
          if (stored()) font->left_bearings[current] = box[0];
          break;
        }
        case K_L: going = tokens(2); break;
        // The name has to be consumed here, since glyph names such as B, C or N would otherwise be
        // taken for keywords.
        case K_N: going = tokens(1); break;
        case K_COMMENT: skip_line(&reader); break;
        case K_W:
          // Both numbers are read to stay in step, although the entry is then recorded as an
          // error.
          going = tokens(2);
          parse_error();
          break;
        case K_END_CHAR_METRICS: return true;
        case K_END_FONT_METRICS: done = true; return true;
        // Unlike in the global section, unknown words are errors here too.
        default: parse_error(); break;
      }
      if (!going) return false;
    }
  }

  // Reads past a section to one of its two end keywords (the second may be K_NONE).
  bool read_past(Keyword end, Keyword other_end) {
    if (!tokens(1)) return false;  // the section's count
    for (;;) {
      const char* t = token();
      if (t == nullptr) return false;
      Keyword k = keyword_of(t);
      // K_NONE has to be excluded, because every unknown word maps to it and would end the section
      // at once.
      if (k == end || (other_end != K_NONE && k == other_end)) return true;
      if (k == K_END_FONT_METRICS) {
        // Telling rest that the font has ended keeps it from reading on and reporting an early
        // end.
        done = true;
        return true;
      }
    }
  }

  // Kerning data and composites, none of which is kept.
  bool rest() {
    while (!done) {
      const char* t = token();
      if (t == nullptr) return false;
      bool going = true;
      switch (keyword_of(t)) {
        case K_START_KERN_DATA:
        case K_END_KERN_DATA: break;
        // EndKernData is accepted as a second end, so a section that lacks its own end keyword
        // does not swallow what follows the kerning data.
        case K_START_KERN_PAIRS: going = read_past(K_END_KERN_PAIRS, K_END_KERN_DATA); break;
        case K_START_TRACK_KERN: going = read_past(K_END_TRACK_KERN, K_END_KERN_DATA); break;
        case K_START_COMPOSITES: going = read_past(K_END_COMPOSITES, K_NONE); break;
        case K_END_FONT_METRICS: done = true; break;
        default: parse_error(); break;
      }
      if (!going) return false;
    }
    return true;
  }

  void run() {
    // A section runs only if the one before succeeded and did not already meet EndFontMetrics. The
    // results need no further handling, since code holds the reason for a stop.
    if (global_section() && !done && widths_section() && !done) rest();
  }
};

}  // namespace

void afm_set_directory(const char* path) {
  if (path == nullptr) path = "";
  std::size_t n = std::strlen(path);
  // Keeps room for the terminating zero.
  if (n > AFM_DIRECTORY_MAX) n = AFM_DIRECTORY_MAX;
  std::memcpy(afm_directory, path, n);
  afm_directory[n] = '\0';
}

int afm_read(std::FILE* file, AfmFont** out, int what) {
  // Zeroed memory gives absent keywords and characters their 0 or null. The font is handed out
  // before the check below, so the caller can free it even when the second allocation fails.
  auto* font = static_cast<AfmFont*>(std::calloc(1, sizeof(AfmFont)));
  auto* global = static_cast<AfmGlobalInfo*>(std::calloc(1, sizeof(AfmGlobalInfo)));
  *out = font;
  if (font == nullptr || global == nullptr) {
    std::free(global);
    return AFM_NO_MEMORY;
  }
  // Parsing fills the global structure whatever was asked for; it is attached or freed afterwards.
  // The file stays open for the caller to close.
  Parse parse{{file, {}}, font, global, what};
  parse.run();
  if (what & AFM_GLOBAL_INFO) {
    font->global = global;
  } else {
    free_global(global);
  }
  return parse.code;
}

AfmFont* afm_load_font(const char* name) {
  if (name == nullptr) return nullptr;
  char path[AFM_DIRECTORY_MAX + AFM_TOKEN_BUFFER];
  int n = std::snprintf(path, sizeof path, "%s%c%s", afm_directory, '/', name);
  // A path that would be cut is refused, since it could name a different file.
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof path) return nullptr;
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return nullptr;
  AfmFont* font = nullptr;
  int code = afm_read(file, &font, AFM_GLOBAL_INFO | AFM_WIDTHS);
  std::fclose(file);
  // Even a mere parse error discards the font here; a caller who wants the partial result has to
  // use afm_read.
  if (code < 0) {
    afm_free_font(font);
    return nullptr;
  }
  return font;
}

void afm_free_font(AfmFont* font) {
  if (font == nullptr) return;
  free_global(font->global);
  std::free(font);
}
