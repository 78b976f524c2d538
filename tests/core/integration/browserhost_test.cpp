/*
 * Drives the browser host over real pipes. Requests are framed as a 4-byte length in the machine's
 * byte order followed by JSON. serveBrowser answers each frame in the same framing until its input
 * ends, then returns true; when the framing breaks it returns false with a reason in why.
 * Hand-overs go to the send callback, which records the text and returns refusal. A temporary
 * registry store holds the context entries that shape the entries answer.
 */
#include "core/integration/browserhost.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "core/integration/contextmenu.h"
#include "core/platform/registry.h"
#include "core/storage/uniquefd.h"
#include "support/tempfolder.h"

namespace ambrel::test {
namespace {

using nlohmann::json;

// Prefixes body with its length as 4 bytes in host byte order, the framing serveBrowser reads and
// writes.
std::string frame(const std::string& body) {
    const auto length = static_cast<std::uint32_t>(body.size());
    std::string bytes(sizeof length, '\0');
    std::memcpy(bytes.data(), &length, sizeof length);
    return bytes + body;
}

class BrowserHostTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        registry = std::make_unique<platform::RegistryStore>(m_dir + "registry.reg");
    }

    // Runs the host on `input` written into a real pipe (from another thread, so inputs
    // larger than the pipe's buffer go through), and collects the answers it writes.
    bool serve(const std::string& input) {
        // The writer thread closes its end when done, so the host sees the input end. The reader
        // thread drains the answers, so a full pipe cannot block the host. UniqueFd owns the read
        // ends, and the host's write end is closed once serveBrowser returns, which ends the
        // reader.
        int in[2];
        int out[2];
        EXPECT_EQ(::pipe(in), 0);
        EXPECT_EQ(::pipe(out), 0);
        platform::UniqueFd inRead(in[0]);
        platform::UniqueFd outRead(out[0]);
        std::thread writer([fd = in[1], &input] {
            std::size_t done = 0;
            while (done < input.size()) {
                const ssize_t n = ::write(fd, input.data() + done, input.size() - done);
                if (n <= 0) {
                    break;
                }
                done += static_cast<std::size_t>(n);
            }
            ::close(fd);
        });
        std::string raw;
        std::thread reader([fd = out[0], &raw] {
            char buffer[4096];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
                raw.append(buffer, static_cast<std::size_t>(n));
            }
        });
        const bool ended = integration::serveBrowser(in[0], out[1], *registry, send, why);
        ::close(out[1]);
        writer.join();
        reader.join();
        answers.clear();
        // Splits the output by the same framing; a body longer than the bytes left is reported as
        // an answer cut short.
        for (std::size_t at = 0; at + 4 <= raw.size();) {
            std::uint32_t length = 0;
            std::memcpy(&length, raw.data() + at, sizeof length);
            EXPECT_LE(at + 4 + length, raw.size()) << "an answer cut short";
            answers.push_back(json::parse(raw.substr(at + 4, length)));
            at += 4 + length;
        }
        return ended;
    }

    std::unique_ptr<platform::RegistryStore> registry;
    std::vector<std::string> handedOver;
    std::optional<std::string> refusal;
    // Records every text the host hands over and answers with refusal: empty means the text was
    // taken, while a string becomes the host's error answer.
    integration::HandOverSender send = [this](const std::string& text) {
        handedOver.push_back(text);
        return refusal;
    };
    std::vector<json> answers;
    std::string why;
};

TEST_F(BrowserHostTest, AnswersEachRequestInTurnUntilTheBrowserCloses) {
    struct Case {
        const char* name;
        std::string request;
        json answer;
    };
    const std::vector<Case> cases = {
        {"entries",
         R"({"request":"entries"})",
         {{"entries",
           {{{"title", "&Add to Zovururo"}, {"marker", ""}},
            {{"title", "&Custom Copy to clipboard"}, {"marker", "$"}}}}}},
        {"hand-over", R"({"request":"handover","text":"@http://host/a/p.jpg"})", {{"ok", true}}},
        {"not JSON", "{\"request\":", {{"error", "malformed message: not JSON"}}},
        {"empty message", "", {{"error", "malformed message: not JSON"}}},
        {"broken UTF-8",
         "{\"request\":\"entries\xff\"}",
         {{"error", "malformed message: not JSON"}}},
        {"not an object",
         R"(["entries"])",
         {{"error", "malformed message: an object with a \"request\" is expected"}}},
        {"request not a text",
         R"({"request":7})",
         {{"error", "malformed message: an object with a \"request\" is expected"}}},
        {"unknown request", R"({"request":"delete"})", {{"error", "unknown request"}}},
        {"hand-over without text",
         R"({"request":"handover"})",
         {{"error", "a hand-over needs its \"text\""}}},
        {"hand-over of a number",
         R"({"request":"handover","text":5})",
         {{"error", "a hand-over needs its \"text\""}}},
        {"empty hand-over",
         R"({"request":"handover","text":""})",
         {{"error", "the hand-over text is empty"}}},
        {"two lines",
         R"({"request":"handover","text":"http://h/a.jpg\nhttp://h/b.jpg"})",
         {{"error", "a hand-over text is one line"}}},
        {"NUL inside",
         R"({"request":"handover","text":"http://h/a.jpg\u0000x"})",
         {{"error", "a hand-over text is one line"}}},
        {"address that fills the hand-over",
         R"({"request":"handover","text":"$http://host/)" + std::string(254 - 13, 'x') + "\"}",
         {{"ok", true}}},
        {"address one byte too long",
         R"({"request":"handover","text":"@http://host/)" + std::string(255 - 13, 'y') + "\"}",
         {{"error",
           "This address is too long for My Ambrel: 255 bytes, and a hand-over holds at most "
           "254. Nothing was added or copied."}}},
        {"deep nesting",
         std::string(30000, '[') + std::string(30000, ']'),
         {{"error", "malformed message: an object with a \"request\" is expected"}}},
    };
    integration::installContextEntry(*registry, m_dir, integration::kContextMenuEntries[0]);
    integration::installContextEntry(*registry, m_dir, integration::kContextMenuEntries[2]);
    std::string input;
    // All requests go in one stream, so each error answer also shows the host carrying on with the
    // next message.
    for (const Case& c : cases) {
        input += frame(c.request);
    }
    EXPECT_TRUE(serve(input)) << why;
    // One answer per request, even for the empty message and the 30000-deep nesting; the nesting
    // is refused only for not being an object.
    ASSERT_EQ(answers.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(answers[i], cases[i].answer);
    }
    // Only the two accepted hand-overs reached the sender; the 255-byte one and every malformed
    // request stop in the host.
    EXPECT_EQ(handedOver, (std::vector<std::string>{"@http://host/a/p.jpg",
                                                    "$http://host/" + std::string(254 - 13, 'x')}));
}

TEST_F(BrowserHostTest, EntriesFollowBoxesTickedSinceTheHostStarted) {
    const std::string entries = frame(R"({"request":"entries"})");
    ASSERT_TRUE(serve(entries));
    // With nothing installed, the list is empty.
    EXPECT_EQ(answers.at(0), json({{"entries", json::array()}}));
    // Another process (the program's general settings) ticks a box.
    platform::RegistryStore program(registry->file());
    // A second store writes to the same file; the next serve through the first store must list the
    // entry, so the answer follows what the file holds now.
    integration::installContextEntry(program, m_dir, integration::kContextMenuEntries[1]);
    ASSERT_TRUE(serve(entries));
    EXPECT_EQ(answers.at(0),
              json({{"entries", {{{"title", "&Copy to clipboard"}, {"marker", "@"}}}}}));
}

TEST_F(BrowserHostTest, AHandOverNobodyTakesSaysWhy) {
    // The sender's refusal is passed on word for word as the error answer.
    refusal = "myambrel is not running";
    ASSERT_TRUE(serve(frame(R"({"request":"handover","text":"http://host/a.jpg"})")));
    EXPECT_EQ(answers.at(0), json({{"error", "myambrel is not running"}}));
}

TEST_F(BrowserHostTest, BrokenFramingEndsTheHost) {
    struct Case {
        const char* name;
        std::string input;
        std::size_t answered;  // answers written before the end
        const char* why;
    };
    const std::string entries = frame(R"({"request":"entries"})");
    std::string oversized(4, '\0');
    const std::uint32_t tooLong = integration::kBrowserMessageMax + 1;
    std::memcpy(oversized.data(), &tooLong, sizeof tooLong);
    const std::string huge = "\xff\xff\xff\xff{}";
    // The messages show kBrowserMessageMax is 65536. A length over it gets an error answer,
    // counted in answered (2 after the entries answer), and ends the host. A frame cut in its
    // length or body ends the host with no answer of its own. The cut body keeps 10 of the frame's
    // 25 bytes: 4 of length and 6 of the 21-byte body.
    const std::vector<Case> cases = {
        {"length over the limit", entries + oversized + std::string(100, ' '), 2,
         "message of 65537 bytes refused (at most 65536)"},
        {"length of 4 GiB", huge, 1, "message of 4294967295 bytes refused (at most 65536)"},
        {"cut in its length", entries + std::string("\x10\x00", 2), 1,
         "message cut short in its length"},
        {"cut in its body", entries + frame(R"({"request":"entries"})").substr(0, 10), 1,
         "message cut short: 6 of 21 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        why.clear();
        EXPECT_FALSE(serve(c.input));
        EXPECT_EQ(why, c.why);
        ASSERT_EQ(answers.size(), c.answered);
        // Only refusals are answered, with the same text as why.
        if (std::string(c.why).find("refused") != std::string::npos) {
            EXPECT_EQ(answers.back(), json({{"error", c.why}}));
        }
    }
}

TEST_F(BrowserHostTest, AMessageOfTheLargestSizeIsRead) {
    std::string request = R"({"request":"entries"})";
    // Pads the request with spaces, which JSON allows, to exactly the limit; the second frame
    // shows reading resumes at the right byte after it.
    request += std::string(integration::kBrowserMessageMax - request.size(), ' ');
    EXPECT_TRUE(serve(frame(request) + frame(R"({"request":"entries"})"))) << why;
    EXPECT_EQ(answers.size(), 2U);
}

}  // namespace
}  // namespace ambrel::test
