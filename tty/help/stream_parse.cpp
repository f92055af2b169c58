// The help stream's requests read into their records; help text made into a worksheet page.
#include "tty/help/stream_parse.h"

#include <cstdio>
#include <cstring>

#include "kernel/core/names.h"
#include "tty/help/limits.h"
#include "tty/help/messages.h"
#include "tty/help/query.h"

namespace {

// Callers test a value here before they read its text with names_symbol_text.
bool is_text(Dag d) { return dag_is_symbol(d); }

// Text = TEXT(strings): the page they make, a worksheet text already or plain lines made one
// paragraph; false when an element is not a name or string.
bool help_text_to_worksheet(Dag strings, std::string& page);

// A null value gives false, and so does a string with the same text, because the type must be
// NAME.
bool is_named(Dag d, const char* name) {
  return d && d.type() == NAME && std::strcmp(names_symbol_text(d), name) == 0;
}

// One named parameter into the request; an error text when it does not fit its name.
const char* take_parameter(HelpRequest& r, const char* name, Dag value) {
  if (std::strcmp(name, "topic") == 0) {
    if (!is_text(value)) return HELP_MSG_TOPIC_NAME;
    r.topic = names_symbol_text(value);
    r.has_topic = true;
  } else if (std::strcmp(name, "browser") == 0) {
    if (!is_text(value)) return HELP_MSG_BROWSER_NAME;
    r.browser = names_symbol_text(value);
  } else if (std::strcmp(name, "section") == 0) {
    if (!is_text(value)) return HELP_MSG_SECTION_NAME;
    r.section = names_symbol_text(value);
  } else if (std::strcmp(name, "helpfile") == 0 || std::strcmp(name, "library") == 0) {
    // Both spellings fill the same field, so when both are given the later one wins.
    if (!is_text(value)) return HELP_MSG_HELPFILE_NAME;
    r.helpfile = names_symbol_text(value);
  } else if (std::strcmp(name, "description") == 0) {
    if (!is_text(value)) return HELP_MSG_DESCRIPTION_NAME;
    r.description = names_symbol_text(value);
  } else if (std::strcmp(name, "parent") == 0) {
    if (!is_text(value)) return HELP_MSG_PARENT_NAME;
    r.parent = names_symbol_text(value);
    // Normalizing works in place on the string's buffer, so the resize then cuts the string at its
    // first NUL. Without it, size() could still count characters after a shortened name.
    help_normalize_topic(r.parent.data());
    r.parent.resize(std::strlen(r.parent.c_str()));
    r.has_parent = true;
  } else if (std::strcmp(name, "active") == 0) {
    if (!is_named(value, "true") && !is_named(value, "false")) return HELP_MSG_ACTIVE;
    r.active = is_named(value, "true") ? 1 : 0;
  } else if (std::strcmp(name, "text") == 0) {
    if (!value || value.type() != FUNCTION || !is_named(value.op(1), "TEXT") ||
        value.op(2).type() != EXPSEQ)
      return HELP_MSG_TEXT;
    // Just the sequence inside TEXT is kept here. The page is made once the whole request has been
    // read and checked.
    r.text = value.op(2);
  } else if (std::strcmp(name, "aliases") == 0) {
    if (!value || value.type() != LIST || value.op(1).type() != EXPSEQ) return HELP_MSG_ALIASES;
    Dag items = value.op(1);
    std::vector<HelpAlias> aliases;
    // Operands count from 1 and length() is one more than their number, so three aliases are read
    // at 1, 2 and 3.
    for (std::uint32_t i = 1; i < items.length(); ++i) {
      if (!is_text(items.op(i))) return HELP_MSG_ALIASES;
      // Each alias goes in at the front, so a, b, c is stored as c, b, a. The next pointers stay
      // null for now, because inserting moves the elements.
      aliases.insert(aliases.begin(), HelpAlias{0, nullptr, names_symbol_text(items.op(i))});
    }
    r.aliases = std::move(aliases);
  } else {
    return HELP_MSG_NAMED_PARAMETER;
  }
  return nullptr;
}

// Makes the plain lines into one quoted text behind the header. For the strings a{b and c, total
// is 4 and the body reads a\{b, then \n and a real line break, then c.
std::string escaped_page(Dag strings, std::size_t total) {
  char header[256];
  // The header gets the length of the raw strings; the added backslashes and line breaks are not
  // counted in it.
  std::snprintf(header, sizeof header, HELP_WORKSHEET_HEADER, static_cast<long>(total));
  std::string page = header;
  std::uint32_t count = strings.length() - 1;
  for (std::uint32_t i = 1; i <= count; ++i) {
    for (const char* p = names_symbol_text(strings.op(i)); *p != '\0'; ++p) {
      // A backslash is escaped too: the page reader would otherwise drop it.
      if (*p == '\n' || *p == '"' || *p == '{' || *p == '}' || *p == '\\') page += '\\';
      page += *p;
    }
    // The break goes between strings and not after the last one.
    if (i < count) page += "\\n\n";
  }
  // Closes the text's quote and three braces, which must stay in step with what
  // HELP_WORKSHEET_HEADER leaves open.
  page += "\"}}}";
  return page;
}

// The first pass checks every element and adds up the lengths, so a false result leaves page
// untouched. An empty sequence is accepted and gives a page with no text.
bool help_text_to_worksheet(Dag strings, std::string& page) {
  std::size_t total = 0;
  std::uint32_t count = strings.length() - 1;
  for (std::uint32_t i = 1; i <= count; ++i) {
    if (!is_text(strings.op(i))) return false;
    total += std::strlen(names_symbol_text(strings.op(i)));
  }
  // The first string alone decides: if it begins with the eight characters {VERSION, the strings
  // are taken as worksheet source and joined with newlines, unescaped.
  if (count > 0 && std::strncmp(names_symbol_text(strings.op(1)), "{VERSION", 8) == 0) {
    page.clear();
    for (std::uint32_t i = 1; i <= count; ++i) {
      page += names_symbol_text(strings.op(i));
      page += '\n';
    }
    return true;
  }
  page = escaped_page(strings, total);
  return true;
}

}  // namespace

// Reads the parameters first and then checks which of them the operation needs, so their order in
// the request is free. On an error, r may already be partly filled.
const char* help_parse_request(Dag arguments, HelpRequest& r) {
  // Null or anything but a sequence counts as zero arguments and is refused as a bad request.
  std::uint32_t count = arguments && arguments.type() == EXPSEQ ? arguments.length() - 1 : 0;
  if (count < 1 || !is_text(arguments.op(1))) return HELP_MSG_BAD_REQUEST;
  r.operation = names_symbol_text(arguments.op(1));
  // setpath takes bare names instead of equations, so it returns before the parameter rules below.
  // With no names it sets an empty path.
  if (std::strcmp(r.operation, "setpath") == 0) {
    for (std::uint32_t i = 2; i <= count; ++i) {
      if (!is_text(arguments.op(i))) return HELP_MSG_SETPATH_NAMES;
      r.path_names.push_back(names_symbol_text(arguments.op(i)));
    }
    return nullptr;
  }
  for (std::uint32_t i = 2; i <= count; ++i) {
    Dag parameter = arguments.op(i);
    if (parameter.type() != EQUATION || parameter.op(1).type() != NAME)
      return HELP_MSG_NOT_EQUATION;
    if (const char* error = take_parameter(r, names_symbol_text(parameter.op(1)), parameter.op(2)))
      return error;
  }
  bool has_text = static_cast<bool>(r.text);
  bool has_browser = r.browser != nullptr;
  if (std::strcmp(r.operation, "display") == 0) {
    if (!r.has_topic && !has_text) return HELP_MSG_DISPLAY_NEEDS;
  } else if (std::strcmp(r.operation, "insert") == 0) {
    if (r.helpfile == nullptr || !r.has_topic) return HELP_MSG_INSERT_NEEDS;
    // Equal flags mean that both or neither were given; an insertion needs exactly one of them.
    if (has_text == has_browser) return HELP_MSG_TEXT_OR_BROWSER;
  } else if (std::strcmp(r.operation, "delete") == 0) {
    if (r.helpfile == nullptr) return HELP_MSG_DELETE_NEEDS;
    // As for insertion, exactly one of topic and browser must be given.
    if (r.has_topic == has_browser) return HELP_MSG_BROWSER_OR_TOPIC;
  } else {
    return HELP_MSG_UNKNOWN_OPERATION;
  }
  if (has_text && !help_text_to_worksheet(r.text, r.page)) return HELP_MSG_NO_CONVERSION;
  r.has_page = has_text;
  if (r.has_topic) {
    help_normalize_topic(r.topic.data());
    r.topic.resize(std::strlen(r.topic.c_str()));
  }
  // Linked last, when the vector no longer grows and its elements keep their addresses. The stored
  // c, b, a becomes c to b to a, the last one keeping its null. Writing i + 1 < size() also keeps
  // an empty vector out of the loop.
  for (std::size_t i = 0; i + 1 < r.aliases.size(); ++i) r.aliases[i].next = &r.aliases[i + 1];
  return nullptr;
}

