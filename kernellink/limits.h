// Sizes and fixed bytes of the kernel link.
#pragma once

inline constexpr char KL_END_BYTE = 0x01;           // closes every message
inline constexpr int KL_BUFFER_BYTES = 2048;        // each pipe buffer, at least
inline constexpr int KL_ARGUMENT_BYTES = 2048;      // one argument string with its NUL
inline constexpr int KL_ERROR_TEXT_CHARS = 256;     // a link's error text
inline constexpr int KL_LOG_LINE_BYTES = 1024;      // one log line with its NUL
inline constexpr int KL_REQUEST_PREFIX_CHARS = 14;  // "INTERFACE_DONE" decides a reply ends
inline constexpr int KL_STATUS_KERROR_BITS = 4;     // the exit status: kError low, osError above
inline constexpr unsigned KL_STATUS_OSERROR_MASK = 0xfff;  // osError: bits 4-15
inline constexpr int KL_OSERROR_NO_PIPES = 3;       // the pipes could not be determined
