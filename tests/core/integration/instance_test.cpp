/*
 * Tests the guard that keeps one running copy per name: the fixed-size hand-over record that
 * carries a later start's command line, the lock file, socket channel and store key a first copy
 * publishes, and how a later start either delivers to it or takes over after a crash or close.
 * Each TDuDid2 gets its own store over the same registry file, as a separate process would.
 * ChannelThread serves the first copy's channel in the background, so a second copy in this
 * process can block while it delivers. Later tests cover the message kinds the running copy
 * answers, clipboard hand-off, and copy names that follow canonical data folders.
 */
#include "core/integration/instance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/app/runningcopy.h"
#include "core/integration/channel.h"
#include "core/integration/runningcopy.h"
#include "support/appfixture.h"
#include "support/syscallfaults.h"

namespace ambrel::test {
namespace {

using integration::HandOverRecord;
using integration::MessageKind;
using integration::TDuDid2;

// Reads bytes 1 to 4 as a little-endian count, with byte 1 lowest, so bytes 02 00 00 00 give 2.
// Casting to unsigned char before widening keeps a byte such as 0xff from sign-extending into the
// higher bits.
std::uint32_t readCount(const std::string& record) {
    std::uint32_t count = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        count |= static_cast<std::uint32_t>(static_cast<unsigned char>(record[1 + i])) << (8 * i);
    }
    return count;
}

// A slot is one length byte at offset followed by its text. The unsigned char cast keeps the
// length in 0..255.
std::string slot(const std::string& record, std::size_t offset) {
    return record.substr(offset + 1, static_cast<unsigned char>(record[offset]));
}

TEST(HandOverRecordTest, LaysOutFlagCountSlotsAndUserText) {
    const std::string record =
        integration::buildHandOverRecord(true, {"/usr/bin/myambrel", "http://h/p.jpg", ""}, "me");
    // 66053 = 1 flag byte + 4 count bytes + 257 argument slots of 256 bytes + one 256-byte user
    // slot. The size is the same however many arguments are given.
    ASSERT_EQ(record.size(), 66053u);
    EXPECT_EQ(record[0], 1);
    // Three entries give a count of 2, so the count leaves out the first (program) entry. The
    // trailing empty string is still counted.
    EXPECT_EQ(readCount(record), 2u);
    EXPECT_EQ(slot(record, 5), "/usr/bin/myambrel");
    EXPECT_EQ(slot(record, 5 + 256), "http://h/p.jpg");
    EXPECT_EQ(slot(record, 5 + 512), "");
    // Slots 3 to 256 are unused and stay all zero. The first nonzero byte after them is the user
    // slot's length byte, at 5 + 257 * 256 = 65797.
    EXPECT_EQ(record.find_first_not_of('\0', 5 + 3 * 256), 5 + 257 * 256u);
    EXPECT_EQ(slot(record, 5 + 257 * 256), "me");
    // A false stop flag gives a zero first byte.
    EXPECT_EQ(integration::buildHandOverRecord(false, {"p"}, "")[0], 0);
}

TEST(HandOverRecordTest, DropsArgumentsBeyond256AndCutsEachTo255) {
    std::vector<std::string> commandLine{"prog"};
    for (int i = 1; i <= 300; ++i) {
        commandLine.push_back("arg" + std::to_string(i));
    }
    // 300 characters are more than one length byte can describe, so the slot must be cut to 255.
    commandLine[1] = std::string(300, 'a');
    const std::string record = integration::buildHandOverRecord(true, commandLine, "");
    ASSERT_EQ(record.size(), 66053u);
    // 301 entries would give a count of 300. It is capped at 256, so everything after arg256 is
    // dropped.
    EXPECT_EQ(readCount(record), 256u);
    EXPECT_EQ(slot(record, 5 + 256), std::string(255, 'a'));
    // Slot k starts at 5 + 256 * k, so arg256, the 256th entry after the program, fills the last
    // argument slot.
    EXPECT_EQ(slot(record, 5 + 256 * 256), "arg256");

    const std::optional<HandOverRecord> parsed = integration::parseHandOverRecord(record);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_TRUE(parsed->stop);
    EXPECT_EQ(parsed->count, 256u);
    // Parsed arguments include the program entry, so there are count + 1 = 257.
    ASSERT_EQ(parsed->arguments.size(), 257u);
    EXPECT_EQ(parsed->arguments.front(), "prog");
    EXPECT_EQ(parsed->arguments.back(), "arg256");
}

TEST(HandOverRecordTest, ParsingRefusesWrongSizesAndCapsTheCount) {
    std::string record = integration::buildHandOverRecord(false, {"prog", "x"}, "user");
    // Only the exact record size parses; one byte short or one byte over gives nullopt.
    EXPECT_FALSE(integration::parseHandOverRecord(record.substr(1)).has_value());
    EXPECT_FALSE(integration::parseHandOverRecord(record + '\0').has_value());
    // Setting bytes 1 and 2 to 0xff makes the stored count 65535. Parsing caps it at 256 and still
    // reads the user text from its fixed slot.
    record[1] = '\xff';
    record[2] = '\xff';
    const auto parsed = integration::parseHandOverRecord(record);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->count, 256u);
    EXPECT_EQ(parsed->arguments.size(), 257u);
    EXPECT_EQ(parsed->user, "user");
}

// Answers a copy's channel on a thread of its own, as the running copy's event loop would,
// so a second copy in this process can wait for the answer.
class ChannelThread {
public:
    // Each round rebuilds the poll set from server.watches(), because the server may switch a
    // descriptor between reading and writing. The 20 ms timeout makes the loop re-check m_stop
    // regularly. serve runs only when poll reports a ready descriptor (zero is a timeout, -1 an
    // error), and always under mutex.
    ChannelThread(integration::InstanceServer& server, integration::InstanceServer::Handler handler)
        : m_thread([this, &server, h = std::move(handler)] {
              while (!m_stop) {
                  std::vector<pollfd> watched;
                  for (const auto& w : server.watches()) {
                      watched.push_back({w.fd, static_cast<short>(w.write ? POLLOUT : POLLIN), 0});
                  }
                  if (::poll(watched.data(), watched.size(), 20) > 0) {
                      const std::lock_guard<std::mutex> lock(mutex);
                      server.serve(h);
                  }
              }
          }) {}
    // Setting the flag, then joining, ends the loop within about one poll timeout.
    ~ChannelThread() {
        m_stop = true;
        m_thread.join();
    }
    ChannelThread(const ChannelThread&) = delete;
    ChannelThread& operator=(const ChannelThread&) = delete;

    // Locking this from the test waits out any handler call in progress, so state the handler
    // writes can be read without a race.
    std::mutex mutex;  // held while a message is handled

private:
    // Atomic because the test thread writes it while the loop thread reads it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class InstanceTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The folder is not created here; the guard creates it and sets its mode.
        instanceFolder = root + "run";
    }
    // A store of another process: the same file, its own view.
    std::unique_ptr<platform::RegistryStore> store() const {
        return std::make_unique<platform::RegistryStore>(registry->file());
    }
    // Returns the channel path published for "prog" in the given store, or "" when none is
    // published.
    std::string channelIn(platform::RegistryStore& r) const {
        return integration::runningCopyChannel(r, "prog");
    }

    std::string instanceFolder;
};

TEST_F(InstanceTest, ASecondStartHandsItsCommandLineToTheFirst) {
    auto firstStore = store();
    // The first start finds no other copy. loaded then opens and publishes its channel and calls
    // OnPasDejaLance.
    TDuDid2 first(*firstStore, "prog", instanceFolder);
    ASSERT_EQ(first.error(), "");
    EXPECT_FALSE(first.alreadyRunning());
    bool passedOver = false;
    first.OnPasDejaLance = [&] { passedOver = true; };
    int count = -1;
    std::vector<std::string> arguments;
    first.OnOtherTryToRun = [&](bool stop, int n, const std::vector<std::string>& args,
                                const std::string&) {
        EXPECT_TRUE(stop);
        count = n;
        arguments = args;
    };
    first.loaded({"/bin/prog"});
    ASSERT_NE(first.server(), nullptr);
    EXPECT_TRUE(passedOver);
    EXPECT_EQ(channelIn(*store()), first.server()->path());

    // The folder is 0700 and the socket 0600, so only the owning user can reach the channel.
    struct stat st {};
    ASSERT_EQ(::stat(instanceFolder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(first.server()->path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    {
        ChannelThread channel(*first.server(), [&](MessageKind kind, const std::string& payload) {
            EXPECT_EQ(kind, MessageKind::CopyData);
            // An empty answer acknowledges the record; nullopt refuses it. receive is what calls
            // OnOtherTryToRun.
            return first.receive(payload) ? std::optional<std::string>("") : std::nullopt;
        });
        auto secondStore = store();
        // This start finds the published channel, so alreadyRunning is true before loaded.
        TDuDid2 second(*secondStore, "prog", instanceFolder);
        EXPECT_TRUE(second.alreadyRunning());
        bool toldAlreadyRunning = false;
        second.OnDejaLance = [&] { toldAlreadyRunning = true; };
        // loaded sends the hand-over record and blocks until the channel thread answers.
        second.loaded({"/bin/prog", "http://h/p.jpg"});
        EXPECT_TRUE(toldAlreadyRunning);
        // After delivering, the second copy asks to end and never opens a channel of its own.
        EXPECT_TRUE(second.delivered());
        EXPECT_TRUE(second.terminateRequested());
        EXPECT_EQ(second.server(), nullptr);
    }
    // Checked after the ChannelThread scope, so the serving thread has joined and its writes are
    // visible. n is 1: the URL after the program path.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(arguments, (std::vector<std::string>{"/bin/prog", "http://h/p.jpg"}));
    // The second start left the first copy's handle key and lock file alone.
    EXPECT_EQ(channelIn(*store()), first.server()->path());
    EXPECT_TRUE(std::filesystem::exists(instanceFolder + "/DuDid2prog"));
}

TEST_F(InstanceTest, AFirstStartsEndFreesTheLockAndDeletesItsKey) {
    auto firstStore = store();
    std::string channel;
    {
        // Destroying the copy at the end of this scope removes its key, socket file and lock file,
        // which the checks below rely on.
        TDuDid2 first(*firstStore, "prog", instanceFolder);
        first.loaded({"/bin/prog"});
        channel = first.server()->path();
    }
    EXPECT_EQ(channelIn(*store()), "");
    EXPECT_FALSE(std::filesystem::exists(channel));
    EXPECT_FALSE(std::filesystem::exists(instanceFolder + "/DuDid2prog"));
    auto nextStore = store();
    TDuDid2 next(*nextStore, "prog", instanceFolder);
    EXPECT_FALSE(next.alreadyRunning());
}

TEST_F(InstanceTest, WhatACrashedCopyLeftDoesNotStopTheNextStart) {
    // A crashed copy leaves its lock file, its channel's socket file and its handle key.
    std::filesystem::create_directory(instanceFolder);
    ::chmod(instanceFolder.c_str(), 0700);
    storage::writeFileAtomically(instanceFolder + "/DuDid2prog", "");
    const std::string stale = instanceFolder + "/DuDid2prog-999999.sock";
    // Binding creates the socket file on disk. Closing without unlinking leaves a file that nobody
    // listens on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, stale.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);  // bound, never listening, never removed
    ASSERT_TRUE(registry->createKey(integration::handleKey("prog")));
    ASSERT_TRUE(registry->setString(integration::handleKey("prog"), "progDuDid2", stale));

    auto nextStore = store();
    // A lock file left on disk does not count as a running copy. The key's stale path is still
    // reported until loaded replaces it.
    TDuDid2 next(*nextStore, "prog", instanceFolder);
    EXPECT_FALSE(next.alreadyRunning());
    EXPECT_EQ(next.runningCopyChannel(), stale);
    next.loaded({"/bin/prog"});
    ASSERT_NE(next.server(), nullptr);
    EXPECT_EQ(channelIn(*store()), next.server()->path());
    // Taking over also deletes the stale socket file.
    EXPECT_FALSE(std::filesystem::exists(stale));
}

TEST_F(InstanceTest, ASecondStartThatCannotReachTheFirstStillEnds) {
    auto firstStore = store();
    // This copy holds the lock but never calls loaded, so the only channel in the store is a path
    // with no socket behind it.
    TDuDid2 first(*firstStore, "prog", instanceFolder);  // running, never published
    ASSERT_TRUE(registry->createKey(integration::handleKey("prog")));
    ASSERT_TRUE(
        registry->setString(integration::handleKey("prog"), "progDuDid2", instanceFolder + "/x"));
    auto secondStore = store();
    TDuDid2 second(*secondStore, "prog", instanceFolder);
    // A short wait keeps the test fast. loaded must spend at least this long waiting before it
    // gives up.
    second.PublishWait = std::chrono::milliseconds(300);
    const auto started = std::chrono::steady_clock::now();
    second.loaded({"/bin/prog", "http://h/p.jpg"});
    EXPECT_GE(std::chrono::steady_clock::now() - started, second.PublishWait);
    EXPECT_TRUE(second.alreadyRunning());
    // Nothing was delivered, yet the start still asks to end, because the lock shows that a copy
    // is running.
    EXPECT_FALSE(second.delivered());
    EXPECT_TRUE(second.terminateRequested());
}

TEST_F(InstanceTest, ASecondStartWaitsForAFirstThatHasTheLockButNoChannelYet) {
    // The first copy has taken the lock; the name in the store is a crashed copy's.
    auto firstStore = store();
    TDuDid2 first(*firstStore, "prog", instanceFolder);
    ASSERT_FALSE(first.alreadyRunning());
    ASSERT_TRUE(registry->createKey(integration::handleKey("prog")));
    ASSERT_TRUE(registry->setString(integration::handleKey("prog"), "progDuDid2",
                                    instanceFolder + "/DuDid2prog-999999.sock"));
    std::vector<std::string> arguments;
    first.OnOtherTryToRun = [&](bool, int, const std::vector<std::string>& args,
                                const std::string&) { arguments = args; };

    auto secondStore = store();
    TDuDid2 second(*secondStore, "prog", instanceFolder);
    ASSERT_TRUE(second.alreadyRunning());
    // loaded runs on its own thread because it blocks, waiting for a channel to be published.
    std::thread starting([&] { second.loaded({"/bin/prog", "http://h/late.jpg"}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Publishing 300 ms later gives the waiting start a fresh path to read from the store.
    first.loaded({"/bin/prog"});
    {
        // The channel thread starts only after first.loaded, so server() exists. The join inside
        // this scope keeps it serving until the second start has delivered.
        ChannelThread channel(*first.server(), [&](MessageKind, const std::string& payload) {
            return first.receive(payload) ? std::optional<std::string>("") : std::nullopt;
        });
        starting.join();
    }
    EXPECT_TRUE(second.delivered());
    // The second start re-read the store and used the new channel, not the crashed copy's path.
    EXPECT_EQ(second.runningCopyChannel(), first.server()->path());
    EXPECT_EQ(arguments, (std::vector<std::string>{"/bin/prog", "http://h/late.jpg"}));
}

TEST_F(InstanceTest, ASymlinkedFolderTurnsTheGuardOff) {
    std::filesystem::create_directory(root + "elsewhere");
    // The instance folder itself is a symbolic link.
    std::filesystem::create_directory_symlink(root + "elsewhere", instanceFolder);
    auto s = store();
    TDuDid2 guard(*s, "prog", instanceFolder);
    // The guard reports an error and then behaves as if it were alone: no channel, and no request
    // to end.
    EXPECT_NE(guard.error(), "");
    EXPECT_FALSE(guard.alreadyRunning());
    guard.loaded({"/bin/prog"});
    EXPECT_EQ(guard.server(), nullptr);
    EXPECT_FALSE(guard.terminateRequested());
}

// The copy runs on without its channel published; the text says which file refused and why.
TEST_F(InstanceTest, AStoreThatCannotBeWrittenSaysWhyTheChannelIsUnpublished) {
    platform::RegistryStore full(root + "config/registry.reg");
    TDuDid2 guard(full, "prog", instanceFolder);
    {
        // Every write under the config folder fails with "no space" while loaded publishes.
        const InjectedFault injected(root + "config", WriteFault::NoSpaceOnWrite);
        guard.loaded({"/bin/prog"});
    }
    // The channel is still opened; only publishing it in the store failed.
    EXPECT_NE(guard.server(), nullptr);
    EXPECT_EQ(guard.error(), "Cannot publish the hand-over channel in " + root +
                                 "config/registry.reg: No space left on device; later starts "
                                 "cannot reach this copy");
}

TEST_F(InstanceTest, AnOpenFolderIsClosedToOthers) {
    std::filesystem::create_directory(instanceFolder);
    ::chmod(instanceFolder.c_str(), 0755);
    auto s = store();
    TDuDid2 guard(*s, "prog", instanceFolder);
    EXPECT_EQ(guard.error(), "");
    struct stat st {};
    ASSERT_EQ(::stat(instanceFolder.c_str(), &st), 0);
    // The guard tightens the existing folder to 0700 without reporting an error.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(InstanceTest, TheRunningCopyAnswersEachKindOfMessage) {
    auto firstStore = store();
    TDuDid2 first(*firstStore, "prog", instanceFolder);
    first.loaded({"/bin/prog"});
    core().startup({});
    core().createWindows();
    std::vector<MessageKind> handled;
    std::vector<std::function<void()>> later;
    // handleChannelMessage receives a scheduler that queues deferred work in later instead of
    // running it.
    ChannelThread channel(*first.server(), [&](MessageKind kind, const std::string& payload) {
        handled.push_back(kind);
        return app::handleChannelMessage(core(), first, kind, payload,
                                         [&](std::function<void()> f) { later.push_back(f); });
    });
    const std::string path = first.server()->path();
    const auto send = [&](MessageKind kind, const std::string& payload) {
        return integration::sendToRunningCopy(path, kind, payload, 5000);
    };

    // Each send waits up to 5000 for the answer. "" acknowledges, and nullopt means refused.
    EXPECT_EQ(send(MessageKind::NewDownload, "http://h/p.jpg"), "");
    EXPECT_EQ(send(MessageKind::HoldClipboard, "held text"), "");
    EXPECT_EQ(send(MessageKind::ReadClipboard, ""), "held text");
    // Malformed or oversized messages are refused without reaching the application.
    EXPECT_EQ(send(MessageKind::CopyData, "short"), std::nullopt);
    EXPECT_EQ(send(MessageKind::NewDownload, std::string(5000, 'x')), std::nullopt);
    EXPECT_EQ(send(MessageKind::ReadClipboard, "x"), std::nullopt);

    // Holding the channel's mutex keeps the handler thread from running while handled and later
    // are read.
    const std::lock_guard<std::mutex> lock(channel.mutex);
    // The hand-over text was answered before it ran: its command waits for its turn.
    EXPECT_FALSE(exists("listing/default.fifi"));
    ASSERT_EQ(later.size(), 1u);
    // Running the queued action is what writes the URL to the main list.
    later.front()();
    EXPECT_EQ(read("listing/default.fifi"), "p||http://h/p.jpg\r\n");
    EXPECT_EQ(clipboard.text(), "held text");
    EXPECT_EQ(handled,
              (std::vector<MessageKind>{MessageKind::NewDownload, MessageKind::HoldClipboard,
                                        MessageKind::ReadClipboard, MessageKind::CopyData}));
}

// HoldClipboard stores the text in runningClipboard. Any other kind is answered with its current
// text, which serves ReadClipboard.
TEST_F(InstanceTest, ASecondStartsClipboardTextIsHeldByTheRunningCopy) {
    auto firstStore = store();
    TDuDid2 first(*firstStore, "prog", instanceFolder);
    first.loaded({"/bin/prog"});
    platform::MemoryClipboard runningClipboard;
    ChannelThread channel(*first.server(), [&](MessageKind kind, const std::string& payload) {
        if (kind == MessageKind::HoldClipboard) {
            runningClipboard.setText(payload);
            return std::optional<std::string>("");
        }
        return std::optional<std::string>(runningClipboard.text());
    });

    platform::MemoryClipboard own;
    // Until handTo is called, handOff writes to the own clipboard.
    integration::HandOffClipboard handOff(own);
    // Before any hand-over, a copy with a rich flavour reaches the own clipboard whole.
    handOff.setTextAndHtml("t.jpg", "<img src=\"t.jpg\">");
    EXPECT_EQ(own.text(), "t.jpg");
    EXPECT_EQ(handOff.html(), "<img src=\"t.jpg\">");
    // Plain setText also clears the HTML flavour that the previous setTextAndHtml left.
    handOff.setText("before");
    EXPECT_EQ(own.text(), "before");
    EXPECT_EQ(own.html(), "");
    // From here on, setText sends HoldClipboard to the channel, and text() reads the answer back,
    // leaving own untouched.
    handOff.handTo(first.server()->path());
    handOff.setText("http://h/p.jpg");
    EXPECT_EQ(handOff.text(), "http://h/p.jpg");
    EXPECT_EQ(own.text(), "before");
    {
        const std::lock_guard<std::mutex> lock(channel.mutex);
        EXPECT_EQ(runningClipboard.text(), "http://h/p.jpg");
    }

    // A running copy that no longer answers: the own clipboard takes the text.
    handOff.handTo(instanceFolder + "/gone.sock");
    handOff.setText("kept here");
    EXPECT_EQ(own.text(), "kept here");
}

// One running copy per data folder: every spelling of a folder names one copy, and no two
// folders share one.
TEST_F(InstanceTest, ACopysNameFollowsItsDataFolderWhateverItsSpelling) {
    std::filesystem::create_directories(root + "a/sub");
    std::filesystem::create_directory(root + "b");
    std::filesystem::create_directory_symlink(root + "a", root + "link");
    // The name is "prog." followed by something derived from the canonical folder. The loop
    // compares every spelling against it.
    const std::string a = integration::copyName("prog", root + "a/");
    EXPECT_TRUE(a.starts_with("prog.")) << a;
    struct Spelling {
        const char* what;
        std::string path;
        bool same;
    };
    const Spelling spellings[] = {
        {"without its slash", root + "a", true},
        {"with dot segments", root + "a/sub/../.", true},
        {"with a doubled slash", root + "a//", true},
        {"through a symbolic link", root + "link/", true},
        {"another folder", root + "b/", false},
        {"a folder inside it", root + "a/sub/", false},
        {"another letter case", root + "A/", false},
        {"not made yet", root + "new/", false},
    };
    for (const Spelling& s : spellings) {
        SCOPED_TRACE(s.what);
        // A different letter case names a different folder here, and a folder not made yet cannot
        // be resolved to match.
        EXPECT_EQ(integration::copyName("prog", s.path) == a, s.same);
    }
    EXPECT_NE(integration::copyName("other", root + "a/"), a);
    // The symbolic link is resolved and the trailing slash dropped.
    EXPECT_EQ(integration::canonicalDataFolder(root + "link/sub/"), root + "a/sub");
}

TEST_F(InstanceTest, AStartOnAnotherDataFolderIsThatFoldersFirstCopy) {
    std::filesystem::create_directory(root + "a");
    std::filesystem::create_directory(root + "b");
    std::filesystem::create_directory_symlink(root + "a", root + "link");
    const std::string nameA = integration::copyName("prog", root + "a/");
    const std::string nameB = integration::copyName("prog", root + "b/");
    auto storeA = store();
    // Both copies share one instance folder; only their names differ.
    TDuDid2 onA(*storeA, nameA, instanceFolder);
    onA.loaded({"/bin/prog"});
    auto storeB = store();
    TDuDid2 onB(*storeB, nameB, instanceFolder);
    // nameB has no lock or key of its own, so this start is a first copy too.
    EXPECT_FALSE(onB.alreadyRunning());
    onB.loaded({"/bin/prog", "http://h/b.jpg"});
    EXPECT_FALSE(onB.terminateRequested());
    ASSERT_NE(onA.server(), nullptr);
    ASSERT_NE(onB.server(), nullptr);
    EXPECT_NE(onA.server()->path(), onB.server()->path());
    EXPECT_EQ(integration::runningCopyChannel(*store(), nameA), onA.server()->path());
    EXPECT_EQ(integration::runningCopyChannel(*store(), nameB), onB.server()->path());

    // A start on the first folder, however spelled, finds that folder's copy.
    auto storeA2 = store();
    // Spelled through the link, the folder gives nameA, so this start finds onA's channel.
    TDuDid2 againA(*storeA2, integration::copyName("prog", root + "link"), instanceFolder);
    EXPECT_TRUE(againA.alreadyRunning());
    EXPECT_EQ(againA.runningCopyChannel(), onA.server()->path());
}

// A copy that is closing lets go at once: the start that comes next is a first copy, also
// when it found the lock still held and was waiting for the channel.
TEST_F(InstanceTest, AStartWaitingOnACopyThatGoesBecomesTheFirstCopy) {
    auto firstStore = store();
    // Held by unique_ptr so that another thread can destroy it mid-test.
    auto first = std::make_unique<TDuDid2>(*firstStore, "prog", instanceFolder);
    ASSERT_FALSE(first->alreadyRunning());  // the lock taken, the channel not published yet
    auto secondStore = store();
    TDuDid2 second(*secondStore, "prog", instanceFolder);
    ASSERT_TRUE(second.alreadyRunning());
    std::thread closing([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        first.reset();
    });
    const auto started = std::chrono::steady_clock::now();
    // loaded waits for a channel. When first is destroyed, the wait sees the lock freed and this
    // start takes over.
    second.loaded({"/bin/prog", "http://h/p.jpg"});
    closing.join();
    // Taking over must happen before PublishWait runs out, not at its end.
    EXPECT_LT(std::chrono::steady_clock::now() - started, second.PublishWait);
    EXPECT_FALSE(second.alreadyRunning());
    EXPECT_FALSE(second.delivered());
    EXPECT_FALSE(second.terminateRequested());
    ASSERT_NE(second.server(), nullptr);
    EXPECT_EQ(channelIn(*store()), second.server()->path());
}

TEST_F(InstanceTest, AReleasedCopyIsGoneBeforeItsEnd) {
    auto firstStore = store();
    TDuDid2 first(*firstStore, "prog", instanceFolder);
    first.loaded({"/bin/prog"});
    const std::string channel = first.server()->path();
    // release drops the channel, key and lock at once; the object stays alive.
    first.release();
    EXPECT_EQ(first.server(), nullptr);
    EXPECT_EQ(channelIn(*store()), "");
    EXPECT_FALSE(std::filesystem::exists(channel));
    EXPECT_FALSE(std::filesystem::exists(instanceFolder + "/DuDid2prog"));
    auto nextStore = store();
    TDuDid2 next(*nextStore, "prog", instanceFolder);
    EXPECT_FALSE(next.alreadyRunning());
    // A second release must not remove anything: the key and lock now belong to next.
    first.release();  // and again at its end: nothing of the next copy's is touched
    next.loaded({"/bin/prog"});
    EXPECT_EQ(channelIn(*store()), next.server()->path());
}

}  // namespace
}  // namespace ambrel::test
