/*
 * Convolves each ear with its own kernel by multiplying spectra. process stores input and plays
 * output at one shared position; when that reaches transformSize it transforms both ears, keeps
 * the newer input half as history and resumes at overlap. setKernel and process share the scratch
 * array time, and both need the plan that newOverlapSave makes.
 */
#include "plugins/spatial/aurelon/overlapsave.h"

#include <algorithm>

namespace aurelon {

base::Result<std::unique_ptr<overlapSave>> newOverlapSave() {
  auto plan = quandra::NewPlan(transformSize);
  if (!plan.ok()) return plan.error();
  std::unique_ptr<overlapSave> f(new overlapSave());
  f->plan = std::move(*plan);
  return f;
}

void overlapSave::setKernel(const impulse& response) {
  for (size_t ear = 0; ear < 2; ++ear) {
    for (size_t i = 0; i < static_cast<size_t>(transformSize); ++i) {
      // The zeros after the response confine circular wrap-around to the first half of each
      // transform, which process discards.
      time[i] = {i < static_cast<size_t>(impulseLength) ? response.ears[ear][i] : 0.0f, 0.0f};
    }
    // The lengths are fixed at 1024, so the transform cannot refuse.
    (void)plan->Forward(kernels[ear], time);
  }
}

void overlapSave::reset() {
  for (auto& ear : input) ear.fill(0);
  for (auto& ear : output) ear.fill(0);
  // Starting at 0 rather than overlap delays the next transform until 1024 new samples are in.
  position = 0;
}

void overlapSave::process(std::span<const float* const> in, std::span<float* const> out, size_t n) {
  size_t start = 0;
  while (start < n) {
    // A run stops at the transform boundary: at position 700, a block of 700 splits into 324 and
    // 376.
    const size_t count = std::min(n - start, static_cast<size_t>(transformSize - position));
    const auto pos = static_cast<size_t>(position);
    for (size_t ear = 0; ear < 2; ++ear) {
      // Read the run before writing it: the output may be the input buffer.
      std::copy_n(in[ear] + start, count, input[ear].begin() + static_cast<ptrdiff_t>(pos));
      std::copy_n(output[ear].begin() + static_cast<ptrdiff_t>(pos), count, out[ear] + start);
    }
    position += static_cast<int>(count);
    if (position == transformSize) {
      for (size_t ear = 0; ear < 2; ++ear) {
        for (size_t i = 0; i < static_cast<size_t>(transformSize); ++i) time[i] = {input[ear][i], 0.0f};
        (void)plan->Forward(frequency, time);
        for (size_t i = 0; i < static_cast<size_t>(transformSize); ++i) {
          const double fr = frequency[i].re, fi = frequency[i].im;
          const double kr = kernels[ear][i].re, ki = kernels[ear][i].im;
          frequency[i] = {static_cast<float>(fr * kr - fi * ki), static_cast<float>(ki * fr + kr * fi)};
        }
        (void)plan->Inverse(time, frequency);
        for (size_t i = overlap; i < static_cast<size_t>(transformSize); ++i) output[ear][i] = time[i].re;
        std::copy_n(input[ear].begin() + overlap, overlap, input[ear].begin());
      }
      position = overlap;
    }
    start += count;
  }
}

}  // namespace aurelon
