// Prints the one table of a benchmark run from the files scripts/bench.sh
// collects: hyperfine's JSON of each round, the peak memory of each process
// and the size of each input. Every figure is a whole process, as users run
// it, and every ratio is taken within this one run. Then it marks each
// target met or not met.
//
// usage: bench_report SIZES.txt PEAK.txt HYPERFINE.json...
//
// Commands are named "empty", "version", "help", "quillo:<input>",
// "cmark:<input>" (the Markdown library alone) and "floor:<input>" (the
// Markdown library, one gumbo parse and one serialisation).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Targets.
constexpr double kStartMarginMs = 2.0;       // version and --help over an empty program
constexpr double kArticleRatio = 3.0;        // an article over the Markdown library alone
constexpr double kLargeRatio = 2.0;          // 1 MB and more over the floor
constexpr double kMemoryPerByte = 10.0;      // peak memory per input byte ...
constexpr double kMemoryBaseMiB = 30.0;      // ... plus this
constexpr double kLargeInput = 1 << 20;      // from here on an input is measured against the floor
constexpr double kOneFormulaMs = 300;        // an article with one formula, whole process
constexpr double kHundredFormulasMs = 1000;  // an article with 100 different formulas
constexpr double kRepeatRatio = 1.25;        // one formula written 100 times, over one formula once
constexpr double kMathOnRatio = 1.05;        // formulas on for an article without any, over off
constexpr double kColdDiagramsRatio = 1.3;   // three diagrams, cache empty, over the bare browser
constexpr double kWarmDiagramsRatio = 1.2;   // the same again, cache warm, over diagrams off
constexpr double kFirstCodeBlockRatio = 1.2;  // one block naming a language, over the fence unnamed

json readJson(const char* path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "bench_report: cannot read %s\n", path);
    std::exit(2);
  }
  try {
    return json::parse(in);
  } catch (const json::exception& e) {
    std::fprintf(stderr, "bench_report: %s: %s\n", path, e.what());
    std::exit(2);
  }
}

// "name number" lines, in file order.
std::vector<std::pair<std::string, double>> readPairs(const char* path) {
  std::vector<std::pair<std::string, double>> pairs;
  std::ifstream in(path);
  std::string name;
  double value = 0;
  while (in >> name >> value) pairs.emplace_back(name, value);
  return pairs;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string fmt(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

std::string fmtMs(double ms) {
  if (ms >= 100) return fmt("%.0f ms", ms);
  if (ms >= 10) return fmt("%.1f ms", ms);
  return fmt("%.2f ms", ms);
}

std::string fmtBytes(double bytes) {
  if (bytes >= (1 << 20)) return fmt("%.1f MiB", bytes / (1 << 20));
  if (bytes >= 1024) return fmt("%.1f KiB", bytes / 1024);
  return fmt("%.0f B", bytes);
}

using Row = std::vector<std::string>;

void printTable(const Row& header, const std::vector<Row>& rows) {
  std::vector<size_t> w(header.size(), 0);
  for (size_t i = 0; i < header.size(); ++i) w[i] = header[i].size();
  for (const Row& r : rows) {
    for (size_t i = 0; i < r.size(); ++i) w[i] = std::max(w[i], r[i].size());
  }
  auto line = [&](const Row& c) {
    std::string s = "|";
    for (size_t i = 0; i < c.size(); ++i)
      s += " " + c[i] + std::string(w[i] - c[i].size(), ' ') + " |";
    std::printf("%s\n", s.c_str());
  };
  line(header);
  Row rule;
  for (size_t width : w) rule.push_back(std::string(width, '-'));
  line(rule);
  for (const Row& r : rows) line(r);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_report SIZES.txt PEAK.txt HYPERFINE.json...\n");
    return 2;
  }
  auto inputs = readPairs(argv[1]);  // in corpus order
  std::map<std::string, double> peakKiB;
  for (const auto& [name, kib] : readPairs(argv[2])) peakKiB[name] = kib;

  // Every run of every round, so that the median spans the rounds, which
  // alternate between the commands.
  std::map<std::string, std::vector<double>> runsMs;
  for (int i = 3; i < argc; ++i) {
    const json doc = readJson(argv[i]);
    for (const auto& result : doc.at("results")) {
      auto& runs = runsMs[result.at("command").get<std::string>()];
      for (const auto& t : result.at("times")) runs.push_back(t.get<double>() * 1e3);
    }
  }
  auto timeOf = [&](const std::string& name) -> std::optional<double> {
    auto it = runsMs.find(name);
    if (it == runsMs.end() || it->second.empty()) return std::nullopt;
    return median(it->second);
  };

  std::vector<Row> rows;
  int met = 0, missed = 0;
  auto verdict = [&](bool ok) {
    ++(ok ? met : missed);
    return std::string(ok ? "met" : "NOT MET");
  };
  // A formula article against its fixed time; one formula written a hundred
  // times against one formula written once, which it must nearly equal.
  auto formulaRow = [&](const std::string& input, double bytes, double ms,
                        std::optional<double> oneFormulaMs) -> Row {
    if (input == "formulas-repeat") {
      if (!oneFormulaMs)
        return Row{"convert " + input, fmtBytes(bytes), fmtMs(ms), "", "", "", "", ""};
      double ratio = ms / *oneFormulaMs;
      return Row{"convert " + input,
                 fmtBytes(bytes),
                 fmtMs(ms),
                 "formulas-1",
                 fmtMs(*oneFormulaMs),
                 fmt("%.2fx", ratio),
                 fmt("<= %.2fx", kRepeatRatio),
                 verdict(ratio <= kRepeatRatio)};
    }
    double limit = input == "formulas-1" ? kOneFormulaMs : kHundredFormulasMs;
    return Row{"convert " + input,   fmtBytes(bytes),     fmtMs(ms), "", "", "",
               "<= " + fmtMs(limit), verdict(ms <= limit)};
  };
  // A run against another of the same input, within `target` times its time.
  auto ratioRow = [&](const std::string& label, const std::string& input, double ms,
                      const std::string& reference, std::optional<double> referenceMs,
                      double target) -> Row {
    if (!referenceMs || *referenceMs <= 0) return Row{label, input, fmtMs(ms), reference, "", "", "", ""};
    double ratio = ms / *referenceMs;
    return Row{label,         input,
               fmtMs(ms),     reference,
               fmtMs(*referenceMs), fmt("%.3fx", ratio),
               fmt("<= %.2fx", target), verdict(ratio <= target)};
  };
  // Peak memory against 10x the input plus 30 MiB.
  auto memoryCells = [&](const std::string& name, double inputBytes) -> Row {
    auto it = peakKiB.find(name);
    double limit = kMemoryPerByte * inputBytes + kMemoryBaseMiB * (1 << 20);
    if (it == peakKiB.end()) return {"", fmtBytes(limit), ""};
    double peak = it->second * 1024;
    return {fmtBytes(peak), fmtBytes(limit), verdict(peak <= limit)};
  };

  std::optional<double> empty = timeOf("empty");
  for (const auto& [name, label] :
       {std::pair<std::string, std::string>{"version", "quillo version"},
        {"help", "quillo --help"}}) {
    auto t = timeOf(name);
    if (!t || !empty) continue;
    double d = *t - *empty;
    Row row{label,
            "",
            fmtMs(*t),
            "empty C++ program",
            fmtMs(*empty),
            fmt("%+.2f ms", d),
            fmt("<= %+.0f ms", kStartMarginMs),
            verdict(d <= kStartMarginMs)};
    for (auto& cell : memoryCells(name, 0)) row.push_back(cell);
    rows.push_back(row);
  }
  for (const auto& [input, bytes] : inputs) {
    auto t = timeOf("quillo:" + input);
    if (!t) continue;
    if (input.starts_with("formulas-")) {
      rows.push_back(formulaRow(input, bytes, *t, timeOf("quillo:formulas-1")));
      for (auto& cell : memoryCells("quillo:" + input, bytes)) rows.back().push_back(cell);
      continue;
    }
    if (input.starts_with("fence-")) {
      if (input == "fence-python") {
        rows.push_back(ratioRow("convert, one block naming a language", input, *t,
                                "the fence unnamed", timeOf("quillo:fence-plain"),
                                kFirstCodeBlockRatio));
      } else {
        rows.push_back(Row{"convert " + input, fmtBytes(bytes), fmtMs(*t), "", "", "", "", ""});
      }
      for (auto& cell : memoryCells("quillo:" + input, bytes)) rows.back().push_back(cell);
      continue;
    }
    if (input.starts_with("diagrams-")) {
      rows.push_back(ratioRow("convert, diagram cache empty", input, *t,
                              "browser alone, empty page", timeOf("browser:" + input),
                              kColdDiagramsRatio));
      for (auto& cell : memoryCells("quillo:" + input, bytes)) rows.back().push_back(cell);
      if (auto warm = timeOf("warm:" + input)) {
        rows.push_back(ratioRow("convert again, cache warm", input, *warm, "diagrams off",
                                timeOf("nodiagrams:" + input), kWarmDiagramsRatio));
      }
      continue;
    }
    if (auto on = timeOf("mathon:" + input)) {
      rows.push_back(ratioRow("formulas on, none written", input, *on, "formulas off", t,
                              kMathOnRatio));
    }
    bool large = bytes >= kLargeInput;
    std::string reference = large ? "floor:" + input : "cmark:" + input;
    auto r = timeOf(reference);
    Row row{"convert " + input,
            fmtBytes(bytes),
            fmtMs(*t),
            large ? "cmark-gfm + gumbo parse + serialise" : "cmark-gfm alone",
            r ? fmtMs(*r) : "",
            "",
            "",
            ""};
    if (r && *r > 0) {
      double ratio = *t / *r;
      double target = large ? kLargeRatio : kArticleRatio;
      row[5] = fmt("%.2fx", ratio);
      row[6] = fmt("<= %.0fx", target);
      row[7] = verdict(ratio <= target);
    }
    for (auto& cell : memoryCells("quillo:" + input, bytes)) row.push_back(cell);
    rows.push_back(row);
  }

  std::printf(
      "\nWhole processes: wall time, median of every run over all rounds (hyperfine -N);\n"
      "peak memory is the process's maximum resident set. Targets: quillo version and\n"
      "--help within %.0f ms of an empty C++ program; an article within %.0fx cmark-gfm\n"
      "alone; inputs of 1 MiB and more within %.0fx the floor; peak memory at most\n"
      "%.0fx the input plus %.0f MiB. Articles are converted with formulas and diagrams\n"
      "off; an article with one formula within %.0f ms and with 100 within %.0f ms; one\n"
      "formula written 100 times within %.2fx one formula; formulas on for an article\n"
      "without any within %.2fx of off; an article with three diagrams within %.2fx\n"
      "the browser alone dumping an empty page, and converted again (diagram cache\n"
      "warm) within %.2fx of diagrams off; an article whose one code block names a\n"
      "language within %.2fx of the same with the fence unnamed.\n\n",
      kStartMarginMs, kArticleRatio, kLargeRatio, kMemoryPerByte, kMemoryBaseMiB, kOneFormulaMs,
      kHundredFormulasMs, kRepeatRatio, kMathOnRatio, kColdDiagramsRatio, kWarmDiagramsRatio,
      kFirstCodeBlockRatio);
  printTable({"run", "input", "time", "reference", "ref. time", "ratio", "target", "time target",
              "peak memory", "memory limit", "memory target"},
             rows);
  std::printf("\n%d targets met, %d not met.\n", met, missed);
  return 0;
}
