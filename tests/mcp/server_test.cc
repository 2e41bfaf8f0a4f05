/*
 * Drives the MCP server end to end over two pipes. Session runs serve on its own thread, writes
 * request lines into one pipe and reads newline-delimited JSON answers from the other. echo stands
 * in for the command runner, so each answer shows the arguments and standard input a tool call
 * produced. The tests cover the instructions text, how bad arguments are reported per protocol
 * version, calls still running when input closes, reused ids, surrogate mending, and refusals of
 * broken or oversized lines.
 */
#include "mcp/server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "output/codes.h"

namespace quillo::mcp {
namespace {

using Json = nlohmann::json;

// A server on pipes, spoken to line by line, its warnings noted.
class Session {
 public:
  // The 16 MiB default keeps ordinary messages well under the bound, and one test passes 200
  // instead. Warnings are kept under mu_ because the server thread adds them while the test thread
  // reads them.
  explicit Session(CommandRunner runner, size_t maxMessageBytes = size_t{16} << 20) {
    EXPECT_EQ(pipe(in_), 0);
    EXPECT_EQ(pipe(out_), 0);
    ServerOptions options;
    options.version = "test";
    options.maxMessageBytes = maxMessageBytes;
    options.warn = [this](std::string_view message) {
      std::lock_guard lock(mu_);
      warnings_.emplace_back(message);
    };
    // Closing the output's write end once serve returns is what lets next() see end of file, so
    // rest() and the destructor can finish.
    server_ = std::thread([this, runner = std::move(runner), options] {
      serve(in_[0], out_[1], runner, options);
      close(out_[1]);
    });
  }
  // Closing input lets the server end, and draining with rest() reads until its output closes.
  // Only after that can the thread be joined and the remaining ends closed.
  ~Session() {
    closeInput();
    rest();
    server_.join();
    close(in_[0]);
    close(out_[0]);
  }

  void sendLine(const std::string& line) {
    std::string text = line + "\n";
    EXPECT_EQ(write(in_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void send(const Json& message) { sendLine(message.dump()); }

  void initialize(const std::string& version) {
    send(Json{{"jsonrpc", "2.0"},
              {"id", 0},
              {"method", "initialize"},
              {"params", {{"protocolVersion", version}}}});
    EXPECT_EQ(next()["result"]["protocolVersion"], version);
  }

  void call(const Json& id, const std::string& tool, const Json& arguments) {
    send(Json{{"jsonrpc", "2.0"},
              {"id", id},
              {"method", "tools/call"},
              {"params", {{"name", tool}, {"arguments", arguments}}}});
  }

  // The next message written; null once the server has ended.
  Json next() {
    // Reads in chunks until a whole line is buffered, and anything after the newline stays for the
    // next call. A read of zero or an error gives null, which rest() takes as the end.
    size_t nl;
    while ((nl = buffered_.find('\n')) == std::string::npos) {
      char chunk[4096];
      ssize_t n = read(out_[0], chunk, sizeof chunk);
      if (n <= 0) return nullptr;
      buffered_.append(chunk, static_cast<size_t>(n));
    }
    Json message = Json::parse(buffered_.substr(0, nl));
    buffered_.erase(0, nl + 1);
    return message;
  }

  // Everything written until the server ends.
  std::vector<Json> rest() {
    std::vector<Json> all;
    for (Json m = next(); !m.is_null(); m = next()) all.push_back(std::move(m));
    return all;
  }

  void closeInput() {
    // Marked -1 so that a later call, such as the destructor's after a test already closed input,
    // does not close it again.
    if (in_[1] >= 0) close(in_[1]);
    in_[1] = -1;
  }

  std::vector<std::string> warnings() {
    std::lock_guard lock(mu_);
    return warnings_;
  }

 private:
  int in_[2];
  int out_[2];
  std::string buffered_;
  std::thread server_;
  std::mutex mu_;
  std::vector<std::string> warnings_;
};

// Answers with what the command would have been given.
CommandOutcome echo(const ToolCommand& command) {
  output::Array args;
  for (const std::string& a : command.args) args.emplace_back(a);
  return CommandOutcome{output::Record{{"args", std::move(args)}, {"stdin", command.stdinText}},
                        {}};
}

// An agent learns the usual road from the instructions: each step's tool,
// in the order they are taken.
TEST(ServerTest, InstructionsNameTheToolsInTheOrderTheyAreUsed) {
  Session s([](const ToolCommand& c, CallContext&) { return echo(c); });
  s.send(Json{{"jsonrpc", "2.0"},
              {"id", 0},
              {"method", "initialize"},
              {"params", {{"protocolVersion", "2025-11-25"}}}});
  // Each step is searched for from where the previous one was found, so the order of first
  // mentions is checked, not only their presence.
  const std::string text = s.next()["result"]["instructions"];
  size_t at = 0;
  for (const char* step : {"convert_markdown", "dry_run", "create_draft", "preview_article",
                           "publish_draft", "publish_id"}) {
    size_t found = text.find(step, at);
    ASSERT_NE(found, std::string::npos) << step << " after " << at << ": " << text;
    at = found;
  }
  EXPECT_NE(text.find("cannot be undone"), std::string::npos);
}

TEST(ServerTest, BadArgumentsAreToolFailuresSince20251125) {
  struct Case {
    const char* tool;
    Json arguments;
    const char* argument;
  };
  const Case cases[] = {
      {"list_drafts", {{"count", "5"}}, "count"},  // wrong type
      {"list_drafts", {{"count", 0}}, "count"},    // out of range
      {"show_theme", Json::object(), "name"},      // missing
      {"delete_draft", {{"media_id", "M"}, {"confirm", false}}, "confirm"},
  };
  for (const char* version : {"2025-11-25", "2025-06-18", "2024-11-05"}) {
    // The versions share one date format, so comparing them as strings orders them. Only
    // 2025-11-25 and later report bad arguments as a tool result.
    const bool asTool = std::string(version) >= "2025-11-25";
    Session s([](const ToolCommand& c, CallContext&) { return echo(c); });
    s.initialize(version);
    int id = 1;
    for (const Case& c : cases) {
      s.call(id, c.tool, c.arguments);
      Json r = s.next();
      ASSERT_EQ(r["id"], id++) << r;
      if (!asTool) {
        EXPECT_EQ(r["error"]["code"], -32602) << version << " " << r;
        EXPECT_EQ(r["error"]["data"]["argument"], c.argument) << r;
        continue;
      }
      ASSERT_EQ(r["result"]["isError"], true) << r;
      // From 2025-11-25 the failure is a result with isError set, and its first content item holds
      // the error record as JSON text.
      Json error = Json::parse(r["result"]["content"][0]["text"].get<std::string>());
      EXPECT_EQ(error["code"], output::kInvalidInput) << r;
      EXPECT_NE(error["message"].get<std::string>().find(c.argument), std::string::npos) << r;
      EXPECT_EQ(error["details"]["argument"], c.argument) << r;
    }
    // An unknown tool is the protocol's error whatever the version.
    s.call(id, "no_such_tool", Json::object());
    EXPECT_EQ(s.next()["error"]["code"], -32602) << version;
  }
}

TEST(ServerTest, CallsRunningWhenTheInputEndsStillAnswer) {
  // One at a time, as conversions are: the later calls queue behind the first.
  std::mutex serial;
  // The shared mutex makes the calls run one after another, 50 ms each, so closing input lands
  // while they are still running or queued. All three must end without isError.
  Session s([&serial](const ToolCommand& c, CallContext& call) {
    std::lock_guard lock(serial);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (call.stop.stop_requested()) return CommandOutcome{std::nullopt, {}};
    return echo(c);
  });
  s.initialize("2025-11-25");
  for (int id = 1; id <= 3; ++id) s.call(id, "list_themes", Json::object());
  s.closeInput();
  std::vector<Json> answers = s.rest();
  ASSERT_EQ(answers.size(), 3u);
  for (const Json& a : answers) EXPECT_EQ(a["result"]["isError"], false) << a;
}

TEST(ServerTest, TheInputsEndCutsAWaitShortAndItAnswers) {
  Session s([](const ToolCommand& c, CallContext& call) {
    // Waits as a publication being followed does, until told to answer.
    std::mutex mu;
    std::unique_lock lock(mu);
    // The predicate is never true, so only a stop request on endWait ends this wait. The test
    // passes only if closing input requests it.
    std::condition_variable_any().wait(lock, call.endWait.get_token(), [] { return false; });
    return echo(c);
  });
  s.initialize("2025-11-25");
  s.call(1, "list_themes", Json::object());
  s.closeInput();
  std::vector<Json> answers = s.rest();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0]["id"], 1);
  EXPECT_EQ(answers[0]["result"]["isError"], false);
}

TEST(ServerTest, AnIDInUseByARunningCallIsRefused) {
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  // Holds every call until release is set, so the first call with id "a" is still running while
  // the next three messages arrive.
  Session s([&](const ToolCommand& c, CallContext&) {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return release; });
    return echo(c);
  });
  s.initialize("2025-11-25");
  s.call("a", "list_themes", Json::object());
  s.send(Json{{"jsonrpc", "2.0"}, {"id", "a"}, {"method", "ping"}});
  s.call("a", "list_themes", Json::object());
  s.call("a", "list_drafts", {{"count", 0}});
  // A ping, a second call and a call with an out-of-range count all reuse "a". Each gets -32600,
  // not an argument error, so the id check comes first.
  for (int i = 0; i < 3; ++i) {
    Json r = s.next();
    EXPECT_EQ(r["id"], "a");
    EXPECT_EQ(r["error"]["code"], -32600) << r;
  }
  {
    std::lock_guard lock(mu);
    release = true;
  }
  cv.notify_all();
  Json answer = s.next();
  EXPECT_EQ(answer["id"], "a");
  EXPECT_EQ(answer["result"]["isError"], false) << answer;
  s.closeInput();
  EXPECT_TRUE(s.rest().empty());
}

TEST(ServerTest, ALoneSurrogateBecomesTheReplacementCharacter) {
  Session s([](const ToolCommand& c, CallContext&) { return echo(c); });
  s.initialize("2025-11-25");
  // Sent as raw text so that the lone high-surrogate escape reaches the server as written. The
  // server mends it to U+FFFD, whose UTF-8 bytes EF BF BD end the stdin, and warns once.
  s.sendLine(R"({"jsonrpc":"2.0","id":1,"method":"tools/call",)"
             R"("params":{"name":"convert_markdown","arguments":{"markdown":"# 表情\ud83d"}}})");
  Json r = s.next();
  ASSERT_EQ(r["id"], 1) << r;
  EXPECT_EQ(r["result"]["structuredContent"]["stdin"], "# 表情\xEF\xBF\xBD") << r;
  ASSERT_EQ(s.warnings().size(), 1u);
  EXPECT_NE(s.warnings()[0].find("U+FFFD"), std::string::npos) << s.warnings()[0];
  // A whole pair is left alone, and warns of nothing.
  s.sendLine(R"({"jsonrpc":"2.0","id":2,"method":"tools/call",)"
             R"("params":{"name":"convert_markdown","arguments":{"markdown":"\ud83d\ude00"}}})");
  EXPECT_EQ(s.next()["result"]["structuredContent"]["stdin"], "\xF0\x9F\x98\x80");
  EXPECT_EQ(s.warnings().size(), 1u);
}

TEST(ServerTest, AMessageRefusedUnreadIsAnsweredWithItsID) {
  struct Case {
    std::string line;
    int code;
    Json id;
  };
  const std::string padding(300, 'x');
  // Broken JSON gets -32700, with the id when it comes before the break and null when it comes
  // after. Lines over the 200-byte bound get -32600, with the id only when it lies in the head the
  // reader keeps.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":7,"method":"ping")", -32700, 7},
      {R"({"jsonrpc":"2.0","id":"q","method":ping})", -32700, "q"},
      {R"({"jsonrpc":"2.0","method":ping,"id":8})", -32700, nullptr},
      {R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":")" + padding + R"("}})",
       -32600, 9},
      {R"({"params":{"name":")" + padding + R"("},"id":10})", -32600, nullptr},
  };
  Session s([](const ToolCommand& c, CallContext&) { return echo(c); }, 200);
  s.initialize("2025-11-25");
  for (const Case& c : cases) {
    s.sendLine(c.line);
    Json r = s.next();
    EXPECT_EQ(r["error"]["code"], c.code) << c.line;
    EXPECT_EQ(r["id"], c.id) << c.line;
  }
}

}  // namespace
}  // namespace quillo::mcp
