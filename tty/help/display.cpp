// Help topic display: the help session over the help path, finding and showing a topic or its
// candidates, "?" queries, and how failures come back from inside a help operation.
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/arena/arena.h"
#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "tty/help/front.h"
#include "tty/help/front_internal.h"
#include "tty/help/helpdb.h"
#include "tty/help/limits.h"
#include "tty/help/messages.h"
#include "tty/help/query.h"
#include "tty/tty.h"

namespace {

// Holds the search results, not the session. It stays when the session is closed and is used again
// by the next one.
Arena* help_arena = nullptr;  // lives for the whole run
HelpSet* session = nullptr;
// Filled by help_throw and read through help_failure_text. The next failure overwrites it.
std::string error_text;       // the failure in progress

// The help library's message callback: the failure goes back to the help operation.
int throw_message(const char* message) { help_throw(message); }

int default_put_char(void*, int c) { return std::putchar(c) == EOF ? 1 : 0; }
int default_put_attribute(void*, int) { return 0; }

// Travels as a void pointer through help_load to show_page, so it must outlive that call.
struct PageContext {
  void* cookie;
  FmtPutChar put_char;
  FmtPutAttribute put_attribute;
  int width;
  const char* section;
};

// A read position in a page whose length is given, so the text needs no NUL at its end.
struct TextSource {
  const std::uint8_t* text;
  std::uint32_t length;
  std::uint32_t at;
};

int text_char(void* source) {
  auto* s = static_cast<TextSource*>(source);
  // Bytes are unsigned here, so 255 comes back as 255 and cannot be taken for the -1 that ends the
  // page.
  return s->at < s->length ? s->text[s->at++] : -1;
}

void put_text(const PageContext& ctx, const char* text) {
  for (const char* p = text; *p != '\0'; ++p)
    ctx.put_char(ctx.cookie, static_cast<unsigned char>(*p));
}

// Plain text: printable characters and newlines; an ESC stretch is written as it is, and the
// stretch after it is dropped.
void show_plain(const PageContext& ctx, const std::uint8_t* text, std::uint32_t length) {
  enum { NORMAL, VERBATIM, DROPPED } state = NORMAL;
  constexpr std::uint8_t ESC = 27;
  for (std::uint32_t i = 0; i < length; ++i) {
    std::uint8_t c = text[i];
    if (c == ESC) {
      // Each ESC moves one state on: normal, verbatim, dropped, normal again. With ESC before b, c
      // and d, the text a b c d comes out as abd.
      state = state == NORMAL ? VERBATIM : state == VERBATIM ? DROPPED : NORMAL;
      continue;
    }
    // In normal text tabs, other control characters and bytes above 126 are left out; in a
    // verbatim stretch they pass.
    if (state == VERBATIM || (state == NORMAL && ((c >= 32 && c <= 126) || c == '\n')))
      ctx.put_char(ctx.cookie, c);
  }
}

void show_page(void* user, std::uint32_t name_length, const char* name, std::uint32_t text_length,
               const std::uint8_t* text, int active) {
  const auto& ctx = *static_cast<const PageContext*>(user);
  // The name comes with a length, so the comparison is bounded by it.
  std::size_t n = std::min<std::size_t>(name_length, HELP_WORKSHEET_NAME_CHARS);
  if (active != 0 || std::strncmp(name, "worksheet", n) == 0) {
    put_text(ctx, HELP_MSG_WORKSHEET_ONLY);
    return;
  }
  // A leading brace marks a worksheet page, which has its own renderer; other text is shown as
  // plain text. The length is tested first because an empty page has no first byte.
  if (text_length > 0 && text[0] == '{') {
    TextSource source{text, text_length, 0};
    ws_render_page(ctx.section, text_char, &source, ctx.put_char, ctx.put_attribute, ctx.width,
                   ctx.cookie);
    return;
  }
  show_plain(ctx, text, text_length);
}

// Arena and session are tested separately, so after help_session_close only the session is built
// again. When help_init fails, throw_message throws out of it; session stays null and the next
// display tries again.
HelpSet* session_open() {
  if (help_arena == nullptr) {
    help_arena = arena_create(ARENA_ALIGN8, "help");
    if (help_arena == nullptr) kernel_error(HELP_MSG_NO_ARENA);
  }
  if (session == nullptr) {
    session = help_init(help_path_entries(), throw_message);
    if (session == nullptr) kernel_error(HELP_MSG_NO_SESSION);
  }
  return session;
}

// The candidates of an inexact query: sub-topics below the query's parts and repeated names
// are left out.
void list_candidates(const PageContext& ctx, HelpResult* candidates, const std::string& query) {
  put_text(ctx, HELP_MSG_CANDIDATES);
  const char* previous = nullptr;
  for (HelpResult* c = candidates; c != nullptr; c = c->next) {
    // Commas inside the query's length belong to the query itself; one at or after it starts a
    // sub-topic. For the query plot, plot3d is listed and plot,color is not. For plot,co the comma
    // at index 4 is passed over and plot,color is listed.
    const char* comma = std::strchr(c->name, ',');
    while (comma != nullptr && static_cast<std::size_t>(comma - c->name) < query.size())
      comma = std::strchr(comma + 1, ',');
    if (comma != nullptr) continue;
    // Compared over the current name's length, so a name is left out when it equals the previous
    // one or is the beginning of it. Names dropped as sub-topics do not count as previous.
    bool repeated =
        previous != nullptr && std::strncmp(previous, c->name, std::strlen(c->name)) == 0;
    previous = c->name;
    if (repeated) continue;
    put_text(ctx, "   ");
    put_text(ctx, c->name);
    put_text(ctx, "\n");
  }
}

}  // namespace

void help_throw(const char* message) {
  try {
    // The text is copied because callers pass messages from local buffers, which are gone once the
    // exception unwinds them.
    error_text = message != nullptr ? message : "";
  } catch (const std::bad_alloc&) {
    error_text.clear();
    error_text.shrink_to_fit();
    // What the copy could not hold: the fixed text, which needs no memory of its own.
    throw HelpThrown{HELP_MSG_MEMORY};
  }
  // The null tells help_failure_text to take the text from error_text.
  throw HelpThrown{nullptr};
}

Dag help_default_on_error(void*, const char* message) {
  std::fprintf(stderr, HELP_MSG_DEFAULT_ERROR, message);
  return NULL_DAG;
}

// While help_guarded has this hook in place, a kernel error turns into the same exception as a
// help error.
void help_kernel_error_hook(const char* message) { help_throw(message); }

HelpMessageFn help_throw_callback() { return throw_message; }

// The pointer may lead into error_text, so it holds only until the next help_throw.
const char* help_failure_text(const HelpThrown& thrown) {
  return thrown.fixed_text != nullptr ? thrown.fixed_text : error_text.c_str();
}

// The session is cleared before the shutdown because help_shutdown can report a failed close
// through throw_message, which throws. Otherwise session would still point to a set whose arena is
// destroyed.
void help_session_close() {
  HelpSet* open = session;
  session = nullptr;
  if (open != nullptr) help_shutdown(open);
}

// Given a text, it shows that page and touches no database. Otherwise it searches the help path:
// one match is shown, several are listed, and none leads to candidates by prefix. Failures are
// thrown, so callers run it inside help_guarded.
void help_display(const char* topic, const char* section, const char* text, FmtPutChar put_char,
                  FmtPutAttribute put_attribute, int width, void* cookie) {
  if (put_char == nullptr) put_char = default_put_char;
  if (put_attribute == nullptr) put_attribute = default_put_attribute;
  PageContext ctx{cookie, put_char, put_attribute, width, section};
  if (text != nullptr) {
    const char* title = topic != nullptr ? topic : "help";
    tty_set_pager_title(title);
    show_page(&ctx, static_cast<std::uint32_t>(std::strlen(title)), title,
              static_cast<std::uint32_t>(std::strlen(text)),
              reinterpret_cast<const std::uint8_t*>(text), 0);
    return;
  }
  HelpSet* set = session_open();
  tty_set_pager_title("help");
  // A private copy, cut to HELP_TOPIC_COPY_CHARS, because normalizing changes the text in place.
  std::string name(topic != nullptr ? topic : "", 0,
                   std::min(std::strlen(topic != nullptr ? topic : ""), HELP_TOPIC_COPY_CHARS));
  help_normalize_topic(name.data());
  // Normalizing may move the NUL forward. The size must follow it, since the candidate search
  // below works with the size.
  name.resize(std::strlen(name.c_str()));

  HelpResult* found = help_search(set, help_arena, name.c_str());
  if (found != nullptr && found->next == nullptr) {
    std::string title = found->name;
    tty_set_pager_title(title.c_str());
    help_load(set, title.c_str(), show_page, &ctx);
    return;
  }
  if (found != nullptr) {
    put_text(ctx, HELP_MSG_MULTIPLE);
    for (HelpResult* r = found; r != nullptr; r = r->next) {
      put_text(ctx, "   ");
      put_text(ctx, r->name);
      put_text(ctx, "\n");
    }
    return;
  }
  std::string query = name;
  HelpResult* candidates =
      help_browse(set, help_arena, query.c_str(), HELP_BROWSE_PREFIX, HELP_CANDIDATE_LIMIT);
  // The second try uses only the start of the topic. A query that is already that short would just
  // repeat the first search. The query itself is shortened because list_candidates measures commas
  // against its length.
  if (candidates == nullptr && query.size() > HELP_CANDIDATE_SHORT_PREFIX) {
    query.resize(HELP_CANDIDATE_SHORT_PREFIX);
    candidates =
        help_browse(set, help_arena, query.c_str(), HELP_BROWSE_PREFIX, HELP_CANDIDATE_LIMIT);
  }
  if (candidates == nullptr) {
    char message[128];
    std::snprintf(message, sizeof message, HELP_MSG_NOT_FOUND, name.c_str());
    // The message is a local buffer, which help_throw copies before it leaves this function.
    help_throw(message);
  }
  list_candidates(ctx, candidates, query);
}

void help_query_text(const char* query, FmtPutChar put_char, FmtPutAttribute put_attribute,
                     HelpErrorFn on_error, int width, void* cookie) {
  if (on_error == nullptr) on_error = help_default_on_error;
  // The boundary where exceptions from parsing and display end: each failure becomes one call of
  // on_error.
  help_guarded(on_error, cookie, [&] {
    const char* topic = nullptr;
    const char* section = nullptr;
    help_parse_query(query, &topic, &section);
    help_display(topic, section, nullptr, put_char, put_attribute, width, cookie);
  });
}

void help_terminal_query(const char* query) {
  help_query_text(query, tty_pager_putc, tty_set_attribute, tty_help_error,
                  tty_settings.screenwidth - 1, nullptr);
}

void help_front_install() {
  tty_services.help_stream_request = help_stream_request;
  tty_services.help_query = help_terminal_query;
}

const char* help_kernel_error_text() {
  Dag message = error_lasterror_name ? error_lasterror_name.op(1) : Dag();
  // Falls back to the memory message when no error name is recorded or its first operand is not a
  // symbol.
  return dag_is_symbol(message) ? names_symbol_text(message) : HELP_MSG_MEMORY;
}
