// Help pages as text: worksheet records read through a character source and written word-wrapped
// with light markup, their mathematics drawn in 2-D by the formatter.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "formatter/records.h"
#include "kernel/core/errors.h"
#include "kernel/core/roots.h"
#include "tty/help/front.h"
#include "tty/help/front_internal.h"
#include "tty/help/limits.h"
#include "tty/help/messages.h"
#include "worksheet/files/record_stream.h"

namespace {

// A page's character source as a C stream, which the record streams read.
struct PageSource {
  // Zero or a negative value ends the page, so a byte above 127 has to arrive as a positive
  // number.
  WsGetChar get_char;
  void* source;
  bool ended;

  static ssize_t Read(void* cookie, char* buffer, std::size_t size) {
    auto* self = static_cast<PageSource*>(cookie);
    std::size_t n = 0;
    while (n < size && !self->ended) {
      int c = self->get_char(self->source);
      if (c <= 0) {
        self->ended = true;
        break;
      }
      buffer[n++] = static_cast<char>(c);
    }
    return static_cast<ssize_t>(n);
  }

  // The stream holds this object as its cookie, so the object must outlive the stream and stay in
  // place. With no close function set, fclose leaves it alone.
  std::FILE* Open() {
    cookie_io_functions_t functions{};
    functions.read = Read;
    return fopencookie(this, "r", functions);
  }
};

// Paragraph types the renderer tells apart.
constexpr int PARA_PLAIN = 0;
constexpr int PARA_INPUT = 2;
constexpr int PARA_OUTPUT = 6;
constexpr int PARA_EXAMPLE_LINE = 11;
constexpr int PARA_INDENTED = 14;
constexpr int PARA_BULLET = 15;
constexpr int PARA_DASH = 16;
constexpr int PARA_DEEP = 17;

constexpr int ATTR_NONE = 0;
constexpr int ATTR_BOLD = 3;
constexpr int ATTR_UNDERLINE = 4;

constexpr const char* LINK_PREFIX_SEEALSO = "          ";
constexpr const char* LINK_PREFIX = "  ";

// One page at a time.
struct PageState {
  ZInStream* in;
  FmtPutChar put_char;
  FmtPutAttribute put_attribute;
  void* cookie;
  const char* section;
  // Set by read_tag once it has consumed the closing brace and cleared by skip_record, which would
  // otherwise skip past a brace already gone and lose part of the enclosing level.
  bool record_end;  // the tag word closed its record itself
  int width;
  // Carries over from one text record to the next, so wrapping continues where the previous run
  // stopped.
  int column;
  bool show;
  // Makes the next paragraph decide show even if it has no tag; otherwise an untagged paragraph
  // inherits the decision of the one before it.
  bool decide_next;
  bool before_first_tag;
  bool first_heading;
  bool examples;
  bool seealso;
  int paragraph_type;
};
PageState page;

// The formatter calls this too, so column stays right after mathematics. The first argument is
// ignored, as put_char gets the page's own cookie.
int emit(void*, int c) {
  page.put_char(page.cookie, c);
  page.column = c == '\n' ? 0 : page.column + 1;
  return 0;
}

void emit_text(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) emit(nullptr, static_cast<unsigned char>(*p));
}

void attribute(int kind) {
  if (page.put_attribute != nullptr) page.put_attribute(page.cookie, kind);
}

// ---- Field readers: the worksheet record streams ----

// The fields of one record; a field the streams cannot read is the record's own error.
template <typename Reads>
void read_fields(const char* error, Reads&& reads) {
  // A field that fails to read arrives here as the HelpRecordFailure thrown by
  // record_stream_raise.
  try {
    reads(*page.in);
  } catch (const HelpRecordFailure&) {
    kernel_error(error);
  }
}

std::string text_of(const ZString& s) {
  return std::string(s.Chars(), static_cast<std::size_t>(s.Length()));
}

// The next record's tag, or false at the "}" that closes the level (or at the end).
bool read_tag(char* tag) {
  if (page.record_end) return false;
  ZString word;
  for (;;) {
    page.in->ReadWord(word);
    if (word.Length() == 0) return false;
    const char* w = word.Chars();
    if (w[0] == '{') {
      // For "{SECT}" n starts at 5 and w[5] is the brace, so n drops to 4 and "SECT" is copied;
      // for "{TEXT" n is 4 and stays.
      std::size_t n = static_cast<std::size_t>(word.Length()) - 1;
      // A record of a tag alone ends with it.
      if (w[n] == '}') {
        page.record_end = true;
        --n;
      }
      n = std::min(n, WS_TAG_CHARS);
      std::memcpy(tag, w + 1, n);
      tag[n] = '\0';
      return true;
    }
    if (w[word.Length() - 1] == '}') {
      page.record_end = true;
      return false;
    }
  }
}

// Called after each handler. One that rendered a nested level up to its brace needs just the flag
// cleared; one that read a few fields leaves the rest to the stream.
void skip_record() {
  if (page.record_end) {
    page.record_end = false;
    return;
  }
  page.in->SkipRecord();
}

// ---- The word-wrapping writer ----

std::size_t segment_length(const char* text) {
  const char* end = std::strchr(text, '\n');
  return end != nullptr ? static_cast<std::size_t>(end - text) : std::strlen(text);
}

void write_run(const char* text, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) emit(nullptr, static_cast<unsigned char>(text[i]));
}

// Writes from the current column and breaks at blanks. With backslash set, one column stays free
// for the mark at a broken line. No newline follows the text, so the next record can continue the
// line.
void wrap_text(const char* text, const char* prefix, int attr, int backslash_mode) {
  int backslash = backslash_mode != 0 ? 1 : 0;
  int prefix_columns = static_cast<int>(std::strlen(prefix));
  for (;;) {
    if (attr != ATTR_NONE) attribute(attr);
    // Whole lines while they fit.
    for (;;) {
      std::size_t n = segment_length(text);
      long room = static_cast<long>(page.width) - page.column - backslash;
      if (static_cast<long>(n) > room) break;
      write_run(text, n);
      text += n;
      if (*text == '\0') {
        if (attr != ATTR_NONE) attribute(ATTR_NONE);
        return;
      }
      ++text;
      emit(nullptr, '\n');
      if (attr != ATTR_NONE) attribute(ATTR_NONE);
      emit_text(prefix);
      if (attr != ATTR_NONE) attribute(attr);
    }
    std::size_t n = segment_length(text);
    long room = static_cast<long>(page.width) - page.column - backslash;
    long blank = -1;
    // The search starts at text[room] because the blank itself is dropped. With width 10, column 0
    // and no backslash, "hello big world" breaks at index 9: "hello big" is written and "world"
    // moves down. A negative room finds no blank.
    for (long i = room < static_cast<long>(n) ? room : static_cast<long>(n) - 1; i >= 0; --i) {
      if (text[i] == ' ') {
        blank = i;
        break;
      }
    }
    // Without a blank, the text is left untouched if the line holds more than its prefix, and the
    // word gets a fresh line. On a line with just the prefix a break would gain nothing, so the
    // word runs past the edge.
    if (blank >= 0) {
      write_run(text, static_cast<std::size_t>(blank));
      text += blank + 1;
    } else if (page.column > prefix_columns) {
      // The word starts a line of its own.
    } else {
      // A word longer than the line is written whole.
      std::size_t word = 0;
      while (word < n && text[word] != ' ') ++word;
      write_run(text, word);
      text += word;
      if (*text != ' ') {
        // The word ends its line or the text: nothing to break.
        if (attr != ATTR_NONE) attribute(ATTR_NONE);
        continue;
      }
      ++text;
    }
    // Marks a break made by wrapping; a newline that fits in from the text itself gets no
    // backslash.
    if (backslash) emit(nullptr, '\\');
    emit(nullptr, '\n');
    if (attr != ATTR_NONE) attribute(ATTR_NONE);
    emit_text(prefix);
  }
}

// ---- Records ----

void render_records();

bool is_heading(int type) { return type >= WS_HEADING_FIRST && type <= WS_HEADING_LAST; }

// As wide as the leads on_paragraph writes, so wrap_text can tell a line holding just its lead
// from one with text on it.
const char* continuation_prefix(int type) {
  if (type < PARA_INDENTED || type > PARA_DEEP) return "";
  return type == PARA_DEEP ? "    " : "  ";
}

// The section's first paragraph decides what shows. When a section has ended before_first_tag is
// off, so "info" covers no later section.
void on_section() {
  page.show = false;
  page.decide_next = true;
  render_records();
  page.before_first_tag = false;
}

void on_paragraph() {
  int type = 0, unused = 0;
  std::string tag;
  read_fields(WS_MSG_PARAGRAPH, [&](ZInStream& in) {
    ZString prompt, name;
    in.ReadInt(type).ReadQuoted(prompt).ReadInt(unused).ReadQuoted(name);
    tag = text_of(name);
  });
  if (page.decide_next || !tag.empty()) {
    if (!tag.empty()) page.before_first_tag = false;
    // With section "usage", an untagged opening paragraph is hidden, one tagged "usage" turns show
    // on, and untagged ones after it stay visible until another tag or section.
    page.show = page.section == nullptr ||
                (std::strcmp(page.section, "info") == 0 && page.before_first_tag) ||
                tag == page.section;
    page.examples = tag == "examples";
    page.seealso = tag == "seealso";
    page.decide_next = false;
  }
  if (!page.show) return;
  page.paragraph_type = type;
  page.column = 0;
  if (is_heading(type)) {
    if (!page.first_heading) emit(nullptr, '\n');
    page.first_heading = false;
  } else if (type == PARA_INDENTED) {
    emit_text("  ");
  } else if (type == PARA_BULLET || type == PARA_DASH) {
    emit_text("- ");
  } else if (type == PARA_DEEP) {
    emit_text("    ");
  }
  render_records();
  // The second newline below leaves a blank line after the paragraph; these types go without it.
  bool one_line = type == PARA_PLAIN || is_heading(type) || type == PARA_DEEP ||
                  (type == PARA_EXAMPLE_LINE && page.examples);
  emit(nullptr, '\n');
  if (!one_line) emit(nullptr, '\n');
}

void on_text() {
  int style = 0, unused = 0;
  std::string text;
  read_fields(WS_MSG_TEXT, [&](ZInStream& in) {
    ZString field;
    in.ReadInt(style).ReadInt(unused).ReadQuoted(field);
    text = text_of(field);
  });
  int type = page.paragraph_type;
  const char* prefix = continuation_prefix(type);
  int attr = ATTR_NONE;
  if (style == WS_STYLE_DEFAULT) {
    if (is_heading(type)) {
      attr = ATTR_BOLD;
    } else if (page.examples && type != PARA_INPUT && type != PARA_OUTPUT) {
      // The explanation lines of examples read as comments.
      if (page.column == 0) emit_text("# ");
      // Wrapped lines need the mark too. The test above writes it before the first run of a line,
      // as later runs find column above 0.
      prefix = "# ";
    }
  } else if (style == WS_STYLE_BOLD) {
    attr = ATTR_BOLD;
  }
  wrap_text(text.c_str(), prefix, attr, 0);
}

void on_input() {
  int prompt = 0, unused = 0;
  std::string text;
  read_fields(WS_MSG_INPUT, [&](ZInStream& in) {
    ZString field;
    in.ReadInt(prompt).ReadInt(unused).ReadInt(unused).ReadQuoted(field);
    text = text_of(field);
  });
  const char* prefix = "";
  if (prompt != 0) {
    emit_text("> ");
    prefix = "> ";
  }
  // prompt doubles as the backslash switch: a prompted line that wraps ends in a backslash and
  // goes on after another "> ".
  wrap_text(text.c_str(), prefix, ATTR_NONE, prompt);
}

void on_math() {
  int unused = 0;
  Dag expression = DAG_NULLREF;
  read_fields(WS_MSG_MATH,
              [&](ZInStream& in) { in.ReadInt(unused).ReadExpr(expression, EXPR_QUOTED); });
  GcRoot math(expression);
  if (!math.get()) kernel_error(WS_MSG_MATH);
  static const char empty_text[] = "";
  FmtSettings settings{};
  settings.reserved0 = empty_text;
  settings.width = page.width;
  settings.height = WS_MATH_HEIGHT;
  settings.indent_amount = WS_MATH_INDENT;
  settings.line_gap = 1;
  settings.labelling = 1;
  settings.label_width = WS_MATH_LABEL_WIDTH;
  settings.verboseproc = 1;
  settings.float_digits = -1;
  fmt_print_chars(math.get(), &settings, emit, page.put_attribute,
                  page.put_attribute != nullptr ? 1 : 0, page.cookie);
}

void on_edit() {
  int unused = 0, backslash = 0;
  std::string text;
  read_fields(WS_MSG_EDIT, [&](ZInStream& in) {
    ZString field;
    in.ReadInt(unused).ReadInt(backslash).ReadQuoted(field);
    text = text_of(field);
  });
  wrap_text(text.c_str(), "", ATTR_NONE, backslash);
}

void on_link() {
  int unused = 0;
  std::string text;
  read_fields(WS_MSG_LINK, [&](ZInStream& in) {
    ZString field;
    in.ReadInt(unused).ReadQuoted(field);
    text = text_of(field);
  });
  wrap_text(text.c_str(), page.seealso ? LINK_PREFIX_SEEALSO : LINK_PREFIX, ATTR_UNDERLINE, 0);
}

void on_version() {
  int version = 0;
  read_fields(WS_MSG_VERSION, [&](ZInStream& in) { in.ReadInt(version); });
  if (version < WS_MIN_VERSION) kernel_error(WS_MSG_VERSION);
}

struct RecordHandler {
  const char* tag;
  void (*handle)();
};

// EXCHG goes straight to render_records, so such a group adds nothing of its own to the output.
constexpr RecordHandler HANDLERS[] = {
    {"SECT", on_section},   {"EXCHG", render_records}, {"PARA", on_paragraph},
    {"TEXT", on_text},      {"MPLTEXT", on_input},     {"XPPMATH", on_math},
    {"XPPEDIT", on_edit},   {"HYPERLNK", on_link},     {"VERSION", on_version},
};

// The records of one level, up to the "}" that closes it; other tags are skipped.
void render_records() {
  // SECT, EXCHG and PARA records come back here for their contents, so nesting in the page is
  // nesting on the stack.
  error_check_recursion_depth();
  char tag[WS_TAG_CHARS + 1];
  while (read_tag(tag)) {
    for (const RecordHandler& h : HANDLERS) {
      if (std::strcmp(tag, h.tag) == 0) {
        h.handle();
        break;
      }
    }
    // Also clears the flag that ended a nested level, without which this loop would stop early.
    skip_record();
  }
}

}  // namespace

// A null section shows the whole page and a null put_attribute leaves out the markup. The state is
// shared, so the callbacks must not start another page.
void ws_render_page(const char* section, WsGetChar get_char, void* source, FmtPutChar put_char,
                    FmtPutAttribute put_attribute, int width, void* cookie) {
  PageSource page_source{get_char, source, false};
  std::FILE* stream = page_source.Open();
  if (stream == nullptr) kernel_error(WS_MSG_PARAGRAPH);
  // The stream is closed however the page ends.
  struct Closer {
    std::FILE* stream;
    ~Closer() { std::fclose(stream); }
  } closer{stream};
  // Declared after closer, so it is destroyed before its stream is closed.
  ZInStream in;
  in.OpenStream(stream);
  // Clears whatever an earlier page left, such as a record_end or column from one that stopped
  // halfway.
  page = PageState{};
  page.in = &in;
  page.put_char = put_char;
  page.put_attribute = put_attribute;
  page.cookie = cookie;
  page.section = section;
  page.width = width;
  page.before_first_tag = true;
  page.first_heading = true;
  render_records();
}
