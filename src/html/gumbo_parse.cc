#include "html/gumbo_parse.h"

#include <csetjmp>
#include <csignal>
#include <cstdlib>

namespace quillo::html {

// Gumbo's memory, tracked block by block. It lets us (1) free a whole parse
// in one loop, where gumbo's own destroy recurses once per nesting level and
// overflows the stack on deep markup, and (2) stop a parse whose tree grows
// without bound: the HTML tree-building rules copy open formatting elements
// again and again, so some small inputs expand to gigabytes.
class GumboMemory {
 public:
  explicit GumboMemory(size_t limit) : limit_(limit) { head_.prev = head_.next = &head_; }
  ~GumboMemory() {
    for (Header* h = head_.next; h != &head_;) {
      Header* next = h->next;
      std::free(h);
      h = next;
    }
  }
  GumboMemory(const GumboMemory&) = delete;
  GumboMemory& operator=(const GumboMemory&) = delete;

  static void* allocate(void* self, size_t size) {
    auto* m = static_cast<GumboMemory*>(self);
    if (size > m->limit_ - m->live_) {
      // Gumbo cannot report a failed allocation; leave the parse. Every
      // block it made stays on our list and is freed with this object.
      siglongjmp(*m->escape_, kOutOfMemory);
    }
    // Zeroed: in a fragment parse gumbo never sets the document's quirks
    // mode, yet reads it at a <table> start tag. Left to what the memory
    // held before, a <table> after a <p> would nest in it or not by chance;
    // zero is "no quirks", the mode of the documents articles go into.
    auto* h = static_cast<Header*>(std::calloc(1, sizeof(Header) + size));
    if (h == nullptr) siglongjmp(*m->escape_, kOutOfMemory);
    h->size = size;
    h->prev = &m->head_;
    h->next = m->head_.next;
    m->head_.next->prev = h;
    m->head_.next = h;
    m->live_ += size;
    return h + 1;
  }

  static void deallocate(void* self, void* ptr) {
    if (ptr == nullptr) return;
    auto* m = static_cast<GumboMemory*>(self);
    Header* h = static_cast<Header*>(ptr) - 1;
    h->prev->next = h->next;
    h->next->prev = h->prev;
    m->live_ -= h->size;
    std::free(h);
  }

  static constexpr int kOutOfMemory = 1;
  sigjmp_buf* escape_ = nullptr;

 private:
  // 32 bytes, so the block after it keeps malloc's 16-byte alignment.
  struct Header {
    Header* prev;
    Header* next;
    size_t size;
    size_t unused;
  };
  Header head_{};
  size_t limit_;
  size_t live_ = 0;
};

GumboTree::GumboTree() = default;
GumboTree::~GumboTree() = default;
GumboTree::GumboTree(GumboTree&&) noexcept = default;
GumboTree& GumboTree::operator=(GumboTree&&) noexcept = default;

namespace {

// A parse may use this much more memory than its input before it is
// stopped; ordinary markup needs well under a tenth of it.
constexpr size_t kMemoryPerInputByte = 256;
constexpr size_t kMemoryBase = size_t{64} << 20;

constexpr int kParserFailed = 2;

// The escape of the parse under way, for the handler below.
sigjmp_buf* runningParse = nullptr;

// Debian builds the parser library with its assertions on, and some broken
// markup fails one (CDATA in a table below an SVG foreignObject, say). An
// assertion ends in abort(); while a parse runs, that leaves the parse
// instead of the process. The parser keeps no state outside its output, and
// its memory is ours to free.
extern "C" void leaveFailedParse(int) { siglongjmp(*runningParse, kParserFailed); }

// Kept free of objects with destructors: a longjmp leaves through it. The
// abort handler is ours only for the parse; the one before is put back.
GumboOutput* runGumbo(const GumboOptions* options, std::string_view html, GumboMemory* memory,
                      bool& parserFailed) {
  sigjmp_buf escape;
  struct sigaction onAbort = {};
  struct sigaction previous = {};
  onAbort.sa_handler = leaveFailedParse;
  sigemptyset(&onAbort.sa_mask);
  memory->escape_ = &escape;
  runningParse = &escape;
  sigaction(SIGABRT, &onAbort, &previous);
  GumboOutput* volatile out = nullptr;
  const int jumped = sigsetjmp(escape, 1);
  if (jumped == 0) out = gumbo_parse_with_options(options, html.data(), html.size());
  sigaction(SIGABRT, &previous, nullptr);
  runningParse = nullptr;
  memory->escape_ = nullptr;
  parserFailed = jumped == kParserFailed;
  return out;
}

}  // namespace

size_t gumboMemoryLimit(size_t inputSize) { return kMemoryBase + kMemoryPerInputByte * inputSize; }

GumboTree parseWithGumbo(std::string_view html) {
  GumboTree tree;
  tree.memory = std::make_unique<GumboMemory>(gumboMemoryLimit(html.size()));
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &GumboMemory::allocate;
  options.deallocator = &GumboMemory::deallocate;
  options.userdata = tree.memory.get();
  options.fragment_context = GUMBO_TAG_BODY;
  options.fragment_namespace = GUMBO_NAMESPACE_HTML;
  // We never read the parse errors; recording them only costs memory on
  // badly broken input.
  options.max_errors = 0;
  tree.output = runGumbo(&options, html, tree.memory.get(), tree.parserFailed);
  return tree;
}

}  // namespace quillo::html
