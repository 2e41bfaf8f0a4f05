// A small generic command tree: nested commands with use/short/long texts,
// local and persistent (inherited) flags, a positional-argument rule, a run
// handler, a persistent pre-run hook, generated help (-h/--help and a `help`
// command) and a `completion` command for bash, zsh, fish and powershell.
// It prints no error text of its own: every failure comes back as an error
// value for the caller to report.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cli/flags.h"

namespace quillo::cli {

class Command;

using Result = std::expected<void, base::Error>;
// A handler gets its command (for flags and streams) and the positional
// arguments left after flag parsing.
using RunFunc = std::function<Result(Command& cmd, const std::vector<std::string>& args)>;
// Extra advice for a word a command does not take, given the command and the word.
using ArgsHintFunc = std::function<std::string(const Command& cmd, std::string_view word)>;

// How many positional arguments a command takes.
struct ArgsRule {
  enum class Kind { kArbitrary, kNone, kExact };
  Kind kind = Kind::kArbitrary;
  int count = 0;
};
inline ArgsRule ArbitraryArgs() { return {}; }
// Fails on the first word with "unknown command %q for %q".
inline ArgsRule NoArgs() { return {ArgsRule::Kind::kNone, 0}; }
// Fails with "accepts %d arg(s), received %d".
inline ArgsRule ExactArgs(int n) { return {ArgsRule::Kind::kExact, n}; }

class Command {
 public:
  Command(std::string use, std::string shortText, std::string longText = {});
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // The first word of the use text.
  std::string name() const;
  const std::string& use() const { return use_; }
  const std::string& shortText() const { return short_; }
  const std::string& longText() const { return long_; }
  // "quillo wechat draft".
  std::string commandPath() const;

  // Adds `child` after the existing subcommands and returns it.
  Command& addCommand(std::unique_ptr<Command> child);
  const std::vector<std::unique_ptr<Command>>& commands() const { return children_; }
  Command* parent() const { return parent_; }
  Command& root();
  // The direct subcommand called `name`, or nullptr.
  Command* findChild(std::string_view name) const;

  // Flags of this command only, and flags it passes to every subcommand.
  FlagSet& flags() { return flags_; }
  FlagSet& persistentFlags() { return persistent_; }
  const FlagSet& flags() const { return flags_; }
  const FlagSet& persistentFlags() const { return persistent_; }
  // Every flag this command accepts: its own, then those inherited.
  FlagScope flagScope() const;

  // Parsed values of a flag this command accepts (own or inherited). Asking
  // for an undeclared flag is a programming error and gives false / "".
  bool getBool(std::string_view name) const;
  const std::string& getString(std::string_view name) const;
  bool changed(std::string_view name) const;

  void setArgs(ArgsRule rule) { args_ = rule; }
  const ArgsRule& args() const { return args_; }
  // Appended, after a blank line, to the "unknown command" failure of a
  // command that takes no words, e.g. to say which flag takes a file.
  void setArgsHint(ArgsHintFunc hint) { argsHint_ = std::move(hint); }
  // What completion offers for the command's positional words.
  void setArgsCompletion(ValueCompletion c) { argsCompletion_ = std::move(c); }
  const ValueCompletion& argsCompletion() const { return argsCompletion_; }
  void setRun(RunFunc run) { run_ = std::move(run); }
  bool runnable() const { return static_cast<bool>(run_); }
  // Runs before the handler of this command and of every subcommand (the
  // nearest one up the tree wins), after arguments were checked.
  void setPersistentPreRun(RunFunc hook) { preRun_ = std::move(hook); }
  // Hidden commands work but are left out of help, suggestions and completion.
  void setHidden(bool hidden) { hidden_ = hidden; }
  bool hidden() const { return hidden_; }

  // Streams as file descriptors; unset ones come from the parent, and at the
  // root default to 0, 1 and 2.
  int inFd() const;
  int outFd() const;
  int errFd() const;
  void setIn(int fd) { in_ = fd; }
  void setOut(int fd) { out_ = fd; }
  void setErr(int fd) { err_ = fd; }

  // The generated help text.
  std::string helpText() const;
  // Writes the help text to this command's output stream.
  Result printHelp() const;

  // Runs the tree on `args` (program name excluded). Call it on the root.
  // Steps: add the default help and completion commands; find the command
  // named by the leading words (at the root an unknown first word fails here,
  // before any flag is parsed); parse flags (stopping at the first bad one);
  // on -h/--help print help and stop; check the positional arguments; run the
  // persistent pre-run hook; run the handler. A command without a handler
  // prints its help.
  //
  // Unlike other commands, the root checks for an unknown first word even
  // before flags are parsed, so a typo is reported as such and not as a flag
  // problem further along.
  Result execute(const std::vector<std::string>& args);

  // The command named by the leading words of `args` (flags and their values
  // skipped), starting here; those words are removed from `args`.
  Command* findCommand(std::vector<std::string>& args);

 private:
  void addDefaultCommands();
  Result checkArgs(const std::vector<std::string>& args) const;
  const Flag* findFlag(std::string_view name) const;

  std::string use_, short_, long_;
  Command* parent_ = nullptr;
  std::vector<std::unique_ptr<Command>> children_;
  FlagSet flags_;
  FlagSet persistent_;
  ArgsRule args_;
  ArgsHintFunc argsHint_;
  ValueCompletion argsCompletion_;
  RunFunc run_;
  RunFunc preRun_;
  bool hidden_ = false;
  int in_ = -1, out_ = -1, err_ = -1;
};

// "unknown command %q for %q", plus "\n\nDid you mean this?\n" and one
// "\t<name>\n" line per suggestion from `parent`'s subcommands.
base::Error unknownCommandError(const Command& parent, std::string_view word, bool suggest);

// Names of `parent`'s visible subcommands close to `word`: edit distance at
// most 2 ignoring case, or `word` is a prefix ignoring case; then the paths
// below `parent` ("wechat convert") of deeper commands named `word`. Never
// `help`.
std::vector<std::string> suggestionsFor(const Command& parent, std::string_view word);

// Edit distance of two texts, byte by byte, ASCII letters compared without case.
size_t editDistanceIgnoringCase(std::string_view a, std::string_view b);

}  // namespace quillo::cli
