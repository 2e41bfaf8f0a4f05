// The reference for one article: a process that only renders the Markdown
// file with the Markdown library, as quillo's renderer configures it, and
// writes the HTML.
//
// usage: cmark_alone FILE.md
#include <cstdio>

#include "markdown_reference.h"
#include "read_input.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cmark_alone FILE.md\n");
    return 2;
  }
  std::string html = quillo::bench::renderWithCmark(quillo::bench::readInputOrDie(argv[1]));
  std::fwrite(html.data(), 1, html.size(), stdout);
  return 0;
}
