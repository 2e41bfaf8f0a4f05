/*
 * Exercises a disk cache of drawn diagrams. Each entry is a key.json file in one folder, holding
 * the SVG text and its smallest label size. The tests check that the folder and its entries are
 * created owner-only, and that damaged entries read as absent. They check that symlinks at the
 * folder, a parent or an entry are neither read nor written through. They also check that trim
 * drops least-recently-used entries under count and byte limits, and that keys change with
 * everything that shapes a drawing.
 */
#include "diagram/cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/run_process.h"

namespace quillo::diagram {
namespace {

namespace fs = std::filesystem;

// Masking with 07777 keeps only the permission bits, so a folder made 0700 compares equal to
// 0700u; a failed stat is recorded as a test failure and yields 0 from the zeroed struct.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Returns the direct entries' plain names, sorted so they compare against fixed vectors; the
// error_code overload turns a missing folder into an empty list instead of an exception.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Pushes the modification time into the past, so the recency order the trim test expects does not
// depend on stores landing in distinct clock ticks.
void ageBy(const std::string& path, int seconds) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
}

// A non-integer label size checks that the double survives the round trip through the file.
const CachedDrawing kDrawing{"<svg viewBox=\"0 0 1 1\"><text>A</text></svg>", 11.5};

TEST(DrawingCacheTest, KeepsDrawingsPrivately) {
  testing::TempDir home;
  // The folder is two levels below a home that does not yet contain it, so the cache must create
  // the missing parents.
  const std::string dir = home.path() + "/cache/diagrams";
  DrawingCache cache(dir);
  EXPECT_FALSE(cache.find("k1").has_value());
  cache.store("k1", kDrawing);
  auto found = cache.find("k1");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->svg, kDrawing.svg);
  EXPECT_EQ(found->smallestLabel, 11.5);
  EXPECT_EQ(modeOf(dir), 0700u);
  EXPECT_EQ(modeOf(dir + "/k1.json"), 0600u);
}

// Each text is a damaged entry: empty, not JSON, wrong top-level type, svg not a string,
// smallestLabel missing or a string, and truncated JSON; none may surface as a drawing.
TEST(DrawingCacheTest, ADamagedEntryIsNotThere) {
  testing::TempDir home;
  DrawingCache cache(home.path());
  for (const char* text : {"", "not json", "[1]", "{\"svg\": 3, \"smallestLabel\": 1}",
                           "{\"svg\": \"<svg/>\"}", "{\"svg\": \"<svg/>\", \"smallestLabel\": \"x\"}",
                           "{\"svg\": \"<svg/>\", \"smallestLabel\": 1"}) {
    home.write("k.json", text);
    EXPECT_FALSE(cache.find("k").has_value()) << text;
  }
  fs::remove(home.path() + "/k.json");
  fs::create_directory(home.path() + "/k.json");
  EXPECT_FALSE(cache.find("k").has_value()) << "a folder";
}

TEST(DrawingCacheTest, NoSymbolicLinkIsFollowed) {
  testing::TempDir home, elsewhere;
  const std::string real = elsewhere.path() + "/real";
  fs::create_directory(real);
  DrawingCache(real).store("k", kDrawing);
  const std::string before = testing::readAll(real + "/k.json");

  // The cache folder, its parent or an entry as a link: nothing is read
  // through it, and nothing written where it points.
  fs::create_directory(home.path() + "/a");
  // a: the cache folder itself links to real; b: a parent links elsewhere, so b/real resolves to
  // real; c: the folder is genuine but its k.json links to real's entry.
  fs::create_directory_symlink(real, home.path() + "/a/diagrams");
  fs::create_directory_symlink(elsewhere.path(), home.path() + "/b");
  fs::create_directory(home.path() + "/c");
  fs::create_symlink(real + "/k.json", home.path() + "/c/k.json");
  for (const std::string& dir :
       {home.path() + "/a/diagrams", home.path() + "/b/real", home.path() + "/c"}) {
    DrawingCache cache(dir);
    EXPECT_FALSE(cache.find("k").has_value()) << dir;
    cache.store("other", kDrawing);
  }
  // Only k.json with unchanged bytes shows that each store of "other" also refused the links.
  EXPECT_EQ(entries(real), std::vector<std::string>{"k.json"});
  EXPECT_EQ(testing::readAll(real + "/k.json"), before);
  EXPECT_TRUE(fs::is_symlink(home.path() + "/c/k.json")) << "the link itself stays";
}

TEST(DrawingCacheTest, TheLeastRecentlyUsedGoFirst) {
  testing::TempDir dir;
  DrawingCache cache(dir.path());
  for (const char* key : {"a", "b", "c", "d"}) cache.store(key, kDrawing);
  ageBy(dir.path() + "/a.json", 40);
  ageBy(dir.path() + "/b.json", 30);
  ageBy(dir.path() + "/c.json", 20);
  ageBy(dir.path() + "/d.json", 10);
  // Finding a refreshes it, so recency from newest is a, d, c, b.
  ASSERT_TRUE(cache.find("a").has_value()) << "used, so now the newest";
  // Not a .json file, so not an entry; every trim must leave it.
  dir.write("notes.txt", "not an entry");

  cache.trim();
  EXPECT_EQ(entries(dir.path()).size(), 5u) << "within the limits";
  // At most three entries: a, d and c stay, and b, the least recent, goes.
  cache.trim(3, 1 << 20);
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a.json", "c.json", "d.json", "notes.txt"}));
  const uintmax_t one = fs::file_size(dir.path() + "/a.json");
  // All entries hold kDrawing and so have equal sizes; a budget of two entries' bytes removes c,
  // now the oldest, leaving a and d.
  cache.trim(10, 2 * one);
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a.json", "d.json", "notes.txt"}));
}

TEST(DrawingCacheTest, KeysChangeWithEverythingThatShapesADrawing) {
  testing::TempDir dir;
  const std::string script = dir.write("mermaid.min.js", "one");
  const std::string context = drawingContext(script, "");
  EXPECT_EQ(drawingContext(script, ""), context);
  EXPECT_EQ(drawingKey(context, "pie\n"), drawingKey(context, "pie\n"));
  // 64 characters for any source, and a single added space yields a different key.
  EXPECT_EQ(drawingKey(context, "pie\n").size(), 64u);
  EXPECT_NE(drawingKey(context, "pie\n"), drawingKey(context, "pie \n"));
  EXPECT_NE(drawingContext(script, "{\"primary\":\"#000000\"}"), context);
  dir.write("mermaid.min.js", "two, longer");
  EXPECT_NE(drawingContext(script, ""), context) << "a new drawing library";
}

}  // namespace
}  // namespace quillo::diagram
