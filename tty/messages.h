// Texts of the text terminal, in one place.
#pragma once

#include "kernel/kopts/messages.h"

constexpr const char* TTY_VERSION_FORMAT = "TTY Solvi, %s, %s, %s";
constexpr const char* TTY_RELEASE = "Release 5";
constexpr const char* TTY_PLATFORM = "IBM INTEL LINUX";
constexpr const char* TTY_BUILD_DATE = "Jan 11 1998";

constexpr const char* TTY_OPERAND_TEXT = "[file]";
constexpr const char* MSG_USAGE = "Usage: %s";
constexpr const char* MSG_OPEN_ON_ZERO = "orvex: could not open \"%s\" on descriptor 0\n";
constexpr const char* MSG_UNEXPECTED_END = "orvex: unexpected end of input\n";
constexpr const char* MSG_TTY_REOPEN = "orvex: got %d when trying to open \"%s\"\n";
constexpr const char* MSG_NO_FILTER_MODE = "orvex: LaTeX filter mode (-l) is not available in this version\n";
constexpr const char* TTY_DEVICE = "/dev/tty";

constexpr const char* MSG_PRINTING_ERROR = "Printing error, ";
constexpr const char* MSG_PLOTTING_ERROR = "Plotting error, ";
constexpr const char* MSG_HELP_ERROR = "Help error, ";
constexpr const char* MSG_WARNING = "Warning, ";
constexpr const char* MSG_CALLBACK = "Error, callback is only available in OEM versions";
constexpr const char* MSG_INTERRUPTED = "Interrupted";
constexpr const char* MSG_ON_LINE = "on line %ld, ";
constexpr const char* MSG_SYNTAX_ERROR = "syntax error, ";
constexpr const char* MSG_NO_PLOT_DEVICE = "plot devices are not available in this version";
constexpr const char* MSG_SYSTEM_DISABLED = kopts_messages::system_calls_disabled;
constexpr const char* MSG_ERROR_PREFIX = "Error, ";
constexpr const char* MSG_NO_HELP = "no help database is available";

constexpr const char* MSG_STATUS_HEAD = "bytes used=";
constexpr const char* MSG_PAGER_PROMPT = "-- More: %s --";
