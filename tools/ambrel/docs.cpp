// The man page and the completion scripts, written from the command definitions so that
// they never drift from what the parser accepts.
#include <algorithm>
#include <sstream>

#include "options.h"

namespace ambrel::cli {

namespace {

std::vector<const CLI::App*> commands(const CLI::App& app) {
    return app.get_subcommands([](const CLI::App*) { return true; });
}

// The options a person sees, without the help flag.
std::vector<const CLI::Option*> visibleOptions(const CLI::App& sub, bool positional) {
    return sub.get_options([positional](const CLI::Option* o) {
        return o->get_positional() == positional && !o->get_group().empty() &&
               o->get_name() != "--help";
    });
}

// The value's name as defined, before what the checks add to it.
std::string valueName(const CLI::Option& o) {
    const std::string full = o.get_type_name();
    return full.substr(0, full.find(':'));
}

// Flags have no value name; every option that takes a value is given one.
bool takesValue(const CLI::Option& o) {
    return !valueName(o).empty();
}

// Values that are local files, or may be: offered the files of the folder.
bool namesFiles(const std::string& value) {
    return value == "FILE" || value == "LINK";
}

std::vector<std::string> optionNames(const CLI::Option& o) {
    std::vector<std::string> names;
    for (const std::string& l : o.get_lnames()) {
        names.push_back("--" + l);
    }
    for (const std::string& s : o.get_snames()) {
        names.push_back("-" + s);
    }
    return names;
}

// roff text: a backslash doubled, a line's leading dot or quote escaped, dashes kept.
std::string roff(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else if (lineStart && (c == '.' || c == '\'')) {
            out += "\\&";
            out += c;
        } else {
            out += c;
        }
        lineStart = c == '\n';
    }
    return out;
}

std::string synopsis(const CLI::App& sub) {
    std::string line = "\\fBambrel " + sub.get_name() + "\\fR";
    for (const CLI::Option* o : visibleOptions(sub, false)) {
        const std::string name = o->get_lnames().empty() ? "-" + o->get_snames().front()
                                                         : "--" + o->get_lnames().front();
        std::string part = "\\fB" + roff(name) + "\\fR";
        if (takesValue(*o)) {
            part += " \\fI" + roff(valueName(*o)) + "\\fR";
        }
        line += o->get_required() ? " " + part : " [" + part + "]";
    }
    for (const CLI::Option* o : visibleOptions(sub, true)) {
        line += " \\fI" + roff(valueName(*o)) + "\\fR" +
                (o->get_items_expected_max() > 1 ? "\\&..." : "");
    }
    return line;
}

// The fixed choices of a value such as "url|html|TEMPLATE", space-separated. A word in capitals
// names a free text beside them (a template), which is no word to offer.
std::string choiceWords(const std::string& value) {
    std::string words;
    std::istringstream parts(value);
    for (std::string word; std::getline(parts, word, '|');) {
        if (std::any_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
            words += (words.empty() ? "" : " ") + word;
        }
    }
    return words;
}

// What bash offers for an option's value.
std::string bashReply(const std::string& value) {
    if (value == "DIR") {
        return "COMPREPLY=($(compgen -d -- \"$cur\"))";
    }
    if (namesFiles(value)) {
        return "COMPREPLY=($(compgen -f -- \"$cur\"))";
    }
    if (value.find('|') != std::string::npos) {
        return "COMPREPLY=($(compgen -W '" + choiceWords(value) + "' -- \"$cur\"))";
    }
    return ":";  // a free text: nothing to offer
}

// An option's paragraph: its names, its value, what it does.
std::string manOption(const CLI::Option& o) {
    std::string text = ".TP\n";
    const std::vector<std::string> names = optionNames(o);
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i > 0 ? ", " : "") + std::string("\\fB") + roff(names[i]) + "\\fR";
    }
    if (takesValue(o)) {
        text += " \\fI" + roff(valueName(o)) + "\\fR";
    }
    return text + "\n" + roff(o.get_description()) + "\n";
}

}  // namespace

std::string manPage(const CLI::App& app) {
    std::ostringstream m;
    m << ".TH AMBREL 1 \"\" \"My Ambrel\" \"User Commands\"\n"
      << ".SH NAME\nambrel \\- My Ambrel's picture lists, transfers and picture tools from a "
         "terminal\n"
      << ".SH SYNOPSIS\n";
    const std::vector<const CLI::Option*> global = visibleOptions(app, false);
    std::string globalLine = "\\fBambrel\\fR";
    for (const CLI::Option* o : global) {
        globalLine += " [\\fB" + roff(optionNames(*o).front()) + "\\fR" +
                      (takesValue(*o) ? " \\fI" + roff(valueName(*o)) + "\\fR" : "") + "]";
    }
    m << globalLine << " \\fICOMMAND\\fR ...\n.br\n";
    for (const CLI::App* sub : commands(app)) {
        m << synopsis(*sub) << "\n.br\n";
    }
    m << ".SH DESCRIPTION\n"
      << roff(app.get_description()) << "\n.PP\n"
      << "Each command runs the same command as the window's button, with the window's rules "
         "(file settings, duplicates, names, the current server definition). While the window "
         "runs, what ambrel changes in a list shows there, and neither loses the other's "
         "changes.\n"
      << ".PP\nOn a terminal, questions are asked there and transfers show a progress bar on "
         "standard error; elsewhere a question without an answer on the command line ends "
         "the command with an error.\n"
      << ".SH OPTIONS\n"
      << "These options every command takes; they may come before the command as well as "
         "after it.\n";
    for (const CLI::Option* o : global) {
        m << manOption(*o);
    }
    m << ".SH COMMANDS\n";
    for (const CLI::App* sub : commands(app)) {
        m << ".SS " << sub->get_name() << "\n" << roff(sub->get_description()) << ".\n";
        for (const CLI::Option* o : visibleOptions(*sub, true)) {
            m << ".TP\n\\fI" << roff(valueName(*o)) << "\\fR\n"
              << roff(o->get_description()) << "\n";
        }
        for (const CLI::Option* o : visibleOptions(*sub, false)) {
            m << manOption(*o);
        }
    }
    m << ".SH EXIT STATUS\n0 when everything succeeded; 1 when an item failed, each failure "
         "written on standard error with the message the window would show; 2 for a usage "
         "error.\n"
      << ".SH ENVIRONMENT\n.TP\n\\fBAMBREL_HOME\\fR\nthe data folder when \\fB\\-\\-home\\fR "
         "is not given; else $XDG_DATA_HOME/myambrel.\n"
      << ".SH EXAMPLES\nA nightly sweep of dead links, from cron:\n.PP\n.nf\n"
         "0 3 * * * ambrel check \\-\\-group holidays \\-\\-json > ~/dead\\-links.json\n.fi\n"
      << ".SH SEE ALSO\n\\fBmyambrel\\fR(1), \\fBambrel\\-send\\fR(1)\n";
    return m.str();
}

std::string bashCompletion(const CLI::App& app) {
    std::ostringstream b;
    b << "# bash completion for ambrel, made from its command definitions\n"
      << "_ambrel() {\n"
      << "    local cur prev cmd i\n"
      << "    cur=${COMP_WORDS[COMP_CWORD]}\n"
      << "    prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      << "    cmd=\n"
      << "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
      << "        case ${COMP_WORDS[i]} in\n";
    // The options before the command: the value of one that takes a value is no command.
    const std::vector<const CLI::Option*> global = visibleOptions(app, false);
    std::string globalValued;
    std::string globalFlags;
    for (const CLI::Option* o : global) {
        for (const std::string& n : optionNames(*o)) {
            globalFlags += n + " ";
            if (takesValue(*o)) {
                globalValued += (globalValued.empty() ? "" : "|") + n;
            }
        }
    }
    if (!globalValued.empty()) {
        b << "        " << globalValued << ") ((i++)) ;;\n";
    }
    b << "        -*) ;;\n"
      << "        *) cmd=${COMP_WORDS[i]}; break ;;\n"
      << "        esac\n"
      << "    done\n"
      << "    if [ -z \"$cmd\" ]; then\n";
    if (!globalValued.empty()) {
        b << "        case $prev in\n";
        for (const CLI::Option* o : global) {
            if (takesValue(*o)) {
                std::string names;
                for (const std::string& n : optionNames(*o)) {
                    names += (names.empty() ? "" : "|") + n;
                }
                b << "        " << names << ") " << bashReply(valueName(*o)) << "; return ;;\n";
            }
        }
        b << "        esac\n";
    }
    b << "        if [[ $cur == -* ]]; then\n"
      << "            COMPREPLY=($(compgen -W '" << globalFlags << "--help' -- \"$cur\"))\n"
      << "        else\n"
      << "            COMPREPLY=($(compgen -W '";
    for (const CLI::App* sub : commands(app)) {
        b << sub->get_name() << ' ';
    }
    b << "' -- \"$cur\"))\n        fi\n        return\n    fi\n"
      << "    case $cmd in\n";
    for (const CLI::App* sub : commands(app)) {
        b << "    " << sub->get_name() << ")\n        case $prev in\n";
        std::string flags = "--help";
        for (const CLI::Option* o : visibleOptions(*sub, false)) {
            std::string names;
            for (const std::string& n : optionNames(*o)) {
                flags += " " + n;
                names += (names.empty() ? "" : "|") + n;
            }
            if (!takesValue(*o)) {
                continue;
            }
            b << "        " << names << ") " << bashReply(valueName(*o)) << "; return ;;\n";
        }
        b << "        esac\n"
          << "        if [[ $cur == -* ]]; then\n"
          << "            COMPREPLY=($(compgen -W '" << flags << "' -- \"$cur\"))\n";
        bool files = false;
        for (const CLI::Option* o : visibleOptions(*sub, true)) {
            files = files || namesFiles(valueName(*o));
        }
        b << "        else\n"
          << "            " << (files ? "COMPREPLY=($(compgen -f -- \"$cur\"))" : "COMPREPLY=()")
          << "\n        fi\n        ;;\n";
    }
    b << "    esac\n}\ncomplete -o filenames -F _ambrel ambrel\n";
    return b.str();
}

namespace {

// A zsh _arguments description: brackets and colons would end it early.
std::string zshText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '[' || c == ']' || c == ':' || c == '\'' || c == '\\') {
            out += c == '\'' ? "'\\''" : std::string("\\") + c;
        } else {
            out += c;
        }
    }
    return out;
}

std::string zshAction(const std::string& value) {
    if (value == "DIR") {
        return "_directories";
    }
    if (namesFiles(value)) {
        return "_files";
    }
    if (value.find('|') != std::string::npos) {
        return "(" + choiceWords(value) + ")";
    }
    return " ";
}

}  // namespace

std::string zshCompletion(const CLI::App& app) {
    std::ostringstream z;
    z << "#compdef ambrel\n# zsh completion for ambrel, made from its command definitions\n"
      << "_ambrel() {\n"
      << "    local -a commands\n"
      << "    commands=(\n";
    for (const CLI::App* sub : commands(app)) {
        z << "        '" << sub->get_name() << ":" << zshText(sub->get_description()) << "'\n";
    }
    z << "    )\n"
      << "    # The options that may come before the command, and the command's place after them.\n"
      << "    local -i at=2\n"
      << "    while (( at < CURRENT )) && [[ ${words[at]} == -* ]]; do\n"
      << "        case ${words[at]} in\n";
    std::string globalFlags;
    for (const CLI::Option* o : visibleOptions(app, false)) {
        std::string names;
        for (const std::string& n : optionNames(*o)) {
            globalFlags += " " + n;
            names += (names.empty() ? "" : "|") + n;
        }
        if (takesValue(*o)) {
            const std::string action = zshAction(valueName(*o));
            z << "        " << names << ") (( at++ ))"
              << (action.starts_with('_') ? "; (( at == CURRENT )) && { " + action + "; return; }"
                                          : "")
              << " ;;\n";
        }
    }
    z << "        esac\n"
      << "        (( at++ ))\n"
      << "    done\n"
      << "    if (( CURRENT == at )); then\n"
      << "        if [[ $PREFIX == -* ]]; then\n"
      << "            compadd --" << globalFlags << " --help\n"
      << "        else\n"
      << "            _describe 'command' commands\n"
      << "        fi\n"
      << "        return\n"
      << "    fi\n"
      << "    local cmd=${words[at]}\n"
      << "    shift $(( at - 1 )) words; (( CURRENT -= at - 1 ))\n"
      << "    case $cmd in\n";
    for (const CLI::App* sub : commands(app)) {
        z << "    " << sub->get_name() << ")\n        _arguments -s \\\n";
        for (const CLI::Option* o : visibleOptions(*sub, false)) {
            const std::vector<std::string> names = optionNames(*o);
            const std::string flags =
                names.size() > 1 ? "{" + names[0] + "," + names[1] + "}" : names[0];
            z << "            " << flags << "'[" << zshText(o->get_description()) << "]";
            if (takesValue(*o)) {
                z << ":" << zshText(valueName(*o)) << ":" << zshAction(valueName(*o));
            }
            z << "' \\\n";
        }
        for (const CLI::Option* o : visibleOptions(*sub, true)) {
            z << "            '*:" << zshText(valueName(*o)) << ":" << zshAction(valueName(*o))
              << "' \\\n";
        }
        z << "            '--help[show this command'\\''s options]'\n        ;;\n";
    }
    z << "    esac\n}\n_ambrel \"$@\"\n";
    return z.str();
}

}  // namespace ambrel::cli
