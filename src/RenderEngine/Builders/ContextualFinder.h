#pragma once
// Finds the runs of Arabic letters that join their neighbours in a text
// written in the joining presentation forms (final, initial and medial
// forms, the tatweel and the final lam-alef ligature). Isolated forms do not
// join, so they end a run.
#include <cstddef>
#include <list>
#include <set>
#include <string>
#include <utility>

class ContextualFinder {
 public:
  // (first index, end index): one past the last character of the run.
  using Chain = std::pair<size_t, size_t>;

  // Fills the table of joining characters; only the first call does
  // anything, so any thread may call it.
  static void Init();
  // The maximal runs of joining characters, in text order; a single joining
  // character is a run of one.
  static std::list<Chain> findChains(const std::basic_string<unsigned int>& text);

  static bool IsContextual(unsigned int code);
  // The smallest and largest joining character; valid after Init.
  static unsigned int Min() { return s_min; }
  static unsigned int Max() { return s_max; }

 private:
  // Never destroyed: labels are built on worker threads up to the process's end.
  static const std::set<unsigned int>* s_contextualChars;
  static unsigned int s_min;
  static unsigned int s_max;
};
