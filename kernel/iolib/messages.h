// The texts of iolib, writeto and appendto, in one place.
#pragma once

#include "kernel/core/messages.h"
#include "kernel/toplevel/messages.h"

namespace iolib_messages {

// Arguments.
inline constexpr char first_argument[] = "first argument to iolib must be a positive integer";
// Raised both for an integer past the stream table, such as 125, and for a number in range whose
// entry is free, so a caller cannot tell the two apart by the text.
inline constexpr char descriptor_not_in_use[] = "file descriptor not in use";
// Also the answer when the file argument is absent altogether, not only when it has the wrong
// type.
inline constexpr char file_required[] = "file name or descriptor required";
// The raw open has a text of its own because it takes no type argument: exactly a name and a mode.
inline constexpr char name_and_mode[] = "file name and mode required";
inline constexpr char name_mode_type[] = "file name, mode, and optional type required";
inline constexpr char bad_mode[] = "file mode must be READ or WRITE";
inline constexpr char bad_type[] = "file type must be TEXT or BINARY";
// Raised by the popen and raw open operations before any attempt to open; only fopen lets the two
// names through.
inline constexpr char only_with_fopen[] = "`terminal` or `default` can only be used with fopen";
// Covers a count of zero, a second count and a second `TEXT` as well as arguments of other types.
inline constexpr char byte_count_expected[] = "optional byte count and/or `TEXT` expected";
inline constexpr char data_expected[] = "string or list data expected";
// Lists are checked in full before the file is looked up or opened, so this error means that
// nothing was written.
inline constexpr char byte_out_of_range[] = "byte value is out of range";
inline constexpr char position_arguments[] = "file and optional position expected";
inline constexpr char position_value[] = "file position must be an integer or infinity";
// Shared by fprintf and sprintf, whose formats stand at different places among the arguments.
inline constexpr char format_expected[] = "format string expected";
inline constexpr char input_and_format[] = "input and format strings expected";
inline constexpr char unexpected_arguments[] = "unexpected arguments";
inline constexpr char command_expected[] = "command string and optional arguments expected";
inline constexpr char exec_arguments[] = "arguments must be strings or small integers";
inline constexpr char select_arguments[] = "timeout and at least one pipe descriptor expected";
inline constexpr char pipe_required[] = "pipe descriptor required";
inline constexpr char process_id_expected[] = "positive integer expected for process ID";
inline constexpr char directory_expected[] = "string or name expected for directory";
inline constexpr char variable_expected[] = "system environment variable name expected";

// Opening and the state of streams.
inline constexpr char already_open[] = "file already open";
inline constexpr char too_many_files[] = "too many files already open";
using toplevel_messages::redirection_disabled;
inline constexpr char file_io_disabled[] = "file I/O is disabled";
using toplevel_messages::system_calls_disabled;
inline constexpr char used_by_writeto[] = "file currently in use by writeto or appendto";
inline constexpr char raw_text_mode[] = "TEXT mode not supported for raw I/O";
inline constexpr char seek_failed[] = "could not seek to initial offset - file closed";
inline constexpr char open_for_reading[] = "file or pipe already open in READ mode";
// For the position operation, which needs something that can seek: pipes, commands, interface
// streams and the two direct channels end here.
inline constexpr char stream_and_raw_only[] = "operation only supported for STREAM and RAW files";
// For the end-of-file test, which pushes a character back and so needs the buffered file of a
// STREAM.
inline constexpr char stream_only[] = "operation only supported for STREAM files";
// Closing picks between this text and the next one by the entry's descriptor, -1 for the terminal
// and -2 for default.
inline constexpr char not_on_terminal[] = "operation not allowed on `terminal` stream";
inline constexpr char not_on_default[] = "operation not allowed on `default` stream";
using core_messages::out_of_memory;
using core_messages::object_too_large;
inline constexpr char too_many_processes[] = "too many concurrent processes";
inline constexpr char exec_returned[] = "iolib:exec";
inline constexpr char no_current_directory[] = "could not determine current directory";

// System failures, by error number; an operation on an open stream closes it and says so.
inline constexpr char permission_denied[] = "permission denied";
inline constexpr char no_such_file[] = "file or directory does not exist";
inline constexpr char invalid_descriptor[] = "internal error - invalid file descriptor";
inline constexpr char try_again[] = "operation failed, please try again";
inline constexpr char no_such_directory[] = "directory does not exist";
inline constexpr char is_directory[] = "file name refers to a directory";
inline constexpr char invalid_mode[] = "internal error - invalid file mode";
inline constexpr char active_executable[] = "file name refers to an active executable";
inline constexpr char no_space[] = "no space left on device";
inline constexpr char read_only[] = "read-only file system";
inline constexpr char name_too_long[] = "file name too long";
inline constexpr char symbolic_links[] = "too many symbolic links - possible circular reference";
inline constexpr char quota_exceeded[] = "file space quota exceeded";
inline constexpr char io_error[] = "file I/O error";
// Begins with a space because it is attached to another message, as in "file I/O error - file
// closed".
inline constexpr char file_closed_suffix[] = " - file closed";

// writeto and appendto.
inline constexpr char filename_expected[] = "name or string expected for `%s` filename";
inline constexpr char file_in_use[] = "file is in use";
// The precision cuts the file name after 400 bytes, which bounds the length of the message; the
// second conversion takes a verb, as in "to append to".
inline constexpr char cannot_open_to[] = "cannot open file \"%.400s\" to %s to";
inline constexpr char writeto_name[] = "writeto";
inline constexpr char appendto_name[] = "appendto";
inline constexpr char write_word[] = "write";
inline constexpr char append_word[] = "append";

// Names the status operation and the kinds use.
inline constexpr const char* KIND_TEXTS[] = {"UNUSED", "STREAM", "DIRECT", "RAW",
                                             "PIPE",   "PROCESS", "INTERFACE"};
// Descriptor 7 gives "pipe:7". A file on disk may bear the same name, so the name alone does not
// show what a stream is.
inline constexpr char pipe_name_format[] = "pipe:%d";
inline constexpr char interface_prefix[] = "INTERFACE_";
inline constexpr char redirect_stream[] = "INTERFACE_REDIRECT";

}  // namespace iolib_messages
