// Help database speed: topic insertions into a new file, then a lookup of every topic name;
// prints the times and the block reads per lookup.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tty/help/helpdb.h"
#include "tty/help/limits.h"

namespace {

// Fills a new help database in a temporary directory and then looks up each inserted name, timing
// the two phases separately. Insertions go through the file's path, while the lookups share one
// read-only handle opened before their clock starts. Block reads come from differences of the
// running counter obtree_blocks_read, taken around each phase. The exit status is 0 only if the
// directory was removed and the lookup results add up to the number of topics.
int print_message(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  return -1;
}

// Ignores the record and returns 1, since main wants a count of names found and not their
// contents.
int found(void*, std::uint32_t, const std::uint8_t*, std::uint32_t, const std::uint8_t*) { return 1; }

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int topics = argc > 1 ? std::atoi(argv[1]) : 5000;
  // mkdtemp writes the final name over the X characters, so this must be a writable array.
  char directory[] = "/tmp/help-bench-XXXXXX";
  if (mkdtemp(directory) == nullptr) return 1;
  std::string path = std::string(directory) + "/orvex.hdb";
  if (help_create(path.c_str(), 1, nullptr, print_message) != 0) return 1;

  std::vector<std::string> names;
  // Multiplying modulo the prime 100003 scatters the names while keeping them distinct below
  // 100003 topics: i = 12 gives topic95028 and i = 13 gives topic2944.
  for (int i = 0; i < topics; ++i) names.push_back("topic" + std::to_string(i * 7919 % 100003));
  std::string text(600, 't');
  std::uint64_t insert_reads = obtree_blocks_read;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < topics; ++i) {
    // A linked list of two words: "common", shared by all topics, then the topic's own name.
    HelpWord words[2] = {{2, &words[1], "common"}, {1, nullptr, names[i].c_str()}};
    if (help_insert(path.c_str(), names[i].c_str(), static_cast<std::uint32_t>(text.size()),
                    reinterpret_cast<const std::uint8_t*>(text.data()), nullptr, nullptr, words,
                    "a topic", 1, print_message) != 0)
      return 1;
  }
  double insert_time = seconds_since(start);
  insert_reads = obtree_blocks_read - insert_reads;

  int fd = ::open(path.c_str(), O_RDONLY);
  ObtreeHandle* handle = obtree_open(fd, HELP_TREE_COUNT, help_tree_compare, nullptr);
  // Read after the open, so blocks read while opening are not charged to the lookups.
  std::uint64_t reads_before = obtree_blocks_read;
  start = std::chrono::steady_clock::now();
  int hits = 0;
  for (const std::string& name : names)
    hits += obtree_lookup(handle, HELP_TREE_NAMES, static_cast<std::uint32_t>(name.size()),
                          reinterpret_cast<const std::uint8_t*>(name.data()), found, nullptr);
  double lookup_time = seconds_since(start);
  double reads = static_cast<double>(obtree_blocks_read - reads_before) / topics;
  std::printf("%d insertions: %.3f s (%.1f us each), %.1f block reads each\n", topics, insert_time,
              insert_time * 1e6 / topics, static_cast<double>(insert_reads) / topics);
  std::printf("%d lookups: %.3f s (%.2f us each), %d found, %.2f block reads each, tree-1 depth %d\n",
              topics, lookup_time, lookup_time * 1e6 / topics, hits, reads,
              handle->depths[HELP_TREE_NAMES]);
  // Closed after the depth has been printed from the handle, and before the descriptor it was
  // opened on.
  obtree_close(handle);
  ::close(fd);
  std::string cleanup = "rm -rf '" + std::string(directory) + "'";
  return std::system(cleanup.c_str()) == 0 && hits == topics ? 0 : 1;
}
