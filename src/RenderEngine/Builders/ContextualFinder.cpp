#include "RenderEngine/Builders/ContextualFinder.h"

#include <algorithm>
#include <mutex>

namespace {

// U+0640 (tatweel), the final, initial and medial forms from U+FE82 to
// U+FEF4, and the final form of lam with alef, U+FEFC.
constexpr unsigned int kContextualChars[] = {
    0x0640, 0xFE82, 0xFE84, 0xFE86, 0xFE88, 0xFE8A, 0xFE8B, 0xFE8C, 0xFE8E, 0xFE90, 0xFE91, 0xFE92,
    0xFE94, 0xFE96, 0xFE97, 0xFE98, 0xFE9A, 0xFE9B, 0xFE9C, 0xFE9E, 0xFE9F, 0xFEA0, 0xFEA2, 0xFEA3,
    0xFEA4, 0xFEA6, 0xFEA7, 0xFEA8, 0xFEAA, 0xFEAC, 0xFEAE, 0xFEB0, 0xFEB2, 0xFEB3, 0xFEB4, 0xFEB6,
    0xFEB7, 0xFEB8, 0xFEBA, 0xFEBB, 0xFEBC, 0xFEBE, 0xFEBF, 0xFEC0, 0xFEC2, 0xFEC3, 0xFEC4, 0xFEC6,
    0xFEC7, 0xFEC8, 0xFECA, 0xFECB, 0xFECC, 0xFECE, 0xFECF, 0xFED0, 0xFED2, 0xFED3, 0xFED4, 0xFED6,
    0xFED7, 0xFED8, 0xFEDA, 0xFEDB, 0xFEDC, 0xFEDE, 0xFEDF, 0xFEE0, 0xFEE2, 0xFEE3, 0xFEE4, 0xFEE6,
    0xFEE7, 0xFEE8, 0xFEEA, 0xFEEB, 0xFEEC, 0xFEEE, 0xFEF0, 0xFEF2, 0xFEF3, 0xFEF4, 0xFEFC,
};
static_assert(sizeof(kContextualChars) / sizeof(kContextualChars[0]) == 83, "83 joining characters");

std::once_flag s_initOnce;

}  // namespace

const std::set<unsigned int>* ContextualFinder::s_contextualChars = nullptr;
unsigned int ContextualFinder::s_min = 0xFFFF;
unsigned int ContextualFinder::s_max = 0;

void ContextualFinder::Init() {
  // Labels are built on the rebuild thread and on the rendering thread, so
  // the table is filled once under the flag.
  std::call_once(s_initOnce, [] {
    auto* chars = new std::set<unsigned int>;
    for (const unsigned int code : kContextualChars) {
      s_max = std::max(s_max, code);
      s_min = std::min(s_min, code);
      chars->insert(code);
    }
    s_contextualChars = chars;
  });
}

bool ContextualFinder::IsContextual(unsigned int code) {
  Init();
  return code >= s_min && code <= s_max && s_contextualChars->count(code) != 0;
}

std::list<ContextualFinder::Chain> ContextualFinder::findChains(const std::basic_string<unsigned int>& text) {
  std::list<Chain> chains;
  size_t i = 0;
  while (i < text.size()) {
    if (!IsContextual(text[i])) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < text.size() && IsContextual(text[i])) ++i;
    chains.emplace_back(start, i);
  }
  return chains;
}
