/*
 * Keeps drawn diagrams as JSON files whose names are SHA-256 keys. drawingContext gathers the
 * running program's file identity, the drawing library's file identity, a hash of the drawing
 * script and the options; drawingKey hashes that together with the source. Every find, store and
 * trim first calls usable(), so the folder and its parent are checked for links on each access.
 * find marks an entry used by setting its modification time, and trim keeps the newest of those
 * times.
 */
#include "diagram/cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/file.h"
#include "base/path.h"
#include "base/sha256.h"
#include "diagram/page_script.h"

namespace quillo::diagram {
namespace {

constexpr mode_t kEntryMode = 0600;
constexpr std::string_view kEntrySuffix = ".json";
// A drawing larger than this is drawn again rather than kept.
constexpr size_t kMaxEntryBytes = 8 * 1024 * 1024;

// A file's identity: a changed file (replaced, rewritten) gives a new one.
std::string fileIdentity(const std::string& path) {
  // Gives "PATH DEV:INO SIZE SEC.NSEC", or "PATH missing" when stat fails, so creating, replacing
  // or rewriting the file changes the string.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return path + " missing";
  return path + " " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + " " +
         std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

// The running program: a new build may draw or clean differently.
std::string programIdentity() {
  std::error_code ec;
  // The executable's path comes from /proc/self/exe; when it cannot be read, every run shares the
  // fixed text.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  return ec ? "unknown program" : fileIdentity(self);
}

bool isLink(const std::string& path) {
  struct stat st {};
  // lstat examines the link itself rather than what it points to.
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// used is the file's last write time, which find refreshes on every hit.
struct Entry {
  std::filesystem::path path;
  std::filesystem::file_time_type used;
  uintmax_t bytes;
};

}  // namespace

std::string drawingContext(const std::string& mermaidPath, std::string_view options) {
  nlohmann::json context = {{"program", programIdentity()},
                            {"mermaid", fileIdentity(mermaidPath)},
                            {"script", base::sha256Hex(drawingScript())},
                            {"options", options}};
  // nlohmann::json keeps object keys sorted, so the same inputs always dump to the same string and
  // give the same key.
  return context.dump();
}

std::string drawingKey(std::string_view context, std::string_view source) {
  // Length-prefixed, so no context and source pair reads as another.
  return base::sha256Hex(std::to_string(context.size()) + ":" + std::string(context) +
                         std::string(source));
}

bool DrawingCache::usable(bool create) const {
  if (dir_.empty()) return false;
  // A linked parent would redirect the folder just as a linked folder would, so both are checked.
  const std::string parent = base::dirName(dir_);
  if (isLink(parent) || isLink(dir_)) return false;
  if (create && !base::makePrivateDir(dir_)) return false;
  // Made by another run a moment ago, or not at all.
  return !isLink(parent) && !isLink(dir_);
}

std::string DrawingCache::entryPath(const std::string& key) const {
  return dir_ + "/" + key + std::string(kEntrySuffix);
}

std::optional<CachedDrawing> DrawingCache::find(const std::string& key) const {
  if (!usable(false)) return std::nullopt;
  const std::string path = entryPath(key);
  auto text = base::readFileLimited(path, kMaxEntryBytes, base::Links::kRefuse);
  if (!text) return std::nullopt;
  // With exceptions off, invalid JSON yields a discarded value, which the is_object test below
  // rejects.
  nlohmann::json record = nlohmann::json::parse(*text, nullptr, false);
  if (!record.is_object()) return std::nullopt;
  auto svg = record.find("svg");
  auto label = record.find("smallestLabel");
  if (svg == record.end() || !svg->is_string() || label == record.end() || !label->is_number()) {
    return std::nullopt;
  }
  // Touched, so eviction takes the drawings not used for longest.
  utimensat(AT_FDCWD, path.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
  return CachedDrawing{svg->get<std::string>(), label->get<double>()};
}

void DrawingCache::store(const std::string& key, const CachedDrawing& drawing) const {
  // The size test comes first, so an oversized drawing never creates the folder. A failed write is
  // ignored.
  if (drawing.svg.size() > kMaxEntryBytes / 2 || !usable(true)) return;
  nlohmann::json record = {{"svg", drawing.svg}, {"smallestLabel", drawing.smallestLabel}};
  (void)base::replaceFile(entryPath(key), record.dump() + "\n", kEntryMode);
}

void DrawingCache::trim(size_t maxEntries, uintmax_t maxBytes) const {
  if (!usable(false)) return;
  std::vector<Entry> entries;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir_, ec)) {
    std::error_code statError;
    if (!e.is_regular_file(statError) || e.path().extension() != kEntrySuffix) continue;
    auto used = e.last_write_time(statError);
    auto bytes = e.file_size(statError);
    if (!statError) entries.push_back({e.path(), used, bytes});
  }
  // Sorted newest first, so the entries at the tail are the least recently used.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.used > b.used; });
  uintmax_t total = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    total += entries[i].bytes;
    // The running total includes entries already removed, so once it passes maxBytes every older
    // entry goes too. With 3 MB entries and a 20 MB limit, the totals run 3, 6, … 18, 21, and the
    // seventh entry onward is removed.
    if (i >= maxEntries || total > maxBytes) std::filesystem::remove(entries[i].path, ec);
  }
}

}  // namespace quillo::diagram
