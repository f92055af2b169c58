// Library archives (orvex.ind with orvex.lib) and the two byte channels of .m files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Lookup modes.
constexpr int ARCHIVE_READ = 1;
constexpr int ARCHIVE_WRITE = 2;

// The index hash of a member name: h = h * 131 + byte over the unsigned bytes, 32-bit wrapping.
std::uint32_t archive_hash(const char* name);

// A path made of a library directory of `libname`, '/', and a member name ending in ".m":
// read mode returns a descriptor of orvex.lib at the member (the input channel's limit is set to
// its length); write mode one at the data file's end, with the index block and the data file
// locked until mfile_close_write. -1 when the path names no member (read: or it is absent).
int archive_lookup(const char* path, int mode);

// The cache of read-only descriptors (8 entries). Other modes open read-write, uncached.
int archive_open_cached(const char* path, int mode);
void archive_release_fd(int descriptor);  // cached: marked free and kept open; else closed
void archive_close_all();                 // at shutdown

// The .m input: a plain file, else an archive member. 1 when open; 0 when it could not be opened
// and the quiet flag (set for the next open only) was set; otherwise a kernel error.
int mfile_open_read(const char* path, char* buffer, std::size_t size);
void mfile_quiet_next_open();
int mfile_getc();  // next byte, -1 at the end (of the member, for an archive member)
void mfile_close_read();
void mfile_abort_read();  // closes the input if one is open (after an error)

// The .m output: an existing plain file, else an archive member under a library directory, else
// a new plain file. A plain file is written under a temporary name and renamed into place by
// mfile_close_write, so a failed save leaves the old file as it was.
void mfile_open_write(const char* path, char* buffer, std::size_t size);
int mfile_putc(int byte);  // 1, or 0 once a write has failed
void mfile_close_write();
// Ends the output without putting it in place (the write met an error): the old file stays.
void mfile_abort_write();

// Start-up's read-log file (option -L): every .m path opened for reading is appended, with a line
// break. -1: none.
extern int mfile_read_log_fd;

