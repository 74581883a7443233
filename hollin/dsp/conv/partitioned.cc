#include "hollin/dsp/conv/partitioned.h"

#include <algorithm>
#include <bit>
#include <type_traits>

#include "hollin/dsp/conv/samples.h"
#include "hollin/dsp/conv/spectra.h"
#include "internal/base/format.h"
#include "quandra/internal/cpu/cpu.h"
#include "quandra/internal/registry/registry.h"

namespace hollin::dsp::conv {

const base::Error ErrEmptyImpulseResponse = base::Error::New("conv: empty impulse response");
const base::Error ErrInvalidBlockOrder = base::Error::New("conv: invalid block order");
const base::Error ErrLengthMismatch = base::Error::New("conv: buffer length mismatch");
const base::Error ErrKernelUpdatesUnsupported =
    base::Error::New("conv: kernel updates require a WithKernelUpdates convolver");

namespace {

// Transform lengths are ints; 2^(order + 1) must stay one.
constexpr int kMaxOrder = 29;

bool bitSet(size_t v, int bit) { return ((v >> bit) & 1) != 0; }

template <class C>
base::Result<fftEngine<C>> newFFTEngine(int n) {
  fftEngine<C> engine;
  auto fast = quandra::NewFastPlanT<C>(n);
  if (fast.ok()) {
    engine.fast = std::move(fast.value());
    return engine;
  }
  auto plan = quandra::NewPlanT<C>(n);
  if (!plan.ok()) return plan.error();
  engine.plan = std::move(plan.value());
  // A general plan may set up its scratch at the first call: make that call
  // here, not on the audio thread.
  std::vector<C> probe(static_cast<size_t>(n));
  (void)engine.plan->Inverse(probe, probe);
  return engine;
}

// a * b formed in double precision and rounded to the element precision once.
template <class C>
C mulRounded(const C& a, const C& b) {
  using R = quandra::Real<C>;
  const double ar = a.re, ai = a.im, br = b.re, bi = b.im;
  return C{static_cast<R>(ar * br - ai * bi), static_cast<R>(bi * ar + br * ai)};
}

// dst[k][i] = a[i] × b[k][i] for k < count (at most kMaxSharedProducts) and
// i < n, each product formed in double precision and rounded once: the
// leading elements by the vector form `wide` (spectra.h), the rest one at a
// time. Only the last destination may be a.
template <class C>
void mulSpectra(C* const* dst, const C* a, const C* const* b, int count, size_t n,
                size_t (*wide)(C* const*, const C*, const C* const*, int, size_t)) {
  const size_t from = wide != nullptr ? wide(dst, a, b, count, n) : 0;
  for (size_t i = from; i < n; ++i) {
    const C x = a[i];
    for (int k = 0; k < count; ++k) dst[k][i] = mulRounded(x, b[k][i]);
  }
}

// As mulSpectra, with partition k's spectrum read from its parts re[k] and
// im[k] and the leading elements formed by `apart` (spectra.h).
template <class C>
void mulSpectraApart(C* const* dst, const C* a, const quandra::Real<C>* const* re,
                     const quandra::Real<C>* const* im, int count, size_t n,
                     size_t (*apart)(C* const*, const C*, const quandra::Real<C>* const*,
                                     const quandra::Real<C>* const*, int, size_t)) {
  for (size_t i = apart(dst, a, re, im, count, n); i < n; ++i) {
    const C x = a[i];
    for (int k = 0; k < count; ++k) dst[k][i] = mulRounded(x, C{re[k][i], im[k][i]});
  }
}

// out[i] += in[i].re for i < n: the leading samples by the vector form
// `wide` (samples.h) where there is one. The buffers never overlap: saying
// so lets the compiler take the rest four at a time.
template <class T, class C>
void addRealParts(T* __restrict out, const C* __restrict in, size_t n, size_t (*wide)(T*, const C*, size_t)) {
  for (size_t i = wide != nullptr ? wide(out, in, n) : 0; i < n; ++i) out[i] += in[i].re;
}

// dst[i] = in[i] as a complex number with zero imaginary part, for i < n, as
// addRealParts.
template <class T, class C>
void toComplex(C* __restrict dst, const T* __restrict in, size_t n, size_t (*wide)(C*, const T*, size_t)) {
  for (size_t i = wide != nullptr ? wide(dst, in, n) : 0; i < n; ++i) dst[i] = C{in[i], T{}};
}

}  // namespace

template <class C>
void fftEngine<C>::Forward(std::span<C> dst, std::span<const C> src) {
  if (fast) {
    fast->Forward(dst, src);
  } else {
    (void)plan->Forward(dst, src);  // lengths always match the plan
  }
}

template <class C>
void fftEngine<C>::Inverse(std::span<C> dst, std::span<const C> src) {
  if (fast) {
    fast->Inverse(dst, src);
  } else {
    (void)plan->Inverse(dst, src);
  }
}

std::vector<stageLayout> partitionLayout(size_t kernelLenPadded, int minBlockOrder, int maxBlockOrder) {
  const size_t minSize = size_t{1} << minBlockOrder;
  const size_t n = kernelLenPadded + minSize;
  const int b = std::bit_width(n) - 1;  // floor(log2 n)
  int top = b - 1;
  const size_t r = n - (size_t{1} << b);
  if (r > 0 && !bitSet(r, b - 1) && minBlockOrder < b - 1) top = b - 2;
  top = std::min(maxBlockOrder, top);

  size_t remaining = kernelLenPadded + minSize - (size_t{1} << (top + 1));
  size_t start = 0;
  std::vector<stageLayout> out;
  for (int o = minBlockOrder; o < top; ++o) {
    const bool bit = bitSet(remaining, o);
    const int count = 1 + (bit ? 1 : 0);
    out.push_back({o, start, count});
    start += static_cast<size_t>(count) << o;
    if (bit) remaining -= size_t{1} << o;
  }
  int count = static_cast<int>(std::max<size_t>(remaining / (size_t{1} << top) + 1, 1));
  if (top < 1) count = 1;
  out.push_back({top, start, count});
  return out;
}

template <class T, class C>
base::Result<std::unique_ptr<PartitionedConvolutionT<T, C>>> newPartitionedConvolution(
    std::span<const T> kernel, int minBlockOrder, int maxBlockOrder, bool kernelUpdates) {
  if (kernel.empty()) return ErrEmptyImpulseResponse;
  if (minBlockOrder < 1) {
    return base::Errorf("%w: minBlockOrder must be >= 1, got %d", ErrInvalidBlockOrder, minBlockOrder);
  }
  if (maxBlockOrder < minBlockOrder) {
    return base::Errorf("%w: maxBlockOrder (%d) must be >= minBlockOrder (%d)", ErrInvalidBlockOrder,
                        maxBlockOrder, minBlockOrder);
  }
  if (minBlockOrder > kMaxOrder) {
    return base::Errorf("%w: minBlockOrder must be <= %d, got %d", ErrInvalidBlockOrder, kMaxOrder,
                        minBlockOrder);
  }

  std::unique_ptr<PartitionedConvolutionT<T, C>> c(new PartitionedConvolutionT<T, C>());
  const size_t k = kernel.size();
  const size_t l = size_t{1} << minBlockOrder;
  c->kernelLen = k;
  c->minBlockOrder = minBlockOrder;
  c->maxBlockOrder = maxBlockOrder;
  c->latency = static_cast<int>(l);
  c->kernelUpdates = kernelUpdates;
  if constexpr (std::is_same_v<C, quandra::Complex64>) {
    const quandra::cpu::Features cpu = quandra::cpu::DetectFeatures();
    if (quandra::registry::CPUSupports(cpu, quandra::registry::SIMDAVX2)) {
      c->wideToComplex = toComplexAVX2;
      c->wideAddRealParts = addRealPartsAVX2;
    }
    if (quandra::registry::CPUSupports(cpu, quandra::registry::SIMDAVX512)) {
      c->wideSpectrumProduct = mulSpectraAVX512;
    } else if (quandra::registry::CPUSupports(cpu, quandra::registry::SIMDAVX2)) {
      c->apartSpectrumProduct = mulSplitSpectraAVX2;
    } else {
      c->apartSpectrumProduct = mulSplitSpectraSSE2;
    }
  }
  // Whole blocks of L beyond the first that the kernel's tail reaches into.
  c->outputHistSize = l * ((k + l - 1) / l - 1);
  c->kernelLenPadded = l + c->outputHistSize;
  if (base::Error err = c->partitionIR(kernel)) return err;
  c->inputBufSize = 2 * c->stages.back().partSize;
  c->inputHistSize = c->inputBufSize - c->latency;
  c->inputBuffer.assign(static_cast<size_t>(c->inputBufSize), T{});
  c->outputBuffer.assign(l + c->outputHistSize, T{});
  c->blockPos = 0;
  return c;
}

template <class T, class C>
base::Error PartitionedConvolutionT<T, C>::partitionIR(std::span<const T> kernel) {
  const std::vector<stageLayout> layout = partitionLayout(kernelLenPadded, minBlockOrder, maxBlockOrder);
  if (layout.back().order > kMaxOrder) {
    return base::Errorf("%w: stage order %d exceeds %d", ErrInvalidBlockOrder, layout.back().order,
                        kMaxOrder);
  }
  stages.reserve(layout.size());
  for (const stageLayout& s : layout) {
    Stage stage;
    stage.fftOrder = s.order;
    stage.fftSize = 2 << s.order;
    stage.partSize = 1 << s.order;
    stage.outputPos = s.start;
    stage.latency = latency;
    stage.modAnd = stage.partSize / latency - 1;
    const size_t n = static_cast<size_t>(stage.fftSize);
    stage.irSpectra.assign(static_cast<size_t>(s.count), alignedVector<C>(n));
    if (s.count >= 2 && !kernelUpdates) {
      stage.inputSpectra.assign(static_cast<size_t>(s.count), alignedVector<C>(n));
    } else if (apartSpectrumProduct != nullptr) {
      stage.irParts.assign(static_cast<size_t>(s.count), alignedVector<T>(2 * n));
    }
    auto engine = newFFTEngine<C>(stage.fftSize);
    if (!engine.ok()) {
      return base::Errorf("conv: partitioned stage FFT init (order=%d): %w", s.order, engine.error());
    }
    stage.fft = std::move(engine.value());
    stage.signalBuf.assign(n, C{});
    stage.signalFreq.assign(n, C{});
    stage.convolved.assign(n, C{});
    calculateIRSpectra(stage, kernel);
    stages.push_back(std::move(stage));
  }
  return {};
}

// Partition b's taps go to the second half of a zeroed 2P buffer, so the
// first P samples of each inverse transform are exactly the linear
// convolution outputs for the stage's last P input samples.
template <class T, class C>
void PartitionedConvolutionT<T, C>::calculateIRSpectra(Stage& stage, std::span<const T> kernel) {
  const size_t p = static_cast<size_t>(stage.partSize);
  for (size_t b = 0; b < stage.irSpectra.size(); ++b) {
    std::fill(stage.signalBuf.begin(), stage.signalBuf.end(), C{});
    const size_t k0 = b * p + stage.outputPos;
    for (size_t k = k0; k < std::min(kernelLen, k0 + p); ++k) stage.signalBuf[p + k - k0] = C{kernel[k], T{}};
    stage.fft.Forward(stage.irSpectra[b], stage.signalBuf);
    if (b < stage.irParts.size()) {
      T* const re = stage.irParts[b].data();
      T* const im = re + stage.signalBuf.size();
      for (size_t i = 0; i < stage.signalBuf.size(); ++i) {
        re[i] = stage.irSpectra[b][i].re;
        im[i] = stage.irSpectra[b][i].im;
      }
    }
  }
}

template <class T, class C>
base::Error PartitionedConvolutionT<T, C>::ProcessBlock(std::span<const T> input, std::span<T> output) {
  if (input.size() != output.size()) {
    return base::Errorf("%w: input length %d != output length %d", ErrLengthMismatch, input.size(),
                        output.size());
  }
  const size_t l = static_cast<size_t>(latency);
  const size_t inPos = static_cast<size_t>(inputBufSize) - l;
  size_t done = 0;
  while (done < input.size()) {
    const size_t pos = static_cast<size_t>(blockPos);
    const size_t chunk = std::min(input.size() - done, l - pos);
    // Input first: with input and output the same buffer, each chunk is read
    // before it is overwritten.
    std::copy_n(input.begin() + done, chunk, inputBuffer.begin() + inPos + pos);
    std::copy_n(outputBuffer.begin() + pos, chunk, output.begin() + done);
    done += chunk;
    blockPos += static_cast<int>(chunk);
    if (static_cast<size_t>(blockPos) < l) break;

    std::copy(outputBuffer.begin() + l, outputBuffer.end(), outputBuffer.begin());
    std::fill(outputBuffer.end() - l, outputBuffer.end(), T{});
    for (Stage& stage : stages) stageStep(stage);
    std::copy(inputBuffer.begin() + l, inputBuffer.end(), inputBuffer.begin());
    std::fill(inputBuffer.end() - l, inputBuffer.end(), T{});
    blockPos = 0;
  }
  return {};
}

template <class T, class C>
void PartitionedConvolutionT<T, C>::stageStep(Stage& stage) {
  const bool works = stage.mod == 0;
  stage.mod = (stage.mod + 1) & stage.modAnd;
  if (!works) return;

  // Local pointers: stores through the work buffers must not make the
  // compiler reload every vector's data pointer.
  const size_t n = static_cast<size_t>(stage.fftSize);
  const size_t p = static_cast<size_t>(stage.partSize);
  C* const signal = stage.signalBuf.data();
  const T* const in = inputBuffer.data() + (inputBuffer.size() - n);
  toComplex(signal, in, n, wideToComplex);

  // Only the first P samples of an inverse are convolution outputs; their
  // real parts go straight into the accumulator.
  auto addOutput = [&](const C* inverse, size_t e) {
    if (e >= p && e <= outputBuffer.size()) {
      addRealParts(outputBuffer.data() + (e - p), inverse, p, wideAddRealParts);
    }
  };

  const size_t l = static_cast<size_t>(latency);
  if (stage.inputSpectra.empty()) {
    stage.fft.Forward(stage.signalFreq, stage.signalBuf);
    // The partitions' products share one pass over the signal spectrum, up to
    // three at a time: into the signal buffer, the otherwise idle `convolved`
    // and, for the last partition, the signal spectrum itself. They are then
    // inverted and added in partition order, as one at a time would be; each
    // inverse goes to a buffer no longer needed where there is one (the
    // spectrum after its last product, a product already added), which
    // spares the transform its copy from scratch.
    C* const freq = stage.signalFreq.data();
    C* const spare[kMaxSharedProducts] = {signal, stage.convolved.data(), freq};
    const size_t count = stage.irSpectra.size();
    for (size_t b = 0; b < count;) {
      const size_t left = count - b;
      const int group = left <= kMaxSharedProducts ? static_cast<int>(left) : kMaxSharedProducts - 1;
      if (apartSpectrumProduct != nullptr) {
        const T* re[kMaxSharedProducts];
        const T* im[kMaxSharedProducts];
        for (int k = 0; k < group; ++k) {
          re[k] = stage.irParts[b + static_cast<size_t>(k)].data();
          im[k] = re[k] + n;
        }
        mulSpectraApart(spare, freq, re, im, group, n, apartSpectrumProduct);
      } else {
        const C* ir[kMaxSharedProducts];
        for (int k = 0; k < group; ++k) ir[k] = stage.irSpectra[b + static_cast<size_t>(k)].data();
        mulSpectra(spare, freq, ir, group, n, wideSpectrumProduct);
      }
      C* idle = left == static_cast<size_t>(group) && group < kMaxSharedProducts ? freq : nullptr;
      for (int k = 0; k < group; ++k, ++b) {
        C* const product = spare[k];
        C* const result = idle != nullptr ? idle : product;
        stage.fft.Inverse(std::span<C>(result, n), std::span<const C>(product, n));
        addOutput(result, l + stage.outputPos + b * p);
        idle = product;
      }
    }
    return;
  }

  // Without kernel updates: one inverse per run over a history of input
  // spectra, partition b meeting the spectrum of b runs ago.
  const int slots = static_cast<int>(stage.inputSpectra.size());
  stage.fft.Forward(stage.inputSpectra[static_cast<size_t>(stage.historyPos)], stage.signalBuf);
  C* const acc = stage.convolved.data();
  std::fill(acc, acc + n, C{});
  for (int b = slots - 1; b >= 0; --b) {
    int h = stage.historyPos - b;
    if (h < 0) h += slots;
    const C* const spectrum = stage.inputSpectra[static_cast<size_t>(h)].data();
    const C* const ir = stage.irSpectra[static_cast<size_t>(b)].data();
    for (size_t i = 0; i < n; ++i) {
      const C prod = mulRounded(spectrum[i], ir[i]);
      acc[i].re += prod.re;
      acc[i].im += prod.im;
    }
  }
  stage.fft.Inverse(stage.signalBuf, stage.convolved);
  addOutput(signal, l + stage.outputPos);
  stage.historyPos = stage.historyPos + 1 == slots ? 0 : stage.historyPos + 1;
}

template <class T, class C>
base::Error PartitionedConvolutionT<T, C>::ReplaceKernel(std::span<const T> kernel) {
  if (!kernelUpdates) return ErrKernelUpdatesUnsupported;
  if (kernel.size() != kernelLen) {
    return base::Errorf("%w: kernel length %d != %d", ErrLengthMismatch, kernel.size(), kernelLen);
  }
  for (Stage& stage : stages) calculateIRSpectra(stage, kernel);
  return {};
}

template <class T, class C>
void PartitionedConvolutionT<T, C>::Reset() {
  std::fill(inputBuffer.begin(), inputBuffer.end(), T{});
  std::fill(outputBuffer.begin(), outputBuffer.end(), T{});
  blockPos = 0;
  for (Stage& stage : stages) {
    stage.mod = 0;
    stage.historyPos = 0;
    for (alignedVector<C>& s : stage.inputSpectra) std::fill(s.begin(), s.end(), C{});
  }
}

base::Result<std::unique_ptr<PartitionedConvolution32>> NewPartitionedConvolution32WithKernelUpdates(
    std::span<const float> kernel, int minBlockOrder, int maxBlockOrder) {
  return newPartitionedConvolution<float, quandra::Complex64>(kernel, minBlockOrder, maxBlockOrder, true);
}

template struct fftEngine<quandra::Complex64>;
template class PartitionedConvolutionT<float, quandra::Complex64>;
template base::Result<std::unique_ptr<PartitionedConvolution32>>
newPartitionedConvolution<float, quandra::Complex64>(std::span<const float> kernel, int minBlockOrder,
                                                     int maxBlockOrder, bool kernelUpdates);

}  // namespace hollin::dsp::conv
