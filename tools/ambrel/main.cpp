// ambrel: My Ambrel's commands from a terminal, for scripts and machines without a display.
// It links the core alone and works on the same data folder as the window.
#include <cstdio>
#include <exception>

#include "core/platform/terminal_ui.h"
#include "historycommand.h"
#include "options.h"
#include "session.h"

int main(int argc, char** argv) {
    ambrel::cli::Options options;
    CLI::App app("", "ambrel");
    ambrel::cli::defineCommands(app, options);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help asked for is no error; everything else the parser refuses is a usage error.
        return app.exit(e) == 0 ? 0 : 2;
    }
    if (!options.generate.empty()) {
        const std::string text = options.generate == "man"    ? ambrel::cli::manPage(app)
                                 : options.generate == "bash" ? ambrel::cli::bashCompletion(app)
                                                              : ambrel::cli::zshCompletion(app);
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    if (options.command.empty()) {
        std::fputs(app.help().c_str(), stderr);
        return 2;
    }
    ambrel::platform::TerminalUi ui(ambrel::platform::TerminalUi::Terminal::detect());
    if (options.command == "history") {
        // Only reads: it neither lays out the data folder nor starts the application object.
        return ambrel::cli::printHistory(options, ui);
    }
    try {
        ambrel::cli::Session session(options, ui);
        return session.run();
    } catch (const std::exception& e) {
        ui.fail(e.what());
        return 1;
    }
}
