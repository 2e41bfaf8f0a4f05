// Google Benchmark suite: the whole conversion, each of its stages alone, and
// the floor a conversion cannot go below (the Markdown library parsing and
// rendering, one HTML parse and one serialisation), for every article of the
// corpus. Names read "<group>/<what>/<article>"; bench_report turns them into
// the table.
#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <gumbo.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "convert/bold_punctuation.h"
#include "convert/converter.h"
#include "convert/css_inline.h"
#include "convert/darkmode.h"
#include "convert/digest.h"
#include "convert/footnotes.h"
#include "convert/images.h"
#include "convert/lists.h"
#include "convert/randomize.h"
#include "convert/wechat_fixes.h"
#include "corpus.h"
#include "css/inline_styles.h"
#include "html/fragment.h"
#include "markdown/cjk_spacing.h"
#include "markdown/containers.h"
#include "markdown/renderer.h"
#include "markdown/source_preparation.h"
#include "theme/theme.h"

namespace quillo::bench {
namespace {

// Every stage input and every conversion uses this theme, so changing it changes what every
// benchmark measures.
constexpr const char* kTheme = "default";

template <class T>
T orDie(std::expected<T, base::Error> value, const char* what) {
  if (!value) {
    std::fprintf(stderr, "bench: %s: %s\n", what, value.error().text().c_str());
    std::exit(2);
  }
  return std::move(*value);
}

// The options `quillo wechat convert` uses when no switch turns a stage off.
convert::ConvertInput commandInput(const std::string& markdown) {
  // Formulas and diagrams are left at their defaults; only dark mode, footnotes and containers are
  // switched on.
  convert::ConvertInput input;
  input.Markdown = markdown;
  input.ThemeName = kTheme;
  input.Options.DarkMode = true;
  input.Options.Footnotes = true;
  input.Options.Containers = true;
  return input;
}

// The text each stage receives inside one conversion of an article.
struct StageInputs {
  std::string prepared;  // the Markdown as the renderer gets it
  std::string rendered;  // the renderer's HTML, as the image stage gets it
  std::string imaged;    // after the image stage
  std::string bolded;    // after the bold fix: the input of the tree stages
  // Each field from here on is a stage's tree written back to text. It is the next stage's input,
  // so a stage benchmark parses exactly what that stage gets in a whole conversion.
  std::string listed;    // after each tree stage, written out
  std::string footnoted;
  std::string styled;
  std::string fixed;
  std::string final;  // after the last tree stage
};

// A tree stage run on text: parsed, edited, written.
std::string viaTree(const std::string& html, const std::function<void(html::FragmentDoc&)>& stage,
                    const char* what) {
  // Parse failure and write failure both exit through orDie, labelled with `what`.
  html::FragmentDoc doc = orDie(html::newFragmentDoc(html), what);
  stage(doc);
  return orDie(html::renderFragment(doc), what);
}

StageInputs stageInputs(const std::string& markdown, const theme::Theme& theme) {
  // Each field is built from the one before, so the steps must run in this order: stripping the
  // title, expanding containers, CJK spacing, rendering, and then the tree stages.
  StageInputs s;
  std::string md = markdown::stripH1(markdown);
  md = markdown::preprocessContainers(theme, md);
  s.prepared = markdown::fixCJKSpacing(md);
  s.rendered = orDie(markdown::Renderer().markdownToHTML(s.prepared), "render");
  s.imaged = viaTree(
      s.rendered, [](html::FragmentDoc& doc) { convert::processImages(doc); }, "images");
  s.bolded = viaTree(
      s.imaged, [](html::FragmentDoc& doc) { convert::fixCJKBoldPunctuation(doc); }, "bold");
  s.listed = viaTree(
      s.bolded, [&](html::FragmentDoc& doc) { convert::convertListsToSections(doc, theme); },
      "lists");
  s.footnoted = viaTree(
      s.listed, [&](html::FragmentDoc& doc) { (void)convert::convertLinksToFootnotes(doc, theme); },
      "footnotes");
  // The same rules are computed again in main for the stage/css benchmark. Both come from the same
  // theme.
  auto rules = orDie(convert::inlineCSSRules(theme), "theme css");
  s.styled = viaTree(
      s.footnoted, [&](html::FragmentDoc& doc) { (void)css::applyInlineStyles(doc, rules); },
      "inline css");
  s.fixed = viaTree(
      s.styled, [&](html::FragmentDoc& doc) { convert::applyWeChatFixes(doc, theme); },
      "wechat fixes");
  s.final = viaTree(
      s.fixed, [&](html::FragmentDoc& doc) { convert::injectDarkmode(doc, theme); }, "darkmode");
  return s;
}

// The Markdown library's own parse and HTML rendering, with the extensions
// the renderer attaches.
void cmarkAlone(benchmark::State& state, const std::string& markdown) {
  // This must come first; otherwise cmark_find_syntax_extension cannot find the four extensions
  // attached below.
  cmark_gfm_core_extensions_ensure_registered();
  for (auto _ : state) {
    // The parser is created, filled and freed inside the loop, so each iteration pays for one
    // complete render, setup included.
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_UNSAFE | CMARK_OPT_VALIDATE_UTF8);
    for (const char* name : {"table", "strikethrough", "autolink", "tasklist"}) {
      cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    }
    cmark_parser_feed(parser, markdown.data(), markdown.size());
    cmark_node* doc = cmark_parser_finish(parser);
    // CMARK_OPT_HARDBREAKS renders each newline inside a paragraph as a line break.
    char* html = cmark_render_html(doc, CMARK_OPT_UNSAFE | CMARK_OPT_HARDBREAKS,
                                   cmark_parser_get_syntax_extensions(parser));
    benchmark::DoNotOptimize(html);
    // The HTML string was allocated by cmark, so it goes back through cmark's default allocator.
    // The document must be freed before its parser.
    cmark_get_default_mem_allocator()->free(html);
    cmark_node_free(doc);
    cmark_parser_free(parser);
  }
}

// One plain HTML parser run over the rendered article, in the fragment
// context the pipeline uses.
void gumboAlone(benchmark::State& state, const std::string& html) {
  for (auto _ : state) {
    // CMARK_OPT_VALIDATE_UTF8 is a parser option; here the options are rebuilt each iteration. A
    // fragment context of body makes gumbo build a fragment tree rather than a whole document. A
    // max_errors of 0 keeps it from collecting parse errors.
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_BODY;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    options.max_errors = 0;
    GumboOutput* out = gumbo_parse_with_options(&options, html.data(), html.size());
    benchmark::DoNotOptimize(out);
    gumbo_destroy_output(&options, out);
  }
}

// A tree stage alone: the tree is parsed outside the timed part.
void onTree(benchmark::State& state, const std::string& html,
            const std::function<void(html::FragmentDoc&)>& stage) {
  for (auto _ : state) {
    // Timing is paused around the parse, so only the stage's own edits are measured.
    state.PauseTiming();
    html::FragmentDoc doc = orDie(html::newFragmentDoc(html), "parse");
    state.ResumeTiming();
    stage(doc);
    benchmark::DoNotOptimize(doc.root());
    // The tree is moved into a scoped local so that it is destroyed while timing is paused. Left
    // alone, doc would be destroyed at the end of the loop body, inside the timed part.
    state.PauseTiming();
    { html::FragmentDoc drop = std::move(doc); }
    state.ResumeTiming();
  }
}

// One article's data, shared through a shared_ptr by every benchmark closure registered for it.
// Each closure holds a copy of the pointer, so the data lives until the benchmarks have run.
// renderedDoc and finalDoc are parsed once and only read.
struct Fixture {
  Article article;
  theme::Theme theme;
  StageInputs in;
  std::vector<css::CssRule> rules;
  html::FragmentDoc renderedDoc;
  html::FragmentDoc finalDoc;
};

void registerArticle(const std::shared_ptr<Fixture>& f) {
  const std::string& name = f->article.name;
  // All of an article's benchmarks report in milliseconds under "<group>/<what>/<article>".
  const auto unit = benchmark::kMillisecond;
  auto add = [&](const std::string& what, auto&& fn) {
    benchmark::RegisterBenchmark((what + "/" + name).c_str(), fn)->Unit(unit);
  };

  // One converter is built on the first call and shared by every article's convert/all. Its
  // start-up is therefore outside the timed loops, unlike the fresh-converter benchmark in main.
  static const auto converter = convert::NewConverter({});
  add("convert/all", [f](benchmark::State& state) {
    // The input is built outside the loop, so copying the Markdown is not timed.
    const convert::ConvertInput input = commandInput(f->article.markdown);
    for (auto _ : state) {
      auto result = converter->Convert(input);
      // A failed conversion marks the benchmark as errored with the converter's own message.
      if (!result) state.SkipWithError(result.error().text().c_str());
      benchmark::DoNotOptimize(result);
    }
    // Throughput is counted in Markdown bytes. For example, a 1 MiB article run 50 times reports
    // 50 MiB processed.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f->article.markdown.size()));
  });

  // The floor renders the article as written, not the prepared text the renderer gets.
  add("floor/cmark", [f](benchmark::State& state) { cmarkAlone(state, f->article.markdown); });
  add("floor/gumbo", [f](benchmark::State& state) { gumboAlone(state, f->in.rendered); });
  add("floor/serialise", [f](benchmark::State& state) {
    // renderedDoc is never modified, so every iteration writes the same tree.
    for (auto _ : state) benchmark::DoNotOptimize(html::renderFragment(f->renderedDoc));
  });

  add("stage/prepare", [f](benchmark::State& state) {
    for (auto _ : state) {
      // extractTitle is timed here, although stageInputs never calls it.
      benchmark::DoNotOptimize(markdown::extractTitle(f->article.markdown));
      std::string md = markdown::stripH1(f->article.markdown);
      md = markdown::preprocessContainers(f->theme, md);
      benchmark::DoNotOptimize(markdown::fixCJKSpacing(md));
    }
  });
  add("stage/render", [f](benchmark::State& state) {
    // Each benchmark gets its own renderer. The untimed first call leaves it warm, so the loop
    // times rendering alone.
    markdown::Renderer renderer;
    benchmark::DoNotOptimize(renderer.markdownToHTML(f->in.prepared));  // highlighter warm
    for (auto _ : state) benchmark::DoNotOptimize(renderer.markdownToHTML(f->in.prepared));
  });
  add("stage/images", [f](benchmark::State& state) {
    onTree(state, f->in.rendered, [](html::FragmentDoc& doc) { convert::processImages(doc); });
  });
  add("stage/bold", [f](benchmark::State& state) {
    onTree(state, f->in.imaged,
           [](html::FragmentDoc& doc) { convert::fixCJKBoldPunctuation(doc); });
  });
  // This times the parse that onTree leaves out of the tree stages, on the text the first of those
  // stages gets.
  add("stage/parse", [f](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(html::newFragmentDoc(f->in.bolded));
  });
  add("stage/lists", [f](benchmark::State& state) {
    onTree(state, f->in.bolded,
           [&](html::FragmentDoc& doc) { convert::convertListsToSections(doc, f->theme); });
  });
  add("stage/footnotes", [f](benchmark::State& state) {
    onTree(state, f->in.listed,
           [&](html::FragmentDoc& doc) { (void)convert::convertLinksToFootnotes(doc, f->theme); });
  });
  add("stage/css", [f](benchmark::State& state) {
    // f->rules are the rules computed in main from the same theme.
    onTree(state, f->in.footnoted,
           [&](html::FragmentDoc& doc) { css::applyInlineStyles(doc, f->rules); });
  });
  add("stage/fixes", [f](benchmark::State& state) {
    onTree(state, f->in.styled,
           [&](html::FragmentDoc& doc) { convert::applyWeChatFixes(doc, f->theme); });
  });
  add("stage/darkmode", [f](benchmark::State& state) {
    onTree(state, f->in.fixed,
           [&](html::FragmentDoc& doc) { convert::injectDarkmode(doc, f->theme); });
  });
  add("stage/write", [f](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(html::renderFragment(f->finalDoc));
  });
  add("stage/randomize", [f](benchmark::State& state) {
    // The fixed seed makes the sequence of random choices repeat from run to run. Within a run the
    // generator keeps advancing, so iterations draw different values.
    std::mt19937_64 rng(42);
    onTree(state, f->in.final, [&](html::FragmentDoc& doc) { convert::randomizeStyles(doc, rng); });
  });
  add("stage/digest", [f](benchmark::State& state) {
    for (auto _ : state) {
      // The digest is taken from the text of the already converted final tree, cut at
      // kDigestLimit.
      benchmark::DoNotOptimize(convert::digestOfPlainText(
          convert::digestText(html::fragmentRoot(f->finalDoc)), convert::kDigestLimit));
    }
  });
}

}  // namespace
}  // namespace quillo::bench

int main(int argc, char** argv) {
  using namespace quillo;
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags the benchmark library knows; anything left over makes the program
  // exit with 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // The theme is loaded once and copied into each article's fixture.
  theme::Theme theme = bench::orDie(theme::ThemeManager({}).Load(bench::kTheme), "theme");
  auto rules = bench::orDie(convert::inlineCSSRules(theme), "theme css");

  // A converter built afresh per run: what one process pays on its first
  // article, highlighter start-up included.
  const std::string example = bench::realArticles().front().markdown;
  // The example article is copied into the closure; realArticles reads it from disk separately
  // from benchCorpus below.
  benchmark::RegisterBenchmark("convert/fresh-converter/example", [example](
                                                                      benchmark::State& state) {
    for (auto _ : state) {
      // The converter is built inside the loop, so its construction is timed on every iteration.
      auto converter = convert::NewConverter({});
      benchmark::DoNotOptimize(converter->Convert(bench::commandInput(example)));
    }
  })->Unit(benchmark::kMillisecond);

  for (auto& article : bench::benchCorpus()) {
    auto f = std::make_shared<bench::Fixture>();
    // The stage inputs are computed from article.markdown before the next line moves the article
    // into the fixture.
    f->in = bench::stageInputs(article.markdown, theme);
    f->article = std::move(article);
    f->theme = theme;
    f->rules = rules;
    // Both trees are parsed here, outside any timing, for the benchmarks that only read a tree.
    f->renderedDoc = bench::orDie(html::newFragmentDoc(f->in.rendered), "parse");
    f->finalDoc = bench::orDie(html::newFragmentDoc(f->in.final), "parse");
    bench::registerArticle(f);
  }
  // Runs only the benchmarks selected by the flags, in registration order.
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
