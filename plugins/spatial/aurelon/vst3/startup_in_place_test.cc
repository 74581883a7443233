// The module's start-up run in place, before every dynamic initialiser of the
// program (startup_in_place.cc), leaves the registries, tables and classes as
// the start-up thread does, which runs after them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "korvan/pkg/framework/process/context.h"
#include "korvan/pkg/plugin/entries.h"
#include "ostrel/ostrel.h"
#include "plugins/spatial/aurelon/processor.h"
#include "quandra/internal/kernels/registration.h"
#include "quandra/internal/planner/planner.h"
#include "quandra/plan.h"

namespace startup_in_place {
// Declared here by hand. The early constructor writes it before main, and its constant initialiser
// means no later dynamic initialisation resets the value.
extern bool emptyIDRefused;  // startup_in_place.cc
}  // namespace startup_in_place

namespace {

TEST(StartupInPlace, VectorKernelTable) {
  const auto entries = ostrel::registry::Global().Entries();
  const struct {
    std::string_view name;
    int level, priority;
  } want[] = {{"avx2", 3, 20}, {"sse2", 1, 10}, {"generic", 0, 0}};
  // Fatal on a mismatch, because the loop below uses the entry index on the three-element table.
  // The comparison is positional, so it also pins the order: descending priority, 20, 10, 0.
  ASSERT_EQ(entries.size(), std::size(want));
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(entries[i].Name, want[i].name);
    EXPECT_EQ(entries[i].SIMDLevel, want[i].level);
    EXPECT_EQ(entries[i].Priority, want[i].priority);
    EXPECT_NE(entries[i].AddBlock, nullptr);
    EXPECT_NE(entries[i].DotProduct, nullptr);
    EXPECT_NE(entries[i].RotateDecayAccumulateF32, nullptr);
  }
  // Which kernel set wins is left open; the test only asks that one is chosen and carries a name.
  const auto chosen = ostrel::Choose();
  ASSERT_TRUE(chosen.has_value());
  EXPECT_FALSE(chosen->Name.empty());
}

// Every row of the eight codelet tables is registered under its signature
// with its own kernels: 212 codelets.
template <class C>
std::vector<int> RegisteredRows(std::span<const quandra::kernels::RegistrationTable<C>> tables) {
  const auto* reg = quandra::registry::GetRegistry<C>();
  std::vector<int> counts;
  for (const auto& table : tables) {
    int n = 0;
    for (const auto& row : table.rows) {
      // Several codelets may share a size, so the lookup by size is narrowed by signature and by
      // both kernel pointers.
      for (const auto* e : reg->GetAllForSize(row.size)) {
        // Without the null check, a row with no forward kernel could match an entry that also has
        // none and be counted as registered.
        if (e->Signature == row.signature && e->Forward != nullptr && e->Forward == row.binding.forward &&
            e->Inverse == row.binding.inverse) {
          ++n;
          // One match is enough: a row adds at most 1 however many entries fit it, so a table's
          // count cannot exceed its rows.
          break;
        }
      }
    }
    counts.push_back(n);
  }
  return counts;
}

TEST(StartupInPlace, CodeletTables) {
  ASSERT_NE(quandra::registry::Registry64(), nullptr);
  ASSERT_NE(quandra::registry::Registry128(), nullptr);
  // Generic, SSE2, AVX2, AVX-512.
  EXPECT_EQ(RegisteredRows(quandra::kernels::RegistrationTables64()), (std::vector<int>{44, 22, 26, 19}));
  // These 101 rows and the 111 above make the 212. A row that was not registered, or was
  // registered with other kernels, lowers its own table's number.
  EXPECT_EQ(RegisteredRows(quandra::kernels::RegistrationTables128()), (std::vector<int>{43, 22, 22, 14}));
  for (const char* name : {"dit_fallback", "stockham", "sixstep", "bluestein", "recursive", "splitradix", "fourstep",
                           "mixedradix"}) {
    const auto strategy = quandra::planner::AlgorithmNameToStrategy(name);
    ASSERT_TRUE(strategy.has_value()) << name;
    EXPECT_EQ(std::string(quandra::planner::StrategyToAlgorithmName(*strategy)), name);
  }
}

// Transforms of lengths that need the permutation, twiddle and radix tables
// and the mixed-radix steps, against a long-double DFT.
TEST(StartupInPlace, TransformsOfEveryKind) {
  // Powers of two, then 384 = 128 * 3, 2310 = 2 * 3 * 5 * 7 * 11, and the primes 97 and 1031,
  // which cannot be split into smaller factors.
  for (int n : {16, 384, 1024, 4096, 65536, 2310, 97, 1031}) {
    SCOPED_TRACE(n);
    std::vector<quandra::Complex64> x(static_cast<size_t>(n)), y(x.size());
    // The product runs left to right in float, so j * j is never formed as an int; at j = 65535 it
    // would overflow.
    for (int j = 0; j < n; ++j) x[static_cast<size_t>(j)] = {std::sin(0.37f * j + 0.1f), std::cos(1.3f * j * j)};
    auto plan = quandra::NewPlan(n);
    ASSERT_TRUE(plan.ok());
    ASSERT_TRUE((*plan)->Forward(y, x).ok());
    const long double tau = 6.283185307179586476925286766559L;
    // Each bin costs a direct sum over n terms, so four are sampled instead of all n; for n = 16
    // they are 0, 1, 5 and 15.
    for (int k : {0, 1, n / 3, n - 1}) {
      std::complex<long double> want = 0;
      for (int j = 0; j < n; ++j) {
        // Reducing j * k modulo n keeps the angle within one turn, where sine and cosine lose
        // least precision: 15 * 15 = 225 becomes 1 for n = 16. The product needs 64 bits, as 65535
        // * 65535 does not fit in 32.
        const long double a = -tau * static_cast<long double>((static_cast<int64_t>(j) * k) % n) / n;
        const auto& v = x[static_cast<size_t>(j)];
        want += std::complex<long double>(v.re, v.im) * std::complex<long double>(std::cos(a), std::sin(a));
      }
      const auto& got = y[static_cast<size_t>(k)];
      // The tolerance grows with the root of the length: 0.004 for n = 16, 0.256 for n = 65536.
      EXPECT_NEAR(got.re, static_cast<double>(want.real()), 1e-3 * std::sqrt(n)) << k;
      EXPECT_NEAR(got.im, static_cast<double>(want.imag()), 1e-3 * std::sqrt(n)) << k;
    }
  }
}

TEST(StartupInPlace, ClassesAndFactoryInformation) {
  // True when validating a default-constructed class description returned an error during the
  // early start-up.
  EXPECT_TRUE(startup_in_place::emptyIDRefused);
  char vendor[64], url[256], email[128];
  int32_t flags = 0;
  korvan::plugin::BridgeGetFactoryInfo(vendor, url, email, &flags);
  EXPECT_STREQ(vendor, "Aurelon Audio");
  ASSERT_EQ(korvan::plugin::BridgeCountClasses(), 3);
  const char* const names[] = {"Aurelon", "Aurelon (2007)", "Aurelon (Retained)"};
  for (int32_t i = 0; i < 3; ++i) {
    char cid[16], category[32], name[64];
    int32_t cardinality = 0;
    ASSERT_EQ(korvan::plugin::BridgeGetClassInfo(i, cid, &cardinality, category, name), 0);
    EXPECT_STREQ(name, names[i]);
  }
}

// An edition-0 processor filters an impulse into the measured pair at 0
// degrees, 64 samples later.
TEST(StartupInPlace, TheProcessorFilters) {
  ::setenv(aurelon::dataDirVariable, AURELON_DATA_DIR, 1);
  auto p = aurelon::newProcessor(aurelon::releaseEdition);
  ASSERT_TRUE(p->Initialize(48000, 1024).ok());
  // 1024 samples match the block size given to Initialize and hold the whole response, which ends
  // at sample 575, plus a silent tail.
  korvan::framework::process::Context ctx(1024, p->GetParameters());
  std::vector<float> left(1024), right(1024);
  left[0] = right[0] = 1;
  ctx.Input = {std::span<float>(left), std::span<float>(right)};
  // Output shares the input's buffers, so processing overwrites the impulse and left and right
  // hold the result afterwards.
  ctx.Output = ctx.Input;
  p->ProcessAudio(ctx);
  const auto& set = **aurelon::originalDataset();
  const std::vector<float>* out[] = {&left, &right};
  for (size_t ear = 0; ear < 2; ++ear) {
    for (size_t t = 0; t < 1024; ++t) {
      // With a unit impulse on both inputs, sample 64 must equal tap 0 and sample 575 tap 511;
      // everything outside that span must be silent.
      const float want = t >= 64 && t < 576 ? set.measurements[0].response.ears[ear][t - 64] : 0.0f;
      ASSERT_NEAR((*out[ear])[t], want, 2e-6) << ear << " " << t;
    }
  }
}

}  // namespace
