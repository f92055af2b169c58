// The kernel link's own texts: error texts of a link and the lines of its log.
#pragma once

namespace kl_messages {

// Error texts by kError.
inline constexpr char no_error[] = "no error information available";
inline constexpr char cannot_start_server[] = "unable to start server process";
// A link whose kernel gave its own error text shows that instead; GetErrorText uses this only
// while no text is set.
inline constexpr char initialization_failed[] =
    "initialization encountered errors, possible library problem";
inline constexpr char invalid_parameters[] = "invalid parameters for server";
inline constexpr char cannot_connect[] = "unable to connect to server";
// GetErrorText casts osError_ to unsigned to match %u; the same holds for kError_ in the next
// text.
inline constexpr char os_error[] = "server encountered OS error %u";
inline constexpr char unexpected_error[] = "unexpected server error %u, no information";

// The log.
inline constexpr char line_prefix[] = "%u: ";
// Carries its own newline because kl_log_dag writes it with fputs, past print_message, which would
// add one.
inline constexpr char null_dag[] = "0 (pointer is 0)\n";

// The server's transports.
inline constexpr char named_connected[] = "%s connected";
inline constexpr char connected[] = "connected";
inline constexpr char no_pipes[] = "KL_PipeClient: couldn't determine pipes";
inline constexpr char read_error[] = "Error reading pipe; status %d, errno %d";
inline constexpr char connection_ended[] = "Connection terminated";
inline constexpr char write_error[] = "Error writing pipe: %d";
inline constexpr char close_read_failed[] = "Can't close read pipe";
inline constexpr char close_write_failed[] = "Can't close write pipe";
// Logged by the direct kernel's WriteBytes; its WriteDAG evaluates the statement instead of
// encoding it, so no bytes are needed.
inline constexpr char direct_write[] = "Direct:Write internal error, shouldn't be called";

// The server program.
inline constexpr char version_text[] = "Local kernel server test program";
inline constexpr char starting[] = "starting";
inline constexpr char initializing[] = "initializing kernel";
inline constexpr char no_arguments[] = "Couldn't receive kernel arguments";
inline constexpr char instantiating[] = "Instantiating direct kernel";
inline constexpr char cannot_instantiate[] = "Unable to instantiate direct kernel, rc = %d, %d";
inline constexpr char initialized[] = "initialized";
inline constexpr char kernel_failure[] = "kernel initialization failure %s";
// The two numbers are unpacked from the status word: 0x30 prints kError = 0, osError = 3.
inline constexpr char startup_failure[] = "initialization failure kError = %u, osError = %u";
inline constexpr char ended[] = "ended, kError = %u, osError = %u";
// Logged from the main flow, not in the handler, and once for several interrupts that arrive
// between two checks.
inline constexpr char interrupt_seen[] = "ctrbrkHdlr called";

}  // namespace kl_messages
