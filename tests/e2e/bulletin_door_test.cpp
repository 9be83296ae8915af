// The kit's example door (examples/doors/bulletin_door), built against the
// kit alone, as a BBS runs it: the sysop's console reaches it as it reaches
// the lock door, and its answers file is appended to under a record lock.
// (Its hand-overs are in handover_test.cpp.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "door_process.h"
#include "support/callers.h"
#include "support/tmux_session.h"

namespace {

const std::string more_prompt = "<N>onstop or <ENTER> for more? ";
// As a terminal's capture shows it: without the trailing blank.
const std::string shown_prompt = "<N>onstop or <ENTER> for more?";
const char* const question = "Was the bulletin of use to you? [Y/N] ";
const char* const saved = "Thank you, Jo. Your answer is saved.";

// A node with the example door: a remote caller at 38400 on a loopback
// telnet socket handed over as fd:N, the bulletin beside the door.
struct Node {
    e2e::BbsTree tree;
    test::TempDir run_dir;
    std::string sock = run_dir / "node1.sock";
    std::unique_ptr<test::TelnetCaller> caller;
    std::unique_ptr<e2e::DoorProcess> door;

    // With console_socket the console is served at sock for --attach.
    explicit Node(std::vector<std::string> machine, bool console_socket = false) {
        if (console_socket) machine.push_back("--console=socket:" + sock);
        tree.set_line("TRIBBS/DOOR.SYS", 1, "COM1:");
        tree.set_line("TRIBBS/DOOR.SYS", 2, "38400");
        tree.add_example_bulletin();
        test::SocketPair pair = test::loopback_pair();
        caller = std::make_unique<test::TelnetCaller>(pair.caller);
        e2e::DoorOptions o;
        o.program = BULLETIN_DOOR_BINARY;
        o.machine = std::move(machine);
        o.machine.push_back("--fossil=fd:" + std::to_string(pair.door));
        o.keep_fds = {pair.door};
        o.timeout_ms = 60000;
        door = std::make_unique<e2e::DoorProcess>(tree, o);
        close(pair.door);
    }
    // Enter at the more prompt, y at the question.
    bool answer_yes() {
        if (!caller->read_text(more_prompt)) return false;
        caller->send("\r");
        if (!caller->read_text(question)) return false;
        caller->send("y");
        return true;
    }
};

TEST(BulletinDoor, TheSysopsConsoleReachesIt) {
    Node node({}, true);
    ASSERT_TRUE(node.caller->read_text(more_prompt));
    test::TmuxSession sysop(e2e::attach_command(node.sock), 80, 25);
    // The door's own title and the caller on the status line.
    ASSERT_TRUE(sysop.wait_for("Bulletin Door")) << sysop.capture();
    EXPECT_TRUE(sysop.wait_for("Jo Newcomer")) << sysop.capture();
    EXPECT_TRUE(sysop.wait_for("(38400F)")) << sysop.capture();
    EXPECT_TRUE(sysop.wait_for(shown_prompt)) << sysop.capture();
    ASSERT_TRUE(sysop.wait_for("Time Left:  60")) << sysop.capture();
    sysop.send_keys("F6");
    EXPECT_TRUE(sysop.wait_for("Time Left:  55")) << sysop.capture();
    sysop.send_keys("F7");
    sysop.send_keys("F7");
    EXPECT_TRUE(sysop.wait_for("Time Left:  65")) << sysop.capture();

    sysop.send_keys("F10");
    ASSERT_TRUE(sysop.wait_for("[ Chat Mode ]")) << sysop.capture();
    EXPECT_TRUE(node.caller->read_text(" Chat Mode "));
    sysop.send_keys("hello caller", true);
    EXPECT_TRUE(node.caller->read_text("hello caller"));
    node.caller->send("hello sysop");
    EXPECT_TRUE(sysop.wait_for("hello sysop")) << sysop.capture();
    sysop.send_keys("Escape");
    EXPECT_TRUE(e2e::eventually([&] {
        return sysop.capture().find("Chat Mode") == std::string::npos;
    })) << sysop.capture();
    // The door's page is back and the door still waits at its prompt.
    EXPECT_TRUE(sysop.wait_for(shown_prompt)) << sysop.capture();

    sysop.send_keys("F9");
    EXPECT_TRUE(e2e::eventually([&] {
        return sysop.tmux("capture-pane -p -S -50 -t t")
                   .find("the door ended with status 0\nCLIENT-EXIT-0") != std::string::npos;
    })) << sysop.capture();
    EXPECT_EQ(node.door->wait().status, 0);
    EXPECT_FALSE(std::filesystem::exists(node.tree.mirway() + "/ANSWERS.TXT"))
        << "F9 came before the question";
}

// Another node holds the lock on ANSWERS.TXT: the door says so and waits,
// and appends its line only once the lock is free.
TEST(BulletinDoor, WaitsForTheAnswersLockAnotherNodeHolds) {
    Node node({"--console=none"});
    const std::string answers = node.tree.mirway() + "/ANSWERS.TXT";
    const std::string earlier = "Sysop\tno\r\n";
    node.tree.write("MIRWAY/ANSWERS.TXT", earlier);
    int other = open(answers.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    struct flock held {};
    held.l_type = F_WRLCK;
    held.l_whence = SEEK_SET;
    held.l_start = 0;
    held.l_len = 0x7FFFFFFF;
    ASSERT_EQ(fcntl(other, F_OFD_SETLK, &held), 0);

    ASSERT_TRUE(node.answer_yes());
    EXPECT_TRUE(node.caller->read_text("One moment, another caller's answer is being saved..."));
    EXPECT_EQ(node.tree.read("MIRWAY/ANSWERS.TXT"), earlier) << "written while locked";
    close(other);
    EXPECT_TRUE(node.caller->read_text(saved));
    EXPECT_EQ(node.door->wait().status, 0);
    EXPECT_EQ(node.tree.read("MIRWAY/ANSWERS.TXT"), earlier + "Jo Newcomer\tyes\r\n");
}

// With SHARE and without it (no record locks at all), the answer goes after
// the earlier ones at once.
TEST(BulletinDoor, AppendsAfterTheEarlierAnswers) {
    struct Case {
        const char* name;
        std::vector<std::string> machine;
    } cases[] = {{"share", {"--console=none"}}, {"no share", {"--console=none", "--no-share"}}};
    for (const Case& c : cases) {
        Node node(c.machine);
        node.tree.write("MIRWAY/ANSWERS.TXT", "Sysop\tno\r\n");
        ASSERT_TRUE(node.answer_yes()) << "case=" << c.name;
        EXPECT_TRUE(node.caller->read_text(saved)) << "case=" << c.name;
        EXPECT_EQ(node.door->wait().status, 0) << "case=" << c.name;
        EXPECT_EQ(node.caller->data.find("One moment"), std::string::npos) << "case=" << c.name;
        EXPECT_EQ(node.tree.read("MIRWAY/ANSWERS.TXT"), "Sysop\tno\r\nJo Newcomer\tyes\r\n")
            << "case=" << c.name;
    }
}

}  // namespace
