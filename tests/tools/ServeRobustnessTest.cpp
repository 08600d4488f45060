// invoice-print serve never loses or invents a job and stays up: a silent or idle host is let go
// after the idle bound, a restart and a second server on the same folder never reuse a name, a
// planted link is never written through, a capture that cannot be written whole is reported as
// failed, a stalled pseudo-terminal's leftovers are no new job, and a job of any size is taken
// (and viewed) in bounded memory, measured.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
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
constexpr auto kLine = std::chrono::milliseconds(10000);

// Peaks allowed, in KiB: far below the jobs (256 MiB; the server once took 16 times a job). The
// sanitizers add their shadow memory and a quarantine of freed blocks of 256 MiB.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kServeCapKiB = 1024L * 1024;
constexpr long kViewCapKiB = 6 * 200L * 1024;
#else
constexpr long kServeCapKiB = 64L * 1024;
constexpr long kViewCapKiB = 200L * 1024;
#endif

std::vector<std::string> Serve(const std::vector<std::string> &more) {
    std::vector<std::string> args{"serve", "--listen", "127.0.0.1:0", "--out", "jobs"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Sends a whole job on a connection of its own and closes it.
void SendJob(const std::string &device, const std::string &bytes) {
    LineClient client(device);
    ASSERT_TRUE(client.ok());
    ASSERT_TRUE(client.Send(bytes));
}

std::string Link(const std::string &target) {
    char buffer[4096];
    const ssize_t n = readlink(target.c_str(), buffer, sizeof buffer);
    return n < 0 ? "" : std::string(buffer, static_cast<size_t>(n));
}

TEST(ServeRobustness, IdleBoundBothSidesAndItsRefusals) {
    TempDir dir;
    for (const char *idle : {"0", "86401", "-1", "x", ""}) {
        const ToolRun run = RunTool(dir.path(), {"serve", "--idle", idle});
        EXPECT_EQ(run.status, 2) << idle;
        EXPECT_EQ(run.err, "invoice-print serve: --idle must be a whole number from 1 to 86400, not \"" +
                               std::string(idle) + "\"\n");
    }
    for (const char *flag : {"--paper-out", "--cover-open", "--offline", "--no-status"}) {
        const ToolRun run = RunTool(dir.path(), {"serve", std::string(flag) + "=1"});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "invoice-print serve: " + std::string(flag) + " takes no value\n");
    }
    const ToolRun negative = RunTool(dir.path(), {"serve", "--paper-out-after", "-1"});
    EXPECT_EQ(negative.status, 2);
    EXPECT_EQ(negative.err, "invoice-print serve: --paper-out-after must be a whole number of at least 0, not \"-1\"\n");
    for (const char *idle : {"1", "86400"}) {
        Background serve(dir.path(), Serve({"--idle", idle}));
        EXPECT_FALSE(serve.Device(kStart).empty()) << idle;
        serve.Signal(SIGTERM);
        EXPECT_EQ(serve.Wait(kStart), 0);
    }
}

// A host that connects and sends nothing is let go after the bound, and the host behind it gets
// its job printed; a host that stops in the middle of a job has what it sent recorded, and its
// connection closed.
TEST(ServeRobustness, SilentAndIdleTcpHostsAreLetGo) {
    TempDir dir;
    Background serve(dir.path(), Serve({"--idle", "1"}));
    const std::string device = serve.Device(kStart);
    LineClient silent(device);
    ASSERT_TRUE(silent.ok());
    usleep(100 * 1000);
    SendJob(device, "after the silent one\n");
    EXPECT_EQ(serve.LineStartingWith("a host", kLine), "a host connected and sent nothing for 1 s: closed, no job");
    EXPECT_TRUE(silent.ClosedByPrinter(kStart));
    EXPECT_EQ(serve.LineStartingWith("job ", kLine),
              "job 1: 21 bytes, 1 form, 0 cuts, 0 unknown commands; capture jobs/job-0001.prn");
    LineClient idle(device);
    ASSERT_TRUE(idle.Send("half"));
    EXPECT_EQ(serve.LineStartingWith("job ", kLine),
              "job 2: 4 bytes, 1 form, 0 cuts, 0 unknown commands (nothing came for 1 s: the job ended there); "
              "capture jobs/job-0002.prn");
    EXPECT_TRUE(idle.ClosedByPrinter(kStart));
    EXPECT_EQ(ReadFile(dir.File("jobs/job-0002.prn")), "half");
    // And the server goes on.
    SendJob(device, "next\n");
    EXPECT_EQ(serve.LineStartingWith("job ", kLine),
              "job 3: 5 bytes, 1 form, 0 cuts, 0 unknown commands; capture jobs/job-0003.prn");
    serve.Signal(SIGTERM);
    EXPECT_EQ(serve.Wait(kStart), 0);
}

// On a pseudo-terminal an idle host's job ends and the line stays open: what it sends later is
// the next job. A stalled printer whose host does not give up closes the line and opens another.
TEST(ServeRobustness, IdleAndStalledHostsOnAPseudoTerminal) {
    TempDir dir;
    Background serve(dir.path(), {"serve", "--pty", "--out", "jobs", "--idle", "1"});
    LineClient host(serve.Device(kStart));
    ASSERT_TRUE(host.Send("AB"));
    EXPECT_EQ(serve.LineStartingWith("job ", kLine),
              "job 1: 2 bytes, 1 form, 0 cuts, 0 unknown commands (nothing came for 1 s: the job ended there); "
              "capture jobs/job-0001.prn");
    ASSERT_TRUE(host.Send("CD\n"));
    host.Close();
    EXPECT_EQ(serve.LineStartingWith("job ", kLine),
              "job 2: 3 bytes, 1 form, 0 cuts, 0 unknown commands; capture jobs/job-0002.prn");
    serve.Signal(SIGTERM);
    EXPECT_EQ(serve.Wait(kStart), 0);

    Background stalled(dir.path(), {"serve", "--pty", "--out", "stalled", "--idle", "1", "--stall-after", "400"});
    const std::string first = stalled.Device(kStart);
    LineClient held(first);
    ASSERT_TRUE(held.Send(std::string(1441, 'D') + "\n"));
    EXPECT_EQ(stalled.LineStartingWith("job ", kLine),
              "job 1: 400 bytes, 1 form, 0 cuts, 0 unknown commands (stopped reading after 400 bytes; closed the "
              "line after 1 s without the host); capture stalled/job-0001.prn");
    const std::string second = stalled.Device(kStart);
    EXPECT_FALSE(second.empty());
    EXPECT_NE(second, first);
    held.Close();
    SendJob(second, "fresh\n");
    EXPECT_EQ(stalled.LineStartingWith("job ", kLine),
              "job 2: 6 bytes, 1 form, 0 cuts, 0 unknown commands; capture stalled/job-0002.prn");
    stalled.Signal(SIGTERM);
    EXPECT_EQ(stalled.Wait(kStart), 0);
}

// The host gave up on a stalled pseudo-terminal and closed it: the bytes it left there are
// dropped with its job, and the next host's job is job 2 with its own bytes only.
TEST(ServeRobustness, StalledPtyLeftoversAreNoNewJob) {
    TempDir dir;
    Background serve(dir.path(), {"serve", "--pty", "--out", "jobs", "--stall-after", "400"});
    const std::string device = serve.Device(kStart);
    {
        LineClient host(device);
        ASSERT_TRUE(host.Send(std::string(1441, 'E') + "\n"));
        usleep(300 * 1000);
    }
    EXPECT_EQ(serve.LineStartingWith("job ", kLine),
              "job 1: 400 bytes, 1 form, 0 cuts, 0 unknown commands (stopped reading after 400 bytes; the 1042 "
              "bytes it never took were discarded); capture jobs/job-0001.prn");
    SendJob(device, "second\n");
    EXPECT_EQ(serve.LineStartingWith("job ", kLine),
              "job 2: 7 bytes, 1 form, 0 cuts, 0 unknown commands; capture jobs/job-0002.prn");
    EXPECT_EQ(ReadFile(dir.File("jobs/job-0002.prn")), "second\n");
    serve.Signal(SIGTERM);
    EXPECT_EQ(serve.Wait(kStart), 0);
}

// A restart on the same folder goes on after the highest capture there, whatever its ending;
// names that are not serve's are no capture.
TEST(ServeRobustness, RestartContinuesTheNumbering) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.File("jobs").c_str(), 0777), 0);
    {
        Background serve(dir.path(), Serve({"--jobs", "1"}));
        SendJob(serve.Device(kStart), "one\n");
        EXPECT_EQ(serve.LineStartingWith("job ", kLine),
                  "job 1: 4 bytes, 1 form, 0 cuts, 0 unknown commands; capture jobs/job-0001.prn");
        EXPECT_EQ(serve.Wait(kStart), 0);
    }
    {
        Background serve(dir.path(), Serve({"--jobs", "1"}));
        EXPECT_EQ(serve.LineStartingWith("jobs holds", kStart), "jobs holds captures up to job 1: the next job is job 2");
        SendJob(serve.Device(kStart), "two\n");
        EXPECT_EQ(serve.LineStartingWith("job ", kLine),
                  "job 2: 4 bytes, 1 form, 0 cuts, 0 unknown commands; capture jobs/job-0002.prn");
        EXPECT_EQ(serve.Wait(kStart), 0);
    }
    EXPECT_EQ(ReadFile(dir.File("jobs/job-0001.prn")), "one\n");
    const struct {
        const char *planted;
        const char *next;
    } cases[] = {
        {"job-0007.partial.prn", "8"}, {"job-0009.failed.prn", "10"}, {"job-0011.prn.part", "12"},
        {"job-999.prn", "12"},          {"job-0999.txt", "12"},          {"jobs-0999.prn", "12"},
        {"job-0999.prn.bak", "12"},     {"job-12345.prn", "12346"},      {"job-1234567890.prn", "12346"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.planted);
        WriteFile(dir.File("jobs/") + c.planted, "x");
        Background serve(dir.path(), Serve({"--jobs", "1"}));
        const std::string line = serve.LineStartingWith("jobs holds", kStart);
        EXPECT_EQ(line.substr(line.rfind("job ")), "job " + std::string(c.next));
        serve.Signal(SIGTERM);
        EXPECT_EQ(serve.Wait(kStart), 0);
    }
}

// Two servers on one folder, taking jobs in turn: each job has a file of its own, none written
// over, and each server's numbers skip the other's.
TEST(ServeRobustness, TwoServersOnOneFolderNeverShareAFile) {
    TempDir dir;
    Background a(dir.path(), Serve({}));
    Background b(dir.path(), Serve({}));
    const std::string deviceA = a.Device(kStart), deviceB = b.Device(kStart);
    const char *const expected[] = {"job 1: 2 bytes", "job 2: 3 bytes", "job 3: 4 bytes", "job 4: 5 bytes"};
    for (int i = 0; i < 4; ++i) {
        Background &server = i % 2 == 0 ? a : b;
        SendJob(i % 2 == 0 ? deviceA : deviceB, std::string(static_cast<size_t>(i + 1), 'F') + "\n");
        const std::string line = server.LineStartingWith("job ", kLine);
        EXPECT_EQ(line.substr(0, line.find(',')), expected[i]);
    }
    for (int i = 0; i < 4; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "jobs/job-%04d.prn", i + 1);
        EXPECT_EQ(ReadFile(dir.File(name)), std::string(static_cast<size_t>(i + 1), 'F') + "\n") << name;
    }
    a.Signal(SIGTERM);
    b.Signal(SIGTERM);
    EXPECT_EQ(a.Wait(kStart), 0);
    EXPECT_EQ(b.Wait(kStart), 0);
}

// Links planted under the names of the next captures and pictures are never followed: the
// numbers they hold are skipped, a picture's name that is taken is reported, and the files they
// point to stay as they were.
TEST(ServeRobustness, PlantedLinksAreNeverFollowed) {
    TempDir dir;
    Background serve(dir.path(), Serve({"--png", "png"}));
    const std::string device = serve.Device(kStart);
    WriteFile(dir.File("victim"), "precious");
    ASSERT_EQ(symlink(dir.File("victim").c_str(), dir.File("jobs/job-0001.prn.part").c_str()), 0);
    ASSERT_EQ(symlink(dir.File("victim").c_str(), dir.File("jobs/job-0002.prn").c_str()), 0);
    ASSERT_EQ(symlink(dir.File("victim").c_str(), dir.File("png/job-0003.png").c_str()), 0);
    ASSERT_EQ(symlink(dir.File("victim").c_str(), dir.File("png/job-0004.png.part").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", dir.File("jobs/job-0004.partial.prn").c_str()), 0);
    SendJob(device, "planted\n");
    EXPECT_EQ(serve.LineStartingWith("job ", kLine),
              "job 3: 8 bytes, 1 form, 0 cuts, 0 unknown commands; capture jobs/job-0003.prn; no png: cannot name "
              "png/job-0003.png: File exists");
    SendJob(device, "again\n");
    EXPECT_EQ(serve.LineStartingWith("job ", kLine),
              "job 5: 6 bytes, 1 form, 0 cuts, 0 unknown commands; capture jobs/job-0005.prn; png png/job-0005.png");
    EXPECT_EQ(ReadFile(dir.File("victim")), "precious");
    EXPECT_EQ(Link(dir.File("jobs/job-0001.prn.part")), dir.File("victim"));
    EXPECT_EQ(Link(dir.File("png/job-0003.png")), dir.File("victim"));
    EXPECT_EQ(ReadFile(dir.File("jobs/job-0003.prn")), "planted\n");
    EXPECT_NE(access(dir.File("png/job-0003.png.part").c_str(), F_OK), 0);
    serve.Signal(SIGTERM);
    EXPECT_EQ(serve.Wait(kStart), 0);
}

// A capture that the disk does not take whole (here a file size limit of 1000 bytes, as a full
// disk) is reported as failed with the system's reason, never as a job of its size; the server
// goes on, the next job that fits is whole, and the exit status says a job failed. A folder
// gone is a failed job too, and the one after it is whole again.
TEST(ServeRobustness, ACaptureNotWrittenWholeIsAFailedJob) {
    TempDir dir;
    Background serve(dir.path(), Serve({"--jobs", "4"}), 1000);
    const std::string device = serve.Device(kStart);
    SendJob(device, std::string(2999, 'G') + "\n");
    EXPECT_EQ(serve.LineStartingWith("job ", kLine),
              "job 1: failed: cannot write jobs/job-0001.prn.part: File too large; 3000 bytes came; what was "
              "written is in jobs/job-0001.failed.prn");
    EXPECT_EQ(ReadFile(dir.File("jobs/job-0001.failed.prn")), std::string(1000, 'G'));
    SendJob(device, std::string(999, 'H') + "\n");
    EXPECT_EQ(serve.LineStartingWith("job ", kLine),
              "job 2: 1000 bytes, 1 form, 0 cuts, 0 unknown commands; capture jobs/job-0002.prn");
    ASSERT_EQ(rename(dir.File("jobs").c_str(), dir.File("moved").c_str()), 0);
    SendJob(device, "lost\n");
    EXPECT_EQ(serve.LineStartingWith("job ", kLine),
              "job 3: failed: cannot create jobs/job-0003.prn.part: No such file or directory; 5 bytes came; "
              "nothing was written");
    ASSERT_EQ(mkdir(dir.File("jobs").c_str(), 0777), 0);
    SendJob(device, "back\n");
    EXPECT_EQ(serve.LineStartingWith("job ", kLine),
              "job 4: 5 bytes, 1 form, 0 cuts, 0 unknown commands; capture jobs/job-0004.prn");
    EXPECT_EQ(serve.LineStartingWith("stopped", kStart), "stopped");
    EXPECT_EQ(serve.Wait(kStart), 1);
}

// A job's summary is read off the same decoding view shows: a leading cut trims the paper and
// ends no form, so serve and view agree on the forms and the cuts.
TEST(ServeRobustness, JobLineAndViewAgree) {
    const struct {
        const char *name;
        std::string bytes;
        const char *summary;
        const char *formLines;  // view's "=== form" lines, their ends
    } cases[] = {
        {"leading cut", "\x1DV\x00"s + "ABC\n", "7 bytes, 1 form, 0 cuts, 0 unknown commands", "not cut"},
        {"two cut forms", "A\n\x1DV\x42\x05" "B\n\x1DV\x00"s, "11 bytes, 2 forms, 2 cuts, 0 unknown commands",
         "then cut (feed 5)|then cut (feed 0)"},
        {"stray bytes", "A\x01\x02\n\x1Bz"s, "6 bytes, 1 form, 0 cuts, 2 unknown commands", "not cut"},
        {"a note only", "\x1B!\x10\x1DV\x00"s, "6 bytes, 1 form, 1 cut, 0 unknown commands", "then cut (feed 0)"},
    };
    TempDir dir;
    Background serve(dir.path(), Serve({}));
    const std::string device = serve.Device(kStart);
    int number = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SendJob(device, c.bytes);
        char capture[32];
        std::snprintf(capture, sizeof capture, "jobs/job-%04d.prn", ++number);
        EXPECT_EQ(serve.LineStartingWith("job ", kLine),
                  "job " + std::to_string(number) + ": " + c.summary + "; capture " + capture);
        const ToolRun view = RunTool(dir.path(), {"view", capture});
        std::string ends;
        for (size_t at = view.out.find("=== form"); at != std::string::npos; at = view.out.find("=== form", at + 1)) {
            const size_t units = view.out.find(" units, ", at) + 8;
            ends += (ends.empty() ? "" : "|") + view.out.substr(units, view.out.find(" ===", units) - units);
        }
        EXPECT_EQ(ends, c.formLines) << view.out;
    }
    serve.Signal(SIGTERM);
    EXPECT_EQ(serve.Wait(kStart), 0);
}

// Bytes that make a long capture: rows of text with line feeds and cuts, and stray bytes.
std::string Mixed(size_t size) {
    std::string block;
    for (int i = 0; i < 50; ++i) block += "\xD6\xD0 row of an invoice " + std::to_string(i) + "\n";
    block += "\x1B" "d\x02" "\x1DV\x42\x10" "\x01\x02\x1Bz"s;
    std::string out;
    out.reserve(size);
    while (out.size() < size) out += block;
    out.resize(size);
    return out;
}

// A server takes a job of 256 MiB and one of 16 MiB without a line feed, and the viewer shows a
// 64 MiB capture of one line, each in memory far below the size of the job: the peak resident
// memory of the process (its ru_maxrss) is measured, not the time.
TEST(ServeRobustness, MemoryStaysBoundedWhateverTheJob) {
    TempDir dir;
    Background serve(dir.path(), Serve({"--jobs", "2"}));
    const std::string device = serve.Device(kStart);
    {
        LineClient client(device);
        ASSERT_TRUE(client.ok());
        const std::string piece = Mixed(1u << 20);
        for (int i = 0; i < 256; ++i) ASSERT_TRUE(client.Send(piece));
    }
    const std::string big = serve.LineStartingWith("job ", std::chrono::milliseconds(120000));
    EXPECT_EQ(big.substr(0, big.find(',')), "job 1: 268435456 bytes");
    {
        LineClient client(device);
        const std::string piece(1u << 20, 'I');
        for (int i = 0; i < 16; ++i) ASSERT_TRUE(client.Send(piece));
    }
    EXPECT_EQ(serve.LineStartingWith("job ", std::chrono::milliseconds(60000)),
              "job 2: 16777216 bytes, 1 form, 0 cuts, 0 unknown commands; capture jobs/job-0002.prn");
    ASSERT_EQ(serve.Wait(kStart), 0);
    RecordProperty("serve_peak_kib", std::to_string(serve.peakKiB()));
    EXPECT_LT(serve.peakKiB(), kServeCapKiB) << "serve's peak " << serve.peakKiB() << " KiB";

    WriteFile(dir.File("line.prn"), std::string(64u << 20, 'J'));
    const ToolProcess view = StartTool(dir.path(), {"view", "line.prn"});
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(view.pid, &status, 0, &usage), view.pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    RecordProperty("view_peak_kib", std::to_string(usage.ru_maxrss));
    EXPECT_LT(usage.ru_maxrss, kViewCapKiB) << "view's peak " << usage.ru_maxrss << " KiB";
    const std::string err = ReadFile(dir.File(".stderr"));
    EXPECT_EQ(err.substr(0, err.find('\n')),
              "invoice-print view: the paper holds more than 500000 characters; what follows offset 500000 is not "
              "shown: pick forms with --forms N-M");
}

}  // namespace
}  // namespace invoiceprint
