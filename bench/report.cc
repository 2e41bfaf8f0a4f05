// Prints the one table of a benchmark run from the files scripts/bench.sh
// collects: the Google Benchmark JSON, hyperfine's JSON, the peak memory of
// each whole-process run and the size of each article. Then checks the speed
// targets, all as ratios within this one run.
//
// usage: bench_report GBENCH.json HYPERFINE.json PEAK.txt SIZES.txt
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

struct Timing {
  double medianMs = 0;
  double spreadPct = 0;  // standard deviation relative to the mean
};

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

// "name number" lines.
std::map<std::string, double> readPairs(const char* path) {
  std::map<std::string, double> pairs;
  std::ifstream in(path);
  std::string name;
  double value = 0;
  while (in >> name >> value) pairs[name] = value;
  return pairs;
}

double toMs(double value, const std::string& unit) {
  if (unit == "ns") return value / 1e6;
  if (unit == "us") return value / 1e3;
  if (unit == "s") return value * 1e3;
  return value;
}

// Median and spread of CPU time per benchmark, from a run with repetitions
// and aggregates. CPU time, because the machine is shared and wall time
// counts the waits for other people's processes too.
std::map<std::string, Timing> gbenchTimings(const json& doc) {
  std::map<std::string, Timing> out;
  std::map<std::string, double> means, stddevs;
  for (const auto& b : doc.at("benchmarks")) {
    if (!b.contains("aggregate_name")) continue;
    std::string name = b.at("run_name").get<std::string>();
    std::string aggregate = b.at("aggregate_name").get<std::string>();
    std::string unit = b.value("time_unit", "ns");
    double cpu = toMs(b.at("cpu_time").get<double>(), unit);
    if (aggregate == "median") out[name].medianMs = cpu;
    if (aggregate == "mean") means[name] = cpu;
    if (aggregate == "stddev") stddevs[name] = cpu;
  }
  for (auto& [name, t] : out) {
    if (means[name] > 0) t.spreadPct = 100 * stddevs[name] / means[name];
  }
  return out;
}

std::map<std::string, Timing> hyperfineTimings(const json& doc) {
  std::map<std::string, Timing> out;
  for (const auto& r : doc.at("results")) {
    Timing t;
    t.medianMs = r.at("median").get<double>() * 1e3;
    double mean = r.at("mean").get<double>();
    if (mean > 0) t.spreadPct = 100 * r.at("stddev").get<double>() / mean;
    out[r.at("command").get<std::string>()] = t;
  }
  return out;
}

std::string fmtMs(double ms) {
  char buf[32];
  if (ms >= 100) {
    std::snprintf(buf, sizeof buf, "%.0f ms", ms);
  } else if (ms >= 1) {
    std::snprintf(buf, sizeof buf, "%.2f ms", ms);
  } else {
    std::snprintf(buf, sizeof buf, "%.1f us", ms * 1e3);
  }
  return buf;
}

std::string fmtBytes(double bytes) {
  char buf[32];
  if (bytes >= (1 << 20)) {
    std::snprintf(buf, sizeof buf, "%.2f MiB", bytes / (1 << 20));
  } else if (bytes >= 1024) {
    std::snprintf(buf, sizeof buf, "%.1f KiB", bytes / 1024);
  } else {
    std::snprintf(buf, sizeof buf, "%.0f B", bytes);
  }
  return buf;
}

std::string fmt(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

struct Row {
  std::string what, input, size, median, spread, memory, ratio;
};

void printTable(const std::vector<Row>& rows) {
  const Row header{"benchmark", "input", "size", "median", "spread", "peak memory", "ratio"};
  std::vector<size_t> w(7, 0);
  auto cells = [](const Row& r) {
    return std::vector<std::string>{r.what, r.input, r.size, r.median, r.spread, r.memory, r.ratio};
  };
  for (const Row& r : rows) {
    auto c = cells(r);
    for (size_t i = 0; i < c.size(); ++i) w[i] = std::max(w[i], c[i].size());
  }
  auto hc = cells(header);
  for (size_t i = 0; i < hc.size(); ++i) w[i] = std::max(w[i], hc[i].size());
  auto line = [&](const std::vector<std::string>& c) {
    std::string s = "|";
    for (size_t i = 0; i < c.size(); ++i) {
      s += " " + c[i] + std::string(w[i] - c[i].size(), ' ') + " |";
    }
    std::printf("%s\n", s.c_str());
  };
  line(hc);
  std::vector<std::string> rule;
  for (size_t width : w) rule.push_back(std::string(width, '-'));
  line(rule);
  for (const Row& r : rows) line(cells(r));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: bench_report GBENCH.json HYPERFINE.json PEAK.txt SIZES.txt\n");
    return 2;
  }
  auto inproc = gbenchTimings(readJson(argv[1]));
  auto process = hyperfineTimings(readJson(argv[2]));
  auto peak = readPairs(argv[3]);  // KiB
  auto sizes = readPairs(argv[4]);

  // Articles in corpus order: the sizes file lists them as written.
  std::vector<std::string> articles;
  {
    std::ifstream in(argv[4]);
    std::string name, size;
    while (in >> name >> size) articles.push_back(name);
  }

  auto timing = [&](const std::string& name) -> std::optional<Timing> {
    auto it = inproc.find(name);
    if (it == inproc.end()) return std::nullopt;
    return it->second;
  };
  std::map<std::string, double> convertRatio;

  std::vector<Row> rows;
  for (const auto& a : articles) {
    std::string size = fmtBytes(sizes[a]);
    auto conv = timing("convert/all/" + a);
    auto cm = timing("floor/cmark/" + a);
    auto gp = timing("floor/gumbo/" + a);
    auto se = timing("floor/serialise/" + a);
    std::optional<double> floorMs;
    if (cm && gp && se) floorMs = cm->medianMs + gp->medianMs + se->medianMs;
    if (conv) {
      std::string ratio;
      if (floorMs) {
        convertRatio[a] = conv->medianMs / *floorMs;
        ratio = fmt("%.2fx floor", convertRatio[a]);
      }
      rows.push_back(
          {"Convert", a, size, fmtMs(conv->medianMs), fmt("%.1f%%", conv->spreadPct), "", ratio});
    }
    if (floorMs) {
      rows.push_back({"floor (cmark + gumbo + write)", a, size, fmtMs(*floorMs), "", "", "1.00x"});
    }
    for (const auto& [part, t] : std::vector<std::pair<std::string, std::optional<Timing>>>{
             {"  cmark parse+render", cm}, {"  gumbo parse", gp}, {"  serialise", se}}) {
      if (t)
        rows.push_back({part, a, size, fmtMs(t->medianMs), fmt("%.1f%%", t->spreadPct), "",
                        floorMs ? fmt("%.2fx floor", t->medianMs / *floorMs) : ""});
    }
    for (const auto& [name, t] : inproc) {
      const std::string prefix = "stage/";
      const std::string suffix = "/" + a;
      if (name.rfind(prefix, 0) != 0 || name.size() <= suffix.size() ||
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        continue;
      }
      std::string stage = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
      rows.push_back({"  stage " + stage, a, size, fmtMs(t.medianMs), fmt("%.1f%%", t.spreadPct),
                      "", floorMs ? fmt("%.2fx floor", t.medianMs / *floorMs) : ""});
    }
  }
  if (auto fresh = timing("convert/fresh-converter/example")) {
    rows.push_back({"new converter + Convert", "example", fmtBytes(sizes["example"]),
                    fmtMs(fresh->medianMs), fmt("%.1f%%", fresh->spreadPct), "", ""});
  }

  // Whole processes.
  auto mem = [&](const std::string& name) {
    auto it = peak.find(name);
    return it == peak.end() ? std::string() : fmtBytes(it->second * 1024);
  };
  std::optional<double> emptyMs;
  if (process.contains("empty")) emptyMs = process["empty"].medianMs;
  auto processRow = [&](const std::string& key, const std::string& what, const std::string& input,
                        const std::string& size) {
    auto it = process.find(key);
    if (it == process.end()) return;
    std::string ratio;
    if (emptyMs && key != "empty") ratio = fmt("%+.2f ms vs empty", it->second.medianMs - *emptyMs);
    rows.push_back({what, input, size, fmtMs(it->second.medianMs),
                    fmt("%.1f%%", it->second.spreadPct), mem(key), ratio});
  };
  processRow("empty", "process: empty C++ program", "", "");
  processRow("version", "process: quillo version", "", "");
  for (const auto& a : articles) {
    processRow("convert-" + a, "process: quillo wechat convert", a, fmtBytes(sizes[a]));
  }

  std::printf(
      "\nIn-process rows: CPU time per call, median of the repetitions; spread is the\n"
      "standard deviation over the mean. Process rows: wall time from hyperfine.\n"
      "Stage rows time one stage alone on the text it receives inside Convert.\n\n");
  printTable(rows);

  // The targets.
  std::printf("\nTargets (ratios within this run):\n");
  int failed = 0;
  auto verdict = [&](bool ok, const std::string& text) {
    std::printf("  [%s] %s\n", ok ? "ok  " : "MISS", text.c_str());
    if (!ok) ++failed;
  };
  for (const char* a : {"synth-1m", "synth-5m"}) {
    if (convertRatio.contains(a)) {
      verdict(convertRatio[a] <= 3.0, "Convert on " + std::string(a) + " at most 3x the floor: " +
                                          fmt("%.2fx", convertRatio[a]));
    }
  }
  auto c1 = timing("convert/all/synth-1m");
  auto c5 = timing("convert/all/synth-5m");
  if (c1 && c5 && c1->medianMs > 0) {
    double r = c5->medianMs / c1->medianMs;
    verdict(r <= 5.5, fmt("Convert synth-5m at most 5.5x synth-1m: %.2fx", r) +
                          fmt(" (input %.2fx larger)", sizes["synth-5m"] / sizes["synth-1m"]));
  }
  if (emptyMs && process.contains("version")) {
    double d = process["version"].medianMs - *emptyMs;
    verdict(d <= 2.0, fmt("quillo version within 2 ms of an empty program: %+.2f ms", d));
  }
  // The fixed cost of a conversion process: converting the smallest article,
  // which already loads the theme and the highlighter's definitions.
  std::string smallest;
  for (const auto& a : articles) {
    if (peak.contains("convert-" + a) && (smallest.empty() || sizes[a] < sizes[smallest])) {
      smallest = a;
    }
  }
  if (!smallest.empty() && peak.contains("convert-synth-5m")) {
    double above = (peak["convert-synth-5m"] - peak["convert-" + smallest]) * 1024;
    double limit = 10 * sizes["synth-5m"];
    verdict(above <= limit, "peak memory on synth-5m at most 10x its size above the fixed cost: " +
                                fmtBytes(above) + " above " +
                                fmtBytes(peak["convert-" + smallest] * 1024) + " (" + smallest +
                                "), " + fmt("%.2fx the input", above / sizes["synth-5m"]));
  }
  std::printf("%s\n", failed == 0 ? "All targets hold." : "Some targets do not hold.");
  return 0;
}
