/*
 * Joins the span-based codelet signature to the amd64 pass kernels, which take raw pointers. A
 * named binding checks the length and the buffer sizes on each call and then runs its kernel.
 * CheckedPass instead recognises a forward and inverse pair of bindings by address, makes the same
 * checks once for given lengths, and keeps the tables, limit and scale for later runs; both roads
 * end in the same call to the kernel. The AVX-512 radix-2 bindings stand apart: they choose a
 * bit-reversal table by length and pass the spans on whole.
 */
#include "quandra/internal/kernels/pass_bindings.h"

#include "quandra/internal/asm/amd64/generic_transforms.h"
#include "quandra/internal/asm/amd64/pass_kernels.h"
#include "quandra/internal/kernels/permutation_tables.h"
#include "quandra/internal/kernels/prepared_twiddle.h"
#include "quandra/internal/math/math.h"

namespace quandra::kernels {
namespace {

// Folds two refusals into one value: a length below minSize and one that radix8Limit rejects both
// give 0. The tail that radix8Limit also reports is dropped.
int64_t Radix8LimitFrom(int64_t n, int64_t minSize) {
  int64_t limit = 0;
  int tail = 0;
  if (n < minSize || !radix8Limit(n, limit, tail)) return 0;
  return limit;
}

// The factor a kernel receives: 1 for the forward transform, 1/n in the element's own precision
// for the inverse.
template <class C>
Real<C> Scale(bool inverse, size_t n) {
  return inverse ? Real<C>(1) / static_cast<Real<C>>(n) : Real<C>(1);
}

// Handed to CheckedPass::RunAs as an int, since that member template takes an int parameter and
// this type is local to the unnamed namespace.
enum class PassKind { Radix4AVX2, Radix8AVX2, Radix8AVX512 };

// The kernel of a kind and precision on arguments PassAccepts has passed.
template <class C, PassKind Kind>
void RunAccepted(C* dst, const C* src, const C* twiddle, C* scratch, size_t n, const int32_t* groups,
                 const int32_t* owner, int64_t limit, bool inverse, bool fused, Real<C> scale) {
  // The branches must be resolved at compile time, because each kernel is specific to one element
  // type. Their order matters: a kind's first test includes single, so its second is reached only
  // for Complex128. The fused flag goes to the radix-4 kernels alone.
  constexpr bool single = std::is_same_v<C, Complex64>;
  if constexpr (Kind == PassKind::Radix4AVX2 && single) {
    amd64::Radix4Complex64Checked(dst, src, twiddle, scratch, n, groups, owner, limit, inverse, fused, scale);
  } else if constexpr (Kind == PassKind::Radix4AVX2) {
    amd64::Radix4Complex128Checked(dst, src, twiddle, scratch, n, groups, owner, limit, inverse, fused, scale);
  } else if constexpr (Kind == PassKind::Radix8AVX2 && single) {
    amd64::Radix8Complex64Checked(dst, src, twiddle, scratch, n, groups, owner, limit, inverse, scale);
  } else if constexpr (Kind == PassKind::Radix8AVX2) {
    amd64::Radix8Complex128Checked(dst, src, twiddle, scratch, n, groups, owner, limit, inverse, scale);
  } else if constexpr (single) {
    amd64::Radix8AVX512Complex64Checked(dst, src, twiddle, scratch, n, groups, owner, limit, inverse, scale);
  } else {
    amd64::Radix8AVX512Complex128Checked(dst, src, twiddle, scratch, n, groups, owner, limit, inverse, scale);
  }
}

// Both radix-8 kinds share the radix; only their least lengths and size rules differ.
template <class C, PassKind Kind>
constexpr int kRadixOf = Kind == PassKind::Radix4AVX2 ? 4 : 8;

// The AVX2 minima hold for both precisions, whereas AVX-512 has one for each.
template <class C, PassKind Kind>
constexpr size_t kMinOf = Kind == PassKind::Radix4AVX2   ? amd64::kRadix4AVX2Min
                          : Kind == PassKind::Radix8AVX2 ? amd64::kRadix8AVX2Min
                          : std::is_same_v<C, Complex64> ? amd64::kRadix8AVX512MinComplex64
                                                         : amd64::kRadix8AVX512MinComplex128;

// The size rule's limit of a kind for n; 0 when the binding refuses n.
template <class C, PassKind Kind>
int64_t LimitOf(int64_t n) {
  if constexpr (Kind == PassKind::Radix4AVX2) {
    return radix4AVX2Limit(n);
  } else if constexpr (Kind == PassKind::Radix8AVX2) {
    return radix8AVX2Limit(n);
  } else if constexpr (std::is_same_v<C, Complex64>) {
    return radix8AVX512Limit64(n);
  } else {
    return radix8AVX512Limit128(n);
  }
}

template <class C, PassKind Kind>
std::span<const int32_t> GroupsOf(int64_t n) {
  // The group table depends on the radix and not on the vector width, so the AVX2 and AVX-512
  // radix-8 kinds read the same one.
  return Kind == PassKind::Radix4AVX2 ? radix4GroupIndices(n) : radix8GroupIndices(n);
}

// The group table's inverse for the by-position first stage, or nullptr
// (the kernel gathers).
template <class C, PassKind Kind>
const int32_t* OwnersOf(int64_t n) {
  // An empty owner table becomes an explicit nullptr, because data() of an empty span need not be
  // null.
  const std::span<const int32_t> owners = Kind == PassKind::Radix4AVX2 ? radix4GroupOwners(n) : radix8GroupOwners(n);
  return owners.empty() ? nullptr : owners.data();
}

// A binding: the size rule, the size's shared tables, the kernel's tests,
// then the kernel.
template <class C, PassKind Kind, bool Inverse, bool Fused>
bool Bound(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch) {
  // Inverse and Fused are template parameters, so each combination is a separate function with the
  // plain codelet signature.
  const auto n = static_cast<int64_t>(src.size());
  const int64_t limit = LimitOf<C, Kind>(n);
  // Leaves before the group table is looked up for a length the size rule refuses.
  if (limit == 0) return false;
  const std::span<const int32_t> groups = GroupsOf<C, Kind>(n);
  // The last point where lengths are known: the kernel gets bare pointers, so the spans and the
  // group table have to be measured against n first.
  if (!amd64::PassAccepts(kRadixOf<C, Kind>, kMinOf<C, Kind>, src.size(), dst.size(), twiddle.size(),
                          scratch.size(), groups.size(), limit)) {
    return false;
  }
  RunAccepted<C, Kind>(dst.data(), src.data(), twiddle.data(), scratch.data(), src.size(), groups.data(),
                       OwnersOf<C, Kind>(n), limit, Inverse, Fused, Scale<C>(Inverse, src.size()));
  return true;
}

// Must agree with the cases in AVX512Radix2Table. The default there returns the 16384 table, so a
// length added only here would be given that one.
bool AVX512Radix2Size(size_t n) { return n == 1024 || n == 4096 || n == 8192 || n == 16384; }

}  // namespace

bool radix4AVX2SizeOK(int64_t n) { return radix4AVX2Limit(n) != 0; }
bool radix8SizeOK(int64_t n) { return Radix8LimitFrom(n, radix8MinSize) != 0; }
// The three radix-8 rules differ only in the least length. At n = 32, the Complex64 AVX-512 rule
// answers 0 at once, while the other two go on to ask radix8Limit.
int64_t radix8AVX2Limit(int64_t n) { return Radix8LimitFrom(n, 32); }
int64_t radix8AVX512Limit64(int64_t n) { return Radix8LimitFrom(n, 64); }
int64_t radix8AVX512Limit128(int64_t n) { return Radix8LimitFrom(n, 32); }

// Body arrives in parentheses, as the commas in its template arguments would otherwise split it
// into several macro arguments.
#define QUANDRA_BINDING(Name, C, Body)                                                                  \
  bool Name(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch) { \
    return Body(dst, src, twiddle, scratch);                                                             \
  }
// The two flags are Inverse and then Fused. The functions are named rather than used as bare
// template instances, and Resolve below compares callers' pointers with these names. Fused forms
// exist for radix-4 only.
QUANDRA_BINDING(forwardRadix4AVX2Complex64, Complex64, (Bound<Complex64, PassKind::Radix4AVX2, false, false>))
QUANDRA_BINDING(inverseRadix4AVX2Complex64, Complex64, (Bound<Complex64, PassKind::Radix4AVX2, true, false>))
QUANDRA_BINDING(forwardRadix4AVX2FusedComplex64, Complex64, (Bound<Complex64, PassKind::Radix4AVX2, false, true>))
QUANDRA_BINDING(inverseRadix4AVX2FusedComplex64, Complex64, (Bound<Complex64, PassKind::Radix4AVX2, true, true>))
QUANDRA_BINDING(forwardRadix4AVX2Complex128, Complex128, (Bound<Complex128, PassKind::Radix4AVX2, false, false>))
QUANDRA_BINDING(inverseRadix4AVX2Complex128, Complex128, (Bound<Complex128, PassKind::Radix4AVX2, true, false>))
QUANDRA_BINDING(forwardRadix4AVX2FusedComplex128, Complex128, (Bound<Complex128, PassKind::Radix4AVX2, false, true>))
QUANDRA_BINDING(inverseRadix4AVX2FusedComplex128, Complex128, (Bound<Complex128, PassKind::Radix4AVX2, true, true>))
QUANDRA_BINDING(forwardRadix8AVX2Complex64, Complex64, (Bound<Complex64, PassKind::Radix8AVX2, false, false>))
QUANDRA_BINDING(inverseRadix8AVX2Complex64, Complex64, (Bound<Complex64, PassKind::Radix8AVX2, true, false>))
QUANDRA_BINDING(forwardRadix8AVX2Complex128, Complex128, (Bound<Complex128, PassKind::Radix8AVX2, false, false>))
QUANDRA_BINDING(inverseRadix8AVX2Complex128, Complex128, (Bound<Complex128, PassKind::Radix8AVX2, true, false>))
QUANDRA_BINDING(forwardRadix8AVX512Complex64, Complex64, (Bound<Complex64, PassKind::Radix8AVX512, false, false>))
QUANDRA_BINDING(inverseRadix8AVX512Complex64, Complex64, (Bound<Complex64, PassKind::Radix8AVX512, true, false>))
QUANDRA_BINDING(forwardRadix8AVX512Complex128, Complex128,
                (Bound<Complex128, PassKind::Radix8AVX512, false, false>))
QUANDRA_BINDING(inverseRadix8AVX512Complex128, Complex128,
                (Bound<Complex128, PassKind::Radix8AVX512, true, false>))
#undef QUANDRA_BINDING

namespace {

// The start-up bit-reversal table of a length the AVX-512 radix-2 binding
// serves, or an empty one.
std::span<const int64_t> AVX512Radix2Table(size_t n) {
  // Turning away other lengths first leaves 16384 as the only one that can reach the default case.
  if (!AVX512Radix2Size(n)) return {};
  switch (n) {
    case 1024: return bitrevSize1024Radix2;
    case 4096: return bitrevSize4096Radix2;
    case 8192: return bitrevSize8192Radix2;
    default: return bitrevSize16384Radix2;
  }
}

}  // namespace

bool forwardAVX512Radix2Complex64(std::span<Complex64> dst, std::span<const Complex64> src,
                                  std::span<const Complex64> twiddle, std::span<Complex64> scratch) {
  // An unlisted length gives an empty table, and the && then returns false without calling the
  // kernel. For a listed length the kernel's own answer is returned.
  const auto table = AVX512Radix2Table(src.size());
  return !table.empty() && amd64::ForwardAVX512Complex64Asm(dst, src, twiddle, scratch, table);
}
bool inverseAVX512Radix2Complex64(std::span<Complex64> dst, std::span<const Complex64> src,
                                  std::span<const Complex64> twiddle, std::span<Complex64> scratch) {
  const auto table = AVX512Radix2Table(src.size());
  return !table.empty() && amd64::InverseAVX512Complex64Asm(dst, src, twiddle, scratch, table);
}

namespace {

// The binding of C among a single- and a double-precision one.
template <class C>
CodeletFunc<C> Pick(CodeletFunc<Complex64> single, CodeletFunc<Complex128> twin) {
  // Callers pass both precisions and one is discarded, which lets the table in Resolve list each
  // pair once for either element type. The choice must be made at compile time, as the two
  // pointers have different types.
  if constexpr (std::is_same_v<C, Complex64>) {
    return single;
  } else {
    return twin;
  }
}

// What a kind's kernel takes for n: its size rule's limit (0 when refused),
// the size's shared tables, its radix and its least length.
struct PassFacts {
  // The limit decides whether the other fields are of use. The groups and owner fields only view
  // shared tables, and owner may be null.
  int64_t limit;
  std::span<const int32_t> groups;
  const int32_t* owner;
  int radix;
  size_t min;
};

template <class C, PassKind Kind>
PassFacts FactsOf(int64_t n) {
  // Unlike Bound, this looks up the tables even when the limit is 0, so the user of the result has
  // to test the limit.
  return {LimitOf<C, Kind>(n), GroupsOf<C, Kind>(n), OwnersOf<C, Kind>(n), kRadixOf<C, Kind>, kMinOf<C, Kind>};
}

// The binding pairs a resolved pass stands for.
template <class C>
struct BoundPair {
  // The two addresses are the key a caller's pair is matched against; the remaining fields say how
  // to check and run it.
  CodeletFunc<C> forward, inverse;
  void (*run)(const CheckedPass<C>&, C*, const C*, const C*, C*, bool);
  PassFacts (*facts)(int64_t n);
  // Tells the two radix-4 rows apart, which otherwise share run and facts.
  bool fused;
};

}  // namespace

template <class C>
template <int Kind>
void CheckedPass<C>::RunAs(const CheckedPass& p, C* dst, const C* src, const C* twiddle, C* scratch, bool inverse) {
  // Checks nothing: it relies on a Resolve that succeeded and on buffers at least as long as the
  // lengths given there. The stored inverse scale spares a division on each run, and the forward
  // direction passes 1.
  RunAccepted<C, static_cast<PassKind>(Kind)>(dst, src, twiddle, scratch, p.n_, p.groups_, p.owner_, p.limit_,
                                              inverse, p.fused_, inverse ? p.inverseScale_ : Real<C>(1));
}

// Takes element counts instead of buffers, so a pass can be checked before any data exists. On
// success the object holds all that RunAs needs besides the four buffers and the direction.
template <class C>
bool CheckedPass<C>::Resolve(CodeletFunc<C> forward, CodeletFunc<C> inverse, int64_t n, size_t dst,
                             size_t forwardTwiddle, size_t inverseTwiddle, size_t scratch) {
  using K = PassKind;
  // RunAs takes an int, so the kinds are converted once here for use as its template arguments.
  constexpr int radix4 = static_cast<int>(K::Radix4AVX2), radix8 = static_cast<int>(K::Radix8AVX2),
                radix8Wide = static_cast<int>(K::Radix8AVX512);
  const BoundPair<C> pairs[] = {
      {Pick<C>(forwardRadix4AVX2Complex64, forwardRadix4AVX2Complex128),
       Pick<C>(inverseRadix4AVX2Complex64, inverseRadix4AVX2Complex128), &RunAs<radix4>,
       &FactsOf<C, K::Radix4AVX2>, false},
      {Pick<C>(forwardRadix4AVX2FusedComplex64, forwardRadix4AVX2FusedComplex128),
       Pick<C>(inverseRadix4AVX2FusedComplex64, inverseRadix4AVX2FusedComplex128), &RunAs<radix4>,
       &FactsOf<C, K::Radix4AVX2>, true},
      {Pick<C>(forwardRadix8AVX2Complex64, forwardRadix8AVX2Complex128),
       Pick<C>(inverseRadix8AVX2Complex64, inverseRadix8AVX2Complex128), &RunAs<radix8>,
       &FactsOf<C, K::Radix8AVX2>, false},
      {Pick<C>(forwardRadix8AVX512Complex64, forwardRadix8AVX512Complex128),
       Pick<C>(inverseRadix8AVX512Complex64, inverseRadix8AVX512Complex128), &RunAs<radix8Wide>,
       &FactsOf<C, K::Radix8AVX512>, false},
  };
  for (const BoundPair<C>& pair : pairs) {
    // Both addresses must come from the same row: a fused forward with a plain inverse matches
    // nothing. A length of 0 or less skips every row, and so is never cast to size_t below.
    if (forward != pair.forward || inverse != pair.inverse || n <= 0) continue;
    const auto [limit, groups, owner, radix, min] = pair.facts(n);
    const auto size = static_cast<size_t>(n);
    // One resolved pass serves both directions, with the direction chosen at run time, so either
    // twiddle length must suffice by itself.
    for (size_t twiddle : {forwardTwiddle, inverseTwiddle}) {
      if (limit == 0 || !amd64::PassAccepts(radix, min, size, dst, twiddle, scratch, groups.size(), limit)) {
        // The fields are written only after both checks pass, so a refusal leaves an earlier
        // successful state as it was.
        return false;
      }
    }
    n_ = size;
    limit_ = limit;
    // Only the pointer is kept, since the table's length has already been checked. The table
    // belongs to its provider and must outlive this object.
    groups_ = groups.data();
    owner_ = owner;
    fused_ = pair.fused;
    inverseScale_ = Scale<C>(true, size);
    run_ = pair.run;
    return true;
  }
  // Reached when no row holds this pair or n is not positive; a known pair with unfit lengths has
  // returned false above.
  return false;
}

// The member bodies are defined in this source, so these instantiations make them available to
// other sources for the two element types.
template class CheckedPass<Complex64>;
template class CheckedPass<Complex128>;

}  // namespace quandra::kernels
