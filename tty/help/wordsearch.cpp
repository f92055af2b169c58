// Word search over a help set: topics ranked by the query words their texts hold.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/arena/arena.h"
#include "tty/help/help_internal.h"
#include "tty/help/limits.h"

namespace {

struct Candidate {
  std::uint32_t id;
  std::int64_t score;
};

// Candidates of one database, found by id through the "id hash" table.
class Candidates {
 public:
  Candidates() : by_id_(htable_create(int_key_hash, int_key_equal, HELP_ID_BUCKETS, "id hash")) {
    if (by_id_ == nullptr) throw std::bad_alloc();
  }
  ~Candidates() { htable_destroy(by_id_); }
  Candidates(const Candidates&) = delete;
  Candidates& operator=(const Candidates&) = delete;

  void add(std::uint32_t id, std::int64_t score) {
    HKey index = 0;
    if (!htable_find(by_id_, id, &index)) {
      index = list_.size();
      list_.push_back({id, 0});
      if (htable_insert(by_id_, id, index) == 0) throw std::bad_alloc();
    }
    list_[index].score += score;
  }
  const std::vector<Candidate>& list() const { return list_; }

 private:
  HTable* by_id_;
  std::vector<Candidate> list_;
};

// The topics of one database that hold a query word, each with its summed score.
void score_database(const HelpDatabase& db, HelpWord* words, Candidates& candidates) {
  for (HelpWord* w = words; w != nullptr; w = w->next) {
    HelpBytes data;
    if (!help_fetch(db.handle, HELP_TREE_WORDS, help_text_key(w->word), data)) continue;
    IdList postings = help_parse_ids(HELP_TREE_WORDS, data);
    std::uint32_t total = obtree_get_u24(data.data());
    w->count = static_cast<int>(total);
    for (const auto& [id, entry] : postings.entries) {
      std::int64_t count = obtree_get_u16(entry.data());
      // A damaged total of 0 shares nothing out.
      std::int64_t share = total != 0 ? count * HELP_SCORE_UNIT / total : 0;
      candidates.add(id, HELP_SCORE_UNIT + share);
    }
  }
}

// Scores become percentages: with one word each topic's share of the word, with several the
// part of all words a topic holds.
void normalise(std::vector<HelpResult*>& results, std::int64_t word_count) {
  std::int64_t divisor = 0;
  if (word_count <= 1) {
    for (HelpResult* r : results) {
      r->score -= HELP_SCORE_UNIT;
      divisor += r->score;
    }
  } else {
    divisor = std::max<std::int64_t>(word_count * HELP_SCORE_UNIT, results.front()->score);
  }
  for (HelpResult* r : results)
    r->score = divisor != 0 ? static_cast<int>(std::int64_t{r->score} * 100 / divisor) : 0;
}

int clamp_score(std::int64_t score) {
  return static_cast<int>(std::min<std::int64_t>(score, INT32_MAX));
}

}  // namespace

HelpResult* help_word_search(HelpSet* set, Arena* arena, HelpWord* words) {
  HelpResult* first = nullptr;
  bool ok = help_run_set(set, HELP_OP_WORD_SEARCH, "", [&] {
    std::int64_t word_count = 0;
    for (HelpWord* w = words; w != nullptr; w = w->next) {
      w->count = 0;
      ++word_count;
    }
    std::vector<HelpResult*> results;  // newest first, as the list is built
    std::unordered_map<std::string, HelpResult*> by_name;
    for (int i = 0; i < set->count; ++i) {
      const HelpDatabase& db = set->databases[i];
      Candidates candidates;
      score_database(db, words, candidates);
      for (const Candidate& c : candidates.list()) {
        HelpResult* r = help_result_of_id(db, arena, c.id, clamp_score(c.score));
        if (r == nullptr) continue;
        auto [held, fresh] = by_name.emplace(r->name, r);
        if (!fresh) {
          held->second->score = std::max(held->second->score, r->score);
          continue;
        }
        results.insert(results.begin(), r);
      }
    }
    if (results.empty()) return;
    std::stable_sort(results.begin(), results.end(),
                     [](HelpResult* a, HelpResult* b) { return a->score > b->score; });
    normalise(results, word_count);
    for (std::size_t i = 0; i + 1 < results.size(); ++i) results[i]->next = results[i + 1];
    first = results.front();
  });
  return ok ? first : nullptr;
}
