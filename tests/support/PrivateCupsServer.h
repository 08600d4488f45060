// A CUPS print server of the test's own: Debian's cupsd on a private configuration folder, a
// loopback port and a private socket, started for one test and stopped with everything it made
// at the end. Queues are added and changed with the server's own administration commands
// (lpadmin, cupsdisable, cupsreject), pointed at this server alone.
//
// Start() answers why the server could not start (no cupsd, no lpadmin, it did not come up
// within its bound) so that a test can say so and skip; it never waits longer than 15 s.
#ifndef INVOICEPRINT_TESTS_SUPPORT_PRIVATECUPSSERVER_H
#define INVOICEPRINT_TESTS_SUPPORT_PRIVATECUPSSERVER_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/PosixHandle.h"
#include "support/TestFiles.h"

namespace testsupport {

class PrivateCupsServer {
public:
    PrivateCupsServer() = default;
    ~PrivateCupsServer() { Stop(); }
    PrivateCupsServer(const PrivateCupsServer &) = delete;
    PrivateCupsServer &operator=(const PrivateCupsServer &) = delete;

    // Empty when the server runs; else why it does not.
    std::string Start() {
        for (const char *program : {kCupsd, kLpadmin}) {
            if (access(program, X_OK) != 0) return std::string(program) + " is not installed";
        }
        // The backends run as another user, who must reach the spool files.
        chmod(dir_.path().c_str(), 0755);
        for (const char *sub : {"spool", "tmp", "cache", "state", "log", "ppd"}) {
            const std::string path = dir_.File(sub);
            mkdir(path.c_str(), 0755);
        }
        port_ = FreeLoopbackPort();
        if (port_ == 0) return "no free loopback port";
        WriteFile(dir_.File("cupsd.conf"),
                  "Listen 127.0.0.1:" + std::to_string(port_) + "\nListen " + Socket() +
                      "\nLogLevel info\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                      "MaxJobTime 120\nJobRetryLimit 0\n"
                      "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                      "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n"
                      // A policy for the queue that must refuse jobs to anyone without a password.
                      "<Policy locked>\n"
                      "  <Limit Create-Job Print-Job Send-Document Print-URI>\n"
                      "    AuthType Basic\n    Require user invoiceprint-nobody\n    Order deny,allow\n"
                      "  </Limit>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
        WriteFile(dir_.File("cups-files.conf"),
                  "ServerRoot " + dir_.path() + "\nRequestRoot " + dir_.File("spool") + "\nTempDir " +
                      dir_.File("tmp") + "\nCacheDir " + dir_.File("cache") + "\nStateDir " + dir_.File("state") +
                      "\nErrorLog " + dir_.File("log/error_log") + "\nAccessLog " + dir_.File("log/access_log") +
                      "\nPageLog " + dir_.File("log/page_log") +
                      "\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nSystemGroup root\n");
        const std::string conf = dir_.File("cupsd.conf"), files = dir_.File("cups-files.conf");
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            execl(kCupsd, kCupsd, "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        if (pid_ < 0) return "fork failed";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return "cupsd exited at once: " + ReadFile(dir_.File("log/error_log"));
            }
            // "lpstat -r" is no test: it exits 0 whether or not a scheduler answers.
            if (Listening()) return "";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        Stop();
        return "cupsd did not answer within 15 s";
    }

    // Ends the server and everything it started (its backends are in its session).
    void Stop() {
        if (pid_ <= 0) return;
        kill(-pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) != pid_) {
            if (std::chrono::steady_clock::now() >= deadline) {
                kill(-pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_ = -1;
    }

    // Runs one of the print system's commands against this server: its exit status.
    int Run(const std::vector<std::string> &command) const {
        // Made before the fork, so the child allocates nothing (see StartTool).
        const std::string server = "CUPS_SERVER=" + Socket();
        std::vector<char *> argv;
        for (const std::string &part : command) argv.push_back(const_cast<char *>(part.c_str()));
        argv.push_back(nullptr);
        std::vector<char *> environment{const_cast<char *>(server.c_str())};
        for (char **variable = environ; *variable != nullptr; ++variable) {
            if (std::string(*variable).compare(0, 12, "CUPS_SERVER=") != 0) environment.push_back(*variable);
        }
        environment.push_back(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) _exit(126);
            execvpe(argv[0], argv.data(), environment.data());
            _exit(127);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // A raw queue (no driver: the job's bytes go to the printer unchanged) that aborts a job whose
    // printer fails rather than stopping the queue.
    bool AddRawQueue(const std::string &queue, const std::string &deviceUri) const {
        return Run({"lpadmin", "-p", queue, "-E", "-v", deviceUri, "-o", "printer-error-policy=abort-job"}) == 0;
    }

    uint16_t Port() const { return port_; }
    std::string Socket() const { return dir_.File("cups.sock"); }
    // "HOST:PORT/" for a device name that names this server.
    std::string Server() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string ErrorLog() const { return ReadFile(dir_.File("log/error_log")); }

private:
    static constexpr const char *kCupsd = "/usr/sbin/cupsd";
    static constexpr const char *kLpadmin = "/usr/sbin/lpadmin";

    // Whether the server takes connections on both its listeners: it opens them together once its
    // configuration is read, and a request sent then waits in the backlog until it is served.
    bool Listening() const {
        sockaddr_un local{};
        local.sun_family = AF_UNIX;
        const std::string name = Socket();
        if (name.size() >= sizeof local.sun_path) return false;
        name.copy(local.sun_path, name.size());
        sockaddr_in tcp{};
        tcp.sin_family = AF_INET;
        tcp.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        tcp.sin_port = htons(port_);
        return Connects(AF_UNIX, reinterpret_cast<const sockaddr *>(&local), sizeof local) &&
               Connects(AF_INET, reinterpret_cast<const sockaddr *>(&tcp), sizeof tcp);
    }

    static bool Connects(int family, const sockaddr *address, socklen_t length) {
        const invoiceprint::UniqueFd fd(socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
        return fd.Valid() && connect(fd.Get(), address, length) == 0;
    }

    // The system picks a port nobody holds; the server binds it a moment later.
    static uint16_t FreeLoopbackPort() {
        const invoiceprint::UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!fd.Valid()) return 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd.Get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            getsockname(fd.Get(), reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            return 0;
        }
        return ntohs(address.sin_port);
    }

    TempDir dir_;
    uint16_t port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace testsupport

#endif  // INVOICEPRINT_TESTS_SUPPORT_PRIVATECUPSSERVER_H
