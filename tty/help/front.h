// The help front of the terminal: help pages rendered as text, topic display, "?" queries and
// the kernel's help stream requests.
#pragma once

#include "formatter/render.h"
#include "kernel/core/dag.h"

// Failures reach the caller once, as one message; the answer is the request's.
using HelpErrorFn = Dag (*)(void* cookie, const char* message);
// The next character of a page, or -1 (0 also ends it).
using WsGetChar = int (*)(void* source);

// Renders a worksheet page as wrapped text: everything, or the paragraphs of one section.
// Malformed records raise kernel errors.
void ws_render_page(const char* section, WsGetChar get_char, void* source, FmtPutChar put_char,
                    FmtPutAttribute put_attribute, int width, void* cookie);

// Closes the session of the help path; the next display opens it again.
void help_session_close();
// Shows a topic of the help path, or the given page text (topic its title).
void help_display(const char* topic, const char* section, const char* text, FmtPutChar put_char,
                  FmtPutAttribute put_attribute, int width, void* cookie);
// A typed query: "?", "??" or "???" and a topic.
void help_query_text(const char* query, FmtPutChar put_char, FmtPutAttribute put_attribute,
                     HelpErrorFn on_error, int width, void* cookie);
// One INTERFACE_HELP request: setpath, display, insert or delete.
Dag help_stream_request(Dag arguments, FmtPutChar put_char, FmtPutAttribute put_attribute,
                        HelpErrorFn on_error, int width, void* cookie);

// The terminal's "?" line, through its pager.
void help_terminal_query(const char* query);
// Connects the terminal's help hooks to the help front.
void help_front_install();
