// The accuracy sweep: every length 1..4096 and samples of each class of length
// up to about 200000, through the public Plan API in both precisions, against
// a long-double reference (FFTW's long-double build above 256 points, a
// reference only). Prints, per class, the largest relative RMS error over
// forward, inverse and round trip in units of eps·log2 n: in single and
// double precision over all its lengths, and in double precision over those
// that run Bluestein and those that run Rader; then the Bluestein/Rader
// lengths above the bound in double precision. Exits 1 when there is one.
// Run by hand; it takes about two minutes.
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "quandra/internal/fft/accuracy_testing.h"
#include "quandra/startup.h"

namespace {

using quandra::testing::LengthClass;

constexpr int kDenseMax = 4096;
constexpr int kSparseMax = 200000;
constexpr double kDoubleBound = 2.0;  // eps·log2 n, for the lengths that convolve

// Above the dense range: every power of two, {3,5,7}·2^k, 2^k ± 1, ± 2 and
// prime power, every 10th smooth length, every 100th prime and 2·prime, and
// 40 random lengths.
std::vector<int> SparseLengths() {
  std::vector<int> out;
  std::map<std::string, int> seen;
  for (int n = kDenseMax + 1; n <= kSparseMax; ++n) {
    const std::string c = LengthClass(n);
    const int every = c == "smooth" ? 10 : c == "prime" || c == "2*prime" ? 100 : c == "other" ? 0 : 1;
    if (every != 0 && seen[c]++ % every == 0) out.push_back(n);
  }
  out.push_back(193619);  // a large prime that runs Bluestein
  std::mt19937 rng(14);
  std::uniform_int_distribution<int> pick(kDenseMax + 1, kSparseMax);
  for (int i = 0; i < 40; ++i) out.push_back(pick(rng));
  return out;
}

struct ClassSummary {
  int lengths = 0, bluestein = 0, rader = 0;
  double single = 0, dbl = 0, bluesteinDouble = 0, raderDouble = 0;
  int worstSingle = 0, worstDouble = 0;
};

}  // namespace

int main() {
  quandra::RunStartup();
  std::vector<int> lengths;
  for (int n = 1; n <= kDenseMax; ++n) lengths.push_back(n);
  for (int n : SparseLengths()) lengths.push_back(n);

  std::map<std::string, ClassSummary> classes;
  std::vector<std::pair<int, double>> over;
  for (int n : lengths) {
    const auto ref = quandra::testing::MakeAccuracyReference(n, static_cast<uint32_t>(n));
    const auto single = quandra::testing::MeasurePlanAccuracy<quandra::Complex64>(ref);
    const auto dbl = quandra::testing::MeasurePlanAccuracy<quandra::Complex128>(ref);
    if (!single || !dbl) {
      std::printf("n = %d: no plan or a transform failed\n", n);
      return 1;
    }
    ClassSummary& s = classes[LengthClass(n)];
    ++s.lengths;
    if (single->Worst() > s.single) s.single = single->Worst(), s.worstSingle = n;
    if (dbl->Worst() > s.dbl) s.dbl = dbl->Worst(), s.worstDouble = n;
    if (dbl->algorithm == "bluestein") ++s.bluestein, s.bluesteinDouble = std::max(s.bluesteinDouble, dbl->Worst());
    if (dbl->algorithm == "rader") ++s.rader, s.raderDouble = std::max(s.raderDouble, dbl->Worst());
    if (dbl->Convolves() && dbl->Worst() > kDoubleBound) over.emplace_back(n, dbl->Worst());
  }

  std::printf("max relative RMS error / (eps·log2 n) over forward, inverse, round trip\n");
  std::printf("%-14s %7s %9s %6s %8s %7s %10s %7s %10s %10s\n", "class", "lengths", "bluestein", "rader", "single",
              "at n", "double", "at n", "bluestein", "rader");
  for (const auto& [name, s] : classes) {
    std::printf("%-14s %7d %9d %6d %8.3f %7d %10.3f %7d %10.3f %10.3f\n", name.c_str(), s.lengths, s.bluestein,
                s.rader, s.single, s.worstSingle, s.dbl, s.worstDouble, s.bluesteinDouble, s.raderDouble);
  }
  std::printf("Bluestein/Rader lengths above %.1f·eps·log2 n in double precision: %zu\n", kDoubleBound, over.size());
  for (size_t i = 0; i < over.size() && i < 20; ++i) std::printf("  n = %d: %.3f\n", over[i].first, over[i].second);
  return over.empty() ? 0 : 1;
}
