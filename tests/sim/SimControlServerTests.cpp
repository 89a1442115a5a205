/*
 * Tests a Unix-socket control server for the simulated desktop: it reads newline-separated
 * requests from clients, passes each to a handler on the main loop (here SimDesktop::handleLine)
 * and writes the replies back in order. The tests cover pipelined and blank lines, bad and
 * overlong lines, socket permissions and removal, and what start does with an existing path.
 * talk() runs the loop on the test thread while a client thread drives the socket, and a separate
 * test checks the nesting bound in request parsing.
 */
#include "SimControlClient.h"
#include "TempDir.h"
#include "quenbry/platform/sim/SimControlServer.h"
#include "quenbry/platform/sim/SimDesktop.h"
#include "quenbry/runtime/ManualClock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace quenbry;
using namespace quenbry::platform::sim;
using quenbry::test::SimControlClient;

namespace {

// Copies at most sizeof sun_path - 1 bytes, so the zeroed last byte stays as the terminator;
// longer paths are cut short.
sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    return address;
}

struct ControlServerTest : ::testing::Test {
    quenbry::test::TempDir dir;
    runtime::RealClock clock;
    runtime::MainLoop loop{clock};
    SimDesktop desktop{loop};
    std::string path = dir.file("control.sock");
    std::unique_ptr<SimControlServer> server;

    void start() {
        std::string error;
        server = SimControlServer::start(path, loop, [this](std::string_view line) { return desktop.handleLine(line); }, error);
        ASSERT_TRUE(server) << error;
    }
    // Runs the main loop while `client` talks to the server from another thread.
    template <typename Fn>
    void talk(Fn client) {
        // Replies need the main loop, which runs only on this thread, so the client works from its
        // own thread and posts quit when done to let run() return.
        std::thread thread([&] {
            client();
            loop.post([this] { loop.quit(); });
        });
        loop.run();
        thread.join();
    }
};

TEST_F(ControlServerTest, RequestsRoundTripOnTheMainLoopInOrder) {
    start();
    std::thread::id handledOn;
    desktop.files().writeFile("/marker", "x");
    talk([&] {
        SimControlClient client(path);
        ASSERT_TRUE(client.connected());
        EXPECT_EQ(client.request(R"({"op":"ping","id":1})"), Json::parse(R"({"ok":true,"pong":true,"id":1})"));
        // The test expects pid 1000 for the first launch on a fresh desktop.
        EXPECT_EQ(client.request(R"({"op":"launch","bundleId":"com.example.a"})")["pid"], 1000);
        const Json state = client.request(R"({"op":"state"})");
        EXPECT_EQ(state["state"]["workspace"]["applications"][0]["bundleId"], "com.example.a");
        EXPECT_EQ(state["state"]["files"]["/marker"], "x");
        // Pipelined requests in one write are answered in order.
        client.send("{\"op\":\"ping\",\"id\":\"a\"}\n\n  \n{\"op\":\"ping\",\"id\":\"b\"}\n");
        EXPECT_EQ(client.readReply()["id"], "a");
        EXPECT_EQ(client.readReply()["id"], "b");
        loop.post([&] { handledOn = std::this_thread::get_id(); });
    });
    // Capturing the id through the loop shows handlers run on the thread that called run().
    EXPECT_EQ(handledOn, std::this_thread::get_id());
}

TEST_F(ControlServerTest, BadAndOverlongLinesGetErrorsAndTheConnectionStaysUp) {
    start();
    talk([&] {
        SimControlClient client(path);
        SimControlClient other(path);
        EXPECT_EQ(client.request("not json"), Json::parse(R"({"ok":false,"error":"invalid JSON"})"));
        EXPECT_EQ(client.request(R"({"op":"fly"})")["error"], "unknown op: fly");
        // Sent in pieces, longer than the cap: one error for the whole line.
        client.send(std::string(SimControlServer::kMaxLineBytes - 10, ' '));
        client.send(std::string(SimControlServer::kMaxLineBytes, 'x'));
        client.send("\n");
        EXPECT_EQ(client.readReply(), Json::parse(R"({"ok":false,"error":"line longer than 1048576 bytes"})"));
        EXPECT_EQ(client.request(R"({"op":"ping"})")["ok"], true);
        // A second connection opened earlier is still served after errors on the first.
        EXPECT_EQ(other.request(R"({"op":"ping"})")["ok"], true);
    });
}

TEST_F(ControlServerTest, SocketIsPrivateAndRemovedWhenStopped) {
    start();
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // Only the owner may read and write the socket; stop() may be called twice and removes the
    // path, after which a new client cannot connect.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    server->stop();
    server->stop();
    EXPECT_FALSE(std::filesystem::exists(path));
    SimControlClient late(path);
    EXPECT_FALSE(late.connected());
}

TEST_F(ControlServerTest, AStaleSocketIsReplacedButALiveOneOrAFileIsNot) {
    {
        // A socket file whose server is gone.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Binding and then closing without listening leaves a socket file that no process accepts
        // on, which start treats as stale and replaces.
        const sockaddr_un address = addressOf(path);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    start();
    std::string error;
    EXPECT_FALSE(SimControlServer::start(path, loop, [](std::string_view) { return std::string(); }, error));
    EXPECT_EQ(error, "control socket is in use by another process: " + path);
    EXPECT_TRUE(std::filesystem::exists(path)); // the live one is left alone
    dir.write("plain", "data");
    EXPECT_FALSE(SimControlServer::start(dir.file("plain"), loop, [](std::string_view) { return std::string(); }, error));
    EXPECT_EQ(error, "control socket path exists and is not a socket: " + dir.file("plain"));
    EXPECT_EQ(dir.read("plain"), "data");
    // A 120-character file name makes the path longer than sun_path can hold, so start fails.
    EXPECT_FALSE(SimControlServer::start(dir.file(std::string(120, 'p')), loop, [](std::string_view) { return std::string(); }, error));
}

TEST(ControlRequestTest, NestingDeeperThanTheBoundIsRefusedAndTheNextRequestWorks) {
    runtime::ManualClock clock;
    runtime::MainLoop loop{clock};
    SimDesktop desktop{loop};
    const std::string prefix = R"({"op":"ping","id":)";
    const auto withId = [&](std::size_t depth) { return prefix + std::string(depth, '[') + std::string(depth, ']') + "}"; };
    // Depth 100000 fails at the 512th bracket: bracket k sits at byte prefix.size() + k - 1, so
    // the 512th is at prefix.size() + 511; depth 511 is accepted, and braces inside a string do
    // not count as nesting.
    const std::pair<std::string, Json> cases[] = {
        {withId(100000), Json{{"ok", false}, {"error", "nesting deeper than 512 levels at byte " + std::to_string(prefix.size() + 511)}}},
        {withId(511), Json{{"ok", true}, {"pong", true}, {"id", Json::parse(withId(511))["id"]}}},
        {R"({"op":"ping","id":")" + std::string(100000, '{') + R"("})",
         Json{{"ok", true}, {"pong", true}, {"id", std::string(100000, '{')}}},
    };
    for (const auto& [line, reply] : cases) {
        EXPECT_EQ(Json::parse(desktop.handleLine(line)), reply) << line.substr(0, 40);
    }
}

} // namespace
