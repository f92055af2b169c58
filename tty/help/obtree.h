// obtree: several ordered trees of variable-length records in one file of fixed-size blocks.
#pragma once

#include <cstdint>

struct Arena;

// compare(length a, key a, length b, key b): negative, 0 or positive as key a sorts before,
// with or after key b.
using ObtreeCompare = int (*)(std::uint32_t la, const std::uint8_t* a, std::uint32_t lb,
                              const std::uint8_t* b);
// fn(user, key length, key, data length, data): a scan goes on while it returns nonzero.
using ObtreeRecordFn = int (*)(void* user, std::uint32_t klen, const std::uint8_t* key,
                               std::uint32_t dlen, const std::uint8_t* data);
// Receives every failure; it may return, end the process or raise the caller's own error.
using ObtreeError = void (*)(const char* message);

struct ObtreeHandle {
  std::uint32_t block_size;
  std::uint32_t flags;
  std::uint32_t next_unused;  // blocks in the file
  std::uint32_t free_head;
  int tree_count;
  std::uint32_t* roots;
  int* depths;
  int fd;  // the caller's; never closed here
  Arena* arena;
  ObtreeCompare* compare;
  ObtreeError error;
  int header_dirty;
  std::uint32_t file_blocks;  // whole or partial blocks the file holds: bounds walks and records
};

// A new file of one header block with tree_count empty trees and block size 1024.
ObtreeHandle* obtree_create(int fd, int tree_count, const ObtreeCompare* compare,
                            ObtreeError error);
// expected_trees 0 accepts any count; compare must then hold a function for every tree the
// file may have.
ObtreeHandle* obtree_open(int fd, int expected_trees, const ObtreeCompare* compare,
                          ObtreeError error);
void obtree_close(ObtreeHandle* handle);
// Re-reads the allocation fields and every tree's root and depth (after taking a lock).
void obtree_reload(ObtreeHandle* handle);
std::uint32_t obtree_get_flags(const ObtreeHandle* handle);
void obtree_set_flags(ObtreeHandle* handle, std::uint32_t flags);
int obtree_tree_count(const ObtreeHandle* handle);
// The longest key a tree of this file takes: two entries and the last entry fit in a node.
std::uint32_t obtree_max_key(const ObtreeHandle* handle);

// The block store.
std::uint32_t obtree_alloc_block(ObtreeHandle* handle);
void obtree_free_block(ObtreeHandle* handle, std::uint32_t block);
std::uint32_t obtree_write_record(ObtreeHandle* handle, std::uint32_t klen, const std::uint8_t* key,
                                  std::uint32_t dlen, const std::uint8_t* data);
// first: the record's first block, already read into a buffer of one block.
int obtree_read_record(ObtreeHandle* handle, const std::uint8_t* first, ObtreeRecordFn fn,
                       void* user);
void obtree_free_record(ObtreeHandle* handle, std::uint32_t first_block, std::uint8_t* buffer);

// Tree operations.
void obtree_insert(ObtreeHandle* handle, int tree, std::uint32_t klen, const std::uint8_t* key,
                   std::uint32_t dlen, const std::uint8_t* data);
void obtree_update(ObtreeHandle* handle, int tree, std::uint32_t klen, const std::uint8_t* key,
                   std::uint32_t dlen, const std::uint8_t* data);
void obtree_delete(ObtreeHandle* handle, int tree, std::uint32_t klen, const std::uint8_t* key);
int obtree_lookup(ObtreeHandle* handle, int tree, std::uint32_t klen, const std::uint8_t* key,
                  ObtreeRecordFn fn, void* user);
void obtree_scan_all(ObtreeHandle* handle, int tree, ObtreeRecordFn fn, void* user);
void obtree_scan_from(ObtreeHandle* handle, int tree, std::uint32_t klen, const std::uint8_t* key,
                      ObtreeRecordFn fn, void* user);
void obtree_scan_back(ObtreeHandle* handle, int tree, std::uint32_t klen, const std::uint8_t* key,
                      ObtreeRecordFn fn, void* user);

// Little-endian fields at a byte address.
std::uint32_t obtree_get_u16(const std::uint8_t* p);
std::uint32_t obtree_get_u24(const std::uint8_t* p);
std::uint32_t obtree_get_u32(const std::uint8_t* p);
void obtree_put_u16(std::uint8_t* p, std::uint32_t v);
void obtree_put_u24(std::uint8_t* p, std::uint32_t v);
void obtree_put_u32(std::uint8_t* p, std::uint32_t v);

// Blocks read since the program started (the benchmark's figure).
extern std::uint64_t obtree_blocks_read;
