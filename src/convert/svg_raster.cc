#include "convert/svg_raster.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "base/descriptor.h"
#include "base/file.h"

extern char** environ;

namespace quillo::convert {
namespace {

using Clock = std::chrono::steady_clock;

// A PNG larger than this is no article picture; it stops a runaway drawing
// from filling memory.
constexpr size_t kMaxPictureBytes = 64u << 20;
// What is kept of rsvg-convert's complaint about one picture.
constexpr size_t kMaxMessageBytes = 300;

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A private directory for the files of one call, removed with everything in
// it when the call ends.
class ScratchDir {
 public:
  static std::expected<ScratchDir, base::Error> make() {
    std::error_code ec;
    std::string tmpl = (std::filesystem::temp_directory_path(ec) / "quillo-raster-XXXXXX").string();
    if (ec) tmpl = "/tmp/quillo-raster-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) {
      return std::unexpected(base::systemError("create a directory for pictures", errno));
    }
    return ScratchDir(tmpl);
  }
  ScratchDir(ScratchDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  ScratchDir& operator=(ScratchDir&&) = delete;
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::string file(size_t index, const char* extension) const {
    return path_ + "/" + std::to_string(index) + extension;
  }

 private:
  explicit ScratchDir(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

std::expected<void, std::string> writeNewFile(const std::string& path, std::string_view data) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected("write " + path + ": " + base::errnoText(errno));
  auto written = base::writeAll(fd, data);
  close(fd);
  if (!written) return std::unexpected("write " + path + ": " + base::errnoText(written.error()));
  return {};
}

// Starts rsvg-convert on picture `index`: its standard error goes to a file
// beside the picture, so that its complaint can be told.
std::expected<pid_t, std::string> start(const ScratchDir& dir, size_t index,
                                        const RasterOptions& options) {
  char zoom[32];
  std::snprintf(zoom, sizeof zoom, "%g", options.zoom);
  std::vector<std::string> args = {
      options.program, "--zoom", zoom, "--format", "png", "--output", dir.file(index, ".png")};
  if (!options.background.empty()) {
    args.push_back("--background-color");
    args.push_back(options.background);
  }
  args.push_back(dir.file(index, ".svg"));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const std::string errPath = dir.file(index, ".err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, options.program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::unexpected("start " + options.program + ": " + base::errnoText(rc));
  return pid;
}

// The first line of what rsvg-convert said, shortened.
std::string complaint(const ScratchDir& dir, size_t index) {
  auto text = base::readFileLimited(dir.file(index, ".err"), 4096);
  std::string line = text ? *text : "";
  line = line.substr(0, line.find('\n'));
  if (line.size() > kMaxMessageBytes) line = line.substr(0, kMaxMessageBytes) + "…";
  return line;
}

RasterResult finished(const ScratchDir& dir, size_t index, int status) {
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string said = complaint(dir, index);
    std::string text =
        WIFEXITED(status)
            ? "rsvg-convert failed with exit status " + std::to_string(WEXITSTATUS(status))
            : "rsvg-convert ended by signal " + std::to_string(WTERMSIG(status));
    return std::unexpected(said.empty() ? text : text + ": " + said);
  }
  auto png = base::readFileLimited(dir.file(index, ".png"), kMaxPictureBytes);
  if (!png) return std::unexpected("rsvg-convert wrote no picture: " + png.error().text());
  if (png->empty()) return std::unexpected(std::string("rsvg-convert wrote an empty picture"));
  return std::move(*png);
}

struct Running {
  size_t index;
  pid_t pid;
  Clock::time_point deadline;
};

int parallelRuns(const RasterOptions& options) {
  if (options.parallel > 0) return options.parallel;
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

}  // namespace

std::string findRsvgConvert() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string_view rest = path;
  while (true) {
    size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/rsvg-convert";
    if (isExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

std::expected<std::vector<RasterResult>, base::Error> rasterizeSvgs(
    const std::vector<std::string>& svgs, const RasterOptions& given) {
  RasterOptions options = given;
  if (options.program.empty()) options.program = findRsvgConvert();
  if (options.program.empty() || !isExecutableFile(options.program)) {
    return std::unexpected(
        base::errorf("pictures need rsvg-convert, which is not installed: install the package %.*s "
                     "(apt-get install %.*s)",
                     static_cast<int>(kRsvgConvertPackage.size()), kRsvgConvertPackage.data(),
                     static_cast<int>(kRsvgConvertPackage.size()), kRsvgConvertPackage.data()));
  }
  std::vector<RasterResult> results(svgs.size(), std::unexpected(std::string("not drawn")));
  if (svgs.empty()) return results;
  auto dir = ScratchDir::make();
  if (!dir) return std::unexpected(dir.error());

  const size_t pool = static_cast<size_t>(parallelRuns(options));
  std::vector<Running> running;
  size_t next = 0;
  while (next < svgs.size() || !running.empty()) {
    while (next < svgs.size() && running.size() < pool) {
      size_t index = next++;
      if (auto written = writeNewFile(dir->file(index, ".svg"), svgs[index]); !written) {
        results[index] = std::unexpected(written.error());
        continue;
      }
      auto pid = start(*dir, index, options);
      if (!pid) {
        results[index] = std::unexpected(pid.error());
        continue;
      }
      running.push_back({index, *pid, Clock::now() + std::chrono::seconds(options.timeoutSeconds)});
    }
    bool progressed = false;
    for (auto it = running.begin(); it != running.end();) {
      int status = 0;
      pid_t done = waitpid(it->pid, &status, WNOHANG);
      if (done == it->pid) {
        results[it->index] = finished(*dir, it->index, status);
      } else if (done < 0 && errno != EINTR) {
        results[it->index] = std::unexpected("wait for rsvg-convert: " + base::errnoText(errno));
      } else if (Clock::now() >= it->deadline) {
        kill(it->pid, SIGKILL);
        waitpid(it->pid, &status, 0);
        results[it->index] = std::unexpected(
            base::format("rsvg-convert did not finish within %d s", options.timeoutSeconds));
      } else {
        ++it;
        continue;
      }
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
