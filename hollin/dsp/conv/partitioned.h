// Partitioned FFT convolution with a small fixed latency and a replaceable
// kernel.
//
// The kernel is split into partitions whose sizes grow from the latency L
// upward; each group of equal partitions (a stage) is convolved in the
// frequency domain on its own schedule: short partitions give the low
// latency, long ones the efficiency. With 512 taps and L = 64 there are two
// 64-tap partitions on 128-point transforms and three 128-tap partitions on
// 256-point transforms.
//
// Output sample t is the linear convolution of the whole input history with
// the kernel at time t - L (zeros before the start or after Reset). Blocks of
// any length work; the transforms run only at L-sample boundaries.
//
// Real time: construction allocates everything (buffers, spectra, plans);
// ProcessBlock and ReplaceKernel allocate nothing and take no locks on their
// normal road. Only their length errors, which a correct caller never sees,
// format a new error text. A convolver serves one thread at a time: each
// stage owns its plans and a FastPlan has a single scratch buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "internal/base/error.h"
#include "quandra/internal/fftypes/fftypes.h"
#include "quandra/plan.h"

namespace hollin::dsp::conv {

extern const base::Error ErrEmptyImpulseResponse;      // "conv: empty impulse response"
extern const base::Error ErrInvalidBlockOrder;         // "conv: invalid block order"
extern const base::Error ErrLengthMismatch;            // "conv: buffer length mismatch"
extern const base::Error ErrKernelUpdatesUnsupported;  // "conv: kernel updates require ..."

// Work buffers start on a cache line, as the vector codelets prefer.
template <class T>
struct alignedAllocator {
  using value_type = T;
  alignedAllocator() = default;
  template <class U>
  alignedAllocator(const alignedAllocator<U>&) noexcept {}  // NOLINT: rebinding
  T* allocate(size_t n) { return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{64})); }
  void deallocate(T* p, size_t) noexcept { ::operator delete (p, std::align_val_t{64}); }
  friend bool operator==(const alignedAllocator&, const alignedAllocator&) { return true; }
};

template <class T>
using alignedVector = std::vector<T, alignedAllocator<T>>;

// One stage of the layout: `count` partitions of 2^order taps from tap `start`.
struct stageLayout {
  int order = 0;
  size_t start = 0;
  int count = 0;
  friend bool operator==(const stageLayout&, const stageLayout&) = default;
};

// The stage layout for a padded kernel length and the block orders (min >= 1,
// max >= min); pure arithmetic, no transforms.
std::vector<stageLayout> partitionLayout(size_t kernelLenPadded, int minBlockOrder, int maxBlockOrder);

// A stage's transforms: a FastPlan when one exists for the length, else a
// general Plan (exactly one of the two is set).
template <class C>
struct fftEngine {
  std::unique_ptr<quandra::FastPlanT<C>> fast;
  std::unique_ptr<quandra::PlanT<C>> plan;

  void Forward(std::span<C> dst, std::span<const C> src);
  // Scaled by 1/n; dst may be src.
  void Inverse(std::span<C> dst, std::span<const C> src);
};

// `count` partitions of equal size, convolved together on one schedule.
template <class T, class C>
struct partStageT {
  int fftOrder = 0;                            // partition order o
  int fftSize = 0;                             // 2^(o+1)
  int partSize = 0;                            // P = 2^o taps per partition
  size_t outputPos = 0;                        // first kernel tap covered
  int latency = 0;                             // the convolver's L
  int mod = 0;                                 // run counter, 0..modAnd
  int modAnd = 0;                              // P / L - 1: the stage runs at every (P / L)-th boundary
  std::vector<alignedVector<C>> irSpectra;     // one spectrum per partition
  // The same spectra with their parts apart (fftSize real parts, then the
  // imaginary ones), where the CPU's product reads them so, else empty. Made
  // with the spectra, once per kernel, so that no product takes elements
  // apart.
  std::vector<alignedVector<quandra::Real<C>>> irParts;
  std::vector<alignedVector<C>> inputSpectra;  // history, only without kernel updates
  int historyPos = 0;
  fftEngine<C> fft;
  // Work buffers of fftSize points: the input block and the products with
  // the partitions' spectra (the spectrum of the input block is one of them
  // after its last use), or, without kernel updates, the accumulated sum.
  alignedVector<C> signalBuf, signalFreq, convolved;
};

template <class T, class C>
class PartitionedConvolutionT {
 public:
  using Stage = partStageT<T, C>;

  // Streams input.size() samples; input and output must have the same length
  // and may be the same buffer.
  base::Error ProcessBlock(std::span<const T> input, std::span<T> output);

  // Recomputes every partition spectrum from `kernel` (of the construction
  // length) at once. History, accumulated output and counters stay: what is
  // already accumulated from the old kernel plays out, every stage run after
  // the call uses the new one.
  base::Error ReplaceKernel(std::span<const T> kernel);

  // Zeroes the history, the accumulated output and the counters; the
  // partition spectra stay. The next L output samples are zero.
  void Reset();

  int Latency() const { return latency; }
  size_t KernelLen() const { return kernelLen; }

  // Introspection for the component's own checks.
  const std::vector<Stage>& stagesView() const { return stages; }
  int inputBufSizeView() const { return inputBufSize; }
  size_t outputBufferLen() const { return outputBuffer.size(); }

 private:
  template <class U, class D>
  friend base::Result<std::unique_ptr<PartitionedConvolutionT<U, D>>> newPartitionedConvolution(
      std::span<const U> kernel, int minBlockOrder, int maxBlockOrder, bool kernelUpdates);

  PartitionedConvolutionT() = default;

  base::Error partitionIR(std::span<const T> kernel);
  void calculateIRSpectra(Stage& stage, std::span<const T> kernel);
  void stageStep(Stage& stage);

  size_t kernelLen = 0;
  size_t kernelLenPadded = 0;
  int minBlockOrder = 0;
  int maxBlockOrder = 0;
  int latency = 0;
  alignedVector<T> inputBuffer;
  alignedVector<T> outputBuffer;
  int inputBufSize = 0;
  int inputHistSize = 0;
  size_t outputHistSize = 0;
  int blockPos = 0;
  bool kernelUpdates = false;
  std::vector<Stage> stages;
  // The vector form of the spectrum product this CPU runs (spectra.h), chosen
  // at construction; null for element types that have none (the scalar form
  // then forms every product).
  size_t (*wideSpectrumProduct)(C* const*, const C*, const C* const*, int, size_t) = nullptr;
  // Set instead of it where the vector form reads the partition spectra with
  // their parts apart (the stages' irParts).
  size_t (*apartSpectrumProduct)(C* const*, const C*, const quandra::Real<C>* const*,
                                 const quandra::Real<C>* const*, int, size_t) = nullptr;
  // The vector forms of the sample moves around the transforms (samples.h),
  // chosen with the product; null where there are none.
  size_t (*wideToComplex)(C*, const T*, size_t) = nullptr;
  size_t (*wideAddRealParts)(T*, const C*, size_t) = nullptr;
};

// Builds a convolver; with kernelUpdates false its multi-partition stages
// keep a history of input spectra instead of one inverse per partition, and
// ReplaceKernel is refused. Keeps no reference to `kernel`.
template <class T, class C>
base::Result<std::unique_ptr<PartitionedConvolutionT<T, C>>> newPartitionedConvolution(
    std::span<const T> kernel, int minBlockOrder, int maxBlockOrder, bool kernelUpdates);

using PartitionedConvolution32 = PartitionedConvolutionT<float, quandra::Complex64>;

// A single-precision convolver with latency 2^minBlockOrder whose kernel can be
// replaced.
base::Result<std::unique_ptr<PartitionedConvolution32>> NewPartitionedConvolution32WithKernelUpdates(
    std::span<const float> kernel, int minBlockOrder, int maxBlockOrder);

extern template class PartitionedConvolutionT<float, quandra::Complex64>;

}  // namespace hollin::dsp::conv
