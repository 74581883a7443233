// Interleaved timing rounds for the benchmarks that compare contenders block
// by block: every round runs each contender for the same number of blocks,
// one after the other (the order turning each round), so a change of the
// machine's load falls on all of them alike. Figures are per block: the
// minimum and the median over the rounds, and per pair the median of the
// rounds' ratios.
//
// `--count NAME N` instead runs N blocks of contender NAME inside
// bench::CountedBlocks and nothing else, for instruction counts:
//   valgrind --tool=callgrind --toggle-collect='bench::CountedBlocks*' BENCH --count NAME N
// and the total divided by N is the contender's instructions per block.
// `--rounds R --blocks K` set the rounds and the blocks per round.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Contender {
  std::string name;
  std::function<void()> block;  // runs one block
};

struct RoundTimes {
  std::vector<std::vector<double>> ns;  // per contender, per round: ns per block

  double Min(size_t c) const { return *std::min_element(ns[c].begin(), ns[c].end()); }
  double Median(size_t c) const { return MedianOf(ns[c]); }
  // The median over the rounds of contender a's time over contender b's.
  double MedianRatio(size_t a, size_t b) const {
    std::vector<double> r;
    for (size_t i = 0; i < ns[a].size(); ++i) r.push_back(ns[a][i] / ns[b][i]);
    return MedianOf(r);
  }

  static double MedianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 == 1 ? v[m] : (v[m - 1] + v[m]) / 2;
  }
};

struct RoundOptions {
  int rounds = 200;
  int blocks = 200;
  std::string countName;  // set: count mode
  long countBlocks = 0;
};

// Reads --rounds, --blocks and --count; answers false (after a message) for
// anything else.
inline bool ParseRoundOptions(int argc, char** argv, RoundOptions& o) {
  for (int i = 1; i < argc; ++i) {
    auto number = [&](long& v) {
      if (i + 1 >= argc) return false;
      v = std::strtol(argv[++i], nullptr, 10);
      return v > 0;
    };
    long v = 0;
    if (std::strcmp(argv[i], "--rounds") == 0 && number(v)) {
      o.rounds = static_cast<int>(v);
    } else if (std::strcmp(argv[i], "--blocks") == 0 && number(v)) {
      o.blocks = static_cast<int>(v);
    } else if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc) {
      o.countName = argv[++i];
      if (!number(o.countBlocks)) return false;
    } else {
      std::fprintf(stderr, "usage: %s [--rounds R] [--blocks K] [--count NAME N]\n", argv[0]);
      return false;
    }
  }
  return true;
}

// Not inlined, so that callgrind can collect inside it alone.
[[gnu::noinline]] inline void CountedBlocks(const std::function<void()>& block, long n) {
  for (long i = 0; i < n; ++i) block();
}

// Count mode: runs the named contender; answers false when there is none.
inline bool RunCount(const std::vector<Contender>& contenders, const RoundOptions& o) {
  for (const Contender& c : contenders) {
    if (c.name != o.countName) continue;
    c.block();  // first-use work (page faults, lazy tables) outside the count
    CountedBlocks(c.block, o.countBlocks);
    std::printf("%s: %ld blocks counted\n", c.name.c_str(), o.countBlocks);
    return true;
  }
  std::fprintf(stderr, "no contender %s\n", o.countName.c_str());
  return false;
}

inline RoundTimes RunRounds(const std::vector<Contender>& contenders, const RoundOptions& o) {
  using clock = std::chrono::steady_clock;
  RoundTimes t;
  t.ns.resize(contenders.size());
  for (const Contender& c : contenders) {
    for (int i = 0; i < o.blocks; ++i) c.block();  // warm up
  }
  for (int r = 0; r < o.rounds; ++r) {
    for (size_t k = 0; k < contenders.size(); ++k) {
      const size_t c = (k + static_cast<size_t>(r)) % contenders.size();
      const auto start = clock::now();
      for (int i = 0; i < o.blocks; ++i) contenders[c].block();
      const std::chrono::duration<double, std::nano> d = clock::now() - start;
      t.ns[c].push_back(d.count() / o.blocks);
    }
  }
  return t;
}

inline void PrintTimes(const std::vector<Contender>& contenders, const RoundTimes& t) {
  for (size_t c = 0; c < contenders.size(); ++c) {
    std::printf("  %-28s min %9.1f ns   median %9.1f ns per block\n", contenders[c].name.c_str(), t.Min(c),
                t.Median(c));
  }
}

}  // namespace bench
