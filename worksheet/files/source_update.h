// The source-update engine: rewrites source text of the previous language release in place.
#pragma once

// Told of every change and warning: the caller's argument, an index into the text, the message.
using SourceUpdateCallback = void (*)(void* user, long position, const char* message);

// Rewrites the NUL-terminated text in its buffer of capacity bytes: changed names and ditto
// operators, "### WARNING: " lines above code whose meaning changed, `:` types made `::`, and the
// procedures' lexical-scoping warnings. Failures go to ws_kernel_error, whose hook leaves the
// engine; the text stays as far as it was updated. A null callback hears nothing.
void update_source_text(char* text, long capacity, SourceUpdateCallback callback, void* user);
