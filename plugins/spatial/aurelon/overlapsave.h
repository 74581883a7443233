// The 2007 edition's stereo filter: each ear convolved with its 512-tap
// response by 1024-point overlap-save with a hop of 512, as that generation
// of the effect did. Latency 512; after creation or reset the first 1024
// output samples are silent (the first half-block of filtered samples is
// never emitted, which is how the 2007 edition sounded).
//
// One thread at a time. Nothing is allocated after construction.
#pragma once

#include <array>
#include <memory>
#include <span>

#include "internal/base/error.h"
#include "plugins/spatial/aurelon/dataset.h"
#include "quandra/internal/fftypes/fftypes.h"
#include "quandra/plan.h"

namespace aurelon {

inline constexpr int transformSize = 1024;
inline constexpr int overlap = 512;

class overlapSave {
 public:
  // Both channel lists hold at least two channels; the block length is that
  // of input 0 and the other buffers are at least that long. An output may be
  // the input of the same index.
  void process(std::span<const float* const> input, std::span<float* const> output, size_t n);
  // The response takes effect at the next transform.
  void setKernel(const impulse& response);
  // History and output cleared, kernel spectra kept.
  void reset();

 private:
  friend base::Result<std::unique_ptr<overlapSave>> newOverlapSave();
  overlapSave() = default;

  std::unique_ptr<quandra::Plan> plan;
  std::array<std::array<float, transformSize>, 2> input{};
  std::array<std::array<float, transformSize>, 2> output{};
  std::array<std::array<quandra::Complex64, transformSize>, 2> kernels{};
  std::array<quandra::Complex64, transformSize> time{};
  std::array<quandra::Complex64, transformSize> frequency{};
  int position = 0;
};

// A silent filter (zero kernels) with its 1024-point plan.
base::Result<std::unique_ptr<overlapSave>> newOverlapSave();

}  // namespace aurelon
