/*
 * Turns the command tree into a completion script for bash, zsh, fish or PowerShell. `collect`
 * walks the tree once into a flat list of `Node`s, each keyed by its full command path. Each
 * shell's writer then emits that list as lookup tables keyed by path, or by "path|flag" for
 * values. It also emits a loop that rebuilds the path from the words typed so far and chooses what
 * to offer at the cursor. Every literal placed in a script goes through that shell's quoting
 * helper.
 */
#include "cli/completion.h"

#include "cli/io.h"

namespace quillo::cli {

namespace {

// What a script needs to know about one command of the tree.
struct Node {
  std::string path;                                           // "quillo wechat"
  std::vector<std::pair<std::string, std::string>> commands;  // name, short text
  // Own flags come first, then the persistent flags of this command and each ancestor up to the
  // root.
  std::vector<const Flag*> flags;                             // own and inherited
  const ValueCompletion* args = nullptr;                      // positional words
  // The words every shell offers, worked out once: subcommand names, flag
  // words ("--name" and "-n"), and those of the flags that take a value.
  std::vector<std::string> commandNames;
  std::vector<std::string> flagWords;
  std::vector<std::string> valueFlagWords;
};

// The long word always comes first and the short word only when a shorthand is set; the zsh and
// PowerShell flag lists keep this order.
std::vector<std::string> flagWords(const Flag& f) {
  std::vector<std::string> words{"--" + f.name};
  if (f.shorthand != 0) words.push_back(std::string("-") + f.shorthand);
  return words;
}

// The value completions of one command: (flag word or "" for positional
// words, what to offer).
std::vector<std::pair<std::string, const ValueCompletion*>> valueCompletions(const Node& n) {
  std::vector<std::pair<std::string, const ValueCompletion*>> out;
  // The positional entry is keyed "" so that the scripts' lookup of "path|" with an empty flag
  // finds it.
  if (n.args != nullptr && !n.args->empty()) out.emplace_back("", n.args);
  for (const Flag* f : n.flags) {
    // Flags that take no value or offer no completion get no entry here, so the scripts fall back
    // to file names for their values.
    if (!f->takesValue() || f->completion.empty()) continue;
    out.emplace_back("--" + f->name, &f->completion);
    if (f->shorthand != 0) out.emplace_back(std::string("-") + f->shorthand, &f->completion);
  }
  return out;
}

// Pre-order walk, so the root's node comes first. Each node holds pointers into the command tree,
// which must outlive the returned list.
void collect(const Command& cmd, std::vector<Node>& out) {
  Node node;
  node.path = cmd.commandPath();
  node.args = &cmd.argsCompletion();
  for (const auto& c : cmd.commands()) {
    // Hidden subcommands are neither offered nor walked into (see the matching test below), so
    // their own subtrees never get nodes.
    if (!c->hidden()) node.commands.emplace_back(c->name(), c->shortText());
  }
  auto addFlags = [&](const FlagSet& set) {
    for (const auto& f : set.all()) node.flags.push_back(f.get());
  };
  addFlags(cmd.flags());
  // The walk starts at `cmd` itself, so this command's persistent flags are added as well as those
  // inherited from ancestors.
  for (const Command* c = &cmd; c != nullptr; c = c->parent()) {
    addFlags(c->persistentFlags());
  }
  for (const auto& [name, text] : node.commands) node.commandNames.push_back(name);
  for (const Flag* f : node.flags) {
    for (auto& word : flagWords(*f)) {
      // Both the long and short word of a value-taking flag land here; the path loops use this
      // list to skip the flag's next word.
      if (f->takesValue()) node.valueFlagWords.push_back(word);
      node.flagWords.push_back(std::move(word));
    }
  }
  out.push_back(std::move(node));
  for (const auto& c : cmd.commands()) {
    if (!c->hidden()) collect(*c, out);
  }
}

// A POSIX shell word in single quotes.
std::string shQuote(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      // Closes the quote, adds an escaped quote and reopens: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// A fish word in single quotes.
std::string fishQuote(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

// A PowerShell word in single quotes.
std::string psQuote(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    // PowerShell doubles a quote inside a single-quoted string: it's becomes 'it''s'.
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// A directory as a POSIX shell word, "~/" standing for the home directory.
std::string shDir(std::string_view dir) {
  // A tilde inside quotes is not expanded, so "~/x" is written as "$HOME"/'x' to let the shell
  // expand the home directory. Other paths, including a bare "~", are quoted as they are.
  if (dir.starts_with("~/")) return "\"$HOME\"/" + shQuote(dir.substr(2));
  return shQuote(dir);
}

// Lines with no line breaks, for descriptions.
std::string oneLine(std::string_view s) {
  std::string out;
  // Each break or tab becomes exactly one space, so the length is kept and a description never
  // splits a script line.
  for (char c : s) out += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
  return out;
}

std::string joinWords(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// Shell functions `<prefix>_commands`, `<prefix>_flags` and
// `<prefix>_value_flags` printing, for a command path, its subcommand names,
// flag words and value-taking flag words. Shared by bash and zsh.
std::string posixTables(const std::vector<Node>& nodes, const std::string& prefix) {
  std::string out;
  // The pointer to member lets one lambda write all three tables, each picking a different word
  // list from every node.
  auto table = [&](const char* what, std::vector<std::string> Node::*words) {
    out += prefix + "_" + what + "() {\n    case \"$1\" in\n";
    for (const Node& n : nodes) {
      // For example `'quillo wechat') echo 'publish themes' ;;`. A path not in the table prints
      // nothing.
      out += "        " + shQuote(n.path) + ") echo " + shQuote(joinWords(n.*words)) + " ;;\n";
    }
    out += "    esac\n}\n\n";
  };
  table("commands", &Node::commandNames);
  table("flags", &Node::flagWords);
  table("value_flags", &Node::valueFlagWords);
  // `<prefix>_values PATH FLAG` prints, one per line, what to offer for the
  // value of FLAG ("" for a positional word) of the command at PATH.
  out += prefix + "_file_stems() {\n";
  out += "    local suffix=\"$1\" dir f\n    shift\n";
  // Under zsh an unmatched glob would otherwise be an error. With null_glob it expands to nothing.
  out += "    [[ -n \"$ZSH_VERSION\" ]] && setopt local_options null_glob\n";
  out += "    for dir in \"$@\"; do\n";
  out += "        for f in \"$dir\"/*\"$suffix\"; do\n";
  // Bash leaves an unmatched pattern as literal text, which fails the -e test and is skipped.
  out += "            [[ -e \"$f\" ]] || continue\n";
  // Strips the directory and then the suffix, so dir/name.yaml with suffix .yaml prints name.
  out += "            f=\"${f##*/}\"\n            printf '%s\\n' \"${f%\"$suffix\"}\"\n";
  out += "        done\n    done\n}\n\n";
  out += prefix + "_values() {\n    case \"$1|$2\" in\n";
  for (const Node& n : nodes) {
    for (const auto& [word, c] : valueCompletions(n)) {
      // The key joins path and flag word with "|". It matches the "$1|$2" the case tests, e.g.
      // 'quillo wechat publish|--timeout'.
      out += "        " + shQuote(n.path + "|" + word) + ")\n";
      if (!c->words.empty()) {
        out += "            printf '%s\\n'";
        for (const auto& w : c->words) out += " " + shQuote(w);
        out += "\n";
      }
      if (!c->fileDirs.empty()) {
        out += "            " + prefix + "_file_stems " + shQuote(c->fileSuffix);
        for (const auto& d : c->fileDirs) out += " " + shDir(d);
        out += "\n";
      }
      out += "            ;;\n";
    }
  }
  out += "    esac\n}\n\n";
  return out;
}

// The loop that finds the command path from the words before the cursor:
// flags are skipped with their values, known subcommand names descend.
std::string posixPathLoop(const std::string& prefix, const std::string& rootName,
                          const std::string& first, const std::string& last) {
  // It walks the words after the program name up to, but not including, the one under the cursor.
  // A value-taking flag without "=" sets skip so that its value is not read as a subcommand, and
  // valflag remembers that flag. A word descends only when it is a listed subcommand of the
  // current path; other words count as positional. The word lists are padded with spaces so that
  // only whole words match.
  return "    local cmdpath=" + shQuote(rootName) + " word i skip=0 valflag=\n" +
         "    for (( i = " + first + " + 1; i < " + last + "; i++ )); do\n" +
         "        word=\"${words[i]}\"\n"
         "        if (( skip )); then skip=0; continue; fi\n"
         "        case \"$word\" in\n"
         "            --) break ;;\n"
         "            -*=*) ;;\n"
         "            -*) [[ \" $(" +
         prefix +
         "_value_flags \"$cmdpath\") \" == *\" $word \"* ]] && skip=1 && valflag=\"$word\" ;;\n" +
         "            *) [[ \" $(" + prefix +
         "_commands \"$cmdpath\") \" == *\" $word \"* ]] && cmdpath=\"$cmdpath $word\" ;;\n" +
         "        esac\n"
         "    done\n";
}

std::string bashScript(const Command& root, const std::vector<Node>& nodes) {
  std::string name = root.name();
  std::string prefix = "__" + name;
  std::string out = "# bash completion for " + name + "\n# Load it with: source <(" + name +
                    " completion bash)\n\n";
  out += posixTables(nodes, prefix);
  out += prefix + "_complete() {\n";
  // COMP_WORDS is copied into `words` so the shared loop reads the same array name as in zsh.
  // Index 0 is the program, hence the start at 0 + 1.
  out += "    local -a words=(\"${COMP_WORDS[@]}\")\n";
  out += "    local cur=\"${COMP_WORDS[COMP_CWORD]}\"\n";
  out += posixPathLoop(prefix, name, "0", "COMP_CWORD");
  out += "    COMPREPLY=()\n";
  out += "    # The value of a flag: its known values, else file name completion.\n";
  // Skip still being set after the loop means the word under the cursor is the value of valflag.
  out += "    if (( skip )); then\n";
  // When the flag has no known values COMPREPLY stays empty, and `-o default` on the complete line
  // makes bash offer file names instead.
  out += "        COMPREPLY=( $(compgen -W \"$(" + prefix +
         "_values \"$cmdpath\" \"$valflag\")\" -- \"$cur\") )\n";
  out += "        return 0\n    fi\n";
  out += "    if [[ \"$cur\" == -* ]]; then\n";
  out +=
      "        COMPREPLY=( $(compgen -W \"$(" + prefix + "_flags \"$cmdpath\")\" -- \"$cur\") )\n";
  out += "    else\n";
  // A non-flag word may be a subcommand name or a positional value, so both lists are offered
  // together.
  out += "        COMPREPLY=( $(compgen -W \"$(" + prefix + "_commands \"$cmdpath\") $(" + prefix +
         "_values \"$cmdpath\" '')\" -- \"$cur\") )\n";
  out += "    fi\n";
  out += "}\n\n";
  out += "complete -o default -F " + prefix + "_complete " + name + "\n";
  return out;
}

// A _describe entry: "name:description" with colons in the name escaped.
std::string zshEntry(std::string_view word, std::string_view text) {
  std::string out;
  for (char c : word) {
    // _describe splits an entry at its first unescaped colon, so colons in the word are escaped
    // and only the separator stays bare.
    if (c == ':') out += '\\';
    out += c;
  }
  return shQuote(out + ":" + oneLine(text));
}

std::string zshScript(const Command& root, const std::vector<Node>& nodes) {
  std::string name = root.name();
  std::string prefix = "__" + name;
  std::string out = "#compdef " + name + "\n# zsh completion for " + name +
                    "\n# Load it with: source <(" + name + " completion zsh)\n\n";
  out += posixTables(nodes, prefix);
  // Described entries for _describe, one array per command path.
  out += prefix + "_entries() {\n    case \"$1\" in\n";
  for (const Node& n : nodes) {
    out += "        " + shQuote(n.path) + ")\n";
    out += "            command_entries=(";
    for (const auto& [cmd, text] : n.commands) out += " " + zshEntry(cmd, text);
    out += " )\n            flag_entries=(";
    for (const Flag* f : n.flags) {
      for (const auto& w : flagWords(*f)) out += " " + zshEntry(w, f->usage);
    }
    out += " ) ;;\n";
  }
  out += "    esac\n}\n\n";
  out += "_" + name + "() {\n";
  // Zsh's words array is 1-based with the program at words[1], so the loop starts at 2 and stops
  // before CURRENT.
  out += posixPathLoop(prefix, name, "1", "CURRENT");
  out += "    local -a command_entries flag_entries\n";
  out += "    " + prefix + "_entries \"$cmdpath\"\n";
  out += "    local -a values\n";
  out += "    # The value of a flag: its known values, else file names.\n";
  out += "    if (( skip )); then\n";
  // The (f) flag splits the output at newlines, one offered value per line, because that is how
  // _values prints them.
  out += "        values=( ${(f)\"$(" + prefix + "_values \"$cmdpath\" \"$valflag\")\"} )\n";
  out += "        if (( ${#values} )); then\n            compadd -a values\n";
  out += "        else\n            _files\n        fi\n        return\n    fi\n";
  out += "    if [[ \"${words[CURRENT]}\" == -* ]]; then\n";
  out += "        _describe -t flags 'flag' flag_entries\n";
  out += "    else\n";
  out += "        _describe -t commands 'command' command_entries\n";
  out += "        values=( ${(f)\"$(" + prefix + "_values \"$cmdpath\" '')\"} )\n";
  out += "        (( ${#values} )) && compadd -a values\n";
  out += "    fi\n";
  out += "}\n\n";
  // When zsh loads the file as an autoloaded function, the function runs at once. When the file is
  // sourced, compdef registers it instead.
  out += "if [[ \"$funcstack[1]\" == \"_" + name + "\" ]]; then\n";
  out += "    _" + name + " \"$@\"\nelse\n    compdef _" + name + " " + name + "\nfi\n";
  return out;
}

std::string fishScript(const Command& root, const std::vector<Node>& nodes) {
  std::string name = root.name();
  std::string prefix = "__" + name;
  std::string out = "# fish completion for " + name + "\n# Load it with: " + name +
                    " completion fish | source\n\n";
  // Fish needs no flag-word table: flags are declared below with `complete -l`/`-s`, and only the
  // path loop needs commands and value flags.
  auto table = [&](const char* what, std::vector<std::string> Node::*words) {
    out += "function " + prefix + "_" + what + "\n    switch $argv[1]\n";
    for (const Node& n : nodes) {
      const std::vector<std::string>& w = n.*words;
      out += "        case " + fishQuote(n.path) + "\n";
      if (!w.empty()) {
        out += "            printf '%s\\n'";
        for (const auto& x : w) out += " " + fishQuote(x);
        out += "\n";
      }
    }
    out += "    end\nend\n\n";
  };
  table("commands", &Node::commandNames);
  table("value_flags", &Node::valueFlagWords);
  out += "function " + prefix + "_path\n";
  // -opc yields the tokens before the cursor, already split. The first token is the program and is
  // dropped, because the path starts as its name.
  out += "    set -l tokens (commandline -opc)\n";
  out += "    set -l cmdpath " + fishQuote(name) + "\n";
  out += "    set -e tokens[1]\n";
  out += "    set -l skip 0\n";
  out += "    for t in $tokens\n";
  out += "        if test $skip -eq 1\n            set skip 0\n            continue\n        end\n";
  out += "        switch $t\n";
  out += "            case '--'\n                break\n";
  out += "            case '-*=*'\n";
  out += "            case '-*'\n";
  // The `--` stops `contains` from reading a flag-like token as its own option.
  out += "                if contains -- $t (" + prefix + "_value_flags $cmdpath)\n";
  out += "                    set skip 1\n                end\n";
  out += "            case '*'\n";
  out += "                if contains -- $t (" + prefix + "_commands $cmdpath)\n";
  out += "                    set cmdpath \"$cmdpath $t\"\n                end\n";
  out += "        end\n    end\n    echo $cmdpath\nend\n\n";
  // Each completion rule below is guarded by this test, so it applies only when the rebuilt path
  // equals that node's path exactly.
  out += "function " + prefix + "_at\n    test (" + prefix + "_path) = \"$argv[1]\"\nend\n\n";
  // What to offer for a flag's value ("" for a positional word).
  out += "function " + prefix + "_values\n    switch \"$argv[1]|$argv[2]\"\n";
  for (const Node& n : nodes) {
    for (const auto& [word, c] : valueCompletions(n)) {
      out += "        case " + fishQuote(n.path + "|" + word) + "\n";
      if (!c->words.empty()) {
        out += "            printf '%s\\n'";
        for (const auto& w : c->words) out += " " + fishQuote(w);
        out += "\n";
      }
      for (const auto& d : c->fileDirs) {
        std::string dir = d.starts_with("~/") ? "$HOME/" + fishQuote(d.substr(2)) : fishQuote(d);
        // In a fish `for` an unmatched glob expands to nothing, so a missing directory or no match
        // offers nothing. `basename` strips the directory and the suffix.
        out += "            for f in " + dir + "/*" + fishQuote(c->fileSuffix) + "\n";
        out += "                basename $f " + fishQuote(c->fileSuffix) + "\n            end\n";
      }
    }
  }
  out += "    end\nend\n\n";
  // Erasing first drops rules already loaded for the program, so sourcing the script twice does
  // not double them. `-f` then turns off file names wherever no rule offers them.
  out += "complete -c " + name + " -e\n";
  out += "complete -c " + name + " -f\n";
  for (const Node& n : nodes) {
    // The path is quoted twice: once as an argument of `_at` inside the condition, and once for
    // the condition string that fish runs as a command.
    std::string cond = fishQuote(prefix + "_at " + fishQuote(n.path));
    if (n.args != nullptr && !n.args->empty()) {
      out += "complete -c " + name + " -n " + cond + " -a " +
             fishQuote("(" + prefix + "_values " + fishQuote(n.path) + " '')") + "\n";
    }
    for (const auto& [c, text] : n.commands) {
      out += "complete -c " + name + " -n " + cond + " -a " + fishQuote(c) + " -d " +
             fishQuote(oneLine(text)) + "\n";
    }
    for (const Flag* f : n.flags) {
      out += "complete -c " + name + " -n " + cond + " -l " + fishQuote(f->name);
      if (f->shorthand != 0) out += " -s " + fishQuote(std::string(1, f->shorthand));
      if (f->takesValue() && !f->completion.empty()) {
        // The long flag word is used as the key; valueCompletions adds the long word for every
        // flag it lists, so that key always exists when a completion is set.
        out += " -r -f -a " +
               fishQuote("(" + prefix + "_values " + fishQuote(n.path) + " --" + f->name + ")");
      } else if (f->takesValue()) {
        // `-r -F`: the flag needs a value, and file names are offered for it despite the global
        // `-f`.
        out += " -r -F";
      }
      out += " -d " + fishQuote(oneLine(f->usage)) + "\n";
    }
  }
  return out;
}

std::string powershellScript(const Command& root, const std::vector<Node>& nodes) {
  std::string name = root.name();
  std::string out = "# powershell completion for " + name + "\n# Load it with: " + name +
                    " completion powershell | Out-String | Invoke-Expression\n\n";
  out += "Register-ArgumentCompleter -CommandName " + psQuote(name) + " -Native -ScriptBlock {\n";
  out += "    param($WordToComplete, $CommandAst, $CursorPosition)\n";
  out += "    $commands = @{\n";
  for (const Node& n : nodes) {
    out += "        " + psQuote(n.path) + " = @(";
    bool first = true;
    for (const auto& [c, text] : n.commands) {
      out += std::string(first ? "" : ", ") + "@{n = " + psQuote(c) +
             "; d = " + psQuote(oneLine(text.empty() ? c : text)) + "}";
      first = false;
    }
    out += ")\n";
  }
  out += "    }\n    $flags = @{\n";
  for (const Node& n : nodes) {
    out += "        " + psQuote(n.path) + " = @(";
    bool first = true;
    for (const Flag* f : n.flags) {
      for (const auto& w : flagWords(*f)) {
        out += std::string(first ? "" : ", ") + "@{n = " + psQuote(w) +
               "; d = " + psQuote(oneLine(f->usage.empty() ? w : f->usage)) + "}";
        first = false;
      }
    }
    out += ")\n";
  }
  out += "    }\n    $valueFlags = @{\n";
  for (const Node& n : nodes) {
    out += "        " + psQuote(n.path) + " = @(";
    bool first = true;
    for (const auto& w : n.valueFlagWords) {
      out += std::string(first ? "" : ", ") + psQuote(w);
      first = false;
    }
    out += ")\n";
  }
  out += "    }\n    # What to offer for a flag's value (\"\" for a positional word).\n";
  out += "    $values = @{\n";
  for (const Node& n : nodes) {
    for (const auto& [word, c] : valueCompletions(n)) {
      out += "        " + psQuote(n.path + "|" + word) + " = @{words = @(";
      bool first = true;
      for (const auto& w : c->words) {
        out += std::string(first ? "" : ", ") + psQuote(w);
        first = false;
      }
      out += "); dirs = @(";
      first = true;
      for (const auto& d : c->fileDirs) {
        std::string dir =
            d.starts_with("~/") ? "(Join-Path $HOME " + psQuote(d.substr(2)) + ")" : psQuote(d);
        out += std::string(first ? "" : ", ") + dir;
        first = false;
      }
      out += "); suffix = " + psQuote(c->fileSuffix) + "}\n";
    }
  }
  out += "    }\n";
  out += "    function Get-Values($key) {\n";
  // Unknown keys give an empty list. Directories that do not exist are skipped, and file names are
  // returned with the suffix cut off.
  out += "        $v = $values[$key]\n        if ($null -eq $v) { return @() }\n";
  out += "        $names = @($v.words)\n";
  out += "        foreach ($d in $v.dirs) {\n";
  out += "            if (Test-Path -LiteralPath $d -PathType Container) {\n";
  out +=
      "                $names += @(Get-ChildItem -LiteralPath $d -File | Where-Object { "
      "$_.Name.EndsWith($v.suffix) } | ForEach-Object { "
      "$_.Name.Substring(0, $_.Name.Length - $v.suffix.Length) })\n";
  out += "            }\n        }\n        return $names\n    }\n";
  out += "    # Words before the one under the cursor, the program name excluded.\n";
  // The word being typed ends exactly at the cursor, so `-lt` leaves it out. Skip 1 then drops the
  // program name.
  out +=
      "    $words = @($CommandAst.CommandElements | Where-Object { $_.Extent.EndOffset -lt "
      "$CursorPosition } | ForEach-Object { $_.Extent.Text })\n";
  out += "    $path = " + psQuote(name) + "\n";
  out += "    $skip = $false\n    $valueFlag = ''\n";
  out += "    foreach ($word in ($words | Select-Object -Skip 1)) {\n";
  out += "        if ($skip) { $skip = $false; continue }\n";
  out += "        if ($word -eq '--') { break }\n";
  out += "        if ($word.StartsWith('-')) {\n";
  // A flag written with "=" carries its value, so it never makes the next word a value.
  out +=
      "            if (-not $word.Contains('=') -and $valueFlags[$path] -contains $word) "
      "{ $skip = $true; $valueFlag = $word }\n";
  out += "            continue\n        }\n";
  out += "        foreach ($c in $commands[$path]) {\n";
  // Only a listed subcommand of the current path descends; other words are positional and leave
  // the path as it is.
  out += "            if ($c.n -eq $word) { $path = \"$path $word\"; break }\n";
  out += "        }\n    }\n";
  out += "    # A flag value: its known values, else file name completion.\n";
  out += "    if ($skip) {\n";
  out += "        foreach ($n in (Get-Values \"$path|$valueFlag\")) {\n";
  out += "            if ($n -like \"$WordToComplete*\") {\n";
  out +=
      "                [System.Management.Automation.CompletionResult]::new($n, $n, "
      "'ParameterValue', $n)\n";
  out += "            }\n        }\n        return\n    }\n";
  // Positional values are wrapped as n/d pairs so that they share the shape of command entries in
  // the loop below.
  out +=
      "    $candidates = if ($WordToComplete.StartsWith('-')) { $flags[$path] } else "
      "{ @($commands[$path]) + @(Get-Values \"$path|\" | ForEach-Object { @{n = $_; d = $_} }) }\n";
  out += "    foreach ($c in $candidates) {\n";
  out += "        if ($c.n -like \"$WordToComplete*\") {\n";
  out +=
      "            [System.Management.Automation.CompletionResult]::new($c.n, $c.n, "
      "'ParameterValue', $c.d)\n";
  out += "        }\n    }\n}\n";
  return out;
}

Result printScript(Command& cmd, std::string_view shell) {
  // The script is always built from the root, whichever subcommand runs it, and goes to the
  // command's output descriptor.
  return writeText(cmd.outFd(), completionScript(cmd.root(), shell));
}

}  // namespace

std::string completionScript(const Command& root, std::string_view shell) {
  std::vector<Node> nodes;
  // The node list is rebuilt on each call, so the script follows the tree as it stands at that
  // moment.
  collect(root, nodes);
  if (shell == "bash") return bashScript(root, nodes);
  if (shell == "zsh") return zshScript(root, nodes);
  if (shell == "fish") return fishScript(root, nodes);
  if (shell == "powershell") return powershellScript(root, nodes);
  // Any other shell name gives an empty string, not an error.
  return {};
}

std::unique_ptr<Command> newCompletionCommand(const std::string& programName) {
  auto completion = std::make_unique<Command>(
      "completion", "Generate the autocompletion script for the specified shell",
      "Generate the autocompletion script for the specified shell.\n"
      "See each sub-command's help for how to load the generated script.");
  struct Shell {
    const char* name;
    const char* howTo;
  };
  // In each text, %s is replaced by the program name when the subcommand's long help is built.
  static constexpr Shell kShells[] = {
      {"bash",
       "To load completions in your current shell session:\n\n"
       "\tsource <(%s completion bash)\n"},
      {"zsh",
       "To load completions in your current shell session:\n\n"
       "\tsource <(%s completion zsh)\n"},
      {"fish",
       "To load completions in your current shell session:\n\n"
       "\t%s completion fish | source\n"},
      {"powershell",
       "To load completions in your current shell session:\n\n"
       "\t%s completion powershell | Out-String | Invoke-Expression\n"},
  };
  for (const Shell& shell : kShells) {
    std::string name = shell.name;
    auto cmd =
        std::make_unique<Command>(name, "Generate the autocompletion script for " + name,
                                  "Generate the autocompletion script for " + name + ".\n\n" +
                                      base::format(shell.howTo, programName.c_str()));
    cmd->setArgs(NoArgs());
    cmd->setRun(
        [name](Command& c, const std::vector<std::string>&) { return printScript(c, name); });
    completion->addCommand(std::move(cmd));
  }
  return completion;
}

}  // namespace quillo::cli
