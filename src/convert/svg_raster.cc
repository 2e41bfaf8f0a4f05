/*
 * Turns a list of SVG texts into PNG bytes by running rsvg-convert once per picture. Picture N
 * lives in the scratch directory as N.svg (the input), N.png (the output) and N.err (the child's
 * standard error). Because every step gets these names from scratchFile, the steps that write,
 * start, read the complaint and collect the result all use the same files. rasterizeSvgs keeps up
 * to parallelRuns children going, polls each one, stops any child past its deadline, and fills
 * result slots in input order.
 */
#include "convert/svg_raster.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "base/child_process.h"
#include "base/descriptor.h"
#include "base/file.h"
#include "base/scratch_dir.h"

namespace quillo::convert {
namespace {

using Clock = std::chrono::steady_clock;

// A PNG larger than this is no article picture; it stops a runaway drawing
// from filling memory.
constexpr size_t kMaxPictureBytes = 64u << 20;
// What is kept of rsvg-convert's complaint about one picture.
constexpr size_t kMaxMessageBytes = 300;

std::string scratchFile(const base::ScratchDir& dir, size_t index, const char* extension) {
  return dir.path() + "/" + std::to_string(index) + extension;
}

std::expected<void, std::string> writeNewFile(const std::string& path, std::string_view data) {
  // O_EXCL makes the open fail rather than reuse a file that is already at the path. Mode 0600
  // makes the file readable only by its owner.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected("write " + path + ": " + base::errnoText(errno));
  auto written = base::writeAll(fd, data);
  // The descriptor is closed before the write result is checked, so a failed write does not leak
  // it.
  close(fd);
  if (!written) return std::unexpected("write " + path + ": " + base::errnoText(written.error()));
  return {};
}

// Starts rsvg-convert on picture `index`: its standard error goes to a file
// beside the picture, so that its complaint can be told.
std::expected<base::ChildProcess, base::Error> start(const base::ScratchDir& dir, size_t index,
                                                     const RasterOptions& options) {
  char zoom[32];
  // %g keeps the zoom short: 2 becomes "2" and 1.5 becomes "1.5".
  std::snprintf(zoom, sizeof zoom, "%g", options.zoom);
  base::ChildOptions child;
  child.argv = {options.program,
                "--zoom",
                zoom,
                "--format",
                "png",
                "--output",
                scratchFile(dir, index, ".png")};
  if (!options.background.empty()) {
    child.argv.push_back("--background-color");
    child.argv.push_back(options.background);
  }
  child.argv.push_back(scratchFile(dir, index, ".svg"));
  child.stderrPath = scratchFile(dir, index, ".err");
  return base::ChildProcess::start(child);
}

// The first line of what rsvg-convert said, shortened.
std::string complaint(const base::ScratchDir& dir, size_t index) {
  auto text = base::readFileLimited(scratchFile(dir, index, ".err"), 4096);
  std::string line = text ? *text : "";
  // A missing or unreadable .err file gives an empty complaint. At most 4096 bytes are read before
  // the first line is taken.
  line = line.substr(0, line.find('\n'));
  if (line.size() > kMaxMessageBytes) line = line.substr(0, kMaxMessageBytes) + "…";
  return line;
}

RasterResult finished(const base::ScratchDir& dir, size_t index, int status) {
  // Success needs a normal exit with status 0. A signal or a non-zero status becomes an error such
  // as "rsvg-convert failed with exit status 1: <first line>", with no colon part when the child
  // printed nothing.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string said = complaint(dir, index);
    std::string text =
        WIFEXITED(status)
            ? "rsvg-convert failed with exit status " + std::to_string(WEXITSTATUS(status))
            : "rsvg-convert ended by signal " + std::to_string(WTERMSIG(status));
    return std::unexpected(said.empty() ? text : text + ": " + said);
  }
  auto png = base::readFileLimited(scratchFile(dir, index, ".png"), kMaxPictureBytes);
  if (!png) return std::unexpected("rsvg-convert wrote no picture: " + png.error().text());
  // A zero-byte PNG counts as a failure even after a clean exit.
  if (png->empty()) return std::unexpected(std::string("rsvg-convert wrote an empty picture"));
  return std::move(*png);
}

struct Running {
  size_t index;
  base::ChildProcess child;
  Clock::time_point deadline;
};

int parallelRuns(const RasterOptions& options) {
  if (options.parallel > 0) return options.parallel;
  // A positive count set in the options wins. Otherwise hardware_concurrency, which may report 0,
  // is clamped to between 1 and 4, so 8 processors give 4 runs.
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

}  // namespace

std::string findRsvgConvert() { return base::findOnPath({"rsvg-convert"}); }

std::expected<std::vector<RasterResult>, base::Error> rasterizeSvgs(
    const std::vector<std::string>& svgs, const RasterOptions& given) {
  RasterOptions options = given;
  if (options.program.empty()) options.program = findRsvgConvert();
  if (options.program.empty() || !base::isExecutableFile(options.program)) {
    return std::unexpected(
        base::errorf("pictures need rsvg-convert, which is not installed: install the package %.*s "
                     "(apt-get install %.*s)",
                     static_cast<int>(kRsvgConvertPackage.size()), kRsvgConvertPackage.data(),
                     static_cast<int>(kRsvgConvertPackage.size()), kRsvgConvertPackage.data()));
  }
  // Every slot starts as "not drawn" and is overwritten once its picture fails to write, fails to
  // start, finishes or times out.
  std::vector<RasterResult> results(svgs.size(), std::unexpected(std::string("not drawn")));
  // The program is checked before this line, so a missing rsvg-convert fails the call even when
  // there are no SVGs. With no SVGs, no scratch directory is made.
  if (svgs.empty()) return results;
  base::ScratchDir dir("quillo-raster");
  if (dir.path().empty()) {
    return std::unexpected(base::wrap(dir.error(), "create a directory for pictures"));
  }

  const size_t pool = static_cast<size_t>(parallelRuns(options));
  std::vector<Running> running;
  size_t next = 0;
  while (next < svgs.size() || !running.empty()) {
    while (next < svgs.size() && running.size() < pool) {
      size_t index = next++;
      // A picture that cannot be written or started records its reason and takes no slot in the
      // pool, so the inner loop moves straight on to the next index.
      if (auto written = writeNewFile(scratchFile(dir, index, ".svg"), svgs[index]); !written) {
        results[index] = std::unexpected(written.error());
        continue;
      }
      auto child = start(dir, index, options);
      if (!child) {
        results[index] = std::unexpected(child.error().text());
        continue;
      }
      // The deadline counts from this child's start. With timeoutSeconds of 0, any child that has
      // not ended by its first poll is stopped.
      running.push_back(
          {index, std::move(*child), Clock::now() + std::chrono::seconds(options.timeoutSeconds)});
    }
    bool progressed = false;
    for (auto it = running.begin(); it != running.end();) {
      if (auto status = it->child.poll()) {
        results[it->index] = finished(dir, it->index, *status);
      } else if (Clock::now() >= it->deadline) {
        it->child.stop();
        results[it->index] = std::unexpected(
            base::format("rsvg-convert did not finish within %d s", options.timeoutSeconds));
      } else {
        ++it;
        continue;
      }
      // After an erase, the returned position is the next child to check. That is why the branch
      // that keeps a child advances the iterator itself.
      it = running.erase(it);
      progressed = true;
    }
    // A short nap while every run is busy; small pictures take a few
    // milliseconds each, so a longer one would dominate.
    if (!progressed && !running.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return results;
}

}  // namespace quillo::convert
