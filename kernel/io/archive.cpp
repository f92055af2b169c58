// Library archives: index and data files, member lookup and insertion under locks, the descriptor
// cache, and the .m input and output channels over plain files and archive members.
#include "kernel/io/archive.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "kernel/core/dag.h"
#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/filelock/filelock.h"
#include "kernel/io/limits.h"
#include "kernel/sysio/atomic_file.h"
#include "kernel/sysio/fdio.h"

int mfile_read_log_fd = -1;

namespace {

constexpr char MSG_ONLY_M_FILES[] = "only .m files can be read from archives";
constexpr char MSG_ZERO_LENGTH_INDEX[] = "archive index has zero length";
constexpr char MSG_BLOCK_READ_FAILED[] = "failed to read library archive block %ld";
constexpr char MSG_BLOCK_TOO_SHORT[] = "library archive block is too short (%ld bytes)";
constexpr char MSG_OPEN_DATA[] = "could not open archive file for reading or writing";
constexpr char MSG_OPEN_DATA_FOR_WRITING[] = "could not open archive file for writing";
constexpr char MSG_ARCHIVE_FULL[] = "library archive is full";
// A slot without its terminating NUL, or one that points past the end of the data file.
constexpr char MSG_ARCHIVE_DAMAGED[] = "library archive is damaged";
constexpr char MSG_OPEN_FOR_READING[] = "could not open `%.400s` for reading";
constexpr char MSG_READ_FAILED[] = "unable to read file or pipe";
constexpr char MSG_OPEN_FOR_WRITING[] = "could not open `%.400s` for writing";
constexpr char MSG_FLUSH_FAILED[] = "could not flush .m file";
constexpr char MSG_INDEX_UPDATE_FAILED[] = "could not update library archive index";

static_assert(ARCHIVE_MEMBER_NAME_MAX + 1 + ARCHIVE_SLOT_FIELD_BYTES == ARCHIVE_SLOT_BYTES);

constexpr char INDEX_FILE[] = "orvex.ind";
constexpr char DATA_FILE[] = "orvex.lib";
constexpr char MEMBER_SUFFIX[] = ".m";

// ---- Byte order of the slot fields: big-endian, byte by byte ----
void put_be32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

std::uint32_t get_be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// ---- Descriptor cache ----
struct CacheEntry {
  std::string path;
  int fd = -1;
  bool occupied = false;
  bool free = false;  // not in use: may be reused or closed
};
CacheEntry descriptor_cache[ARCHIVE_CACHE_ENTRIES];
std::uint32_t cache_cursor = 0;

void close_if_open(int fd) {
  if (fd >= 0) ::close(fd);
}

void store_in_cache(CacheEntry& entry, const char* path, int fd) {
  entry.path = path;
  entry.fd = fd;
  entry.occupied = true;
  entry.free = false;
}

// ---- Channels ----
struct InputChannel {
  bool open = false;
  bool member = false;  // an archive member: read at its own position, up to its length
  int fd = -1;
  char* buffer = nullptr;
  std::size_t size = 0;
  std::size_t position = 0;
  std::size_t end = 0;
  std::int64_t remaining = -1;  // bytes of the member still to read; -1: a plain file
  std::uint64_t file_position = 0;
  bool quiet = false;
  char own_buffer[MFILE_READ_CHUNK];
};
InputChannel input;

// What a read-mode lookup found, for the input channel that opens it.
struct FoundMember {
  std::uint64_t offset = 0;
  std::int64_t length = -1;
};
FoundMember found_member;

struct OutputChannel {
  bool open = false;
  bool failed = false;  // a write failed: nothing more is written and the close reports it
  int fd = -1;
  char* buffer = nullptr;
  std::size_t size = 0;
  std::size_t fill = 0;
  // An archive member being written (block -1 for a plain file).
  std::int64_t block = -1;
  std::uint8_t image[ARCHIVE_BLOCK_BYTES] = {};
  std::uint32_t field_position = 0;
  std::uint64_t offset = 0;
  int index_fd = -1;
  // A plain file: written under a temporary name, renamed into place on close.
  std::string target;
  std::string temporary;
  char own_buffer[MFILE_READ_CHUNK];
};
OutputChannel output;

// ---- Lookup ----
bool is_m_path(const char* path) {
  std::size_t n = std::strlen(path);
  return n > 1 && std::strcmp(path + n - 2, MEMBER_SUFFIX) == 0;
}

// The library directories: `libname` as one NAME or STRING, or a sequence of them.
std::vector<std::string> library_directories() {
  std::vector<std::string> directories;
  Dag value = name_value(intern_name("libname"));
  if (!value) return directories;
  auto is_text = [](Dag d) { return d && (d.type() == NAME || d.type() == STRING); };
  if (is_text(value)) {
    directories.emplace_back(names_symbol_text(value));
  } else if (value.type() == EXPSEQ) {
    for (std::uint32_t i = 1; i < value.length(); ++i)
      if (is_text(value.op(i))) directories.emplace_back(names_symbol_text(value.op(i)));
  }
  return directories;
}

// The member name when the path lies in the directory and the name fits a slot; else null.
const char* member_in(const char* path, const std::string& directory) {
  std::size_t n = directory.size();
  if (std::strncmp(path, directory.c_str(), n) != 0 || path[n] != '/') return nullptr;
  const char* member = path + n + 1;
  std::size_t length = std::strlen(member);
  if (length == 0 || length > ARCHIVE_MEMBER_NAME_MAX) return nullptr;
  return member;
}

// Holds the index descriptor of a lookup; releases it unless handed on.
class IndexHold {
 public:
  explicit IndexHold(int fd) : fd_(fd) {}
  ~IndexHold() {
    if (fd_ >= 0) archive_release_fd(fd_);
  }
  IndexHold(const IndexHold&) = delete;
  IndexHold& operator=(const IndexHold&) = delete;
  int fd() const { return fd_; }
  int hand_on() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

void read_block(int index_fd, std::uint64_t block, std::uint8_t* image) {
  ssize_t r = fd_pread_all(index_fd, image, ARCHIVE_BLOCK_BYTES,
                         static_cast<off_t>(block * ARCHIVE_BLOCK_BYTES));
  if (r < 0) kernel_error_fmt(MSG_BLOCK_READ_FAILED, static_cast<long>(block));
  if (r < static_cast<ssize_t>(ARCHIVE_BLOCK_BYTES))
    kernel_error_fmt(MSG_BLOCK_TOO_SHORT, static_cast<long>(r));
}

// Write mode: the data file is locked from its end onwards before its end is taken, so appends
// of several writers never overlap.
int finish_write_lookup(IndexHold& index, int data_fd, std::uint64_t block,
                        const std::uint8_t* image, std::uint32_t field_position) {
  if (!filelock_region(data_fd, F_WRLCK, SEEK_END, 0, 0)) {
    ::close(data_fd);
    kernel_error(MSG_OPEN_DATA);
  }
  off_t end = ::lseek(data_fd, 0, SEEK_END);
  if (end < 0 || static_cast<std::uint64_t>(end) > UINT32_MAX) {
    ::close(data_fd);
    kernel_error(MSG_ARCHIVE_FULL);
  }
  output.block = static_cast<std::int64_t>(block);
  std::memcpy(output.image, image, ARCHIVE_BLOCK_BYTES);
  output.field_position = field_position;
  output.offset = static_cast<std::uint64_t>(end);
  output.index_fd = index.hand_on();
  return data_fd;
}

int lookup_in_directory(const std::string& directory, const char* member, int index_fd, int mode) {
  IndexHold index(index_fd);
  struct stat st {};
  if (::fstat(index.fd(), &st) != 0) st.st_size = 0;
  std::uint64_t blocks = static_cast<std::uint64_t>(st.st_size) / ARCHIVE_BLOCK_BYTES;
  if (blocks == 0) kernel_error(MSG_ZERO_LENGTH_INDEX);
  std::string data_path = directory + "/" + DATA_FILE;
  std::size_t member_length = std::strlen(member);
  std::uint8_t image[ARCHIVE_BLOCK_BYTES];
  std::uint64_t home = archive_hash(member) % blocks;
  for (std::uint64_t visited = 0; visited < blocks; ++visited) {
    std::uint64_t block = (home + visited) % blocks;
    off_t block_start = static_cast<off_t>(block * ARCHIVE_BLOCK_BYTES);
    // A writer locks the block before reading it, so the slot it takes is still free.
    if (mode == ARCHIVE_WRITE &&
        !filelock_region(index.fd(), F_WRLCK, SEEK_SET, block_start, ARCHIVE_BLOCK_BYTES))
      kernel_error(MSG_INDEX_UPDATE_FAILED);
    read_block(index.fd(), block, image);
    for (std::uint32_t s = 0; s < ARCHIVE_SLOTS_PER_BLOCK; ++s) {
      std::uint8_t* slot = image + s * ARCHIVE_SLOT_BYTES;
      if (slot[0] == 0) {
        if (mode != ARCHIVE_WRITE) return -1;
        int data = ::open(data_path.c_str(), O_RDWR | O_CLOEXEC);
        if (data < 0) kernel_error(MSG_OPEN_DATA_FOR_WRITING);
        std::memcpy(slot, member, member_length + 1);
        return finish_write_lookup(
            index, data, block, image,
            s * ARCHIVE_SLOT_BYTES + static_cast<std::uint32_t>(member_length) + 1);
      }
      std::size_t name_length =
          strnlen(reinterpret_cast<const char*>(slot), ARCHIVE_MEMBER_NAME_MAX + 1);
      if (name_length > ARCHIVE_MEMBER_NAME_MAX) kernel_error(MSG_ARCHIVE_DAMAGED);
      if (name_length != member_length || std::memcmp(slot, member, member_length) != 0) continue;
      const std::uint8_t* fields = slot + name_length + 1;
      if (mode == ARCHIVE_WRITE) {
        int data = ::open(data_path.c_str(), O_RDWR | O_CLOEXEC);
        if (data < 0) kernel_error(MSG_OPEN_DATA);
        return finish_write_lookup(
            index, data, block, image,
            s * ARCHIVE_SLOT_BYTES + static_cast<std::uint32_t>(name_length) + 1);
      }
      int data = archive_open_cached(data_path.c_str(), ARCHIVE_READ);
      if (data < 0) kernel_error(MSG_OPEN_DATA);
      std::uint64_t offset = get_be32(fields);
      std::uint64_t length = get_be32(fields + 4);
      struct stat data_st {};
      if (::fstat(data, &data_st) != 0 ||
          offset + length > static_cast<std::uint64_t>(data_st.st_size)) {
        archive_release_fd(data);
        kernel_error(MSG_ARCHIVE_DAMAGED);
      }
      ::lseek(data, static_cast<off_t>(offset), SEEK_SET);
      found_member.offset = offset;
      found_member.length = static_cast<std::int64_t>(length);
      return data;
    }
    if (mode == ARCHIVE_WRITE)
      filelock_region(index.fd(), F_UNLCK, SEEK_SET, block_start, ARCHIVE_BLOCK_BYTES);
  }
  if (mode == ARCHIVE_WRITE) kernel_error(MSG_ARCHIVE_FULL);
  return -1;
}

// ---- Output helpers ----
bool flush_output() {
  if (output.fill == 0) return true;
  if (!fd_write_all(output.fd, output.buffer, output.fill)) return false;
  output.fill = 0;
  return true;
}

// Drops the output without completing it: the archive index is not touched, a temporary file is
// removed, and the locks go with the descriptors.
void discard_output() {
  close_if_open(output.fd);
  close_if_open(output.index_fd);
  if (!output.temporary.empty()) ::unlink(output.temporary.c_str());
  output = OutputChannel{};
}

// A new file beside the target with mode 0666 less the umask.
int create_temporary(const std::string& target, std::string* temporary) {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return atomic_create_temporary(target, 0666 & ~mask, temporary);
}

}  // namespace

std::uint32_t archive_hash(const char* name) {
  std::uint32_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p)
    h = h * 131u + *p;
  return h;
}

int archive_open_cached(const char* path, int mode) {
  for (CacheEntry& entry : descriptor_cache) {
    if (!entry.occupied || entry.path != path) continue;
    if (mode == ARCHIVE_READ) {
      entry.free = false;
      return entry.fd;
    }
    // A descriptor still in use is left to its user, who closes it on release: it is no longer
    // in the cache.
    if (entry.free) close_if_open(entry.fd);
    entry = CacheEntry{};
    break;
  }
  if (mode != ARCHIVE_READ) return ::open(path, O_RDWR | O_CLOEXEC);
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  for (std::uint32_t k = 0; k < ARCHIVE_CACHE_ENTRIES; ++k) {
    CacheEntry& entry = descriptor_cache[cache_cursor];
    if (!entry.occupied) {
      store_in_cache(entry, path, fd);
      return fd;
    }
    cache_cursor = (cache_cursor + 1) % ARCHIVE_CACHE_ENTRIES;
  }
  for (std::uint32_t k = 0; k < ARCHIVE_CACHE_ENTRIES; ++k) {
    CacheEntry& entry = descriptor_cache[cache_cursor];
    if (entry.free) {
      close_if_open(entry.fd);
      store_in_cache(entry, path, fd);
      return fd;
    }
    cache_cursor = (cache_cursor + 1) % ARCHIVE_CACHE_ENTRIES;
  }
  return fd;
}

void archive_release_fd(int descriptor) {
  if (descriptor < 0) return;
  for (CacheEntry& entry : descriptor_cache) {
    if (entry.occupied && entry.fd == descriptor) {
      entry.free = true;
      return;
    }
  }
  ::close(descriptor);
}

void archive_close_all() {
  for (CacheEntry& entry : descriptor_cache) {
    if (entry.occupied) close_if_open(entry.fd);
    entry = CacheEntry{};
  }
  cache_cursor = 0;
}

int archive_lookup(const char* path, int mode) {
  if (!is_m_path(path)) kernel_error(MSG_ONLY_M_FILES);
  std::vector<std::string> directories = library_directories();
  for (const std::string& directory : directories) {
    const char* member = member_in(path, directory);
    if (member == nullptr) continue;
    std::string index_path = directory + "/" + INDEX_FILE;
    int index_fd = archive_open_cached(index_path.c_str(), mode);
    if (index_fd < 0) continue;
    return lookup_in_directory(directory, member, index_fd, mode);
  }
  return -1;
}

// ---- .m input ----
void mfile_quiet_next_open() { input.quiet = true; }

int mfile_open_read(const char* path, char* buffer, std::size_t size) {
  mfile_abort_read();
  bool quiet = input.quiet;
  input.quiet = false;
  found_member = FoundMember{};
  bool member = false;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    fd = archive_lookup(path, ARCHIVE_READ);
    member = fd >= 0;
  }
  if (fd < 0) {
    if (quiet) return 0;
    kernel_error_fmt(MSG_OPEN_FOR_READING, path);
  }
  input.open = true;
  input.member = member;
  input.fd = fd;
  if (buffer == nullptr || size == 0) {
    buffer = input.own_buffer;
    size = sizeof input.own_buffer;
  }
  input.buffer = buffer;
  input.size = size < MFILE_READ_CHUNK ? size : MFILE_READ_CHUNK;
  input.position = input.end = 0;
  input.remaining = member ? found_member.length : -1;
  input.file_position = found_member.offset;
  if (mfile_read_log_fd >= 0) {
    std::string line = std::string(path) + "\n";
    fd_write_all(mfile_read_log_fd, line.data(), line.size());
  }
  return 1;
}

int mfile_getc() {
  if (!input.open) return -1;
  if (input.position == input.end) {
    if (input.remaining == 0) return -1;
    std::size_t want = input.size;
    if (input.remaining > 0 && static_cast<std::uint64_t>(input.remaining) < want)
      want = static_cast<std::size_t>(input.remaining);
    ssize_t r;
    do {
      r = input.member
              ? ::pread(input.fd, input.buffer, want, static_cast<off_t>(input.file_position))
              : ::read(input.fd, input.buffer, want);
    } while (r < 0 && errno == EINTR);
    if (r < 0) kernel_error(MSG_READ_FAILED);
    if (r == 0) return -1;
    input.file_position += static_cast<std::uint64_t>(r);
    if (input.remaining > 0) input.remaining -= r;
    input.position = 0;
    input.end = static_cast<std::size_t>(r);
  }
  return static_cast<unsigned char>(input.buffer[input.position++]);
}

void mfile_close_read() {
  if (!input.open) return;
  archive_release_fd(input.fd);
  bool quiet = input.quiet;
  input = InputChannel{};
  input.quiet = quiet;
}

void mfile_abort_read() { mfile_close_read(); }

// ---- .m output ----
void mfile_open_write(const char* path, char* buffer, std::size_t size) {
  discard_output();  // an output left open by an error, or a write lookup nobody completed
  if (buffer == nullptr || size == 0) {
    buffer = output.own_buffer;
    size = sizeof output.own_buffer;
  }
  int existing = ::open(path, O_RDONLY | O_CLOEXEC);
  if (existing >= 0) {
    archive_release_fd(existing);
    // The file is replaced by rename, so its own permissions must allow writing it, and a link
    // is followed to the file it names.
    int writable = ::open(path, O_WRONLY | O_CLOEXEC);
    if (writable < 0) kernel_error_fmt(MSG_OPEN_FOR_WRITING, path);
    struct stat st {};
    ::fstat(writable, &st);
    ::close(writable);
    char resolved[PATH_MAX];
    std::string target = ::realpath(path, resolved) != nullptr ? resolved : path;
    int fd = atomic_create_temporary(target, st.st_mode & 07777, &output.temporary);
    if (fd < 0) kernel_error_fmt(MSG_OPEN_FOR_WRITING, path);
    output.fd = fd;
    output.target = target;
  } else {
    int member = archive_lookup(path, ARCHIVE_WRITE);
    if (member >= 0) {
      output.fd = member;
    } else {
      output.target = path;
      output.fd = create_temporary(output.target, &output.temporary);
      if (output.fd < 0) {
        output = OutputChannel{};
        kernel_error_fmt(MSG_OPEN_FOR_WRITING, path);
      }
    }
  }
  output.open = true;
  output.buffer = buffer;
  output.size = size;
  output.fill = 0;
}

int mfile_putc(int byte) {
  if (!output.open || output.failed) return 0;
  if (output.fill == output.size && !flush_output()) {
    output.failed = true;  // later bytes would leave a hole: the save is lost, not corrupted
    return 0;
  }
  output.buffer[output.fill++] = static_cast<char>(byte);
  return 1;
}

void mfile_abort_write() { discard_output(); }

void mfile_close_write() {
  if (!output.open) return;
  if (output.failed || !flush_output()) {
    discard_output();
    kernel_error(MSG_FLUSH_FAILED);
  }
  if (output.block >= 0) {
    off_t end = ::lseek(output.fd, 0, SEEK_END);
    std::uint64_t length = end < 0 ? UINT64_MAX : static_cast<std::uint64_t>(end) - output.offset;
    if (end < 0 || length > UINT32_MAX) {
      discard_output();
      kernel_error(MSG_ARCHIVE_FULL);
    }
    std::uint8_t* fields = output.image + output.field_position;
    put_be32(fields, static_cast<std::uint32_t>(output.offset));
    put_be32(fields + 4, static_cast<std::uint32_t>(length));
    put_be32(fields + 8,
             static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::time(nullptr))));
    off_t block_start = static_cast<off_t>(output.block) * ARCHIVE_BLOCK_BYTES;
    if (!fd_pwrite_all(output.index_fd, output.image, ARCHIVE_BLOCK_BYTES, block_start)) {
      discard_output();
      kernel_error(MSG_INDEX_UPDATE_FAILED);
    }
    ::close(output.index_fd);  // ends the block lock
    ::close(output.fd);        // ends the data lock
    output = OutputChannel{};
    return;
  }
  bool committed = atomic_commit(output.fd, output.temporary, output.target);
  output.fd = -1;
  if (!committed) {
    output.temporary.clear();
    discard_output();
    kernel_error(MSG_FLUSH_FAILED);
  }
  output = OutputChannel{};
}
