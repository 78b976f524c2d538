/*
 * Tests how TerminalUi reports messages, asks questions, shows windows and draws its status line,
 * with and without a person at the terminal. make writes the typed text into a temporary input
 * file, rewinds it, and builds a TerminalUi over it and a second temporary file for output. The
 * person flag sets both interactive and statusLine. shown rewinds the output file and reads back
 * everything written so far.
 */
#include "core/platform/terminal_ui.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace ambrel::platform {
namespace {

// A terminal over temporary files: what is typed is read from in, what is shown lands in err.
class TerminalUiTest : public ::testing::Test {
protected:
    // Each call replaces the previous files, and the unique_ptrs close the old ones.
    TerminalUi make(const std::string& typed, bool person) {
        in.reset(std::tmpfile());
        err.reset(std::tmpfile());
        std::fputs(typed.c_str(), in.get());
        std::rewind(in.get());
        TerminalUi::Terminal t;
        t.in = in.get();
        t.err = err.get();
        t.interactive = person;
        t.statusLine = person;
        return TerminalUi(t);
    }
    std::string shown() {
        std::string text;
        std::rewind(err.get());
        // Reading to EOF after a rewind returns every byte written since make.
        for (int c = 0; (c = std::fgetc(err.get())) != EOF;) {
            text += static_cast<char>(c);
        }
        return text;
    }

    // The fclose deleter closes each file when it is replaced or when the fixture ends.
    std::unique_ptr<std::FILE, decltype(&std::fclose)> in{nullptr, &std::fclose};
    std::unique_ptr<std::FILE, decltype(&std::fclose)> err{nullptr, &std::fclose};
};

TEST_F(TerminalUiTest, FailuresAreToldAlwaysTheRestOnlyOnATerminal) {
    const struct {
        const char* text;
        MessageIcon icon;
        bool failure;
    } cases[] = {
        {"Error : HTTP/1.1 404 Not Found", MessageIcon::Information, true},
        {"Cannot write the file", MessageIcon::Error, true},
        {"The data folder cannot be written", MessageIcon::Warning, true},
        {"done", MessageIcon::Information, false},
    };
    // Every case runs twice, once as a script and once with a person.
    for (const bool person : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.text) + (person ? " on a terminal" : " in a script"));
            TerminalUi ui = make("", person);
            // The first case is a failure despite its Information icon, so the icon alone does not
            // decide.
            ui.message(c.text, "My Ambrel", c.icon);
            EXPECT_EQ(ui.failures().size(), c.failure ? 1u : 0u);
            const bool told = shown().find(c.text) != std::string::npos;
            // Failures are counted and shown in both modes; other messages are shown only to a
            // person.
            EXPECT_EQ(told, c.failure || person);
        }
    }
}

TEST_F(TerminalUiTest, QuestionsAreAnsweredFromTheCommandLineThenTheTerminalElseTheyFail) {
    {
        SCOPED_TRACE("no person, no answer");
        TerminalUi ui = make("", false);
        // With no person and no answer given, every question throws NoPersonError.
        EXPECT_THROW(ui.askYesNo("Confirmation to delete ?", "Confirm"), NoPersonError);
        EXPECT_THROW(ui.prompt("Enter a password", "Leave blank for anonymous", ""), NoPersonError);
        EXPECT_THROW(ui.chooseFolder("Move to this directory", ""), NoPersonError);
        // answeredBy names the option that could answer this question, and the error text tells
        // the user to give it.
        ui.answeredBy["Enter a password"] = "--password";
        try {
            ui.prompt("Enter a password", "Leave blank for anonymous", "");
            ADD_FAILURE() << "no person answered";
        } catch (const NoPersonError& e) {
            EXPECT_NE(std::string(e.what()).find("give --password"), std::string::npos) << e.what();
        }
    }
    {
        SCOPED_TRACE("answers on the command line");
        TerminalUi ui = make("", false);
        // assumeYes answers yes/no questions, and answers supplies prompt text, both without a
        // terminal.
        ui.assumeYes = true;
        ui.answers["Enter a password"] = "secret";
        EXPECT_TRUE(ui.askYesNo("Confirmation to delete ?", "Confirm"));
        EXPECT_EQ(ui.prompt("Enter a password", "Leave blank for anonymous", ""), "secret");
    }
    {
        SCOPED_TRACE("a person at the terminal");
        // The lines are read in order: "y" is yes, "n" with a CR before its newline is no, an
        // empty line keeps the default, "my dir" is taken, then end of input.
        TerminalUi ui = make("y\nn\r\n\nmy dir\n", true);
        EXPECT_TRUE(ui.askYesNo("Confirmation to delete ?", "Confirm"));
        EXPECT_FALSE(ui.askYesNo("Confirmation to delete ?", "Confirm"));
        EXPECT_EQ(ui.prompt("Go", "a value", "kept"), "kept") << "an empty line keeps the value";
        EXPECT_EQ(ui.prompt("Enter a directory", "Leave blank for none", ""), "my dir");
        EXPECT_EQ(ui.prompt("Enter a directory", "Leave blank for none", ""), std::nullopt)
            << "end of input cancels";
        // A question is shown as title, colon, text and "[y/N]".
        EXPECT_NE(shown().find("Confirm: Confirmation to delete ? [y/N]"), std::string::npos);
    }
}

TEST_F(TerminalUiTest, AWindowThatWaitsForAPersonMustBeAnswered) {
    TerminalUi ui = make("", false);
    ui.showWindow(Window::Progress);
    EXPECT_TRUE(ui.isWindowVisible(Window::Progress)) << "a window nobody waits on just shows";
    // Authorization waits for a person, so with none it throws and is never shown.
    EXPECT_THROW(ui.showWindow(Window::Authorization), NoPersonError);
    EXPECT_FALSE(ui.isWindowVisible(Window::Authorization));

    std::vector<Window> hidden;
    // onShow hides the window while it is being shown, so it ends hidden and onHide fires exactly
    // once.
    ui.onShow = [&ui](Window w) { ui.hideWindow(w); };
    ui.onHide = [&hidden](Window w) { hidden.push_back(w); };
    ui.showWindow(Window::RemoveOnline);
    EXPECT_FALSE(ui.isWindowVisible(Window::RemoveOnline));
    EXPECT_EQ(hidden, std::vector<Window>{Window::RemoveOnline});
}

TEST_F(TerminalUiTest, TheStatusLineIsDrawnOnATerminalOnlyAndClearedForMessages) {
    {
        TerminalUi ui = make("", false);
        ui.setStatus("[###   ] 50%");
        // Without a terminal the status line writes nothing at all.
        EXPECT_EQ(shown(), "");
    }
    TerminalUi ui = make("", true);
    ui.setStatus("[###   ] 50%");
    ui.message("Error : gone", "My Ambrel", MessageIcon::Information);
    const std::string text = shown();
    // The bar is wiped before the message and drawn again below it.
    const std::size_t message = text.find("ambrel: Error : gone\n");
    ASSERT_NE(message, std::string::npos);
    EXPECT_NE(text.rfind("\r[###   ] 50%"), std::string::npos);
    // The message is prefixed "ambrel: ", and the bar is drawn again after it, starting with a
    // carriage return.
    EXPECT_GT(text.rfind("[###   ] 50%"), message);
}

}  // namespace
}  // namespace ambrel::platform
