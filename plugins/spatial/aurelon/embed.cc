// The files embedded in the module: the strip font (fonts/DejaVuSans.ttf)
// and the two models that tools/orbitmodels generates at build time. The
// build passes their paths as AURELON_EMBED_FONT, AURELON_EMBED_PINNA and
// AURELON_EMBED_HEAD.
#include <span>

#include "plugins/spatial/aurelon/editor_mesh.h"
#include "plugins/spatial/aurelon/embed.h"

#define AURELON_EMBED(name, file)                 \
  asm(".section .rodata\n"                        \
      ".balign 16\n"                              \
      ".globl " #name "Begin\n"                   \
      ".hidden " #name "Begin\n" #name "Begin:\n" \
      ".incbin \"" file "\"\n"                    \
      ".globl " #name "End\n"                     \
      ".hidden " #name "End\n" #name "End:\n"     \
      ".byte 0\n"                                 \
      ".previous\n");                             \
  extern "C" __attribute__((visibility("hidden"))) const uint8_t name##Begin[]; \
  extern "C" __attribute__((visibility("hidden"))) const uint8_t name##End[];

AURELON_EMBED(aurelonStripFont, AURELON_EMBED_FONT)
AURELON_EMBED(aurelonPinna, AURELON_EMBED_PINNA)
AURELON_EMBED(aurelonHead, AURELON_EMBED_HEAD)

namespace aurelon {

std::span<const uint8_t> stripFontData() {
  return {aurelonStripFontBegin, static_cast<size_t>(aurelonStripFontEnd - aurelonStripFontBegin)};
}

std::span<const uint8_t> pinna() {
  return {aurelonPinnaBegin, static_cast<size_t>(aurelonPinnaEnd - aurelonPinnaBegin)};
}

std::span<const uint8_t> head3DS() {
  return {aurelonHeadBegin, static_cast<size_t>(aurelonHeadEnd - aurelonHeadBegin)};
}

}  // namespace aurelon
