// The worksheet's DAG region: reserved address space committed as it fills, blocks with a size
// word in front, freed blocks kept by size and split when a larger one serves a request.
#include "worksheet/app/word_region.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <vector>

#include "kernel/core/dag.h"

Word* dag_base = nullptr;

namespace {

// References are 32-bit word indices: the region never holds more than 2^32 words. Smaller
// reservations are tried when the system refuses the largest.
constexpr std::uint64_t REGION_MAX_WORDS = std::uint64_t{1} << 32;
constexpr std::uint64_t REGION_MIN_WORDS = std::uint64_t{1} << 24;
constexpr std::uint64_t REGION_FIRST_WORD = 16;        // no DAG at a small index; 0 is null
constexpr std::uint64_t REGION_COMMIT_STEP = 1 << 18;  // words committed at a time
constexpr std::size_t BLOCK_HEADER_WORDS = 1;          // the block's size in words, header included
constexpr std::size_t SPLIT_MIN_WORDS = 4;             // smaller remainders stay with the block

std::uint64_t reserved_words = 0;
std::uint64_t committed_words = 0;
std::uint64_t top = REGION_FIRST_WORD;  // words below are handed out or on the free lists
std::size_t in_use = 0;
std::size_t limit = 0;
bool limited = false;
std::map<std::uint64_t, std::vector<std::uint64_t>> free_blocks;  // size -> block starts

bool commit_to(std::uint64_t end) {
  if (end <= committed_words) return true;
  if (end > reserved_words) return false;
  std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) / 4;
  std::uint64_t target = end + REGION_COMMIT_STEP;
  target = (target + page - 1) / page * page;
  if (target > reserved_words) target = reserved_words;
  if (mprotect(dag_base + committed_words, (target - committed_words) * 4,
               PROT_READ | PROT_WRITE) != 0)
    return false;
  committed_words = target;
  return true;
}

void put_free(std::uint64_t start, std::uint64_t size) {
  dag_base[start] = static_cast<Word>(size);
  free_blocks[size].push_back(start);
}

// A free block of at least size words, split when much larger; 0 when none.
std::uint64_t take_free(std::uint64_t size) {
  auto found = free_blocks.lower_bound(size);
  if (found == free_blocks.end()) return 0;
  std::uint64_t have = found->first;
  std::uint64_t start = found->second.back();
  found->second.pop_back();
  if (found->second.empty()) free_blocks.erase(found);
  if (have - size >= SPLIT_MIN_WORDS) {
    put_free(start + size, have - size);
    have = size;
  }
  dag_base[start] = static_cast<Word>(have);
  return start;
}

}  // namespace

void ws_region_init() {
  if (dag_base != nullptr) return;
  for (std::uint64_t words = REGION_MAX_WORDS; words >= REGION_MIN_WORDS; words /= 2) {
    void* p = mmap(nullptr, words * 4, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
    if (p != MAP_FAILED) {
      dag_base = static_cast<Word*>(p);
      reserved_words = words - 1;  // one past the last word still fits a Word
      return;
    }
  }
}

std::uint32_t* ws_region_alloc(std::size_t n) {
  ws_region_init();
  if (dag_base == nullptr || n >= reserved_words) return nullptr;
  std::uint64_t size = static_cast<std::uint64_t>(n) + BLOCK_HEADER_WORDS;
  if (limited && in_use + size > limit) return nullptr;
  if (size > 0xffffffffu) return nullptr;  // the size word holds it
  std::uint64_t start = take_free(size);
  if (start == 0) {
    if (!commit_to(top + size)) return nullptr;
    start = top;
    top += size;
    dag_base[start] = static_cast<Word>(size);
  }
  in_use += dag_base[start];
  Word* block = dag_base + start + BLOCK_HEADER_WORDS;
  std::memset(block, 0, (dag_base[start] - BLOCK_HEADER_WORDS) * sizeof(Word));
  return block;
}

void ws_region_free(std::uint32_t* block) {
  if (block == nullptr || !ws_region_holds(block, 0)) return;
  std::uint64_t start = static_cast<std::uint64_t>(block - dag_base) - BLOCK_HEADER_WORDS;
  in_use -= dag_base[start];
  put_free(start, dag_base[start]);
}

std::size_t ws_region_words_in_use() { return in_use; }

bool ws_region_holds(const std::uint32_t* words, std::size_t n) {
  if (dag_base == nullptr || words < dag_base + REGION_FIRST_WORD) return false;
  std::uint64_t index = static_cast<std::uint64_t>(words - dag_base);
  return index + n <= top;
}

void ws_region_set_limit_for_testing(std::size_t words_in_use) {
  limit = words_in_use;
  limited = true;
}
void ws_region_clear_limit_for_testing() { limited = false; }
