// Shared main of the benchmarks that compare a path with its reference: runs every
// registered benchmark repeated, in random interleaved order (so that a shared machine's
// slow spells fall on both sides), prints Google Benchmark's table of medians, then one line per
// pair with the ratio of the subject to its reference. Benchmarks with arguments pair by
// their argument suffix ("BM_Fire/4" with "BM_Ref/4"). A --benchmark_filter that selects a
// subject also runs its reference, so a filtered run still prints its ratios.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace bench_ratio {

enum class measure {
  time,  // real time per iteration: subject ÷ reference, lower is better
  cpu,   // CPU time per iteration (the calling thread's): subject ÷ reference, lower is better
  rate,  // items per second: subject ÷ reference, higher is better
};

struct pair {
  const char* subject;
  const char* reference;
  measure by;
};

// Keeps each repetition's figure by benchmark name while the console shows the runs.
class collecting_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const Run& run : runs) {
      if (run.repetitions <= 1 || (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median"))
        shown.push_back(run);
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
      entry& e = figures_[run.benchmark_name()];
      e.time.push_back(run.GetAdjustedRealTime());
      e.cpu.push_back(run.GetAdjustedCPUTime());
      auto rate = run.counters.find("items_per_second");
      if (rate != run.counters.end()) e.rate.push_back(rate->second.value);
    }
  }

  // One line per pair and argument: ratio of the medians and ratio of the best figures.
  void print_ratios(const std::vector<pair>& pairs) const {
    std::printf("\n%-44s %10s %10s %6s\n", "ratio", "median", "best", "reps");
    for (const pair& p : pairs) {
      const std::string subject = p.subject;
      for (const auto& [name, figures] : figures_) {
        if (name.compare(0, subject.size(), subject) != 0) continue;
        const std::string suffix = name.substr(subject.size());
        if (!suffix.empty() && suffix[0] != '/') continue;
        auto ref = figures_.find(p.reference + suffix);
        if (ref == figures_.end()) continue;
        const bool by_time = p.by != measure::rate;
        const auto pick = [&p](const entry& e) -> const std::vector<double>& {
          return p.by == measure::time ? e.time : p.by == measure::cpu ? e.cpu : e.rate;
        };
        const std::vector<double>& s = pick(figures);
        const std::vector<double>& r = pick(ref->second);
        if (s.empty() || r.empty()) continue;
        const double best_s = by_time ? *std::min_element(s.begin(), s.end()) : *std::max_element(s.begin(), s.end());
        const double best_r = by_time ? *std::min_element(r.begin(), r.end()) : *std::max_element(r.begin(), r.end());
        const std::string label = name + " / " + ref->first + (p.by == measure::cpu ? " (cpu)" : "");
        std::printf("%-44s %9.2fx %9.2fx %6zu\n", label.c_str(), median(s) / median(r), best_s / best_r,
                    std::min(s.size(), r.size()));
      }
    }
  }

 private:
  struct entry {
    std::vector<double> time;
    std::vector<double> cpu;
    std::vector<double> rate;
  };
  static double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  std::map<std::string, entry> figures_;
};

// The filter widened by the references of the subjects it selects: `(filter)|^(ref)(/|$)|…`.
// A negative filter ("-…") or one that is not a valid expression is kept as it is.
inline std::string with_references(const std::string& filter, const std::vector<pair>& pairs) {
  if (filter.empty() || filter[0] == '-') return filter;
  std::string widened = "(" + filter + ")";
  try {
    const std::regex selects(filter, std::regex::extended);
    for (const pair& p : pairs) {
      if (!std::regex_search(p.subject, selects)) continue;
      std::string ref;
      for (const char c : std::string(p.reference)) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) ref += '\\';
        ref += c;
      }
      widened += "|^" + ref + "(/|$)";
    }
  } catch (const std::regex_error&) {
    return filter;
  }
  return widened;
}

// The benchmark main: the defaults come first, so flags on the command line win.
inline int run(int argc, char** argv, const std::vector<pair>& pairs, const std::vector<std::string>& defaults) {
  std::vector<std::string> words{argv[0]};
  words.insert(words.end(), defaults.begin(), defaults.end());
  static const std::string kFilterFlag = "--benchmark_filter=";
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word.compare(0, kFilterFlag.size(), kFilterFlag) == 0)
      word = kFilterFlag + with_references(word.substr(kFilterFlag.size()), pairs);
    words.push_back(std::move(word));
  }
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  collecting_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios(pairs);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench_ratio
