// The block store under the tree operations: failures as exceptions, checked block numbers.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "tty/help/messages.h"
#include "tty/help/obtree.h"

// A failure inside an operation; the operation's catch point hands it to the error callback.
struct ObtreeFailure {
  const char* message;
};
[[noreturn]] void obtree_fail(const char* message);

using ObtreeBlock = std::vector<std::uint8_t>;

// Raises unless 1 <= block < next unused block.
void obtree_check_block(const ObtreeHandle* handle, std::uint32_t block);
void obtree_read_block(ObtreeHandle* handle, std::uint32_t block, std::uint8_t* buffer);
void obtree_write_block(ObtreeHandle* handle, std::uint32_t block, const std::uint8_t* buffer);
void obtree_write_header(ObtreeHandle* handle);
std::uint32_t obtree_store_alloc(ObtreeHandle* handle);
void obtree_store_free(ObtreeHandle* handle, std::uint32_t block);
std::uint32_t obtree_store_write_record(ObtreeHandle* handle, std::uint32_t klen,
                                        const std::uint8_t* key, std::uint32_t dlen,
                                        const std::uint8_t* data);
// Key and data of a big record whose first block is in first, checked against the file.
void obtree_store_read_record(ObtreeHandle* handle, const std::uint8_t* first,
                              std::vector<std::uint8_t>& record, std::uint32_t& klen,
                              std::uint32_t& dlen);
void obtree_store_free_record(ObtreeHandle* handle, std::uint32_t first_block,
                              std::uint8_t* buffer);

// Record sizes of this file's block size.
bool obtree_is_small(const ObtreeHandle* handle, std::uint64_t klen, std::uint64_t dlen);
// Key and data lengths of a big record's first block, checked; raises on a damaged block.
void obtree_big_lengths(const ObtreeHandle* handle, const std::uint8_t* first,
                        std::uint32_t& klen, std::uint32_t& dlen);

void obtree_report(ObtreeHandle* handle, const char* message);

// Runs body inside a catch point: a failure goes to the handle's error callback (outside the
// handler, so the callback may raise an error of its own) and the answer is false.
template <class Body>
bool obtree_guard(ObtreeHandle* handle, Body body) {
  const char* message = nullptr;
  try {
    body();
    return true;
  } catch (const ObtreeFailure& failure) {
    message = failure.message;
  } catch (const std::bad_alloc&) {
    message = OBTREE_MSG_MEMORY;
  }
  obtree_report(handle, message);
  return false;
}
