// The arithmetic choices by which the radix-4 and radix-4-then-2 codelets
// of one size and level differ: how a twiddle product is rounded and how a
// part is negated. Plain data, shared by the vector kernels and the scalar
// model the tests hold them to.
#pragma once

namespace quandra::amd64 {

// kRounded rounds every partial product, then adds; kFused rounds the
// products with im(w) first and forms each part with one fused multiply-add.
enum class Product { kRounded, kFused };
// kSignFlip flips the sign bit; kFromZero subtracts from zero, which gives
// +0 where the flip gives -0.
enum class Negate { kSignFlip, kFromZero };

struct Arith {
  Product radix4_product;   // product of the radix-4 stages
  Product radix2_product;   // product of the final radix-2 stage
  Negate rotation;          // how the rotations by -i and +i negate a part
  Negate conjugate;         // how the rounded inverse product conjugates w
  bool skip_first_twiddle;  // the stage of 16 skips butterfly 0's products
};

}  // namespace quandra::amd64
