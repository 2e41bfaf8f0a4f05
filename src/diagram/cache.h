// Drawn diagrams kept between runs, so that converting an unchanged article
// again starts no browser. Each entry is named by a hash of everything that
// shapes the drawing, lives in a private folder (0700, files 0600) that is
// never reached through a symbolic link, is written atomically, and the
// least recently used entries go once the folder holds too many or too much.
// An entry that cannot be read is simply not there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillo::diagram {

// One clean drawing: the serialised `svg` element and its smallest label's
// size in its own units (0 when unknown).
struct CachedDrawing {
  std::string svg;
  double smallestLabel = 0;
};

// What every drawing of this run depends on besides its source: this
// program's build (its drawing script, cleaning and layout rules), the
// drawing library file at `mermaidPath` (its path, size, inode and change
// time) and `options`, the drawing options such as theme colours.
std::string drawingContext(const std::string& mermaidPath, std::string_view options);

// The entry name of `source` drawn in `context`: a hex SHA-256.
std::string drawingKey(std::string_view context, std::string_view source);

class DrawingCache {
 public:
  static constexpr size_t kMaxEntries = 500;
  static constexpr uintmax_t kMaxBytes = 20 * 1024 * 1024;

  // A cache in `dir`, whose parent folder must not be a symbolic link
  // either; an empty `dir` holds nothing and keeps nothing.
  explicit DrawingCache(std::string dir) : dir_(std::move(dir)) {}

  // The drawing stored under `key`, when one can be read; marks it used.
  std::optional<CachedDrawing> find(const std::string& key) const;

  // Keeps `drawing` under `key`; failing to keep it only costs a redraw.
  // Call trim once the run's drawings are stored.
  void store(const std::string& key, const CachedDrawing& drawing) const;

  // Evicts the least recently used entries until at most `maxEntries`
  // remain, together no larger than `maxBytes`.
  void trim(size_t maxEntries = kMaxEntries, uintmax_t maxBytes = kMaxBytes) const;

 private:
  // Whether neither the folder nor its parent is a symbolic link; with
  // `create`, makes them (owner-only) when missing.
  bool usable(bool create) const;
  std::string entryPath(const std::string& key) const;

  std::string dir_;
};

}  // namespace quillo::diagram
