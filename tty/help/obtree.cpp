// obtree files: the header, the open handle, block allocation with the free list, big records.
#include "tty/help/obtree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kernel/arena/arena.h"
#include "kernel/sysio/fdio.h"
#include "tty/help/limits.h"
#include "tty/help/messages.h"
#include "tty/help/obtree_store.h"

// Keeps a file of equal-sized blocks in which block 0 describes the trees and the rest hold their
// contents or wait on a free list. A handle mirrors block 0: allocation and freeing change the
// mirror, and obtree_write_header saves it whole. Records too large for a tree block are spread
// over a chain whose length follows from the stored key and data lengths. Internal functions throw
// through obtree_fail, and the public operations catch with obtree_guard and report to the
// handle's callback. This counter rises with each header or block read, not with short reads of a
// link.
std::uint64_t obtree_blocks_read = 0;

namespace {

void fatal_message(const char* message) { fatal_error_exit(message); }

// Both factors are widened before the multiplication, since a 32-bit product would wrap in files
// past 4 GB. Block 3 of 1024 bytes starts at 3072.
off_t block_offset(const ObtreeHandle* h, std::uint32_t block) {
  return static_cast<off_t>(block) * static_cast<off_t>(h->block_size);
}

void seek_to(int fd, off_t offset) {
  if (::lseek(fd, offset, SEEK_SET) != offset) obtree_fail(OBTREE_MSG_LSEEK);
}

// Seeks before each transfer because reads and writes share the descriptor's single file position.
void read_bytes(int fd, off_t offset, std::uint8_t* buffer, std::size_t count) {
  seek_to(fd, offset);
  if (!fd_read_all(fd, buffer, count)) obtree_fail(OBTREE_MSG_READ);
}

void write_bytes(int fd, off_t offset, const std::uint8_t* buffer, std::size_t count) {
  seek_to(fd, offset);
  if (!fd_write_all(fd, buffer, count)) obtree_fail(OBTREE_MSG_WRITE);
}

// A power of two shares no bit with its predecessor: 1024 & 1023 is 0, while 1000 & 999 is 992 and
// is refused. The lower bound also rejects 0, which would pass the bit test.
bool valid_block_size(std::uint32_t b) {
  return b >= OBTREE_MIN_BLOCK_BYTES && b <= OBTREE_MAX_BLOCK_BYTES && (b & (b - 1)) == 0;
}

// Gives 126 for 1024-byte blocks and 6 for the smallest, 64. The block size must be validated
// first, or the unsigned subtraction could wrap.
std::uint32_t max_trees(std::uint32_t block_size) {
  return (block_size - OBTREE_HEADER_BYTES) / OBTREE_TREE_BYTES;
}

// Counts a partial last block as a whole one: 2500 bytes in 1024-byte blocks give 3. The result
// caps the record lengths that obtree_big_lengths accepts.
std::uint32_t blocks_in_file(const ObtreeHandle* h) {
  struct stat st {};
  if (::fstat(h->fd, &st) != 0) obtree_fail(OBTREE_MSG_READ);
  std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t blocks = (size + h->block_size - 1) / h->block_size;
  return blocks > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(blocks);
}

// Reads block 0 into the handle: with all_fields, the block size, flags word and tree count
// too (a first read); otherwise the stored tree count must be the handle's.
void read_header(ObtreeHandle* h, bool all_fields) {
  std::uint32_t block_size = h->block_size;
  if (all_fields) {
    // The block size is unknown on a first read, so four bytes are fetched and checked before a
    // buffer of that size is made.
    std::uint8_t start[4];
    read_bytes(h->fd, 0, start, sizeof start);
    block_size = obtree_get_u16(start);
    if (!valid_block_size(block_size)) obtree_fail(OBTREE_MSG_BAD_HEADER);
  }
  ObtreeBlock header(block_size);
  read_bytes(h->fd, 0, header.data(), block_size);
  ++obtree_blocks_read;
  std::uint32_t trees = obtree_get_u32(header.data() + 12);
  std::uint32_t next = obtree_get_u32(header.data() + 4);
  std::uint32_t free_head = obtree_get_u32(header.data() + 8);
  // The tree limit keeps the table loops below inside the header buffer. next counts block 0 too,
  // so it is at least 1; a free head of 0 means an empty list.
  if (trees > max_trees(block_size) || next == 0 || (free_head != 0 && free_head >= next))
    obtree_fail(OBTREE_MSG_BAD_HEADER);
  // A reload reuses the roots and depths arrays, which were sized for the handle's tree count.
  if (!all_fields && static_cast<int>(trees) != h->tree_count) obtree_fail(OBTREE_MSG_BAD_HEADER);
  // The whole table is checked before the handle is touched, so a bad entry leaves the old roots
  // in place. Root 0 can only mean a tree without blocks, because block 0 is the header, and its
  // depth must then be 0.
  for (std::uint32_t i = 0; i < trees; ++i) {
    std::uint32_t root = obtree_get_u32(header.data() + 16 + 8 * i);
    std::uint32_t depth = obtree_get_u32(header.data() + 20 + 8 * i);
    if (root >= next || depth > static_cast<std::uint32_t>(OBTREE_MAX_DEPTH) ||
        (root == 0 && depth != 0))
      obtree_fail(OBTREE_MSG_BAD_HEADER);
  }
  if (all_fields) {
    h->block_size = block_size;
    h->flags = obtree_get_u16(header.data() + 2);
    h->tree_count = static_cast<int>(trees);
    h->roots = static_cast<std::uint32_t*>(arena_alloc(h->arena, trees));
    h->depths = static_cast<int*>(arena_alloc(h->arena, trees));
    if (trees > 0 && (h->roots == nullptr || h->depths == nullptr)) obtree_fail(OBTREE_MSG_MEMORY);
  }
  h->next_unused = next;
  h->free_head = free_head;
  for (std::uint32_t i = 0; i < trees; ++i) {
    h->roots[i] = obtree_get_u32(header.data() + 16 + 8 * i);
    h->depths[i] = static_cast<int>(obtree_get_u32(header.data() + 20 + 8 * i));
  }
  h->file_blocks = blocks_in_file(h);
  h->header_dirty = 0;
}

// The handle lives inside the arena it points to, so destroying that arena frees the handle and
// its arrays together. Errors go directly to the callback here, which must therefore not be null.
ObtreeHandle* new_handle(int fd, ObtreeError error) {
  Arena* arena = arena_create(ARENA_ALIGN8, "obtree");
  ObtreeHandle* h = nullptr;
  if (arena != nullptr) h = static_cast<ObtreeHandle*>(arena_alloc(arena, sizeof(ObtreeHandle) / 4 + 1));
  if (h == nullptr) {
    arena_destroy(arena);
    error(OBTREE_MSG_MEMORY);
    return nullptr;
  }
  h->arena = arena;
  h->fd = fd;
  h->error = error;
  return h;
}

// Copies n compare functions into the handle's arena.
void copy_compare(ObtreeHandle* h, const ObtreeCompare* compare, int n) {
  // The arena counts in 4-byte words, so the byte size is rounded up: 12 pointers of 8 bytes need
  // 24 words.
  std::size_t words = (static_cast<std::size_t>(n) * sizeof(ObtreeCompare) + 3) / 4;
  h->compare = static_cast<ObtreeCompare*>(arena_alloc(h->arena, words ? words : 1));
  if (h->compare == nullptr) obtree_fail(OBTREE_MSG_MEMORY);
  for (int i = 0; i < n; ++i) h->compare[i] = compare[i];
}

}  // namespace

// ---- Fields and failures ----

std::uint32_t obtree_get_u16(const std::uint8_t* p) { return p[0] | (std::uint32_t{p[1]} << 8); }
std::uint32_t obtree_get_u24(const std::uint8_t* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
}
// The top byte is widened to unsigned before the shift; as a plain int, a value of 128 or more
// would be shifted into the sign bit.
std::uint32_t obtree_get_u32(const std::uint8_t* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}
void obtree_put_u16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
// Stores the low 24 bits, lowest byte first, and drops the rest silently, so callers must check
// the range beforehand.
void obtree_put_u24(std::uint8_t* p, std::uint32_t v) {
  obtree_put_u16(p, v);
  p[2] = static_cast<std::uint8_t>(v >> 16);
}
void obtree_put_u32(std::uint8_t* p, std::uint32_t v) {
  obtree_put_u24(p, v);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Does not return: control goes to the nearest obtree_guard, so code after a failed check may rely
// on the condition it tested.
void obtree_fail(const char* message) { throw ObtreeFailure{message}; }

void obtree_report(ObtreeHandle* handle, const char* message) {
  ObtreeError error = handle != nullptr && handle->error != nullptr ? handle->error : fatal_message;
  error(message);
}

// ---- Blocks ----

void obtree_check_block(const ObtreeHandle* h, std::uint32_t block) {
  // Usable numbers run from 1 to next_unused - 1. In a new file next_unused is 1, so no block
  // passes yet.
  if (block == 0 || block >= h->next_unused) obtree_fail(OBTREE_MSG_BAD_BLOCK);
}

void obtree_read_block(ObtreeHandle* h, std::uint32_t block, std::uint8_t* buffer) {
  obtree_check_block(h, block);
  read_bytes(h->fd, block_offset(h, block), buffer, h->block_size);
  ++obtree_blocks_read;
}

void obtree_write_block(ObtreeHandle* h, std::uint32_t block, const std::uint8_t* buffer) {
  obtree_check_block(h, block);
  write_bytes(h->fd, block_offset(h, block), buffer, h->block_size);
}

void obtree_write_header(ObtreeHandle* h) {
  // Starting from zeros leaves the space after the tree table defined. Tree i has its root at 16 +
  // 8i and its depth four bytes later, so tree 2 uses offsets 32 and 36.
  ObtreeBlock header(h->block_size, 0);
  obtree_put_u16(header.data(), h->block_size);
  obtree_put_u16(header.data() + 2, h->flags);
  obtree_put_u32(header.data() + 4, h->next_unused);
  obtree_put_u32(header.data() + 8, h->free_head);
  obtree_put_u32(header.data() + 12, static_cast<std::uint32_t>(h->tree_count));
  for (int i = 0; i < h->tree_count; ++i) {
    obtree_put_u32(header.data() + 16 + 8 * i, h->roots[i]);
    obtree_put_u32(header.data() + 20 + 8 * i, static_cast<std::uint32_t>(h->depths[i]));
  }
  write_bytes(h->fd, 0, header.data(), h->block_size);
  h->header_dirty = 0;
}

// Takes the head of the free list if there is one, and otherwise extends the file. A recycled
// block keeps its old bytes, while a new one is zeroed, so callers must not count on either and
// should write the whole block.
std::uint32_t obtree_store_alloc(ObtreeHandle* h) {
  if (h->free_head != 0) {
    std::uint32_t block = h->free_head;
    obtree_check_block(h, block);
    std::uint8_t link_bytes[4];
    read_bytes(h->fd, block_offset(h, block), link_bytes, sizeof link_bytes);
    std::uint32_t link = obtree_get_u32(link_bytes);
    // A block linked to itself would stay at the head and be handed out again and again.
    if (link == block || (link != 0 && link >= h->next_unused)) obtree_fail(OBTREE_MSG_BAD_BLOCK);
    h->free_head = link;
    // The new head goes to disk before the block is reused: a file left by a killed writer
    // must not list a block that holds data as free.
    std::uint8_t head_bytes[4];
    obtree_put_u32(head_bytes, link);
    write_bytes(h->fd, OBTREE_HEADER_FREE_OFFSET, head_bytes, sizeof head_bytes);
    h->header_dirty = 1;
    return block;
  }
  // Counting past the largest 32-bit number would wrap next_unused to 0 and make the header
  // invalid.
  if (h->next_unused == UINT32_MAX) obtree_fail(OBTREE_MSG_BAD_BLOCK);
  std::uint32_t block = h->next_unused;
  // Writes a full block so that later whole-block reads do not run past the end of the file. It
  // bypasses obtree_write_block, whose check would refuse this number until next_unused has grown.
  ObtreeBlock zeros(h->block_size, 0);
  write_bytes(h->fd, block_offset(h, block), zeros.data(), h->block_size);
  ++h->next_unused;
  // Without this, obtree_big_lengths could reject a record just written into the added blocks as
  // larger than the file.
  if (h->file_blocks < h->next_unused) h->file_blocks = h->next_unused;
  // The count goes to disk before anything points at the block: a reader of a file left by a
  // killed writer must find every block it is shown inside the file.
  std::uint8_t count_bytes[4];
  obtree_put_u32(count_bytes, h->next_unused);
  write_bytes(h->fd, OBTREE_HEADER_NEXT_OFFSET, count_bytes, sizeof count_bytes);
  h->header_dirty = 1;
  return block;
}

// Pushes the block on the list: with head 7, freeing 9 stores 7 in block 9 and makes 9 the head.
// The head on disk stays unchanged until it is next written. The block must not be on the list
// already, or the links would form a loop.
void obtree_store_free(ObtreeHandle* h, std::uint32_t block) {
  obtree_check_block(h, block);
  std::uint8_t link_bytes[4];
  obtree_put_u32(link_bytes, h->free_head);
  write_bytes(h->fd, block_offset(h, block), link_bytes, sizeof link_bytes);
  h->free_head = block;
  h->header_dirty = 1;
}

// ---- Records ----

bool obtree_is_small(const ObtreeHandle* h, std::uint64_t klen, std::uint64_t dlen) {
  // The 64-bit parameters keep the sum from wrapping. With 1024-byte blocks, key and data may
  // total at most 499 bytes.
  return klen + dlen + 12 < h->block_size / 2;
}

void obtree_big_lengths(const ObtreeHandle* h, const std::uint8_t* first, std::uint32_t& klen,
                        std::uint32_t& dlen) {
  std::uint32_t b = h->block_size;
  klen = obtree_get_u32(first);
  // klen is checked before it is used to find dlen. Its maximum, b - 12, still leaves room for the
  // data length and the link.
  if (klen == 0 || klen > b - 12) obtree_fail(OBTREE_MSG_BAD_RECORD);
  dlen = obtree_get_u32(first + 4 + klen);
  std::uint64_t total = std::uint64_t{klen} + dlen;
  if (total > std::uint64_t{h->file_blocks} * b) obtree_fail(OBTREE_MSG_BAD_RECORD);
}

std::uint32_t obtree_store_write_record(ObtreeHandle* h, std::uint32_t klen,
                                        const std::uint8_t* key, std::uint32_t dlen,
                                        const std::uint8_t* data) {
  std::uint32_t b = h->block_size;
  // Refused before allocating, so a bad key does not cost a block.
  if (klen == 0 || klen > b - 12) obtree_fail(OBTREE_MSG_KEY_LENGTH);
  ObtreeBlock out(b, 0);
  std::uint32_t first = obtree_store_alloc(h);
  obtree_put_u32(out.data(), klen);
  std::memcpy(out.data() + 4, key, klen);
  obtree_put_u32(out.data() + 4 + klen, dlen);
  // A record that fits one block carries no link, so it may fill the block to the last byte;
  // readers repeat this test to tell the two layouts apart.
  if (std::uint64_t{klen} + dlen + 8 <= b) {
    if (dlen > 0) std::memcpy(out.data() + 8 + klen, data, dlen);
    obtree_write_block(h, first, out.data());
    return first;
  }
  // The 12 bytes are two lengths and the link. With b = 1024, a 10-byte key and 3000 data bytes,
  // this block takes 1002, the next 1020 and the last 978.
  std::uint32_t chunk = b - klen - 12;
  std::memcpy(out.data() + 8 + klen, data, chunk);
  std::uint64_t done = chunk;
  std::uint32_t block = first;
  // The successor is allocated before the current block is written, because its number goes into
  // that block's last four bytes.
  std::uint32_t next = obtree_store_alloc(h);
  obtree_put_u32(out.data() + b - 4, next);
  obtree_write_block(h, block, out.data());
  // Compares with b rather than b - 4 because the last block has no link and can be filled
  // completely. obtree_store_read_record and obtree_store_free_record must use the same test to
  // walk the same chain.
  while (dlen - done > b) {
    block = next;
    std::memcpy(out.data(), data + done, b - 4);
    done += b - 4;
    next = obtree_store_alloc(h);
    obtree_put_u32(out.data() + b - 4, next);
    obtree_write_block(h, block, out.data());
  }
  // Clears what the previous block left in the buffer, so that the unused tail is written as
  // zeros.
  std::memset(out.data(), 0, b);
  std::memcpy(out.data(), data + done, dlen - done);
  obtree_write_block(h, next, out.data());
  return first;
}

void obtree_store_read_record(ObtreeHandle* h, const std::uint8_t* first,
                              std::vector<std::uint8_t>& record, std::uint32_t& klen,
                              std::uint32_t& dlen) {
  std::uint32_t b = h->block_size;
  obtree_big_lengths(h, first, klen, dlen);
  // Key and data end up side by side in one buffer, sized only after obtree_big_lengths has
  // bounded both lengths by the file size.
  record.resize(std::size_t{klen} + dlen);
  std::memcpy(record.data(), first + 4, klen);
  std::uint8_t* data = record.data() + klen;
  if (std::uint64_t{klen} + dlen + 8 <= b) {
    std::memcpy(data, first + 8 + klen, dlen);
    return;
  }
  std::uint32_t chunk = b - klen - 12;
  std::memcpy(data, first + 8 + klen, chunk);
  std::uint64_t done = chunk;
  std::uint32_t next = obtree_get_u32(first + b - 4);
  ObtreeBlock block(b);
  // The stored length, not the links, ends the walk, so a chain that loops still stops;
  // obtree_read_block checks each link's block number.
  while (dlen - done > b) {
    obtree_read_block(h, next, block.data());
    std::memcpy(data + done, block.data(), b - 4);
    done += b - 4;
    next = obtree_get_u32(block.data() + b - 4);
  }
  obtree_read_block(h, next, block.data());
  std::memcpy(data + done, block.data(), dlen - done);
}

void obtree_store_free_record(ObtreeHandle* h, std::uint32_t first_block, std::uint8_t* buffer) {
  std::uint32_t b = h->block_size;
  obtree_read_block(h, first_block, buffer);
  std::uint32_t klen, dlen;
  obtree_big_lengths(h, buffer, klen, dlen);
  // In a one-block record these bytes may be data; the value is then dropped by the return below.
  std::uint32_t next = obtree_get_u32(buffer + b - 4);
  obtree_store_free(h, first_block);
  if (std::uint64_t{klen} + dlen + 8 <= b) return;
  std::uint64_t remaining = dlen - (b - klen - 12);
  while (remaining > b) {
    obtree_read_block(h, next, buffer);
    std::uint32_t block = next;
    next = obtree_get_u32(buffer + b - 4);
    obtree_store_free(h, block);
    remaining -= b - 4;
  }
  // The last block is freed unread, as it holds no link. For 3000 data bytes after a 10-byte key,
  // remaining goes from 1998 to 978 and three blocks are freed.
  obtree_store_free(h, next);
}

// ---- Public operations: each is a catch point ----

ObtreeHandle* obtree_create(int fd, int tree_count, const ObtreeCompare* compare,
                            ObtreeError error) {
  // Replaced before new_handle, which calls the callback without testing it.
  if (error == nullptr) error = fatal_message;
  ObtreeHandle* h = new_handle(fd, error);
  if (h == nullptr) return nullptr;
  bool ok = obtree_guard(h, [&] {
    if (tree_count < 0 || static_cast<std::uint32_t>(tree_count) > max_trees(OBTREE_NEW_BLOCK_BYTES))
      obtree_fail(OBTREE_MSG_SIZE_MISMATCH);
    h->block_size = OBTREE_NEW_BLOCK_BYTES;
    h->flags = 0;
    h->next_unused = 1;
    h->free_head = 0;
    h->tree_count = tree_count;
    // Asks for at least one word, so that a null result means lack of memory even with no trees.
    std::uint32_t words = tree_count > 0 ? static_cast<std::uint32_t>(tree_count) : 1;
    h->roots = static_cast<std::uint32_t*>(arena_alloc(h->arena, words));
    h->depths = static_cast<int*>(arena_alloc(h->arena, words));
    if (h->roots == nullptr || h->depths == nullptr) obtree_fail(OBTREE_MSG_MEMORY);
    copy_compare(h, compare, tree_count);
    obtree_write_header(h);
    h->file_blocks = blocks_in_file(h);
  });
  // The failure has already been reported. Closing releases the handle's memory, but the
  // descriptor stays open and remains the caller's.
  if (!ok) {
    obtree_close(h);
    return nullptr;
  }
  return h;
}

ObtreeHandle* obtree_open(int fd, int expected_trees, const ObtreeCompare* compare,
                          ObtreeError error) {
  if (error == nullptr) error = fatal_message;
  ObtreeHandle* h = new_handle(fd, error);
  if (h == nullptr) return nullptr;
  bool ok = obtree_guard(h, [&] {
    read_header(h, true);
    // An expected count of 0 accepts whatever the file declares; compare must then have an entry
    // for each tree in the file.
    if (expected_trees != 0 && expected_trees != h->tree_count)
      obtree_fail(OBTREE_MSG_SIZE_MISMATCH);
    copy_compare(h, compare, h->tree_count);
  });
  if (!ok) {
    obtree_close(h);
    return nullptr;
  }
  return h;
}

// Writes nothing, even if header_dirty is set, so changes to the header must be saved beforehand.
// The handle is invalid afterwards.
void obtree_close(ObtreeHandle* handle) {
  if (handle != nullptr) arena_destroy(handle->arena);
}

// Picks up roots and counts that another writer has stored. Trouble is seen only through the
// callback, as nothing is returned.
void obtree_reload(ObtreeHandle* handle) {
  obtree_guard(handle, [&] { read_header(handle, false); });
}

std::uint32_t obtree_get_flags(const ObtreeHandle* handle) { return handle->flags; }

// Keeps the 16 bits the header field can hold, and saves the rest of the handle's header state
// along with them.
void obtree_set_flags(ObtreeHandle* handle, std::uint32_t flags) {
  handle->flags = flags & 0xffff;
  obtree_guard(handle, [&] { obtree_write_header(handle); });
}

int obtree_tree_count(const ObtreeHandle* handle) { return handle->tree_count; }

// Gives 488 for 1024-byte blocks and 8 for the smallest size, 64.
std::uint32_t obtree_max_key(const ObtreeHandle* handle) { return handle->block_size / 2 - 24; }

// Answers 0 on failure, which cannot be mistaken for a block because 0 is the header.
std::uint32_t obtree_alloc_block(ObtreeHandle* handle) {
  std::uint32_t block = 0;
  obtree_guard(handle, [&] { block = obtree_store_alloc(handle); });
  return block;
}

void obtree_free_block(ObtreeHandle* handle, std::uint32_t block) {
  obtree_guard(handle, [&] { obtree_store_free(handle, block); });
}

std::uint32_t obtree_write_record(ObtreeHandle* handle, std::uint32_t klen,
                                  const std::uint8_t* key, std::uint32_t dlen,
                                  const std::uint8_t* data) {
  std::uint32_t first = 0;
  obtree_guard(handle, [&] { first = obtree_store_write_record(handle, klen, key, dlen, data); });
  return first;
}

// first must hold the record's complete first block. The callback runs after the guarded read, and
// its pointers die with the local vector on return, so it must copy what it keeps. A result of 0
// may be a failed read or the callback's own answer.
int obtree_read_record(ObtreeHandle* handle, const std::uint8_t* first, ObtreeRecordFn fn,
                       void* user) {
  std::vector<std::uint8_t> record;
  std::uint32_t klen = 0, dlen = 0;
  if (!obtree_guard(handle, [&] { obtree_store_read_record(handle, first, record, klen, dlen); }))
    return 0;
  return fn(user, klen, record.data(), dlen, record.data() + klen);
}

// buffer is scratch space of at least one block, overwritten as the chain is walked.
void obtree_free_record(ObtreeHandle* handle, std::uint32_t first_block, std::uint8_t* buffer) {
  obtree_guard(handle, [&] { obtree_store_free_record(handle, first_block, buffer); });
}
