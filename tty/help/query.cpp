// Help queries and topic names: "?", "??" and "???" with their special forms, and topic
// normalisation.
#include "tty/help/query.h"

#include <cctype>
#include <cstring>

#include "tty/help/limits.h"

namespace {

// W: the query from its start without white space; longer queries are cut there.
char work_text[HELP_QUERY_WORK_CHARS + 1];

struct FixedForm {
  const char* query;
  const char* topic;
};

// Compared after every "`" has left the work text.
constexpr FixedForm OPERATOR_FORMS[] = {
    {"?", "help"},        {"?'", "uneval"},   {"?\"", "string"},  {"?,", "comma"},
    {"?:=", "assignment"}, {"?%", "ditto"},    {"?$", "dollar"},   {"?-", "arithop"},
    {"?+", "arithop"},    {"?*", "arithop"},  {"?/", "arithop"},  {"?**", "arithop"},
    {"?^", "arithop"},
};

bool printable(char c) {
  auto code = static_cast<unsigned char>(c);
  return code >= 32 && code <= 127;
}

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool is_separator(char c) { return c == ',' || c == '[' || c == ']' || c == '/'; }

void remove_all(char* text, char c) {
  char* out = text;
  for (const char* p = text; *p != '\0'; ++p)
    if (*p != c) *out++ = *p;
  *out = '\0';
}

}  // namespace

void help_parse_query(const char* query, const char** topic, const char** section) {
  const char* start = query;
  *section = nullptr;
  if (query[0] != '\0' && query[1] == '?' && query[2] == '?' && printable(query[3])) {
    *section = "examples";
    start = query + 2;
  } else if (query[0] != '\0' && query[1] == '?' && printable(query[2])) {
    *section = "usage";
    start = query + 1;
  }

  std::size_t n = 0;
  for (const char* p = start; *p != '\0' && n < HELP_QUERY_WORK_CHARS; ++p)
    if (!is_space(*p)) work_text[n++] = *p;
  work_text[n] = '\0';

  char* w = work_text;
  // Tested before the trailing ";" or ":" is cut, which would turn both of these into a plain "?".
  if (std::strcmp(w, "?;") == 0 || std::strcmp(w, "?:") == 0) {
    *topic = ";";
    return;
  }
  if (std::strcmp(w, "?::") == 0) {
    *topic = "procedure,paramtype";
    return;
  }
  if (n > 0 && (w[n - 1] == ';' || w[n - 1] == ':')) w[--n] = '\0';
  // Has to come before remove_all, which would leave just "?".
  if (std::strcmp(w, "?`") == 0) {
    *topic = "symbol";
    return;
  }
  remove_all(w, '`');
  // Compared whole, before the loop below drops or rewrites characters such as "'" and "/".
  for (const FixedForm& form : OPERATOR_FORMS) {
    if (std::strcmp(w, form.query) == 0) {
      *topic = form.topic;
      return;
    }
  }

  // Works in place, as out never passes p. The leading "?" is skipped and "?linalg[det]" becomes
  // "linalg,det"; a dot or quote vanishes without a comma.
  char* out = w;
  for (const char* p = w[0] != '\0' ? w + 1 : w; *p != '\0'; ++p) {
    if (*p == ',' || *p == '[' || *p == '/')
      *out++ = ',';
    else if (*p != ']' && *p != '.' && *p != '\'')
      *out++ = *p;
  }
  *out = '\0';
  *topic = w;
}

// The text never grows, so the caller's buffer is large enough. "linalg [ det ]" becomes
// "linalg,det", while a run at the start stays as a comma: "[a" gives ",a".
char* help_normalize_topic(char* text) {
  char* out = text;
  const char* p = text;
  while (*p != '\0') {
    if (is_space(*p)) {
      ++p;
      continue;
    }
    if (!is_separator(*p)) {
      *out++ = *p++;
      continue;
    }
    while (*p != '\0' && (is_separator(*p) || is_space(*p))) ++p;
    // A run at the end goes; anywhere else it is one comma.
    if (*p != '\0') *out++ = ',';
  }
  *out = '\0';
  return text;
}
