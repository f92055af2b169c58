// The texts of the worksheet's kernel connection: transports, servers, the poll and the handlers.
#pragma once

namespace kernel_messages {

// The pipe transport (standard error, always shown).
inline constexpr char no_channel[] =
    "Unable to create Orvex V server communication channel (errno = %d)\n";
// Takes the server's name as a string, then errno as an int; fork_failed takes the same two.
inline constexpr char exec_failed[] = "Failure starting Orvex V kernel server \"%s\" (errno = %d)\n";
inline constexpr char fork_failed[] = "Failure forking Orvex V kernel server \"%s\" (errno = %d)\n";
// Its log lines (the log stays off in the worksheet).
inline constexpr char log_no_pipes[] = "KL_PipeServer: couldn't create pipes\n";
inline constexpr char log_no_fork[] = "KL_PipeServer: couldn't fork\n";
inline constexpr char log_connected[] = "Connected Server\n";
inline constexpr char log_close_read[] = "Can't close read pipe\n";
inline constexpr char log_close_write[] = "Can't close write pipe\n";
inline constexpr char log_killed[] = "~PipeServer: Attempted to kill server\n";
inline constexpr char log_status_error[] = "getServerStatus: error on pipe\n";
inline constexpr char log_terminated[] = "Connection terminated\n";
// Takes two ints in this order: the status of the read, then errno. log_write_error takes only
// one.
inline constexpr char log_read_error[] = "Error reading pipe; status %d, errno %d\n";
inline constexpr char log_write_error[] = "Error writing pipe: %d\n";
inline constexpr char log_interrupt_error[] = "Error trying to interrupt: %d\n";
// The TCP transport's log lines.
inline constexpr char log_port[] = "Port determined: %d\n";
// Ends without a newline, unlike log_port, so the text itself does not close its log line;
// log_not_connected is the same.
inline constexpr char log_initializing[] = "Initializing using port %d";
// The host string comes before the port number, and log_not_connected keeps that order; swapping
// the arguments would make %s read an int as a pointer.
inline constexpr char log_connect_to[] = "connectToHost with host: %s, port: %d\n";
inline constexpr char log_no_host[] = "connectToHost: host not found\n";
inline constexpr char log_no_socket[] = "connectToHost: can't create socket\n";
inline constexpr char log_no_keepalive[] = "connectToHost: can't set SO_KEEPALIVE option\n";
inline constexpr char log_no_connect[] = "connectToHost: can't connect socket\n";
inline constexpr char log_not_connected[] = "TCPIPServer: could not connect to %s at port %d";
inline constexpr char log_no_shutdown[] = "~TCPIP: could not shutdown socket\n";
inline constexpr char log_dropped[] = "ReadCh: connection dropped\n";
inline constexpr char log_socket_write_error[] = "Error writing socket: %d\n";
inline constexpr char log_no_interrupt[] = "Could not interrupt\n";

// Servers, links and the poll.
inline constexpr char server_suffix[] = " - [Server %u]";
// PollKernels fills the first %s with kernel_failure_server and the second with the link's error
// text, giving "Kernel server failure:", a line break and the error.
inline constexpr char kernel_failure[] = "Kernel %sfailure:\n%s";
// The final space is needed because the format puts nothing between this word and "failure".
inline constexpr char kernel_failure_server[] = "server ";
// What a new ZKernelServer holds as its memory text until SetMemoryText replaces it; initial_time
// does the same for the time text.
inline constexpr char initial_memory[] = "0.0K";
inline constexpr char initial_time[] = "0.0";
// The backquotes make context/init one name rather than a division. The second pair of parentheses
// calls what readlib returns, and the semicolon ends the statement.
inline constexpr char startup_request[] = "readlib(`context/init`)();";

// The session document.
inline constexpr char untitled[] = "Untitled (%d)";
inline constexpr char help_title[] = "Orvex Library Help";
inline constexpr char parsed_dags_arena[] = "Parsed_DAGs";

// The stream handlers.
inline constexpr char interrupted[] = "computation interrupted";
// The handler texts hold no conversions and no final newline.
inline constexpr char smart_plots[] = "smart plots are not implemented on this platform";
inline constexpr char refused_over_tcp[] =
    "help setpath, insert and delete are refused over a TCP link";

}  // namespace kernel_messages
