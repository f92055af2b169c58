// The worksheet's DAG region: one reserved range of 32-bit words starting at dag_base. Every
// arena block, and so every DAG of the worksheet, lies in it, so references stay word indices.
#pragma once

#include <cstddef>
#include <cstdint>

// Reserves the region and sets dag_base; idempotent.
void ws_region_init();
// n zeroed words, or null when the region cannot supply them.
std::uint32_t* ws_region_alloc(std::size_t n);
void ws_region_free(std::uint32_t* block);
// Words handed out and not yet freed, headers included.
std::size_t ws_region_words_in_use();
// Whether words .. words + n lie in what the region handed out.
bool ws_region_holds(const std::uint32_t* words, std::size_t n);

// For tests: once this many words are in use every further request is refused, until the limit
// is cleared.
void ws_region_set_limit_for_testing(std::size_t words_in_use);
void ws_region_clear_limit_for_testing();
