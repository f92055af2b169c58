// Sizes and limits of the kernel's file formats: the .m encoding, library archives, .m channels.
#pragma once

#include <cstdint>

// .m encoding
constexpr std::uint32_t MFORMAT_BACKREF_BUCKETS = 512;  // the back-reference table
constexpr std::uint32_t MFORMAT_MAX_NESTING = 10000;    // objects inside objects, either way
constexpr std::uint32_t BUILTIN_NAME_FIRST = 53;        // predefined names a built-in may have
constexpr std::uint32_t BUILTIN_NAME_LAST = 216;
constexpr std::uint32_t HFARRAY_MAX_RANK = 64;

// Library archives
constexpr std::uint32_t ARCHIVE_BLOCK_BYTES = 4096;
constexpr std::uint32_t ARCHIVE_SLOT_BYTES = 64;
constexpr std::uint32_t ARCHIVE_SLOTS_PER_BLOCK = ARCHIVE_BLOCK_BYTES / ARCHIVE_SLOT_BYTES;
constexpr std::uint32_t ARCHIVE_MEMBER_NAME_MAX = 51;   // with its NUL and 12 field bytes: 64
constexpr std::uint32_t ARCHIVE_SLOT_FIELD_BYTES = 12;  // offset, length, time: 4 bytes each
constexpr std::uint32_t ARCHIVE_CACHE_ENTRIES = 8;

// .m channels
constexpr std::uint32_t MFILE_READ_CHUNK = 2048;  // bytes taken by one read of the input

// XML
constexpr std::uint32_t XML_MAX_NESTING = 10000;  // elements inside elements, either way
