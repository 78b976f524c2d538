// libFuzzer target: the ambrel command line. The input, split at NUL bytes, is the
// argument list after the program's name; the parse either refuses with a usage message or
// gives a command whose rules all hold. Built with -DAMBREL_FUZZ=ON and clang.

#include <cstddef>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ambrel/options.h"
#include "fuzzsupport.h"

namespace {

using ambrel::fuzz::check;

// The number of items each command takes: at least `least`, at most `most`.
struct Items {
    std::size_t least;
    std::size_t most;
};

Items itemsOf(const std::string& command) {
    static const std::set<std::string> none = {"list", "groups", "check", "sweep"};
    if (none.contains(command)) {
        return {0, 0};
    }
    if (command == "grab" || command == "wallpaper") {
        return {1, 1};
    }
    if (command == "gif") {
        return {2, 2};
    }
    return {1, SIZE_MAX};
}

void checkParsed(const ambrel::cli::Options& o, const CLI::App& app) {
    static const std::set<std::string> commands = {
        "",      "add",    "list",   "groups",  "download",  "upload", "grab",
        "check", "remove", "resize", "convert", "wallpaper", "gif",    "sweep"};
    check(commands.contains(o.command));
    check(o.generate.empty() || o.generate == "man" || o.generate == "bash" || o.generate == "zsh");
    if (o.command.empty()) {
        // No command ran (also when "--" turned its name into a bare word): the program
        // shows its help and ends with a usage error.
        check(!app.help().empty());
        return;
    }
    const Items items = itemsOf(o.command);
    check(o.items.size() >= items.least && o.items.size() <= items.most);
    if (o.command == "resize") {
        check(int(o.ratio.has_value()) + int(o.width.has_value()) + int(o.height.has_value()) == 1);
    }
    if (o.command == "grab") {
        check(o.pictures != o.links);
    }
    if (o.command == "convert") {
        check(o.to == "jpg" || o.to == "bmp");
    }
    if (o.command == "gif" && o.noLocalFile) {
        check(!o.definition.empty());
    }
    if (o.command == "sweep") {
        check(o.jobs >= 1 && o.jobs <= 64);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> arguments = {"ambrel"};
    while (!input.empty() && arguments.size() < 64) {
        const std::size_t cut = input.find('\0');
        arguments.emplace_back(input.substr(0, cut));
        input.remove_prefix(cut == std::string_view::npos ? input.size() : cut + 1);
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    // Defining the commands costs far more than a parse: one parser serves every input,
    // starting each parse from fresh values as a new process would.
    static ambrel::cli::Options options;
    static CLI::App app("", "ambrel");
    static const bool defined = (ambrel::cli::defineCommands(app, options), true);
    (void)defined;
    options = ambrel::cli::Options{};
    try {
        app.parse(static_cast<int>(arguments.size()), argv.data());
    } catch (const CLI::ParseError& e) {
        // What the program prints and returns for a refused command line, without exiting.
        std::ostringstream out;
        std::ostringstream err;
        const int status = app.exit(e, out, err);
        check(status == 0 ? !out.str().empty() : !err.str().empty());
        return 0;
    }
    checkParsed(options, app);
    if (!options.generate.empty()) {
        const std::string text = options.generate == "man"    ? ambrel::cli::manPage(app)
                                 : options.generate == "bash" ? ambrel::cli::bashCompletion(app)
                                                              : ambrel::cli::zshCompletion(app);
        check(!text.empty());
    }
    return 0;
}
