// XML reader and writer of expressions.
#include "kernel/io/xml.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/core/dag_services.h"  // dag_canonical
#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/io/limits.h"
#include "kernel/numbers/integer.h"

namespace {

// ---- Messages ----
constexpr char MSG_DEFAULT[] = "XML(%d): %s\n";
constexpr char MSG_END_OF_INPUT[] = "unexpected end of input";
constexpr char MSG_LINE_SUFFIX[] = "%s on line %ld";
constexpr char MSG_NOT_AN_ELEMENT[] = "`<` expected at start of element";
constexpr char MSG_BAD_SPECIAL[] = "unrecognized special tag";
constexpr char MSG_BAD_TAG_START[] = "invalid first character of tag name";
constexpr char MSG_CLOSING_END[] = "`>` expected at end of closing tag";
constexpr char MSG_EMPTY_END[] = "`>` expected at end of empty tag";
constexpr char MSG_BAD_ATTRIBUTE_START[] = "invalid first character of attribute name";
constexpr char MSG_EQUALS_EXPECTED[] = "`=` expected after attribute name";
constexpr char MSG_TAG_MISMATCH[] = "tag mismatch";
constexpr char MSG_TOO_DEEP[] = "too many levels of recursion";
constexpr char MSG_NAMED_FUNCTION[] = "named function expected";
constexpr char MSG_COMMENT_ARGUMENT[] = "string argument expected for COMMENT";
constexpr char MSG_CDATA_ARGUMENT[] = "string argument expected for CDATA";
constexpr char MSG_SPECIAL_ARGUMENT[] = "string argument expected for SPECIAL";
constexpr char MSG_BAD_FUNCTION_NAME[] = "invalid function name";
constexpr char MSG_BAD_ATTRIBUTE[] = "invalid attribute";
constexpr char MSG_BAD_OBJECT[] = "integer, string, or function call expected";

// An element's head gets this prefix, so `<COMMENT/>` becomes a call of OM_COMMENT and cannot be
// taken for a real comment, whose head is plain COMMENT. The writer strips one prefix again.
constexpr char ELEMENT_PREFIX[] = "OM_";
constexpr char SPECIAL_PREFIX[] = "SPECIAL_";

bool is_white(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_name_start(int c) { return is_letter(c) || c == '_'; }
// A colon is not a name character, so in `a:b` the name ends after `a` and the colon is then
// refused as the start of an attribute.
bool is_name_char(int c) { return is_name_start(c) || is_digit(c) || c == '-' || c == '.'; }

// Applies the rule of Reader::name to a whole text, so the writer puts out only names that the
// reader can take back: `a-1` passes, while `1a` and the empty text do not.
bool is_tag_name(std::string_view text) {
  if (text.empty() || !is_name_start(static_cast<unsigned char>(text[0]))) return false;
  for (char c : text.substr(1))
    if (!is_name_char(static_cast<unsigned char>(c))) return false;
  return true;
}

bool starts_with(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// A kernel error raised while a reader or writer works is kept here by the hook and reported
// through that engine's own callback.
struct CapturedError {
  bool captured = false;
  char message[ERROR_MESSAGE_BUFFER] = {};
};
// One instance serves reads and writes alike. xml_read and xml_write clear the flag before they
// install the hook, so a message left by an earlier call is not reported again.
CapturedError captured_error;
void capture_hook(const char* message) {
  std::snprintf(captured_error.message, sizeof captured_error.message, "%s", message);
  captured_error.captured = true;
}

struct XmlStop {};  // the read or write is abandoned; the problem was reported

// ---- Reader ----
int default_get_char(void*) { return std::getchar(); }
void default_end_of_input(void*, std::int64_t position) {
  std::fprintf(stderr, MSG_DEFAULT, static_cast<int>(position), MSG_END_OF_INPUT);
}
void default_read_error(void*, std::int64_t position, const char* message) {
  std::fprintf(stderr, MSG_DEFAULT, static_cast<int>(position), message);
}

// What an element gave its parent: a node, or the name of a closing tag.
struct Item {
  // Stays null for a closing tag; callers must test is_closing before they use it.
  Dag node;
  std::string closing;
  bool is_closing = false;
};

// Recursive descent with one character of lookahead in c_. Each method states which character it
// expects to be current and which it leaves current; a change to either side of that contract
// makes the caller skip or reread a character.
class Reader {
 public:
  Reader(XmlGetChar get, XmlEndOfInput end, XmlReadError error, std::uint32_t flags, void* user)
      : get_(get), end_(end), error_(error), flags_(flags), user_(user) {}

  // Reads a single item and stops on its `>`, so nothing after it is taken from the callback.
  // White space before it is skipped; a comment or declaration standing first is itself the
  // result.
  Dag read_root() {
    next();
    skip_white();
    if (c_ != '<') fail(MSG_NOT_AN_ELEMENT);
    Item root = element(1);
    if (root.is_closing) fail(MSG_TAG_MISMATCH);
    return root.node;
  }

  // The error with the line suffix once a newline was read.
  void report(const char* message) {
    if (lines_ == 0) {
      error_(user_, position_, message);
      return;
    }
    // The 32 extra bytes hold the suffix even for a message that fills its own buffer: 9
    // characters of " on line ", up to 20 for the number, and the final zero.
    char text[ERROR_MESSAGE_BUFFER + 32];
    std::snprintf(text, sizeof text, MSG_LINE_SUFFIX, message, static_cast<long>(lines_));
    error_(user_, position_, text);
  }

 private:
  [[noreturn]] void fail(const char* message) {
    report(message);
    throw XmlStop{};
  }

  // A zero character ends the input as the end does.
  void next() {
    // Since zero stops the read here, collected texts never contain a zero byte, and passing them
    // on through c_str() loses nothing.
    int c = get_(user_);
    if (c <= 0) {
      end_(user_, position_);
      throw XmlStop{};
    }
    // Counted before any check of the character, so an error offset includes the offending one: a
    // wrong first character is reported at 1. The end of input itself is not counted.
    ++position_;
    if (c == '\n') ++lines_;
    c_ = c;
  }
  void skip_white() {
    while (is_white(c_)) next();
  }

  // A name starting at the current character; leaves the first character after it.
  std::string name(const char* bad_start) {
    if (!is_name_start(c_)) fail(bad_start);
    std::string text;
    while (is_name_char(c_)) {
      text.push_back(static_cast<char>(c_));
      next();
    }
    return text;
  }

  // Characters up to the terminator, which is read and left out.
  std::string text_until(std::string_view terminator) {
    std::string text;
    for (;;) {
      // Advances before storing, so the character current on entry is not part of the text. On
      // return the terminator's last character is current, which is the `>` that special() must
      // leave.
      next();
      text.push_back(static_cast<char>(c_));
      if (text.size() >= terminator.size() &&
          std::string_view(text).substr(text.size() - terminator.size()) == terminator) {
        text.resize(text.size() - terminator.size());
        return text;
      }
    }
  }

  static Dag call(const char* head, Dag args) {
    return new_dag3(TAG_FUNCTION, intern_name(head).ref, args.ref);
  }
  static Dag call_with_string(const char* head, const std::string& text) {
    return call(head, new_dag2(TAG_EXPSEQ, intern_string(text.c_str()).ref));
  }

  // Works in one pass over the source and never looks at its own output again, so `&amp;lt;`
  // becomes `&lt;` and not `<`. An `&` that starts none of the five entities is copied as it
  // stands.
  void decode_entities(std::string& text) const {
    if ((flags_ & XML_DECODE_ENTITIES) == 0 || text.find('&') == std::string::npos) return;
    static constexpr struct {
      std::string_view entity;
      char c;
    } ENTITIES[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
      bool found = false;
      for (const auto& e : ENTITIES) {
        if (std::string_view(text).substr(i, e.entity.size()) == e.entity) {
          out.push_back(e.c);
          i += e.entity.size();
          found = true;
          break;
        }
      }
      if (!found) out.push_back(text[i++]);
    }
    text = std::move(out);
  }

  // Entities are decoded first, so the number test sees the final text. With XML_CONVERT_NUMBERS
  // an optional minus and digits make an integer; anything else, such as `+5` or `1.5`, stays a
  // string.
  Dag convert(std::string text, bool numbers) const {
    decode_entities(text);
    if (numbers && (flags_ & XML_CONVERT_NUMBERS) != 0) {
      bool negative = !text.empty() && text[0] == '-';
      std::size_t first = negative ? 1 : 0;
      // False for the empty text and for a lone `-`, which therefore stay strings.
      bool digits = text.size() > first;
      for (std::size_t i = first; i < text.size() && digits; ++i) digits = is_digit(text[i]);
      if (digits) {
        while (first < text.size() && text[first] == '0') ++first;
        // Only zeros were found, so `000` and `-0` both give plain 0. For `-007` first ends at 3,
        // and the single digit `7` is passed on with the negative flag.
        if (first == text.size()) return make_integer(0);
        return integer_from_decimal(text.data() + first, text.size() - first, negative);
      }
    }
    return intern_string(text.c_str());
  }

  // After `<!`.
  Dag special() {
    next();
    if (c_ == '-') {
      next();
      if (c_ != '-') fail(MSG_BAD_SPECIAL);
      // The text is kept as written: neither comments nor CDATA sections go through convert(), so
      // entities in them are not decoded.
      return call_with_string("COMMENT", text_until("-->"));
    }
    if (c_ == '[') {
      for (const char* p = "CDATA["; *p; ++p) {
        next();
        if (c_ != *p) fail(MSG_BAD_SPECIAL);
      }
      return call_with_string("CDATA", text_until("]]>"));
    }
    if (!is_name_start(c_)) fail(MSG_BAD_SPECIAL);
    // A declaration keeps its name in the head: `<!DOCTYPE note>` becomes SPECIAL_DOCTYPE with the
    // string "note". The first `>` ends it.
    std::string head = SPECIAL_PREFIX + name(MSG_BAD_SPECIAL);
    skip_white();
    // A sequence of length 1 has no operands. Writer::function recognises this shape and writes
    // the declaration back without a space or text.
    if (c_ == '>') return call(head.c_str(), new_dag_zeroed(1, TAG_EXPSEQ));
    std::string text;
    while (c_ != '>') {
      text.push_back(static_cast<char>(c_));
      next();
    }
    return call_with_string(head.c_str(), text);
  }

  // Reads an element whose `<` is the current character; leaves its closing `>` current.
  Item element(std::uint32_t depth) {
    // Tested before anything is read or built at this level. Comments, declarations and closing
    // tags come through here too, so each counts as one level below the element that contains it.
    if (depth > XML_MAX_NESTING || error_recursion_limit_reached()) fail(MSG_TOO_DEEP);
    next();
    Item item;
    if (c_ == '!') {
      item.node = special();
      return item;
    }
    if (c_ == '/') {
      next();
      item.closing = name(MSG_BAD_TAG_START);
      item.is_closing = true;
      skip_white();
      if (c_ != '>') fail(MSG_CLOSING_END);
      return item;
    }
    std::string tag = name(MSG_BAD_TAG_START);
    std::vector<Word> attributes;
    bool empty = false;
    for (;;) {
      skip_white();
      if (c_ == '/') {
        next();
        if (c_ != '>') fail(MSG_EMPTY_END);
        empty = true;
        break;
      }
      if (c_ == '>') break;
      // attribute() leaves the character after the value current, so the loop goes on without a
      // next(). A `/` or `>` directly after a value is therefore still seen as the end of the tag.
      attributes.push_back(attribute().ref);
    }
    std::vector<Word> children;
    if (!empty) content(tag, depth, children);
    // Slot 0 is not an operand, hence the extra one: two children need length 3 and go to slots 1
    // and 2. An element without children still gets a sequence, of length 1.
    Dag args = new_dag_zeroed(static_cast<std::uint32_t>(children.size() + 1), TAG_EXPSEQ);
    for (std::size_t i = 0; i < children.size(); ++i) args[static_cast<std::uint32_t>(i + 1)] = children[i];
    Dag head = intern_name((ELEMENT_PREFIX + tag).c_str());
    if (attributes.empty()) {
      item.node = new_dag3(TAG_FUNCTION, head.ref, args.ref);
    } else {
      // A single attribute is stored as the bare equation and several as a sequence of equations.
      // Writer::function accepts both shapes, so the two must change together.
      Dag attrs(attributes[0]);
      if (attributes.size() > 1) {
        attrs = new_dag_zeroed(static_cast<std::uint32_t>(attributes.size() + 1), TAG_EXPSEQ);
        for (std::size_t i = 0; i < attributes.size(); ++i) attrs[static_cast<std::uint32_t>(i + 1)] = attributes[i];
      }
      item.node = new_dag4(TAG_FUNCTION, head.ref, args.ref, attrs.ref);
    }
    return item;
  }

  // name = value, the name current; leaves the character after the value.
  Dag attribute() {
    std::string key = name(MSG_BAD_ATTRIBUTE_START);
    skip_white();
    if (c_ != '=') fail(MSG_EQUALS_EXPECTED);
    next();
    skip_white();
    std::string value;
    if (c_ == '"' || c_ == '\'') {
      int quote = c_;
      // The raw text is collected up to the same kind of quote and decoded only afterwards, so
      // `&quot;` inside a value does not end it.
      for (next(); c_ != quote; next()) value.push_back(static_cast<char>(c_));
      next();
    } else {
      // An unquoted value stops at white space, `/` or `>`, and that character stays current for
      // element(). In `<a n=5/>` the value is 5 and the tag is still seen as empty.
      for (; !is_white(c_) && c_ != '/' && c_ != '>'; next()) value.push_back(static_cast<char>(c_));
    }
    return new_dag3(TAG_EQUATION, intern_string(key.c_str()).ref, convert(value, true).ref);
  }

  // The children up to the closing tag of `tag`, whose `>` is left current.
  void content(const std::string& tag, std::uint32_t depth, std::vector<Word>& children) {
    // With splitting, white space separates texts and quotes group them: `a b "c d"` gives three
    // children, a, b and c d. Without it, inner white space and quotes are ordinary text, and only
    // white space at both ends is dropped.
    bool split = (flags_ & XML_SPLIT_TEXT) != 0;
    std::string text;
    auto flush = [&] {
      while (!text.empty() && is_white(static_cast<unsigned char>(text.back()))) text.pop_back();
      if (!text.empty()) children.push_back(convert(text, true).ref);
      text.clear();
    };
    // Entered with the `>` of the opening tag current. Every branch ends on the last character it
    // used, such as a child's `>` or a closing quote, so the loop's next() moves to fresh input.
    for (next();; next()) {
      if (c_ == '<') {
        flush();
        // The closing tag also arrives through element(), as an Item with is_closing set; it ends
        // this list of children and is not added to it.
        Item child = element(depth + 1);
        if (child.is_closing) {
          if (child.closing != tag) fail(MSG_TAG_MISMATCH);
          return;
        }
        children.push_back(child.node.ref);
      } else if (split && is_white(c_)) {
        flush();
      } else if (split && (c_ == '"' || c_ == '\'')) {
        flush();
        int quote = c_;
        for (next(); c_ != quote; next()) text.push_back(static_cast<char>(c_));
        // Number conversion is off here, so a quoted `"12"` stays a string while a bare 12 may
        // become an integer. An empty pair of quotes still adds an empty string, unlike flush,
        // which drops empty text.
        children.push_back(convert(text, false).ref);
        text.clear();
      } else if (!text.empty() || !is_white(c_)) {
        // White space before a text only lays the document out.
        text.push_back(static_cast<char>(c_));
      }
    }
  }

  XmlGetChar get_;
  XmlEndOfInput end_;
  XmlReadError error_;
  std::uint32_t flags_;
  void* user_;
  int c_ = 0;
  // Characters accepted so far, newlines included.
  std::int64_t position_ = 0;
  long lines_ = 0;
};

// ---- Writer ----
class Writer {
 public:
  explicit Writer(std::uint32_t flags) : flags_(flags) {}

  void write(Dag d, std::uint32_t depth) {
    if (depth > XML_MAX_NESTING || error_recursion_limit_reached()) fail(MSG_TOO_DEEP);
    // Errors raised through kernel_error take the longer way: capture_hook keeps the message and
    // xml_write reports it after the unwind. fail() reports at once and throws XmlStop.
    if (!d) kernel_error(MSG_BAD_OBJECT);
    switch (d.type()) {
      case INTPOS:
      case INTNEG:
        lineout_puts(integer_to_decimal(d).c_str());
        return;
      case STRING:
        string(names_symbol_text(d));
        return;
      case FUNCTION:
        function(d, depth);
        return;
      default:
        kernel_error(MSG_BAD_OBJECT);
    }
  }

 private:
  [[noreturn]] static void fail(const char* message) {
    lineout_error(message);
    throw XmlStop{};
  }

  // Each source character is looked at once, so the `&` of an entity just written is not escaped
  // again.
  static void escaped(const char* text) {
    for (const char* p = text; *p; ++p) {
      switch (*p) {
        case '"': lineout_puts("&quot;"); break;
        case '&': lineout_puts("&amp;"); break;
        case '\'': lineout_puts("&apos;"); break;
        case '<': lineout_puts("&lt;"); break;
        case '>': lineout_puts("&gt;"); break;
        // The cast keeps bytes above 127 from reaching lineout_putc as negative values where char
        // is signed.
        default: lineout_putc(static_cast<unsigned char>(*p));
      }
    }
  }

  void string(const char* text) const {
    bool quoted = false;
    // Only strings containing white space are quoted, so that a reader with XML_SPLIT_TEXT gets `a
    // b` back as one child. The quotes are written outside the escaping and stay literal.
    if ((flags_ & XML_QUOTE_STRINGS) != 0)
      for (const char* p = text; *p && !quoted; ++p) quoted = is_white(static_cast<unsigned char>(*p));
    if (quoted) lineout_putc('"');
    if ((flags_ & XML_ESCAPE) != 0)
      escaped(text);
    else
      lineout_puts(text);
    if (quoted) lineout_putc('"');
  }

  // The one STRING argument of a comment, CDATA section or declaration, or null.
  static const char* string_argument(Dag args) {
    // Length 2 means exactly one operand, since slot 0 is not one.
    if (args.length() != 2 || !args.op(1) || args.op(1).type() != STRING) return nullptr;
    return names_symbol_text(args.op(1));
  }

  void attribute(Dag a) const {
    // The key must be a string that is also a valid name, because it is written without quotes or
    // escaping. Reader::attribute builds the same shape: an equation of a string and a value.
    if (!a || a.type() != EQUATION || !a.op(1) || a.op(1).type() != STRING ||
        !is_tag_name(names_symbol_text(a.op(1))) || !a.op(2))
      fail(MSG_BAD_ATTRIBUTE);
    Dag value = a.op(2);
    std::uint32_t type = value.type();
    if (type != INTPOS && type != INTNEG && type != STRING) fail(MSG_BAD_ATTRIBUTE);
    lineout_space();
    lineout_puts(names_symbol_text(a.op(1)));
    lineout_putc('=');
    if (type == STRING) {
      lineout_putc('"');
      // Attribute strings are escaped whatever XML_ESCAPE says, because a raw `"` would end the
      // value early.
      escaped(names_symbol_text(value));
      lineout_putc('"');
      return;
    }
    bool bare = (flags_ & XML_BARE_NUMBERS) != 0;
    if (!bare) lineout_putc('"');
    lineout_puts(integer_to_decimal(value).c_str());
    if (!bare) lineout_putc('"');
  }

  void function(Dag d, std::uint32_t depth) {
    Dag head = d.op(1);
    if (!head || head.type() != NAME) fail(MSG_NAMED_FUNCTION);
    const char* name = names_symbol_text(head);
    Dag args = d.op(2);
    if (std::strcmp(name, "COMMENT") == 0 || std::strcmp(name, "CDATA") == 0) {
      // The name is already known to be one of the two, so its second letter is enough to tell
      // them apart.
      bool comment = name[0] == 'C' && name[1] == 'O';
      const char* text = string_argument(args);
      if (text == nullptr) fail(comment ? MSG_COMMENT_ARGUMENT : MSG_CDATA_ARGUMENT);
      lineout_puts(comment ? "<!--" : "<![CDATA[");
      lineout_puts(text);
      lineout_puts(comment ? "-->" : "]]>");
      return;
    }
    if (starts_with(name, SPECIAL_PREFIX)) {
      // A declaration read with nothing after its name has no argument: it goes back the same.
      bool bare = args && args.length() == 1;
      const char* text = bare ? "" : string_argument(args);
      if (text == nullptr) fail(MSG_SPECIAL_ARGUMENT);
      lineout_puts("<!");
      lineout_puts(name + std::strlen(SPECIAL_PREFIX));
      if (!bare) {
        lineout_space();
        lineout_puts(text);
      }
      lineout_putc('>');
      return;
    }
    // The prefix is optional: OM_a and a plain a both give `<a>`. Only one is removed, so an
    // element that was itself called OM_a, read as OM_OM_a, keeps its name.
    if (starts_with(name, ELEMENT_PREFIX)) name += std::strlen(ELEMENT_PREFIX);
    if (!is_tag_name(name)) fail(MSG_BAD_FUNCTION_NAME);
    lineout_putc('<');
    lineout_puts(name);
    // The length includes slot 0, so a call with head and arguments has length 3 and only a longer
    // one can hold attributes in slot 3.
    if (d.length() > 3 && d.op(3)) {
      Dag attrs = d.op(3);
      if (attrs.type() == EXPSEQ)
        for (std::uint32_t i = 1; i < attrs.length(); ++i) attribute(attrs.op(i));
      else
        attribute(attrs);
    }
    std::uint32_t count = args ? args.length() - 1 : 0;
    if (count == 0) {
      lineout_puts("/>");
      return;
    }
    lineout_putc('>');
    for (std::uint32_t i = 1; i <= count; ++i) {
      // Separates the children, so the integers 1 and 2 come out as `<a> 1 2 </a>` and not run
      // together as 12. Without XML_SPLIT_TEXT the reader takes that content as one text.
      lineout_space();
      write(args.op(i), depth + 1);
    }
    lineout_space();
    lineout_puts("</");
    lineout_puts(name);
    lineout_putc('>');
  }

  std::uint32_t flags_;
};

}  // namespace

Dag xml_read(XmlGetChar get_char, XmlEndOfInput on_end_of_input, XmlReadError on_error,
             std::uint32_t flags, void* user_data) {
  // Each callback is replaced on its own when null, so a caller can supply some and leave the rest
  // to standard input and standard error.
  Reader reader(get_char ? get_char : default_get_char,
                on_end_of_input ? on_end_of_input : default_end_of_input,
                on_error ? on_error : default_read_error, flags, user_data);
  captured_error.captured = false;
  ErrorHookScope hook(capture_hook);
  FrameScope frame;
  try {
    // The final dag_canonical step stays inside the try, so a kernel error raised there also
    // reaches the caller's callback and gives a null result.
    return dag_canonical(reader.read_root());
  } catch (const XmlStop&) {
  } catch (const KernelUnwind& unwind) {
    // Only an error whose message was captured is turned into a report; other unwinds are not for
    // this function to end and go on to the outer handler.
    if (unwind.code != UNWIND_ERROR || !captured_error.captured) throw;
    reader.report(captured_error.message);
  }
  return DAG_NULLREF;
}

void xml_write(Dag d, PutCharFn put_char, OutputErrorFn on_error, int width, std::uint32_t flags,
               void* user_data) {
  // The line output state is shared with other writers. Restoring it in a destructor covers the
  // rethrow below as well as the normal return.
  LineoutState saved = lineout_save();
  struct Restore {
    LineoutState state;
    ~Restore() { lineout_restore(state); }
  } restore{saved};
  lineout_set(put_char, on_error, nullptr, width, user_data);
  Writer writer(flags);
  captured_error.captured = false;
  ErrorHookScope hook(capture_hook);
  FrameScope frame;
  try {
    writer.write(d, 1);
  } catch (const XmlStop&) {
  } catch (const KernelUnwind& unwind) {
    if (unwind.code != UNWIND_ERROR || !captured_error.captured) throw;
    // Restore has not run yet at this point, so the message goes to the on_error set for this call
    // and not to the previous owner's.
    lineout_error(captured_error.message);
  }
}
