// The algorithm families a transform may take, with their values: one list
// for the caller's KernelStrategy (plan_options.h, 8-bit) and the registry's
// (vocabulary.h, 32-bit), so the two cannot drift apart. The value 4 is
// unused and has no name.
#pragma once

// X(member, value) for each family.
#define QUANDRA_KERNEL_STRATEGIES(X) \
  X(Auto, 0)                         \
  X(DIT, 1)                          \
  X(Stockham, 2)                     \
  X(SixStep, 3)                      \
  X(Bluestein, 5)                    \
  X(Recursive, 6)                    \
  X(SplitRadix, 7)                   \
  X(FourStep, 8)                     \
  X(MixedRadix, 9)

// An enumerator of that list.
#define QUANDRA_KERNEL_STRATEGY_MEMBER(member, value) member = value,
