// The generated help text: what the command does, how to call it, its
// subcommands, its own flags and the flags it inherits.
#include <algorithm>

#include "cli/command.h"

namespace quillo::cli {

namespace {

// Only the end is trimmed. This drops the final newline of flagUsages before sections are joined
// with blank lines.
std::string trimTrailingSpace(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t')) s.pop_back();
  return s;
}

// Flag lines sorted by name, usage texts aligned in one column.
std::string flagUsages(std::vector<const Flag*> flags) {
  // Sorts the copy by long name in byte order, so flags are listed independently of the order they
  // were declared.
  std::sort(flags.begin(), flags.end(),
            [](const Flag* a, const Flag* b) { return a->name < b->name; });
  std::vector<std::string> left;
  size_t width = 0;
  for (const Flag* f : flags) {
    std::string l = f->shorthand != 0 ? std::string("  -") + f->shorthand + ", --" + f->name
                                      : "      --" + f->name;
    if (f->kind == FlagKind::kString) l += " string";
    // width is the longest left column. Each usage starts three spaces past it: with width 20, a
    // 14-character left part gets 9 spaces and a 20-character one gets 3.
    width = std::max(width, l.size());
    left.push_back(std::move(l));
  }
  std::string out;
  for (size_t i = 0; i < flags.size(); ++i) {
    const Flag& f = *flags[i];
    out += left[i];
    out.append(width - left[i].size() + 3, ' ');
    out += f.usage;
    // Empty text defaults and false booleans get no default note.
    if (f.kind == FlagKind::kString && !f.defaultText.empty()) {
      out += " (default \"" + f.defaultText + "\")";
    } else if (f.kind == FlagKind::kBool && f.defaultText == "true") {
      out += " (default true)";
    }
    out += '\n';
  }
  return out;
}

std::vector<const Flag*> flagsOf(const FlagSet& set) {
  std::vector<const Flag*> out;
  for (const auto& f : set.all()) out.push_back(f.get());
  return out;
}

}  // namespace

std::string Command::helpText() const {
  // The long description is used when present; otherwise the short one.
  std::string out = trimTrailingSpace(long_.empty() ? short_ : long_);
  if (!out.empty()) out += "\n\n";

  std::vector<const Command*> visible;
  for (const auto& c : children_) {
    if (!c->hidden()) visible.push_back(c.get());
  }

  out += "Usage:";
  // Only a runnable command gets the "[flags]" line, built from the parent's path followed by
  // use_.
  if (runnable()) {
    out += "\n  " + (parent_ != nullptr ? parent_->commandPath() + " " + use_ : use_);
    out += " [flags]";
  }
  if (!visible.empty()) out += "\n  " + commandPath() + " [command]";

  if (!visible.empty()) {
    // The name column is at least 11 wide, plus one space, so the name "wechat" is followed by 6
    // spaces.
    size_t pad = 11;
    for (const Command* c : visible) pad = std::max(pad, c->name().size());
    out += "\n\nAvailable Commands:";
    for (const Command* c : visible) {
      std::string n = c->name();
      out += "\n  " + n + std::string(pad - n.size() + 1, ' ') + c->shortText();
    }
  }

  // Persistent flags this command declares itself count as its own. The "Flags:" heading is
  // printed even when the list is empty.
  std::vector<const Flag*> local = flagsOf(flags_);
  for (const Flag* f : flagsOf(persistent_)) local.push_back(f);
  out += "\n\nFlags:\n" + trimTrailingSpace(flagUsages(local));

  std::vector<const Flag*> inherited;
  // Collects the persistent flags of every ancestor up to the root. flagUsages re-sorts them by
  // name.
  for (const Command* c = parent_; c != nullptr; c = c->parent_) {
    for (const Flag* f : flagsOf(c->persistent_)) inherited.push_back(f);
  }
  if (!inherited.empty()) out += "\n\nGlobal Flags:\n" + trimTrailingSpace(flagUsages(inherited));

  if (!visible.empty()) {
    out +=
        "\n\nUse \"" + commandPath() + " [command] --help\" for more information about a command.";
  }
  out += '\n';
  return out;
}

}  // namespace quillo::cli
