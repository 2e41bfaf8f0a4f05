// One gumbo parse in a `body` fragment context, under a memory cap. Used by
// the parser import only.
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <memory>
#include <string_view>

namespace quillo::html {

class GumboMemory;

// One gumbo parse and the memory that holds it, freed together. `output` is
// null when the parse was stopped: for growing past its memory limit, or
// (`parserFailed`) for failing one of the parser's own assertions.
struct GumboTree {
  GumboTree();
  ~GumboTree();
  GumboTree(GumboTree&&) noexcept;
  GumboTree& operator=(GumboTree&&) noexcept;

  std::unique_ptr<GumboMemory> memory;
  GumboOutput* output = nullptr;
  bool parserFailed = false;
};

// The memory a parse of `inputSize` bytes may use before it is stopped.
size_t gumboMemoryLimit(size_t inputSize);

GumboTree parseWithGumbo(std::string_view html);

}  // namespace quillo::html
