// Texts of the text terminal, in one place.
#pragma once

#include "kernel/kopts/messages.h"

// Wording that the terminal code prints as it stands or hands to a printf-style call as the
// format. A format and its call must agree in the number, order and type of arguments, though the
// two stand in different files. The printing error text is a prefix: it ends in a comma and a
// space because the detail is written straight after it.
constexpr const char* TTY_VERSION_FORMAT = "TTY Solvi, %s, %s, %s";
constexpr const char* TTY_RELEASE = "Release 5";
constexpr const char* TTY_PLATFORM = "IBM INTEL LINUX";
constexpr const char* TTY_BUILD_DATE = "Jan 11 1998";

constexpr const char* MSG_USAGE = "Usage: %s";
constexpr const char* MSG_OPEN_ON_ZERO = "orvex: could not open \"%s\" on descriptor 0\n";
constexpr const char* MSG_UNEXPECTED_END = "orvex: unexpected end of input\n";
constexpr const char* MSG_TTY_REOPEN = "orvex: got %d when trying to open \"%s\"\n";
constexpr const char* TTY_DEVICE = "/dev/tty";
constexpr const char* MSG_QUITTING = "Quitting...\n";

// The line editor's command-completion lists: under HOME, else in the first library directory.
constexpr const char* TTY_USER_COMMANDS = "%s/.orvexcmds";
constexpr const char* TTY_LIBRARY_COMMANDS = "%s/cmds";
constexpr const char* TTY_SCROLL_BACK = "\r\n----\n";
constexpr const char* TTY_LIST_END = "\r\n----\r\n";

constexpr const char* MSG_PRINTING_ERROR = "Printing error, ";
constexpr const char* MSG_PLOTTING_ERROR = "Plotting error, ";
constexpr const char* MSG_HELP_ERROR = "Help error, ";
constexpr const char* MSG_WARNING = "Warning, ";
constexpr const char* MSG_CALLBACK = "Error, callback is only available in OEM versions";
constexpr const char* MSG_INTERRUPTED = "Interrupted";
constexpr const char* MSG_ON_LINE = "on line %ld, ";
constexpr const char* MSG_SYNTAX_ERROR = "syntax error, ";
constexpr const char* MSG_NO_PLOT_DEVICE = "plot devices are not available in this version";
// Taken from the kernel's own text, so the wording is changed in one place for both.
constexpr const char* MSG_SYSTEM_DISABLED = kopts_messages::system_calls_disabled;
constexpr const char* MSG_ERROR_PREFIX = "Error, ";
constexpr const char* MSG_NO_HELP = "no help database is available";

constexpr const char* MSG_STATUS_HEAD = "bytes used=";
// The pager fills in its title and cuts the result to the screen width; the first title gives "--
// More: help --", 16 characters.
constexpr const char* MSG_PAGER_PROMPT = "-- More: %s --";

// LaTeX filter mode.
constexpr const char* MSG_INVALID_LATEX_WIDTH = "orvex: invalid LaTeX width";
constexpr const char* MSG_INVALID_SCREEN_WIDTH = "orvex: invalid screen width";
constexpr const char* MSG_INVALID_LATEX_SUBOPTION = "orvex: invalid latex sub-option\n\n";
constexpr const char* MSG_LATEX_INTERNAL = "internal error in latexFilterChar()\n";
constexpr const char* MSG_LATEX_USAGE_HEAD = "Usage: %s ... -l subOpt ...\n\n";
// Written one by one with fputs, which adds no newline, so each entry carries its own.
constexpr const char* MSG_LATEX_USAGE_LINES[] = {
    "-l l                 LaTeX Orvex output\n",
    "-l m                 .m format Orvex output\n",
    "-l t                 TTY Orvex output\n",
    "-l p                 enable plotting\n",
    "-l p=plotRoot        root for plot file names\n",
    "-l w=latexWidth      LaTeX output width in inches\n",
    "-l s=screenWidth     character output width\n",
    "-l ? or -l h         show this help information\n\n",
    "Any number of LaTeX options may be specified (each\n",
    "preceded by a new \"-l\" flag).\n",
};
// The plot number and the suffix are appended to this root, so the first plot goes to
// plotfile01.eps.
constexpr const char* TTY_LATEX_PLOT_ROOT = "plotfile";
constexpr const char* TTY_LATEX_PLOT_DEVICE = "ps";
