#pragma once
// The statements of a block nested `levels` deep, the outer block included, as
// the nesting tests walk it: "k { " repeated, then a bare key, then the closing
// braces. It starts just after the outer block's "{".

#include <string>

inline std::u16string NestedBlocks(int levels) {
  std::u16string text;
  for (int i = 1; i < levels; ++i) text += u"k { ";
  text += u"k ";
  for (int i = 0; i < levels; ++i) text += u"} ";
  return text;
}
