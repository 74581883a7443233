// The codelet registration tables: every fixed-size kernel of the library as
// one row (size, signature, priority), in eight tables registered at
// start-up in a fixed order. Registration tests nothing about the CPU; the
// registry's Lookup decides per size and CPU which row serves.
//
// The signature is "dit" + size + "_" + kind + "_" + level; the level word
// gives the row's SIMDLevel, and the kind decides whether the row's codelets
// take a prepared twiddle table. The rest of an entry follows from the
// signature too (see EntryFor).
//
// A row whose functions are not part of the library is left out of the
// registry, and every other row keeps its relative order, so ties between
// equal ranks and priorities resolve as they will once every row is present.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "quandra/internal/fftypes/fftypes.h"
#include "quandra/internal/registry/registry.h"

namespace quandra::kernels {

// The functions of one row; all null while the row's codelets are not built.
template <class C>
struct RowBinding {
  CodeletFunc<C> forward = nullptr;
  CodeletFunc<C> inverse = nullptr;
  registry::TwiddleSizeFunc twiddleSize = nullptr;
  registry::PrepareTwiddleFunc<C> prepareTwiddle = nullptr;
};

template <class C>
struct RegistrationRow {
  int size;
  std::string_view signature;
  int priority;
  RowBinding<C> binding;
};

template <class C>
struct RegistrationTable {
  std::string_view name;  // e.g. "registerDITCodelets64"
  std::span<const RegistrationRow<C>> rows;
};

// The four tables of one precision (generic, SSE2, AVX2, AVX-512).
std::span<const RegistrationTable<Complex64>> RegistrationTables64() noexcept;
std::span<const RegistrationTable<Complex128>> RegistrationTables128() noexcept;

// The registry entry of a row (functions included, whether set or not).
template <class C>
registry::CodeletEntry<C> EntryFor(const RegistrationRow<C>& row);

// Whether the row's functions exist: both codelets, and the twiddle
// preparation when its kind takes a prepared table.
template <class C>
bool RowIsBuilt(const RegistrationRow<C>& row);

// The signatures of the rows left out, in table order, each prefixed by its
// precision ("c64 " or "c128 ").
std::vector<std::string> UnbuiltRows();

// The tables, one function each, as start-up runs them.
void registerDITCodelets64();
void registerDITCodelets128();
void registerSSE2DITCodelets64();
void registerSSE2DITCodelets128();
void registerAVX2DITCodelets64();
void registerAVX2DITCodelets128();
void registerAVX512DITCodelets64();
void registerAVX512DITCodelets128();

// Start-up step: the eight tables in order, single before double precision
// in each family.
void registerBuiltinCodelets();

}  // namespace quandra::kernels
