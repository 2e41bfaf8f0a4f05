/*
 * Builds one self-contained HTML page by converting the fixed sample article under each named
 * theme. Each result's HTML is placed twice: once in a light column and once in a column classed
 * dark. A closing script copies the data-darkmode colour attributes into inline styles, but only
 * inside the dark columns. Theme names and error texts are HTML-escaped, while the converted HTML
 * is inserted exactly as the converter returned it.
 */
#include "cli/commands/theme_gallery.h"

#include <string_view>

#include "markdown/escape.h"

namespace quillo::cli {

namespace {

// Every element a theme styles, in a short Chinese technical article.
constexpr std::string_view kSample = R"(# 样例文章

用asyncio写并发程序时，**背压**比并发数更重要。下面用一个小例子说明（约30行代码），并对比几种方案的*吞吐*与延迟。

## 一、事件循环

事件循环每一轮做三件事：

1. 运行就绪的回调；
2. 用`epoll`等待I/O事件；
   - 超时取最近的定时器
   - 没有定时器时一直等待
3. 唤醒等待中的协程。

> 并发不是并行。并发是同时处理很多事情，并行是同时做很多事情。

### 1.1 最小的例子

```python
import asyncio

async def fetch(queue: asyncio.Queue, url: str) -> None:
    await queue.put(url)  # TODO: 队列满时记录一次背压事件
    print(f"queued {url}")
```

#### 性能对比

| 方案 | 并发数 | 吞吐（页/秒） | P99 延迟 |
|---|---:|---:|---:|
| 线程池 | 64 | 182 | 2.31 s |
| asyncio | 512 | 1,247 | 0.84 s |
| uvloop | 512 | 1,563 | 0.71 s |

:::callout tip
并发数不是越大越好：超过对端的承受能力后，延迟会急剧上升。
:::

- [x] 为每个请求设置超时
- [ ] 对429做指数退避

---

详见[Python官方文档](https://docs.python.org/3/library/asyncio.html)。

:::summary
I/O密集用协程，CPU密集用进程池。
:::
)";

// WeChat's dark view recolours what the dark-mode attributes name; the page
// does the same for the dark columns.
constexpr std::string_view kDarkScript = R"(<script>
for (const col of document.querySelectorAll('.dark')) {
  for (const el of col.querySelectorAll('[data-darkmode-color],[data-darkmode-bgcolor]')) {
    const fg = el.getAttribute('data-darkmode-color');
    const bg = el.getAttribute('data-darkmode-bgcolor');
    if (fg) el.style.color = fg;
    if (bg) el.style.backgroundColor = bg;
  }
}
</script>)";

// Returns a fresh string filled by markdown::escapeHtml, used for theme names and error texts
// placed in the page.
std::string escaped(std::string_view text) {
  std::string out;
  markdown::escapeHtml(out, text);
  return out;
}

}  // namespace

std::string themeGalleryPage(const convert::MarkdownConverter& converter,
                             const std::vector<std::string>& names) {
  // The inline styles fix every column at 375 px, and .dark supplies the dark background and text
  // colour that the script's per-element colours sit on.
  std::string page =
      "<!doctype html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width\"><title>quillo 主题一览</title>"
      "<style>body{margin:0;padding:24px;background:#e5e7eb;font-family:sans-serif}"
      "h1{font-size:20px}.theme{margin:0 0 40px}.theme h2{font-size:18px;margin:0 0 4px}"
      ".theme p.desc{margin:0 0 12px;color:#4b5563;font-size:14px}"
      ".pair{display:flex;gap:24px;flex-wrap:wrap;align-items:flex-start}"
      ".col{width:375px;box-sizing:border-box;padding:16px;text-align:justify;"
      "background:#fff;box-shadow:0 1px 4px rgba(0,0,0,.15);overflow:hidden}"
      ".col *{max-width:100%;box-sizing:border-box}.dark{background:#191919;color:#c8c8c8}"
      ".label{font-size:12px;color:#6b7280;margin:0 0 8px}</style></head><body>"
      "<h1>主题一览：同一篇文章在每个主题下的样子（左：浅色，右：深色模式）</h1>\n";
  for (const std::string& name : names) {
    // A fresh input is built for each theme, so nothing carries over between themes. The same
    // switches are set for every theme, so the columns differ by theme alone.
    convert::ConvertInput input;
    input.Markdown = std::string(kSample);
    input.ThemeName = name;
    input.Options.DarkMode = true;
    input.Options.Footnotes = true;
    input.Options.Containers = true;
    input.Options.Captions = true;
    page += "<section class=\"theme\"><h2>" + escaped(name) + "</h2>";
    auto result = converter.Convert(input);
    // A failed theme does not stop the page: its section shows the escaped error text, and the
    // themes after it still render.
    if (!result) {
      page += "<p class=\"desc\">" + escaped(result.error().text()) + "</p></section>\n";
      continue;
    }
    // Both columns hold the same HTML; only the dark class, and therefore the script, sets them
    // apart.
    page += "<div class=\"pair\"><div><p class=\"label\">浅色</p><div class=\"col\">" +
            result->HTML + "</div></div><div><p class=\"label\">深色</p><div class=\"col dark\">" +
            result->HTML + "</div></div></div></section>\n";
  }
  // The script is appended after every section, so when it runs, querySelectorAll finds every dark
  // column.
  page += kDarkScript;
  page += "</body></html>\n";
  return page;
}

}  // namespace quillo::cli
