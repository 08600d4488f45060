// The status answers of invoice-print serve, driven by a test client over TCP and over the
// pseudo-terminal as a host's library would: each request byte in each condition the options
// set, before the paper runs out in the middle of a job and after, and the in-sequence request
// answered only once everything before it was taken.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "ServeTestSupport.h"
#include "ToolTestSupport.h"

namespace invoiceprint {
namespace {

using namespace tooltest;
using namespace std::string_literals;

// Bounds, not timings: generous for a loaded machine and the sanitizer build.
constexpr auto kStart = std::chrono::milliseconds(20000);
constexpr auto kAnswer = std::chrono::milliseconds(20000);

const char *const kTransports[] = {"tcp", "pty"};

std::vector<std::string> Listen(const std::string &transport) {
    return transport == "tcp" ? std::vector<std::string>{"--listen", "127.0.0.1:0"} : std::vector<std::string>{"--pty"};
}

// Every request the printer knows, two it does not answer, and DLE ENQ (a real-time request
// that asks for no answer).
const struct Request {
    const char *name;
    std::string bytes;
} kRequests[] = {
    {"DLE EOT 1", "\x10\x04\x01"s}, {"DLE EOT 2", "\x10\x04\x02"s}, {"DLE EOT 3", "\x10\x04\x03"s},
    {"DLE EOT 4", "\x10\x04\x04"s}, {"DLE EOT 5", "\x10\x04\x05"s}, {"GS r 1", "\x1Dr\x01"s},
    {"GS r 2", "\x1Dr\x02"s},       {"GS r 49", "\x1Dr1"s},         {"GS r 50", "\x1Dr2"s},
    {"GS r 3", "\x1Dr\x03"s},       {"DLE ENQ 1", "\x10\x05\x01"s},
};
constexpr size_t kRequestCount = sizeof kRequests / sizeof kRequests[0];
constexpr int kNone = -1;

using Answers = std::vector<int>;  // one for each of kRequests
const Answers kReady{0x12, 0x12, 0x12, 0x12, kNone, 0x00, 0x00, 0x00, 0x00, kNone, kNone};
const Answers kPaperOut{0x1A, 0x32, 0x12, 0x7E, kNone, kNone, kNone, kNone, kNone, kNone, kNone};
const Answers kCoverOpen{0x1A, 0x16, 0x12, 0x12, kNone, kNone, kNone, kNone, kNone, kNone, kNone};
const Answers kOffline{0x1A, 0x12, 0x12, 0x12, kNone, kNone, kNone, kNone, kNone, kNone, kNone};
const Answers kSilent(kRequestCount, kNone);

// Sends each request followed by DLE EOT 3 (answered 0x12 by every printer that answers at all),
// and reads what the two bring: the request's answer, if any, then the other's. A missing, extra
// or wrong answer shows in the request where it happens.
void ExpectAnswers(LineClient &client, const Answers &expected, bool answers, const char *when) {
    const std::string sentinel = "\x10\x04\x03"s;
    for (size_t i = 0; i < kRequestCount; ++i) {
        SCOPED_TRACE(std::string(when) + " " + kRequests[i].name);
        ASSERT_TRUE(client.Send(kRequests[i].bytes + sentinel));
        std::string want = expected[i] == kNone ? "" : std::string(1, static_cast<char>(expected[i]));
        if (answers) want += "\x12";
        const std::string got = client.Read(want.size(), kAnswer);
        EXPECT_EQ(got, want);
    }
}

TEST(ServeStatus, EachRequestInEachConditionOverTcpAndPty) {
    const struct {
        const char *name;
        std::vector<std::string> options;
        Answers before, after;  // before and after the job's first 200 bytes
        bool answers;
        const char *ending;     // of the job's line, after its summary
    } cases[] = {
        {"ready", {}, kReady, kReady, true, ""},
        {"paper-out", {"--paper-out"}, kPaperOut, kPaperOut, true, ""},
        {"cover-open", {"--cover-open"}, kCoverOpen, kCoverOpen, true, ""},
        {"offline", {"--offline"}, kOffline, kOffline, true, ""},
        {"no-status", {"--no-status"}, kSilent, kSilent, false, ""},
        {"paper-out-after", {"--paper-out-after", "200"}, kReady, kPaperOut, true,
         " (the paper ran out after 200 bytes)"},
    };
    TempDir dir;
    std::vector<std::future<void>> runs;
    for (const auto &c : cases) {
        for (const std::string transport : kTransports) {
            runs.push_back(std::async(std::launch::async, [&dir, &c, transport] {
                SCOPED_TRACE(std::string(c.name) + " over " + transport);
                const std::string sub = dir.File(std::string(c.name) + "-" + transport);
                ASSERT_EQ(mkdir(sub.c_str(), 0777), 0);
                std::vector<std::string> args{"serve", "--jobs", "1", "--out", "jobs"};
                const std::vector<std::string> listen = Listen(transport);
                args.insert(args.end(), listen.begin(), listen.end());
                args.insert(args.end(), c.options.begin(), c.options.end());
                Background serve(sub, args);
                const std::string device = serve.Device(kStart);
                ASSERT_FALSE(device.empty());
                LineClient client(device);
                ASSERT_TRUE(client.ok());
                ExpectAnswers(client, c.before, c.answers, "before");
                // Eleven requests and their sentinels took 66 bytes; the paper runs out at 200.
                ASSERT_TRUE(client.Send(std::string(133, 'A') + "\n"));
                ExpectAnswers(client, c.after, c.answers, "after");
                EXPECT_EQ(client.Read(1, std::chrono::milliseconds(300)), "") << "no answer more";
                client.Close();
                EXPECT_EQ(serve.LineStartingWith("job ", kAnswer),
                          "job 1: 266 bytes, 1 form, 0 cuts, 0 unknown commands" + std::string(c.ending) +
                              "; capture jobs/job-0001.prn");
                EXPECT_EQ(serve.Wait(kStart), 0);
            }));
        }
    }
    for (auto &run : runs) run.get();
}

// The paper runs out once the printer has taken N bytes: a request whose last byte is the Nth is
// answered as before, one byte later as after.
TEST(ServeStatus, PaperOutAfterBothSidesOfTheByte) {
    const struct {
        const char *after;
        std::string request;
        std::string answer;
    } cases[] = {
        {"3", "\x1Dr\x01"s, "\x00"s},  {"2", "\x1Dr\x01"s, ""},
        {"3", "\x10\x04\x04"s, "\x12"}, {"2", "\x10\x04\x04"s, "\x7E"},
        {"0", "\x10\x04\x01"s, "\x1A"},
    };
    TempDir dir;
    for (const std::string transport : kTransports) {
        for (const auto &c : cases) {
            SCOPED_TRACE(transport + " --paper-out-after " + c.after + " " + c.request.substr(0, 2));
            const std::string sub = dir.File(transport + "-" + c.after + "-" + std::to_string(c.request[0]));
            ASSERT_EQ(mkdir(sub.c_str(), 0777), 0);
            std::vector<std::string> args{"serve", "--jobs", "1", "--paper-out-after", c.after};
            const std::vector<std::string> listen = Listen(transport);
            args.insert(args.end(), listen.begin(), listen.end());
            Background serve(sub, args);
            LineClient client(serve.Device(kStart));
            ASSERT_TRUE(client.ok());
            ASSERT_TRUE(client.Send(c.request));
            EXPECT_EQ(client.Read(1, c.answer.empty() ? std::chrono::milliseconds(500) : kAnswer), c.answer);
            client.Close();
            serve.Signal(SIGTERM);
            EXPECT_EQ(serve.Wait(kStart), 0);
        }
    }
}

// GS r is answered when the printer reaches it: a slow printer answers only after it has taken
// (and written to the capture) every byte before the request; a printer that stopped reading
// never answers it, while the real-time request before the stop is answered at once.
TEST(ServeStatus, InSequenceAnswerComesAfterEverythingBeforeIt) {
    TempDir dir;
    for (const std::string transport : kTransports) {
        SCOPED_TRACE(transport);
        {
            const std::string sub = dir.File(transport + "-slow");
            ASSERT_EQ(mkdir(sub.c_str(), 0777), 0);
            std::vector<std::string> args{"serve", "--jobs", "1", "--out", "jobs", "--slow", "400"};
            const std::vector<std::string> listen = Listen(transport);
            args.insert(args.end(), listen.begin(), listen.end());
            Background serve(sub, args);
            LineClient client(serve.Device(kStart));
            ASSERT_TRUE(client.ok());
            ASSERT_TRUE(client.Send(std::string(799, 'B') + "\n" + "\x1Dr\x01"s));
            EXPECT_EQ(client.Read(1, std::chrono::milliseconds(20000)), "\x00"s);
            struct stat info {};
            ASSERT_EQ(stat((sub + "/jobs/job-0001.prn.part").c_str(), &info), 0);
            EXPECT_EQ(info.st_size, 803) << "the answer came before the bytes before it were taken";
            client.Close();
            EXPECT_EQ(serve.LineStartingWith("job ", kAnswer),
                      "job 1: 803 bytes, 1 form, 0 cuts, 0 unknown commands; capture jobs/job-0001.prn");
            EXPECT_EQ(serve.Wait(kStart), 0);
        }
        {
            const std::string sub = dir.File(transport + "-stall");
            ASSERT_EQ(mkdir(sub.c_str(), 0777), 0);
            std::vector<std::string> args{"serve", "--jobs", "1", "--out", "jobs", "--stall-after", "100"};
            const std::vector<std::string> listen = Listen(transport);
            args.insert(args.end(), listen.begin(), listen.end());
            Background serve(sub, args);
            LineClient client(serve.Device(kStart));
            ASSERT_TRUE(client.ok());
            ASSERT_TRUE(client.Send("\x10\x04\x01"s + std::string(199, 'C') + "\n" + "\x1Dr\x01"s));
            EXPECT_EQ(client.Read(2, std::chrono::milliseconds(1500)), "\x12");
            client.Close();
            // What the host left on the pseudo-terminal is its job's, not the next one's.
            EXPECT_EQ(serve.LineStartingWith("job ", kAnswer),
                      "job 1: 100 bytes, 1 form, 0 cuts, 0 unknown commands (stopped reading after 100 bytes" +
                          std::string(transport == "pty" ? "; the 106 bytes it never took were discarded" : "") +
                          "); capture jobs/job-0001.prn");
            EXPECT_EQ(serve.Wait(kStart), 0);
        }
    }
}

}  // namespace
}  // namespace invoiceprint
