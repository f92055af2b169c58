// The process-wide name-class table: Greek letters in the symbol font, upright function names.
#include "formatter/name_classes.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "formatter/device.h"
#include "formatter/storage.h"

namespace {

// Maps names to a display text and a font class, kept apart for use as a function and as a
// variable, in a hash table with chained buckets. Built-in and caller-supplied lines go through
// the same parser, so a later line for a name overwrites the earlier setting. A query tries the
// whole name first, then a stem without underscore, tilde and digits, and puts those back around
// the stem's text. The table and its loaded flag are shared by all calls: initialise before
// querying built-in names, and drop texts returned from the table before freeing it.
struct NameClass {
  char* name;
  std::uint32_t hash;
  char* function_text;
  // Stays -1 until a line sets the function use; a query for an unset use fails even though the
  // name is known.
  int function_class;
  // Null means no text was given, and the name itself is shown.
  char* variable_text;
  int variable_class;
  NameClass* next;
};

NameClass* buckets[FMT_NAME_CLASS_BUCKETS];
// Set by the first initialisation and cleared when the table is freed, so the built-in texts are
// parsed once per table lifetime.
bool builtins_loaded = false;

// The built-in texts; every line sets both uses.
const char* const builtin_texts[] = {
    "# Greek letters, shown as letters of the symbol font\n"
    "alpha SYM a\nbeta SYM b\nchi SYM c\ndelta SYM d\nepsilon SYM e\nphi SYM f\ngamma SYM g\n"
    "eta SYM h\niota SYM i\nkappa SYM k\nlambda SYM l\nmu SYM m\nnu SYM n\nomicron SYM o\n"
    "pi SYM p\nPi SYM p\ntheta SYM q\nrho SYM r\nsigma SYM s\ntau SYM t\nupsilon SYM u\n"
    "omega SYM w\nxi SYM x\npsi SYM y\nzeta SYM z\n",
    "Alpha SYM A\nBeta SYM B\nCHI SYM C\nDelta SYM D\nEpsilon SYM E\nPhi SYM F\nGamma SYM G\n"
    "Eta SYM H\nIota SYM I\nKappa SYM K\nLambda SYM L\nMu SYM M\nNu SYM N\nOmicron SYM O\n"
    "PI SYM P\nTheta SYM Q\nRho SYM R\nSigma SYM S\nTau SYM T\nUpsilon SYM U\nOmega SYM W\n"
    "Xi SYM X\nPsi SYM Y\nZeta SYM z\nZETA SYM Z\n",
    "# other symbols\n"
    "aleph SYM \\300\ninfinity SYM \\245\nGAMMA SYM G\nIm SYM \\301\nRe SYM \\302\n",
    "# special functions, set upright\n"
    "abs NORM\nAi NORM\nbernoulli NORM\nBesselI NORM\nBesselJ NORM\nBesselK NORM\nBesselY NORM\n"
    "Bi NORM\nbinomial NORM\nCi NORM\nChi NORM\nD NORM\ndilog NORM\nEi NORM\nerf NORM\n"
    "erfc NORM\neuler NORM\nexp NORM\nfactorial NORM\nFresnelC NORM\nFresnelf NORM\n"
    "Fresnelg NORM\nFresnelS NORM\nharmonic NORM\n",
    "LegendreF NORM\nLegendreE NORM\nLegendrePi NORM\nLegendreKc NORM\nLegendreEc NORM\n"
    "LegendrePic NORM\nLegendreKc1 NORM\nLegendrePic1 NORM\nln NORM\nlnGAMMA NORM\nlog NORM\n"
    "log10 NORM\nMeijerG NORM\nO NORM\nRootOf NORM\nsignum NORM\nShi NORM\nSi NORM\n"
    "sqrt NORM\nW NORM\n",
    "# elementary functions\n"
    "sin NORM\ncos NORM\ntan NORM\nsec NORM\ncsc NORM\ncot NORM\nsinh NORM\ncosh NORM\n"
    "tanh NORM\nsech NORM\ncsch NORM\ncoth NORM\narcsin NORM\narccos NORM\narctan NORM\n"
    "arcsec NORM\narccsc NORM\narccot NORM\narcsinh NORM\narccosh NORM\narctanh NORM\n"
    "arcsech NORM\narccsch NORM\narccoth NORM\n",
    "UNKNOWN BOLD ?\n",
};

// Shift and xor over the bytes: "ab" gives 97, then 194 ^ 98 = 160. Bits shifted past the 32nd are
// lost, so long names with different beginnings can share a hash.
std::uint32_t class_hash(const char* name) {
  std::uint32_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
    h = (h << 1) ^ *p;
  return h;
}

NameClass* lookup(const char* name) {
  std::uint32_t h = class_hash(name);
  // The stored hash is compared first to avoid most string compares; strcmp then decides, because
  // different names may hash alike.
  for (NameClass* e = buckets[h % FMT_NAME_CLASS_BUCKETS]; e; e = e->next)
    if (e->hash == h && std::strcmp(e->name, name) == 0) return e;
  return nullptr;
}

// Returns the existing entry or appends a new one to the end of its bucket's chain. Null means
// memory ran out, in which case the table is unchanged.
NameClass* find_or_create(const char* name) {
  if (NameClass* found = lookup(name)) return found;
  auto* entry = static_cast<NameClass*>(std::calloc(1, sizeof(NameClass)));
  if (!entry) return nullptr;
  entry->name = strdup(name);
  if (!entry->name) {
    std::free(entry);
    return nullptr;
  }
  entry->hash = class_hash(name);
  // calloc leaves 0 here, which is a valid font class, so both uses must be marked unset
  // explicitly.
  entry->function_class = -1;
  entry->variable_class = -1;
  NameClass** link = &buckets[entry->hash % FMT_NAME_CLASS_BUCKETS];
  while (*link) link = &(*link)->next;
  *link = entry;
  return entry;
}

// Only the word is folded to lower case, so the prefix must be given in lower case. A word shorter
// than the prefix fails at its terminator.
bool starts_with_nocase(const char* word, const char* prefix) {
  for (; *prefix; ++word, ++prefix)
    if (std::tolower(static_cast<unsigned char>(*word)) != *prefix) return false;
  return true;
}

// Prefixes are enough: "SYM", "symbol" and "Sym" all give 2. An unknown word gives -1, which makes
// the whole line invalid.
int class_of_word(const char* word) {
  if (starts_with_nocase(word, "sym")) return 2;
  if (starts_with_nocase(word, "var") || starts_with_nocase(word, "ital")) return 1;
  if (starts_with_nocase(word, "num") || starts_with_nocase(word, "norm")) return 0;
  if (starts_with_nocase(word, "bold")) return 3;
  return -1;
}

// Display text escapes: "\\" a backslash, "\ooo" a byte, any other backslash dropped.
void unescape(char* text) {
  // Works in place, since an escape never yields more characters than it takes up.
  char* out = text;
  for (char* in = text; *in;) {
    if (*in != '\\') {
      *out++ = *in++;
      continue;
    }
    // After this skip, a character that starts no escape is copied by the next round as plain
    // text, so "\q" becomes "q". A backslash at the very end just disappears.
    ++in;
    if (*in == '\\') {
      *out++ = '\\';
      ++in;
    } else if (*in >= '0' && *in <= '7') {
      int value = 0;
      // Takes at most three octal digits: "\300" gives 3 * 64 = 192, and a fourth digit would be
      // ordinary text.
      for (int k = 0; k < 3 && *in >= '0' && *in <= '7'; ++k) value = value * 8 + (*in++ - '0');
      if (value != 0) *out++ = static_cast<char>(value);
    }
  }
  *out = '\0';
  while (out > text && out[-1] == ' ') *--out = '\0';
}

void replace_text(char** slot, const char* text) {
  // The old text is freed before the new one is copied, so the argument must not point into the
  // slot.
  std::free(*slot);
  *slot = nullptr;
  if (text && *text) *slot = strdup(text);
}

// Parses "name[,use] fontword text" by writing terminators into the caller's buffer, which must
// therefore be writable. Returns -1 for a malformed line or when no entry could be made.
int add_line(char* line) {
  char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  // Blank lines and comments count as success.
  if (*p == '\0' || *p == '#') return 0;
  char* name = p;
  while (*p && *p != ' ' && *p != '\t') ++p;
  // A name with nothing after it, not even a blank, is an error.
  if (*p == '\0') return -1;
  *p++ = '\0';
  bool function_use = true, variable_use = true;
  // The last comma is used, so a name may itself contain commas: "a,b,fn" sets the function use of
  // "a,b". An unknown word after the comma rejects the line.
  if (char* comma = std::strrchr(name, ',')) {
    *comma = '\0';
    const char* use = comma + 1;
    if (std::strcmp(use, "fn") == 0 || std::strcmp(use, "function") == 0) {
      variable_use = false;
    } else if (std::strcmp(use, "var") == 0 || std::strcmp(use, "variable") == 0) {
      function_use = false;
    } else {
      return -1;
    }
  }
  while (*p == ' ' || *p == '\t') ++p;
  char* word = p;
  while (*p && *p != ' ' && *p != '\t') ++p;
  if (*p) *p++ = '\0';
  int font_class = class_of_word(word);
  // Checked before the entry is looked up, so a bad font word does not leave an empty entry in the
  // table.
  if (font_class < 0) return -1;
  while (*p == ' ' || *p == '\t') ++p;
  // The display text is the whole rest of the line, inner blanks included.
  unescape(p);
  NameClass* entry = find_or_create(name);
  if (!entry) return -1;
  // A line for one use leaves the other as it was: after "f,fn NORM" a new name f still has
  // variable class -1.
  if (function_use) {
    replace_text(&entry->function_text, p);
    entry->function_class = font_class;
  }
  if (variable_use) {
    replace_text(&entry->variable_text, p);
    entry->variable_class = font_class;
  }
  return 0;
}

// Adds the lines of a text; a last line without its newline stops the text with result 1.
int add_text(const char* text) {
  int result = 0;
  while (*text) {
    const char* end = std::strchr(text, '\n');
    if (!end) return 1;
    std::size_t n = static_cast<std::size_t>(end - text);
    char* line = static_cast<char*>(std::malloc(n + 1));
    if (!line) return 1;
    std::memcpy(line, text, n);
    line[n] = '\0';
    // A bad line is remembered in the result but does not stop the lines after it.
    if (add_line(line) != 0) result = 1;
    std::free(line);
    text = end + 1;
  }
  return result;
}

}  // namespace

int fmt_add_name_class(const char* line) {
  // The parser cuts its input into pieces, so it gets a private copy.
  char* copy = strdup(line);
  if (!copy) return -1;
  int result = add_line(copy);
  std::free(copy);
  return result;
}

int fmt_init_name_classes() {
  int result = 0;
  if (!builtins_loaded) {
    // Set before parsing, so a later call does not repeat the built-in lines and overwrite what
    // callers have added since, even if one of them failed.
    builtins_loaded = true;
    for (const char* text : builtin_texts)
      if (add_text(text) != 0) result = 1;
  }
  // The editor's placeholders show as a bold and a roman question mark.
  if (fmt_add_name_class("%?? BOLD ?") != 0) result = 1;
  // Unlike the built-in texts, the two placeholders are entered again on each call, which resets
  // them if they were changed.
  if (fmt_add_name_class("%? NORM ?") != 0) result = 1;
  return result;
}

void fmt_free_name_classes() {
  for (NameClass*& head : buckets) {
    while (head) {
      // The link is saved first because the entry is gone by the time the head moves on. Each
      // bucket ends up null, so the table can be filled again.
      NameClass* next = head->next;
      std::free(head->name);
      std::free(head->function_text);
      std::free(head->variable_text);
      std::free(head);
      head = next;
    }
  }
  builtins_loaded = false;
}

// On success returns 0 with a text the caller does not own: it points into the name, the table,
// the context's box pool or a static buffer. Returns -1 when the name has no display of its own.
int fmt_name_display(FmtContext* ctx, const char* name, int use, const char** text, int* font_class) {
  if (std::strcmp(name, "INTERFACE_PLOT3D") == 0 || std::strcmp(name, "INTERFACE_PLOT") == 0) {
    *text = name + std::strlen("INTERFACE_");
    *font_class = 0;
    return 0;
  }
  std::size_t length = std::strlen(name);
  // This bound is what guarantees that the stem fits its buffer below.
  if (length > static_cast<std::size_t>(FMT_NAME_CLASS_MAX_LENGTH)) return -1;
  if (ctx && ctx->device && ctx->device->kind == FMT_DEVICE_CHARS) return -1;
  // The exact name goes first, so "log10" is found as an entry of its own and is not split into
  // "log" and "10".
  const NameClass* entry = lookup(name);
  // The stem: without a leading "_", a trailing "~" and the digits before it.
  bool underscore = false, tilde = false;
  const char* digits = name + length;
  char stem[FMT_NAME_CLASS_MAX_LENGTH + 1];
  if (!entry) {
    const char* begin = name;
    const char* end = name + length;
    if (*begin == '_') {
      underscore = true;
      ++begin;
    }
    if (end > begin && end[-1] == '~') {
      tilde = true;
      --end;
    }
    const char* d = end;
    while (d > begin && std::isdigit(static_cast<unsigned char>(d[-1]))) --d;
    digits = d;
    std::size_t n = static_cast<std::size_t>(d - begin);
    std::memcpy(stem, begin, n);
    stem[n] = '\0';
    entry = lookup(stem);
    if (!entry) return -1;
    // From here on length counts the digits. For "alpha12~" the stem is "alpha", length is 2 and
    // the rebuilt text is "a12~".
    length = static_cast<std::size_t>(end - digits);  // digit count
  }
  int cls = use == FMT_USE_FUNCTION ? entry->function_class : entry->variable_class;
  if (cls < 0) return -1;
  const char* shown = use == FMT_USE_FUNCTION ? entry->function_text : entry->variable_text;
  if (!shown) shown = entry->name;
  *font_class = cls;
  // True for an exact match, where nothing was stripped and the stored text can be returned
  // without a copy.
  if (digits == name + std::strlen(name) && !underscore && !tilde) {
    *text = shown;
    return 0;
  }
  // Rebuilt from the stem's text: "_", the text, the digits, "~".
  std::size_t n = std::strlen(shown) + length + 3;
  // Used when there is no context to allocate from. The next such call overwrites it, so the
  // caller must use or copy the text before then.
  static char fallback[2 * FMT_NAME_CLASS_MAX_LENGTH + 8];
  char* out = ctx ? static_cast<char*>(fmt_pool_alloc(&ctx->box_pool, n))
                  : (n <= sizeof fallback ? fallback : nullptr);
  if (!out) return -1;
  char* w = out;
  if (underscore) *w++ = '_';
  std::size_t k = std::strlen(shown);
  std::memcpy(w, shown, k);
  w += k;
  std::memcpy(w, digits, length);
  w += length;
  if (tilde) *w++ = '~';
  *w = '\0';
  *text = out;
  return 0;
}
