// Open-file-description record locks, shared by library archives and help databases.
#pragma once

#include <sys/types.h>

// Waits for the lock (type F_RDLCK, F_WRLCK or F_UNLCK) on the region; retried when a signal
// interrupts the wait. False with errno set when the lock cannot be had.
// Open-file-description locks belong to the descriptor that took them, so closing another
// descriptor of the same file leaves them in place, and two descriptors of one process exclude
// each other as two processes do.
bool filelock_region(int fd, short type, short whence, off_t start, off_t length);
