// Whole reads and writes on descriptors, restarted when a signal interrupts them.
#pragma once

#include <sys/types.h>

#include <cstddef>

// Reads exactly count bytes; false at the end of the input first or on an error.
bool fd_read_all(int fd, void* buffer, std::size_t count);
// Reads up to count bytes at offset, stopping early only at the end of the file; -1 on an error.
ssize_t fd_pread_all(int fd, void* buffer, std::size_t count, off_t offset);
// Writes all count bytes; false on an error.
bool fd_write_all(int fd, const void* buffer, std::size_t count);
bool fd_pwrite_all(int fd, const void* buffer, std::size_t count, off_t offset);
// One read, restarted on EINTR: what read(2) answers otherwise.
ssize_t fd_read_once(int fd, void* buffer, std::size_t count);
// One write, restarted on EINTR: what write(2) answers otherwise.
ssize_t fd_write_once(int fd, const void* buffer, std::size_t count);
