/*
 * Tests the change pool, which stores changes in arrival order on top of a chunked store. When
 * removeDup is nonzero the pool drops a change equal to the last one. It keeps only as many
 * changes as capacity allows, sets a change event, tells a listener about a refusal, and can make
 * an adder wait for room. Readers either move one shared cursor, optionally through a filter, or
 * keep their own Position, and taking changes off the front shifts both kinds so each stays on the
 * same change. removeDup and capacity are assigned between adds, and the pool obeys the new
 * values.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/chunked_store.h"
#include "engine/file_change_pool.h"

namespace qw::engine {
namespace {

using platform::Relaxed;

// Attributes are always 0x80 and the times 1, 2 and 3. The extension runs from the last dot of the
// whole path, which is enough for the paths used here.
CFileChange Change(ChangeType type, const std::string& path, uint64_t size = 1,
                   const std::string& owner = "alice") {
  std::string ext;
  if (auto dot = path.find_last_of('.'); dot != std::string::npos)
    ext = path.substr(dot);
  return CFileChange(type, path, 0x80, size, owner, ext, 1, 2, 3);
}

struct PoolFixture : ::testing::Test {
  Relaxed<int32_t> removeDup{1};
  Relaxed<int32_t> capacity{1000};
  CFileChangePool pool{removeDup, capacity};

  // Rewinds the shared cursor to 0 and reads to the end, leaving the cursor after the last change.
  std::vector<std::string> FullRead(bool filtered) {
    std::vector<std::string> paths;
    pool.SetReadCursor(0);
    CFileChange out;
    while (pool.ReadNext(out, filtered)) paths.push_back(out.path);
    return paths;
  }
};

TEST_F(PoolFixture, DuplicateOfTheLastChangeIsStoredOnceAndSignalsOnce) {
  CFileChange a = Change(ChangeType::kModified, "/w/a.txt");
  pool.Add(a);
  // A zero wait only polls. It returns true here because the first add set the event, and the
  // check after the duplicate shows that no second signal was given.
  ASSERT_TRUE(pool.ChangeEvent().WaitFor(std::chrono::milliseconds(0)));
  pool.Add(a);
  EXPECT_EQ(pool.Count(), 1u);
  EXPECT_FALSE(pool.ChangeEvent().WaitFor(std::chrono::milliseconds(0)));

  // Only the last change is compared: a, b, a stores all three.
  pool.Add(Change(ChangeType::kModified, "/w/b.txt"));
  pool.Add(a);
  EXPECT_EQ(pool.Count(), 3u);

  // With removeDup at 0, a repeat of the last change is stored again.
  removeDup = 0;
  pool.Add(a);
  EXPECT_EQ(pool.Count(), 4u);
}

TEST_F(PoolFixture, SameChangeInAnotherSecondIsNoDuplicate) {
  CFileChange a = Change(ChangeType::kModified, "/w/a.txt");
  CFileChange later = a;
  // Only the time string differs, and the two changes count as different.
  later.time = "99:99:99";
  pool.Add(a);
  pool.Add(later);
  EXPECT_EQ(pool.Count(), 2u);
  // Owner and extension are not part of the comparison.
  CFileChange otherOwner = later;
  otherOwner.owner = "bob";
  otherOwner.extension = ".x";
  pool.Add(otherOwner);
  EXPECT_EQ(pool.Count(), 2u);
}

TEST_F(PoolFixture, CapacityKeepsTheFirstChangesAndStillSignals) {
  struct Case {
    int32_t capacity;
    size_t kept;
  };
  // A capacity of 0 or below keeps nothing. Otherwise the first changes up to capacity are kept
  // and later ones are refused, and in every case the event is still set.
  for (Case c : {Case{3, 3}, Case{0, 0}, Case{-5, 0}, Case{1, 1}}) {
    SCOPED_TRACE(c.capacity);
    pool.Clear();
    capacity = c.capacity;
    for (int i = 0; i < 4; ++i)
      pool.Add(Change(ChangeType::kCreated, "/w/" + std::to_string(i)));
    EXPECT_EQ(pool.Count(), c.kept);
    EXPECT_TRUE(pool.ChangeEvent().WaitFor(std::chrono::milliseconds(0)));
    if (c.kept) {
      CFileChange first;
      ASSERT_TRUE(pool.At(0, first));
      EXPECT_EQ(first.path, "/w/0");
    }
  }
}

// The first change refused for want of room is told once; a Clear makes
// room, and the next refusal is told again.
TEST_F(PoolFixture, AFullPoolTellsItsFirstRefusalOnce) {
  int told = 0;
  pool.SetFullListener([&] { ++told; });
  // With room for two, changes 2, 3 and 4 are refused, but the listener runs only for the first of
  // them.
  capacity = 2;
  for (int i = 0; i < 5; ++i)
    pool.Add(Change(ChangeType::kCreated, "/w/" + std::to_string(i)));
  EXPECT_EQ(pool.Count(), 2u);
  EXPECT_EQ(told, 1);
  // A duplicate of the last change is no refusal.
  pool.Clear();
  pool.Add(Change(ChangeType::kCreated, "/w/a"));
  pool.Add(Change(ChangeType::kCreated, "/w/b"));
  EXPECT_EQ(told, 1);
  pool.Add(Change(ChangeType::kCreated, "/w/b"));
  EXPECT_EQ(told, 1);
  // This is the first refusal since the Clear, so the listener runs a second time.
  pool.Add(Change(ChangeType::kCreated, "/w/c"));
  EXPECT_EQ(told, 2);
}

TEST(SizeBand, BoundsAreInclusive) {
  struct Case {
    uint64_t size;
    int band;
  };
  // Band 0 holds only empty files, band 1 goes up to 102400 bytes, band 2 up to 10485760, band 3
  // up to 1073741824, and band 4 is everything above. Each bound belongs to the lower band, so
  // 102400 is band 1 and 102401 band 2.
  for (Case c :
       {Case{0, 0}, Case{1, 1}, Case{102400, 1}, Case{102401, 2},
        Case{10485760, 2}, Case{10485761, 3}, Case{1073741824, 3},
        Case{1073741825, 4}, Case{4294967296ULL, 4}, Case{UINT64_MAX, 4}}) {
    CFileChange change = Change(ChangeType::kCreated, "/x", c.size);
    EXPECT_EQ(change.SizeBand(), c.band) << c.size;
  }
}

TEST(FileChange, WordsAndExtensionWithoutDot) {
  EXPECT_STREQ(ChangeTypeWord(ChangeType::kCreated), "Created");
  EXPECT_STREQ(ChangeTypeWord(ChangeType::kRemoved), "Removed");
  EXPECT_STREQ(ChangeTypeWord(ChangeType::kModified), "Modified");
  EXPECT_STREQ(ChangeTypeWord(ChangeType::kRenamed), "Renamed");
  EXPECT_STREQ(ChangeTypeWord(ChangeType::kRenameto), "Renameto");
  // Numbers outside the five kinds give an empty word instead of failing.
  EXPECT_STREQ(ChangeTypeWord(ChangeType{0}), "");
  EXPECT_STREQ(ChangeTypeWord(ChangeType{6}), "");
  EXPECT_EQ(Change(ChangeType::kCreated, "/a/b.tar.gz").ExtensionNoDot(), "gz");
  EXPECT_EQ(Change(ChangeType::kCreated, "/a/b").ExtensionNoDot(), "");
  CFileChange now = Change(ChangeType::kCreated, "/a");
  EXPECT_EQ(now.date.size(), 10u);
  EXPECT_EQ(now.time.size(), 8u);
}

// Numbers read from files become types only inside the known range.
TEST(FileChange, NumbersOutsideTheKnownRangeHaveNoType) {
  // 0x100000001 would read as 1 if cut to 32 bits, so the whole 64-bit value is checked. Only 1 to
  // 5 are change types and 0 to 4 are filter kinds.
  for (int64_t n : {int64_t{INT32_MIN}, int64_t{-1}, int64_t{0}, int64_t{6},
                    int64_t{0x100000001}})
    EXPECT_FALSE(ChangeTypeFromInt(n).has_value()) << n;
  for (int32_t n = 1; n <= 5; ++n) {
    ASSERT_TRUE(ChangeTypeFromInt(n).has_value()) << n;
    EXPECT_EQ(ToInt(*ChangeTypeFromInt(n)), n);
  }
  for (int64_t n : {int64_t{-1}, int64_t{5}, int64_t{0x100000000}})
    EXPECT_FALSE(FilterKindFromInt(n).has_value()) << n;
  for (int n = 0; n <= 4; ++n) {
    ASSERT_TRUE(FilterKindFromInt(n).has_value()) << n;
    EXPECT_EQ(ToInt(*FilterKindFromInt(n)), n);
  }
}

TEST_F(PoolFixture, FilteredFullReadsSelectOneGroupInStoredOrder) {
  // Sizes 10, 0, 0, 200000 and 20000000 fall in bands 1, 0, 0, 2 and 3.
  removeDup = 0;
  pool.Add(Change(ChangeType::kCreated, "/w/a.txt", 10, "alice"));
  pool.Add(Change(ChangeType::kRenameto, "/w/b.TXT", 0, "bob"));
  pool.Add(Change(ChangeType::kRemoved, "/w/noext", 0, "Unknown"));
  pool.Add(Change(ChangeType::kRenameto, "/w/c.txt", 200000, "alice"));
  pool.Add(Change(ChangeType::kModified, "/w/d.log", 20000000, "bob"));

  struct Case {
    FilterKind kind;
    std::string value;
    std::vector<std::string> paths;
  };
  // Extensions are compared without the dot and with case, so txt misses b.TXT. An empty value
  // selects changes that have no extension, and a change-type value is the type's number as text,
  // so 5 selects both Renameto changes.
  const std::vector<Case> cases = {
      {FilterKind::kNone,
       "",
       {"/w/a.txt", "/w/b.TXT", "/w/noext", "/w/c.txt", "/w/d.log"}},
      {FilterKind::kExtension, "txt", {"/w/a.txt", "/w/c.txt"}},
      {FilterKind::kExtension, "TXT", {"/w/b.TXT"}},
      {FilterKind::kExtension, "", {"/w/noext"}},
      {FilterKind::kChangeType, "5", {"/w/b.TXT", "/w/c.txt"}},
      {FilterKind::kSizeBand, "0", {"/w/b.TXT", "/w/noext"}},
      {FilterKind::kSizeBand, "2", {"/w/c.txt"}},
      {FilterKind::kSizeBand, "3", {"/w/d.log"}},
      {FilterKind::kOwner, "alice", {"/w/a.txt", "/w/c.txt"}},
      {FilterKind::kOwner, "Unknown", {"/w/noext"}},
      {FilterKind{7}, "x", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << ToInt(c.kind) << " " << c.value);
    pool.SetFilter(c.kind, c.value);
    EXPECT_EQ(FullRead(true), c.paths);
    // The cursor reaches 5 even when changes were filtered out, so skipped changes are passed
    // over, not left waiting.
    EXPECT_EQ(pool.ReadCursor(), 5);
  }
  // An unknown kind matches nothing, filtered or not.
  EXPECT_TRUE(FullRead(false).empty());
  // The unknown kind set in the last case stayed in force, even for unfiltered reads, until this
  // reset.
  pool.ResetFilter();
  EXPECT_EQ(FullRead(false).size(), 5u);
  CFileChange c = Change(ChangeType::kCreated, "/w/a.txt");
  pool.SetFilter(FilterKind::kExtension, "log");
  // True when the current filter would skip the change.
  EXPECT_TRUE(pool.IsFilteredOut(c));
  pool.SetFilter(FilterKind::kExtension, "txt");
  EXPECT_FALSE(pool.IsFilteredOut(c));
}

TEST_F(PoolFixture, ReadNextBeforeAnyReaderAndAfterClear) {
  pool.Add(Change(ChangeType::kCreated, "/w/a"));
  CFileChange out;
  EXPECT_FALSE(pool.ReadNext(out, false));  // cursor still -1
  pool.Clear();
  EXPECT_FALSE(pool.ReadNext(out, false));
  // Clear moves the cursor from -1 to 0, so reading after a clear starts at the first new change.
  EXPECT_EQ(pool.ReadCursor(), 0);
  EXPECT_EQ(pool.Count(), 0u);
}

TEST_F(PoolFixture, OwnPositionIsUntouchedByFullReadsAndRestartsAfterClear) {
  removeDup = 0;
  for (int i = 0; i < 3; ++i)
    pool.Add(Change(ChangeType::kCreated, std::to_string(i)));
  // A fresh Position starts at the first change and moves only through ReadNextFrom. After a Clear
  // it starts again at the first change added since.
  CFileChangePool::Position position;
  CFileChange out;
  ASSERT_TRUE(pool.ReadNextFrom(position, out));
  EXPECT_EQ(out.path, "0");
  FullRead(false);  // moves the shared cursor to the end
  ASSERT_TRUE(pool.ReadNextFrom(position, out));
  EXPECT_EQ(out.path, "1");
  pool.Clear();
  pool.Add(Change(ChangeType::kCreated, "new"));
  ASSERT_TRUE(pool.ReadNextFrom(position, out));
  EXPECT_EQ(out.path, "new");
  EXPECT_TRUE(pool.IsReadToEnd(position));
}

// Blocks hold 4096 elements: appends and takes on either side of a block's
// end must keep every element in order, and a clear starts afresh.
TEST(ChunkedStore, AppendsAndTakesAcrossBlockEnds) {
  struct Case {
    size_t appended, taken, appendedAfter;
  };
  // Each case appends, takes from the front, then appends again on either side of the 4096 mark.
  // In {10, 20, 3} the take exceeds what is held and empties the store, so first is min(20, 10) =
  // 10 and the store ends as 10, 11, 12.
  const Case cases[] = {{4095, 0, 1},    {4096, 0, 1},    {4097, 0, 0},
                        {4095, 4095, 2}, {4096, 4096, 1}, {4097, 4096, 4096},
                        {8193, 1, 4095}, {10, 20, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.appended << " taken " << c.taken
                                      << " then " << c.appendedAfter);
    ChunkedStore<size_t> store;
    size_t next = 0;
    for (size_t i = 0; i < c.appended; ++i) store.push_back(next++);
    store.erase_front(c.taken);
    for (size_t i = 0; i < c.appendedAfter; ++i) store.push_back(next++);
    const size_t first = std::min(c.taken, c.appended);
    ASSERT_EQ(store.size(), next - first);
    for (size_t i = 0; i < store.size(); ++i) ASSERT_EQ(store[i], first + i);
    if (!store.empty()) {
      EXPECT_EQ(store.back(), next - 1);
    }
    store.clear();
    EXPECT_TRUE(store.empty());
    // After clear, 4097 appends must reach a second block again.
    for (size_t i = 0; i < 4097; ++i) store.push_back(i);
    EXPECT_EQ(store[4096], 4096u);
  }
}

TEST_F(PoolFixture, TakingTheFrontKeepsReadersOnTheirChanges) {
  removeDup = 0;
  for (int i = 0; i < 5; ++i)
    pool.Add(Change(ChangeType::kCreated, std::to_string(i)));
  CFileChangePool::Position position;
  CFileChange out;
  ASSERT_TRUE(pool.ReadNextFrom(position, out));
  ASSERT_TRUE(pool.ReadNextFrom(position, out));
  EXPECT_EQ(out.path, "1");
  pool.SetReadCursor(3);

  std::vector<CFileChange> taken;
  // Before the take, position has read 0 and 1 and the shared cursor is at 3. Taking two shifts
  // both back by two, so position reads 2 next and the cursor reads 3.
  pool.TakeFront(2, taken);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].path, "0");
  EXPECT_EQ(taken[1].path, "1");
  EXPECT_EQ(pool.Count(), 3u);
  ASSERT_TRUE(pool.ReadNextFrom(position, out));
  EXPECT_EQ(out.path, "2");
  ASSERT_TRUE(pool.ReadNext(out, false));
  EXPECT_EQ(out.path, "3");

  // A reader that is behind what was taken goes on with the first kept.
  CFileChangePool::Position behind;
  // The pool holds 2, 3 and 4. Taking two moves behind from 0 to the front, where it reads 4;
  // position had read 2, so it lands on 4 still unread.
  pool.TakeFront(2, taken);
  ASSERT_TRUE(pool.ReadNextFrom(behind, out));
  EXPECT_EQ(out.path, "4");
  EXPECT_TRUE(pool.IsReadToEnd(behind));
  EXPECT_FALSE(pool.IsReadToEnd(position));

  pool.TakeFront(100, taken);
  // Taken changes are appended across calls: 2 from the first take, 2 from the second and the last
  // one now make 5.
  EXPECT_EQ(taken.size(), 5u);
  EXPECT_EQ(pool.Count(), 0u);
  pool.Add(Change(ChangeType::kCreated, "5"));
  // Taking everything put position back at the start, so it reads the change added afterwards.
  ASSERT_TRUE(pool.ReadNextFrom(position, out));
  EXPECT_EQ(out.path, "5");
}

TEST_F(PoolFixture, AFullPoolMakesTheAdderWaitForRoomWhenAsked) {
  removeDup = 0;
  capacity = 2;
  // With waiting on, adding to a full pool blocks the adder's thread until room is made or waiting
  // is switched off.
  pool.SetWaitForRoom(true);
  pool.Add(Change(ChangeType::kCreated, "0"));
  pool.Add(Change(ChangeType::kCreated, "1"));
  std::atomic<int> added{0};
  std::thread adder([&] {
    pool.Add(Change(ChangeType::kCreated, "2"));
    ++added;
    pool.Add(Change(ChangeType::kCreated, "3"));
    ++added;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(added.load(), 0);
  std::vector<CFileChange> taken;
  // Taking 0 frees one place. Change 2 goes in, then the adder blocks on 3 because the pool is
  // full again.
  pool.TakeFront(1, taken);
  while (added.load() < 1) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(added.load(), 1);
  // Switching the wait off lets the last adder go; its change is dropped.
  pool.SetWaitForRoom(false);
  adder.join();
  // The pool holds 1 and 2, and 3 was dropped.
  ASSERT_EQ(pool.Count(), 2u);
  CFileChange out;
  pool.At(1, out);
  EXPECT_EQ(out.path, "2");
}

}  // namespace
}  // namespace qw::engine
