// Library archives and the .m channels: slots byte for byte, insert, replace and lookup, blocks
// that fill, damaged indexes, plain files beside members, saving under a temporary name, and
// several processes saving into one archive under the locks.
#include "kernel/io/archive.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "kernel/io/limits.h"
#include "tests/unit/io/io_fixture.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing file and an empty one look
// the same here.
std::string contents_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void put_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// An empty archive as the packing tool makes it: a zero-filled index of whole blocks.
void make_archive(const std::string& directory, std::size_t index_bytes) {
  // An existing directory is no error, so calling this again resets an archive. Both files are
  // truncated in place, not replaced, so descriptors still open on them refer to the emptied
  // files.
  fs::create_directories(directory);
  put_file(directory + "/orvex.ind", std::string(index_bytes, '\0'));
  put_file(directory + "/orvex.lib", "");
}

// One index entry as the tests see it. An empty name means a free slot, and the numbers then stay
// 0.
struct Slot {
  std::string name;
  std::uint32_t offset = 0, length = 0, time = 0;
};

// Reads four bytes, highest first: 00 00 01 02 gives 258. The cast to unsigned char matters
// because a plain char may be signed, and a byte of 0x80 or more would then spread ones over the
// higher bits.
std::uint32_t be32(const std::string& s, std::size_t at) {
  auto b = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + i]));
  };
  return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

// Reads the index file afresh on each call, independently of the archive code, so it shows what is
// really on disk.
Slot slot_at(const std::string& directory, std::size_t block, std::size_t slot) {
  std::string index = contents_of(directory + "/orvex.ind");
  std::size_t at = block * ARCHIVE_BLOCK_BYTES + slot * ARCHIVE_SLOT_BYTES;
  Slot s;
  s.name = std::string(index.c_str() + at);
  if (s.name.empty()) return s;
  // The numbers follow the name's NUL directly, without alignment. For foo.m, five characters
  // long, the offset is at byte 6 of the slot, the length at 10 and the time at 14.
  std::size_t fields = at + s.name.size() + 1;
  s.offset = be32(index, fields);
  s.length = be32(index, fields + 4);
  s.time = be32(index, fields + 8);
  return s;
}

// Each test gets its own directory with an empty archive of one block, and libname points at it.
// With one block every member has the same home, so slots fill in the order of saving.
class Archive : public IoTest {
 protected:
  void SetUp() override {
    IoTest::SetUp();
    char pattern[] = "/tmp/orvex-archive-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
    lib = root + "/lib";
    make_archive(lib, ARCHIVE_BLOCK_BYTES);
    set_libname(string_of(lib.c_str()));
  }
  void TearDown() override {
    // A load that ended in a kernel error never reached mfile_close_read, so an unfinished read is
    // dropped here. Then the cached descriptors are closed and libname is cleared, so that nothing
    // of the removed directory reaches the next test.
    mfile_abort_read();
    archive_close_all();
    set_libname(DAG_NULLREF);
    fs::remove_all(root);
    IoTest::TearDown();
  }
  static void set_libname(Dag value) { name("libname").set_op(1, value); }

  // Saves text through the .m output; the kernel error it raised, if any.
  static std::optional<std::string> save(const std::string& path, const std::string& text) {
    return kernel_error_of([&] {
      char buffer[64];  // small, so that the buffer is written several times
      mfile_open_write(path.c_str(), buffer, sizeof buffer);
      // The cast keeps bytes from 0x80 up from being passed as negative numbers.
      for (char c : text) mfile_putc(static_cast<unsigned char>(c));
      mfile_close_write();
    });
  }
  // Gives the whole text, or the error message in angle brackets; whatever was read before an
  // error is discarded. A negative result of mfile_getc ends the text.
  static std::string load(const std::string& path) {
    std::string text;
    std::optional<std::string> error = kernel_error_of([&] {
      char buffer[100];
      mfile_open_read(path.c_str(), buffer, sizeof buffer);
      for (int c; (c = mfile_getc()) >= 0;) text.push_back(static_cast<char>(c));
      mfile_close_read();
    });
    return error ? "<error: " + *error + ">" : text;
  }
  // No value means that no error was raised, whether the member was found or is just absent. A
  // descriptor that was handed out is released again.
  static std::optional<std::string> lookup_error(const std::string& path, int mode) {
    return kernel_error_of([&] {
      int fd = archive_lookup(path.c_str(), mode);
      if (fd >= 0) archive_release_fd(fd);
    });
  }

  std::string root;
  std::string lib;
};

TEST_F(Archive, HashOfMemberNames) {
  EXPECT_EQ(archive_hash(""), 0u);
  EXPECT_EQ(archive_hash("a"), 97u);
  EXPECT_EQ(archive_hash("ab"), 97u * 131 + 98);
  EXPECT_EQ(archive_hash("\xff"), 255u) << "bytes are unsigned";
  // 131^5 overflows 32 bits: the hash wraps.
  std::uint32_t h = 0;
  // The same recurrence in unsigned 32-bit arithmetic, where overflow is defined to wrap. For two
  // letters it gives 97 * 131 + 98 = 12805, as checked above.
  for (char c : std::string("abcdefgh")) h = h * 131u + static_cast<unsigned char>(c);
  EXPECT_EQ(archive_hash("abcdefgh"), h);
}

TEST_F(Archive, InsertWritesTheSlotAndLookupReadsExactlyTheMember) {
  const std::string foo = "OVR5\nfoo text\n", bar = "OVR5\nbar\n";
  std::uint32_t before = static_cast<std::uint32_t>(std::time(nullptr));
  ASSERT_EQ(save(lib + "/foo.m", foo), std::nullopt);
  ASSERT_EQ(save(lib + "/sub/bar.m", bar), std::nullopt);
  EXPECT_FALSE(fs::exists(lib + "/foo.m")) << "a member, not a plain file";

  Slot s = slot_at(lib, 0, 0);
  EXPECT_EQ(s.name, "foo.m");
  EXPECT_EQ(s.offset, 0u);
  EXPECT_EQ(s.length, foo.size());
  // The time is taken before the save, and five seconds are allowed for it to finish.
  EXPECT_GE(s.time, before);
  EXPECT_LE(s.time, before + 5);
  Slot t = slot_at(lib, 0, 1);
  EXPECT_EQ(t.name, "sub/bar.m");
  // Texts are appended without padding: foo takes 14 bytes, so bar starts at offset 14.
  EXPECT_EQ(t.offset, foo.size());
  EXPECT_EQ(contents_of(lib + "/orvex.lib"), foo + bar);

  EXPECT_EQ(load(lib + "/foo.m"), foo) << "ends after the member's length";
  EXPECT_EQ(load(lib + "/sub/bar.m"), bar);
  // A missing member is an ordinary answer of -1, not an error.
  EXPECT_EQ(archive_lookup((lib + "/absent.m").c_str(), ARCHIVE_READ), -1);
}

TEST_F(Archive, ReplacingAMemberKeepsItsSlotAndAppendsTheText) {
  ASSERT_EQ(save(lib + "/foo.m", "first version"), std::nullopt);
  ASSERT_EQ(save(lib + "/other.m", "other"), std::nullopt);
  std::uintmax_t size = fs::file_size(lib + "/orvex.lib");
  ASSERT_EQ(save(lib + "/foo.m", "second, longer version"), std::nullopt);
  Slot s = slot_at(lib, 0, 0);
  EXPECT_EQ(s.name, "foo.m");
  // The first two texts take 13 + 5 = 18 bytes. The new text of 22 bytes goes to offset 18 and the
  // file grows to 40; the old 13 bytes stay in the data file, but no slot refers to them any more.
  EXPECT_EQ(s.offset, size);
  EXPECT_EQ(s.length, 22u);
  EXPECT_EQ(fs::file_size(lib + "/orvex.lib"), size + 22);
  EXPECT_EQ(slot_at(lib, 0, 1).name, "other.m");
  EXPECT_EQ(slot_at(lib, 0, 2).name, "") << "no second slot for the same member";
  EXPECT_EQ(load(lib + "/foo.m"), "second, longer version");
  EXPECT_EQ(load(lib + "/other.m"), "other");
}

TEST_F(Archive, MemberNamesUpToFiftyOneCharacters) {
  // 49 letters and the extension make 51 characters, and with the NUL and three numbers of four
  // bytes that is 51 + 1 + 12 = 64. One letter more no longer fits, and such a member is saved as
  // a plain file instead of raising an error.
  std::string name51 = std::string(49, 'n') + ".m";
  std::string name52 = std::string(50, 'n') + ".m";
  ASSERT_EQ(save(lib + "/" + name51, "fits"), std::nullopt);
  Slot s = slot_at(lib, 0, 0);
  EXPECT_EQ(s.name, name51);
  EXPECT_EQ(s.length, 4u) << "name, NUL and the three fields fill the slot exactly";
  ASSERT_EQ(save(lib + "/" + name52, "plain"), std::nullopt);
  EXPECT_EQ(contents_of(lib + "/" + name52), "plain");
  EXPECT_EQ(slot_at(lib, 0, 1).name, "");
}

TEST_F(Archive, AFullBlockSendsMembersToTheNextBlockCyclically) {
  make_archive(lib, 2 * ARCHIVE_BLOCK_BYTES);
  std::vector<std::string> names;  // all at home in the last block
  // Collects one name more than a block has slots, each with an odd hash, because the home block
  // is the hash modulo the number of blocks, here 2.
  for (int i = 0; names.size() < ARCHIVE_SLOTS_PER_BLOCK + 1; ++i) {
    std::string n = "m" + std::to_string(i) + ".m";
    if (archive_hash(n.c_str()) % 2 == 1) names.push_back(n);
  }
  for (const std::string& n : names) ASSERT_EQ(save(lib + "/" + n, n), std::nullopt) << n;
  EXPECT_EQ(slot_at(lib, 1, 63).name, names[63]);
  EXPECT_EQ(slot_at(lib, 0, 0).name, names[64]) << "from the last block on to block 0";
  // The lookup has to follow the same path as the insert: through the full home block and on to
  // block 0.
  EXPECT_EQ(load(lib + "/" + names[64]), names[64]);
  EXPECT_EQ(load(lib + "/" + names[0]), names[0]);

  // With a single block there is nowhere to go on to, so the name after the last free slot cannot
  // be placed. Saving it is an error, while looking it up must still end after one pass.
  make_archive(lib, ARCHIVE_BLOCK_BYTES);
  for (std::uint32_t i = 0; i < ARCHIVE_SLOTS_PER_BLOCK; ++i)
    ASSERT_EQ(save(lib + "/" + names[i], "x"), std::nullopt);
  EXPECT_EQ(save(lib + "/" + names[64], "x"), "library archive is full");
  EXPECT_EQ(lookup_error(lib + "/" + names[64], ARCHIVE_READ), std::nullopt) << "just absent";
}

TEST_F(Archive, PathsThatAreNoMembers) {
  EXPECT_EQ(lookup_error(lib + "/foo.txt", ARCHIVE_READ),
            "only .m files can be read from archives");
  // A path shorter than the extension must be refused as well, not compared from before its start.
  EXPECT_EQ(lookup_error("m", ARCHIVE_WRITE), "only .m files can be read from archives");
  // Both paths begin with the text of the library directory but have no slash after it. A bare
  // prefix comparison would take them for members.
  EXPECT_EQ(archive_lookup((lib + ".m").c_str(), ARCHIVE_READ), -1) << "the directory itself";
  EXPECT_EQ(archive_lookup((lib + "x/foo.m").c_str(), ARCHIVE_READ), -1);
  EXPECT_EQ(archive_lookup((root + "/foo.m").c_str(), ARCHIVE_WRITE), -1);
  set_libname(make_integer(3));
  EXPECT_EQ(archive_lookup((lib + "/foo.m").c_str(), ARCHIVE_READ), -1) << "no directory";
}

TEST_F(Archive, ASequenceOfDirectoriesSkipsThoseWithoutAnIndex) {
  std::string none = root + "/none";
  fs::create_directories(none);
  ASSERT_EQ(save(lib + "/foo.m", "in lib"), std::nullopt);
  // The first entry has no index, the second is not a directory at all, and the third is given as
  // a name instead of a string. The search must pass over the first two and accept the third.
  set_libname(seq_of({string_of(none.c_str()), make_integer(1), name(lib.c_str())}));
  EXPECT_EQ(load(lib + "/foo.m"), "in lib");
  EXPECT_EQ(archive_lookup((none + "/foo.m").c_str(), ARCHIVE_READ), -1);
  // Without an index, saving under that directory makes a plain file.
  ASSERT_EQ(save(none + "/bar.m", "plain"), std::nullopt);
  EXPECT_EQ(contents_of(none + "/bar.m"), "plain");
}

TEST_F(Archive, APlainFileWinsOverAMember) {
  ASSERT_EQ(save(lib + "/bar.m", "member"), std::nullopt);
  // A plain file now lies beside a member of the same name, and reading prefers it.
  put_file(lib + "/bar.m", "plain");
  EXPECT_EQ(load(lib + "/bar.m"), "plain");
  put_file(lib + "/foo.m", "old");
  // Saving follows the same preference: where a plain file exists, it is rewritten and no member
  // is made.
  ASSERT_EQ(save(lib + "/foo.m", "new"), std::nullopt);
  EXPECT_EQ(contents_of(lib + "/foo.m"), "new");
  EXPECT_EQ(slot_at(lib, 0, 1).name, "") << "the archive is untouched";
  // Only the six bytes of the first text, saved while no plain file existed, are in the data file.
  EXPECT_EQ(fs::file_size(lib + "/orvex.lib"), 6u);
}

TEST_F(Archive, DamagedIndexesAreRejected) {
  {
    // Opening for both input and output keeps the contents, so only the first slot is overwritten.
    // The inner block closes the stream, which puts the bytes on disk before the lookup reads
    // them.
    std::fstream index(lib + "/orvex.ind", std::ios::in | std::ios::out | std::ios::binary);
    // The longest name has 51 characters and its NUL, so 52 bytes without a NUL cannot be a valid
    // name.
    index.write(std::string(52, 'z').data(), 52);  // a name without its NUL
  }
  EXPECT_EQ(lookup_error(lib + "/foo.m", ARCHIVE_READ), "library archive is damaged");
  EXPECT_EQ(save(lib + "/foo.m", "text"), "library archive is damaged");

  make_archive(lib, ARCHIVE_BLOCK_BYTES);
  ASSERT_EQ(save(lib + "/foo.m", "text"), std::nullopt);
  // The slot still says 4 bytes at offset 0, but the data file now has only 2.
  put_file(lib + "/orvex.lib", "te");  // the member now reaches past the data file's end
  EXPECT_EQ(load(lib + "/foo.m"), "<error: library archive is damaged>");

  // One byte short of a block leaves no whole block, so the index counts as having zero length
  // although the file is not empty.
  put_file(lib + "/orvex.ind", std::string(ARCHIVE_BLOCK_BYTES - 1, '\0'));
  EXPECT_EQ(lookup_error(lib + "/foo.m", ARCHIVE_READ), "archive index has zero length");
  EXPECT_EQ(save(lib + "/foo.m", "text"), "archive index has zero length");
}

TEST_F(Archive, OpeningForReadingFailsLoudlyOrQuietly) {
  std::string missing = root + "/missing.m";
  EXPECT_EQ(load(missing), "<error: could not open `" + missing + "` for reading>");
  // Makes the next failing open return 0 instead of raising an error, for callers that only want
  // to try a path.
  mfile_quiet_next_open();
  EXPECT_EQ(mfile_open_read(missing.c_str(), nullptr, 0), 0);
  EXPECT_EQ(load(missing), "<error: could not open `" + missing + "` for reading>")
      << "quiet holds for one open only";
}

TEST_F(Archive, EveryPathOpenedForReadingGoesToTheReadLog) {
  std::string log = root + "/read.log";
  // Reads are logged through this global descriptor. It is set back to -1 below, so that later
  // tests do not write to a closed descriptor or to one reused for another file.
  mfile_read_log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  ASSERT_GE(mfile_read_log_fd, 0);
  ASSERT_EQ(save(lib + "/foo.m", "x"), std::nullopt);
  load(lib + "/foo.m");
  put_file(root + "/plain.m", "y");
  load(root + "/plain.m");
  ::close(mfile_read_log_fd);
  mfile_read_log_fd = -1;
  // One line for each load, with the path as the caller gave it, also when the text came out of
  // the archive. The save left no line.
  EXPECT_EQ(contents_of(log), lib + "/foo.m\n" + root + "/plain.m\n");
}

TEST_F(Archive, ReleasedDescriptorsStayCachedUntilCloseAll) {
  ASSERT_EQ(save(lib + "/foo.m", "x"), std::nullopt);
  std::string index = lib + "/orvex.ind";
  int fd = archive_open_cached(index.c_str(), ARCHIVE_READ);
  ASSERT_GE(fd, 0);
  archive_release_fd(fd);
  // Getting the same number back shows that releasing did not close the descriptor, so a second
  // open finds it again.
  EXPECT_EQ(archive_open_cached(index.c_str(), ARCHIVE_READ), fd) << "shared";
  archive_release_fd(fd);
  // F_GETFD succeeds only on an open descriptor, so it tells a cached one from a closed one
  // without using it.
  EXPECT_GE(::fcntl(fd, F_GETFD), 0);
  archive_close_all();
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
  // More archives than cache entries still work.
  for (int i = 0; i < 12; ++i) {
    std::string dir = root + "/d" + std::to_string(i);
    make_archive(dir, ARCHIVE_BLOCK_BYTES);
    set_libname(string_of(dir.c_str()));
    ASSERT_EQ(save(dir + "/m.m", dir), std::nullopt);
    EXPECT_EQ(load(dir + "/m.m"), dir);
  }
}

// ---- Plain files are replaced only when the whole text was written ----
TEST_F(Archive, APlainFileIsReplacedByRenameAfterAComplete) {
  std::string plain = root + "/plain.m";
  put_file(plain, "keep");
  ::chmod(plain.c_str(), 0640);
  ASSERT_EQ(save(plain, "replaced"), std::nullopt);
  EXPECT_EQ(contents_of(plain), "replaced");
  // The text was written to a new file that then took the old name, so the mode 0640 has to be
  // carried over on purpose.
  EXPECT_EQ(fs::status(plain).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  put_file(plain, "keep");

  // A write that fails part-way (the file-size limit) loses the save, not the old file.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The limit is set in a child process because it holds for the whole process and, with the hard
  // limit lowered too, might not be raised again. The child leaves through _exit, so it neither
  // goes on with the remaining tests nor runs the parent's exit handlers.
  if (child == 0) {
    // By default this signal ends a process that writes past the limit. When it is ignored, the
    // write fails instead and the save can report the error.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {
      1000, 1000
    };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // 5000 bytes cannot fit under the limit of 1000, so the save must fail, and its message
    // decides the child's exit status.
    std::optional<std::string> error = save(plain, std::string(5000, 'z'));
    ::_exit(error == "could not flush .m file" ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(contents_of(plain), "keep");
  // Anything else in the directory would be a temporary file that the failed save did not remove.
  for (const auto& entry : fs::directory_iterator(root))
    EXPECT_TRUE(entry.path().filename() == "plain.m" || entry.path().filename() == "lib")
        << "left behind: " << entry.path();
}

// ---- Several writers ----
TEST_F(Archive, ProcessesSavingIntoOneArchiveUnderTheLocks) {
  // Four blocks have room for 256 members; the writers make 3 * 30 of their own and one shared, 91
  // in all, so the archive cannot fill up.
  make_archive(lib, 4 * ARCHIVE_BLOCK_BYTES);
  constexpr int WRITERS = 3, MEMBERS = 30;
  // The letter tells the writer and the length tells the round: writer 1 in round 2 writes 20 + 33
  // = 53 times b. Within a writer no two rounds have the same length, so every text is different
  // and a mixed or cut one is noticed.
  auto text_of = [](int writer, int i) {
    return "OVR5\n" +
           std::string(static_cast<std::size_t>(20 + (writer * 7 + i * 13) % 300),
                       static_cast<char>('a' + writer)) +
           "\n";
  };
  std::vector<pid_t> children;
  for (int w = 0; w < WRITERS; ++w) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      bool ok = true;
      for (int i = 0; i < MEMBERS && ok; ++i) {
        std::string own = lib + "/w" + std::to_string(w) + "_" + std::to_string(i) + ".m";
        // A save without an error gives an empty optional, hence the negations. Each round adds a
        // new member and also replaces the one that all writers fight over.
        ok = !save(own, text_of(w, i)) && !save(lib + "/shared.m", text_of(w, i));
      }
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  // All children must have finished before the archive is examined, or the totals below would
  // still be changing.
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::uintmax_t total = 0;
  std::set<std::string> shared_versions;
  for (int w = 0; w < WRITERS; ++w) {
    for (int i = 0; i < MEMBERS; ++i) {
      std::string own = lib + "/w" + std::to_string(w) + "_" + std::to_string(i) + ".m";
      EXPECT_EQ(load(own), text_of(w, i)) << own;
      // Each text was appended twice, once for the writer's own member and once for the shared
      // one, and replacing gives no space back. The sum is therefore the exact size of the data
      // file.
      total += 2 * text_of(w, i).size();
      shared_versions.insert(text_of(w, i));
    }
  }
  EXPECT_EQ(fs::file_size(lib + "/orvex.lib"), total) << "no append overlapped another";
  // Which writer came last is not predictable, but the shared member must be one of the saved
  // texts as a whole.
  EXPECT_EQ(shared_versions.count(load(lib + "/shared.m")), 1u);
  std::set<std::string> names;
  int used = 0;
  for (std::size_t b = 0; b < 4; ++b)
    for (std::size_t s = 0; s < ARCHIVE_SLOTS_PER_BLOCK; ++s) {
      Slot slot = slot_at(lib, b, s);
      if (slot.name.empty()) continue;
      ++used;
      names.insert(slot.name);
    }
  EXPECT_EQ(used, WRITERS * MEMBERS + 1);
  // Counting names in a set removes duplicates, so equal counts mean that no two processes gave
  // the shared member a slot each.
  EXPECT_EQ(names.size(), static_cast<std::size_t>(used)) << "one slot per member";
}

}  // namespace
