/*
 * Runs a tree of commands. execute uses findCommand to follow the leading non-flag words down the
 * tree, then parses flags against the chosen command's own and inherited flags. It then either
 * prints help or checks the positional arguments, runs the nearest persistent pre-run hook and
 * runs the handler. Word scanning uses the same flagScope as parsing, so a flag's value is never
 * taken for a command name. Streams, inherited flags and the root are found through the parent_
 * pointers that addCommand sets.
 */
#include "cli/command.h"

#include "cli/completion.h"
#include "cli/io.h"

namespace quillo::cli {

namespace {

// Whether `word` is a flag that takes the next word as its value, as far as
// the flags of `cmd` tell. An unknown flag is assumed to take one, so its
// value is not mistaken for a command name.
bool consumesNextWord(const FlagScope& scope, const std::string& word) {
  // "--name=value" carries its own value, so the next word stays free.
  if (word.find('=') != std::string::npos) return false;
  if (word.starts_with("--")) {
    const Flag* f = scope.lookup(std::string_view(word).substr(2));
    return f == nullptr || f->takesValue();
  }
  // Only a dash and one letter is looked up; grouped letters such as "-ab" are taken as not
  // consuming the next word.
  if (word.size() == 2 && word[0] == '-') {
    const Flag* f = scope.lookupShort(word[1]);
    return f == nullptr || f->takesValue();
  }
  return false;
}

// The words of `args` that are not flags or flag values, up to "--".
std::vector<std::string> commandWords(const Command& cmd, const std::vector<std::string>& args) {
  FlagScope scope = cmd.flagScope();
  std::vector<std::string> words;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (s == "--") break;
    if (s.starts_with("-")) {
      // The value word is skipped as well, so in "--out draft" the word "draft" is never read as a
      // subcommand.
      if (consumesNextWord(scope, s)) ++i;
      continue;
    }
    if (!s.empty()) words.push_back(s);
  }
  return words;
}

// Removes the first command word equal to `word`, skipping flag values.
void removeCommandWord(const Command& cmd, std::vector<std::string>& args,
                       const std::string& word) {
  FlagScope scope = cmd.flagScope();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (s == "--") return;
    if (s.starts_with("-")) {
      if (consumesNextWord(scope, s)) ++i;
      continue;
    }
    if (s == word) {
      // Only the first matching command word is erased; flags and their values stay in place for
      // parsing later.
      args.erase(args.begin() + static_cast<ptrdiff_t>(i));
      return;
    }
  }
}

Result helpCommandRun(Command& cmd, const std::vector<std::string>& args) {
  Command& root = cmd.root();
  std::vector<std::string> rest = args;
  Command* target = root.findCommand(rest);
  // findCommand stays at the root when the first word names no subcommand, and leftover words then
  // mean an unknown topic. "help nope" prints a notice and the root help; a bare "help" prints the
  // root help alone.
  bool unknown = target == &root && !commandWords(root, rest).empty();
  if (unknown) {
    std::string topic;
    for (const auto& a : args) topic += (topic.empty() ? "" : " ") + a;
    (void)writeText(cmd.outFd(), "Unknown help topic " + base::quote(topic) + "\n\n");
    target = &root;
  }
  (void)writeText(cmd.outFd(), target->helpText());
  return {};
}

}  // namespace

Command::Command(std::string use, std::string shortText, std::string longText)
    : use_(std::move(use)), short_(std::move(shortText)), long_(std::move(longText)) {
  // Every command gets its own -h/--help flag, which execute reads after parsing.
  flags_.addBool("help", 'h', false, "help for " + name());
}

std::string Command::name() const {
  // With no space, find gives npos and substr returns the whole use text.
  size_t end = use_.find(' ');
  return use_.substr(0, end);
}

std::string Command::commandPath() const {
  if (parent_ == nullptr) return name();
  return parent_->commandPath() + " " + name();
}

Command& Command::addCommand(std::unique_ptr<Command> child) {
  // parent_ is set before storing, because commandPath, root, flagScope and the stream lookups all
  // walk it.
  child->parent_ = this;
  children_.push_back(std::move(child));
  return *children_.back();
}

Command& Command::root() {
  Command* c = this;
  while (c->parent_ != nullptr) c = c->parent_;
  return *c;
}

Command* Command::findChild(std::string_view name) const {
  for (const auto& c : children_) {
    if (c->name() == name) return c.get();
  }
  return nullptr;
}

FlagScope Command::flagScope() const {
  FlagScope scope;
  scope.add(flags_);
  // The command's own flags are added first, then the persistent sets from this command up to the
  // root, nearest first.
  for (const Command* c = this; c != nullptr; c = c->parent_) scope.add(c->persistent_);
  return scope;
}

const Flag* Command::findFlag(std::string_view name) const { return flagScope().lookup(name); }

bool Command::getBool(std::string_view name) const {
  const Flag* f = findFlag(name);
  return f != nullptr && f->kind == FlagKind::kBool && f->boolValue;
}

const std::string& Command::getString(std::string_view name) const {
  // A static empty string keeps the returned reference valid when the flag is missing or not a
  // string flag.
  static const std::string kEmpty;
  const Flag* f = findFlag(name);
  return f != nullptr && f->kind == FlagKind::kString ? f->stringValue : kEmpty;
}

bool Command::changed(std::string_view name) const {
  const Flag* f = findFlag(name);
  return f != nullptr && f->changed;
}

int Command::inFd() const {
  if (in_ >= 0) return in_;
  // Unset streams are asked of the parent in turn; only the root supplies the default 0.
  return parent_ != nullptr ? parent_->inFd() : 0;
}

int Command::outFd() const {
  if (out_ >= 0) return out_;
  return parent_ != nullptr ? parent_->outFd() : 1;
}

int Command::errFd() const {
  if (err_ >= 0) return err_;
  return parent_ != nullptr ? parent_->errFd() : 2;
}

Result Command::printHelp() const { return writeText(outFd(), helpText()); }

Command* Command::findCommand(std::vector<std::string>& args) {
  Command* cmd = this;
  // Each pass removes one command word and descends. For ["wechat", "draft", "x"] it reaches draft
  // and stops there when draft has no child "x", leaving "x" as an argument.
  for (;;) {
    std::vector<std::string> words = commandWords(*cmd, args);
    if (words.empty()) return cmd;
    Command* next = cmd->findChild(words.front());
    if (next == nullptr) return cmd;
    removeCommandWord(*cmd, args, words.front());
    cmd = next;
  }
}

void Command::addDefaultCommands() {
  // A command without subcommands gets neither help nor completion, and existing children with
  // those names are not replaced.
  if (children_.empty()) return;
  if (findChild("completion") == nullptr) addCommand(newCompletionCommand(name()));
  if (findChild("help") == nullptr) {
    auto help = std::make_unique<Command>(
        "help [command]", "Help about any command",
        "Help provides help for any command in the application.\nSimply type " + name() +
            " help [path to command] for full details.");
    help->setRun(helpCommandRun);
    addCommand(std::move(help));
  }
}

Result Command::checkArgs(const std::vector<std::string>& args) const {
  switch (args_.kind) {
    case ArgsRule::Kind::kArbitrary:
      return {};
    case ArgsRule::Kind::kNone:
      if (args.empty()) return {};
      if (argsHint_) {
        return std::unexpected(
            base::newError(unknownCommandError(*this, args.front(), false).text() + "\n\n" +
                           argsHint_(*this, args.front())));
      }
      return std::unexpected(unknownCommandError(*this, args.front(), false));
    case ArgsRule::Kind::kExact:
      if (args.size() != static_cast<size_t>(args_.count)) {
        return std::unexpected(
            base::errorf("accepts %d arg(s), received %zu", args_.count, args.size()));
      }
      return {};
  }
  return {};
}

Result Command::execute(const std::vector<std::string>& args) {
  addDefaultCommands();
  std::vector<std::string> rest = args;
  Command* cmd = findCommand(rest);
  // Only the command execute was called on reports an unknown first word here, with suggestions;
  // below it, leftover words become positional arguments for checkArgs.
  if (cmd == this && !children_.empty()) {
    std::vector<std::string> words = commandWords(*this, rest);
    if (!words.empty()) return std::unexpected(unknownCommandError(*this, words.front(), true));
  }

  auto positional = cmd->flagScope().parse(rest);
  if (!positional) return std::unexpected(positional.error());

  // Help output is not a result: a failed write of it changes nothing.
  if (cmd->getBool("help") || !cmd->runnable()) {
    (void)cmd->printHelp();
    return {};
  }
  if (auto r = cmd->checkArgs(*positional); !r) return r;
  // Only the nearest hook runs, and it receives the target command rather than the command that
  // owns the hook.
  for (Command* c = cmd; c != nullptr; c = c->parent_) {
    if (c->preRun_) {
      if (auto r = c->preRun_(*cmd, *positional); !r) return r;
      break;
    }
  }
  // run_ is set here, since a command without a handler already returned after printing its help.
  return cmd->run_(*cmd, *positional);
}

}  // namespace quillo::cli
