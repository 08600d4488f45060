// An installation made with cmake --install serves a host: the README's host example builds
// against it through find_package and through pkg-config, and runs with the installed library;
// the installed tool finds that library by itself, and its designer serves its page.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "ToolTestSupport.h"

namespace invoiceprint {
namespace {

using tooltest::ReadFile;
using tooltest::SourcePath;
using tooltest::TempDir;
using tooltest::WriteFile;

int Shell(const std::string &command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const std::string &text) { return "'" + text + "'"; }

class ToolInstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        prefix_ = dir_->File("prefix");
        installed_ = Shell(std::string(IP_CMAKE_COMMAND) + " --install " + Quoted(IP_BINARY_DIR) + " --prefix " +
                           Quoted(prefix_) + " > " + Quoted(dir_->File("install.log")) + " 2>&1") == 0;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // Runs the host example with the installed library; its capture must start with ESC @.
    static void ExpectHostRuns(const std::string &host) {
        const std::string capture = dir_->File(host + ".prn");
        WriteFile(capture, "");
        const std::string library = prefix_ + "/lib/libinvoiceprint.so.1";
        ASSERT_EQ(Shell(Quoted(dir_->File(host)) + " " + Quoted("LPT:" + capture) + " " +
                        Quoted(prefix_ + "/share/invoiceprint/invoice-fixed.ini") + " " + Quoted(library)),
                  0);
        EXPECT_EQ(ReadFile(capture).substr(0, 2), "\x1b@");
    }

    static TempDir *dir_;
    static std::string prefix_;
    static bool installed_;
};

TempDir *ToolInstallTest::dir_ = nullptr;
std::string ToolInstallTest::prefix_;
bool ToolInstallTest::installed_ = false;

TEST_F(ToolInstallTest, PutsEveryPieceInPlace) {
    ASSERT_TRUE(installed_) << ReadFile(dir_->File("install.log"));
    for (const char *file : {"lib/libinvoiceprint.so.1", "lib/libinvoiceprint.so", "include/invoiceprint/InvoicePrint.h",
                             "lib/pkgconfig/invoiceprint.pc", "lib/cmake/invoiceprint/invoiceprintConfig.cmake",
                             "lib/cmake/invoiceprint/invoiceprintConfigVersion.cmake", "bin/invoice-print",
                             "share/invoiceprint/invoice-fixed.ini", "share/invoiceprint/invoice.json",
                             "share/man/man1/invoice-print.1.gz", "share/man/man3/libinvoiceprint.3.gz",
                             "share/man/man5/invoiceprint-template.5.gz",
                             "share/bash-completion/completions/invoice-print", "include/invoiceprint/invoiceprint.h"}) {
        EXPECT_EQ(access((prefix_ + "/" + file).c_str(), F_OK), 0) << file;
    }
    EXPECT_EQ(Shell("readelf -d " + Quoted(prefix_ + "/lib/libinvoiceprint.so.1") +
                    " | grep -q 'SONAME.*libinvoiceprint.so.1'"),
              0);
}

// The library ships no test code: none of the recording environment, the literal table the
// tests decode, or accessors made for tests is defined in it, and it exports only the factory and
// the C interface.
TEST_F(ToolInstallTest, InstalledLibraryHoldsNoTestCode) {
    ASSERT_TRUE(installed_);
    const std::string library = Quoted(prefix_ + "/lib/libinvoiceprint.so.1");
    const std::string symbols = dir_->File("symbols.txt");
    ASSERT_EQ(Shell("nm -C --defined-only " + library + " > " + Quoted(symbols)), 0);
    const std::string defined = ReadFile(symbols);
    ASSERT_NE(defined.find("CreateInvoicePrint"), std::string::npos);
    for (const char *name : {"RecordingEnv", "EnvCall", "ForTest", "kAllLiterals", "LiteralEntry", "testing::"}) {
        EXPECT_EQ(defined.find(name), std::string::npos) << name;
    }
    ASSERT_EQ(Shell("nm -D --defined-only " + library + " | awk '{print $3}' > " +
                    Quoted(symbols)),
              0);
    // The factories, the C++ hosts' device reason and the C interface (whose names LibraryTest
    // pins one by one), nothing else.
    const std::string exported = ReadFile(symbols);
    EXPECT_EQ(exported.rfind("CreateInvoicePrint@@INVOICEPRINT_1.0\n", 0), 0u) << exported;
    size_t lines = 0;
    for (size_t at = 0, end; (end = exported.find('\n', at)) != std::string::npos; at = end + 1, ++lines) {
        const std::string name = exported.substr(at, end - at);
        const bool versionNode = name == "INVOICEPRINT_1.0" || name == "INVOICEPRINT_1.1";
        const bool cInterface = name.rfind("invoiceprint_", 0) == 0 &&
                                name.size() > 18 && name.compare(name.size() - 18, 18, "@@INVOICEPRINT_1.1") == 0;
        const bool deviceReason = name == "InvoicePrintGetDeviceErrorText@@INVOICEPRINT_1.1";
        const bool rulesFactory = name == "CreateInvoicePrintRules@@INVOICEPRINT_1.1";
        EXPECT_TRUE(lines == 0 || versionNode || cInterface || deviceReason || rulesFactory) << name;
    }
    EXPECT_GT(lines, 20u);
}

// The library needs nothing beyond the C and C++ run-times (and a sanitizer build's own), so a
// host installs no other package for it, and the .pc file asks a host to link nothing more.
TEST_F(ToolInstallTest, InstalledLibraryNeedsOnlyTheRunTimes) {
    ASSERT_TRUE(installed_);
    const std::string needed = dir_->File("needed.txt");
    ASSERT_EQ(Shell("readelf -d " + Quoted(prefix_ + "/lib/libinvoiceprint.so.1") +
                    " | sed -n 's/.*(NEEDED).*\\[\\(.*\\)\\]/\\1/p' > " + Quoted(needed)),
              0);
    const std::string libraries = ReadFile(needed);
    EXPECT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
    std::string::size_type start = 0;
    for (std::string::size_type end; (end = libraries.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string library = libraries.substr(start, end - start);
        bool allowed = false;
        for (const char *runTime : {"libc.so", "libm.so", "libdl.so", "libstdc++.so", "libgcc_s.so", "libasan.so",
                                    "libubsan.so", "ld-linux"})
            allowed = allowed || library.rfind(runTime, 0) == 0;
        EXPECT_TRUE(allowed) << library;
    }
    const std::string pc = ReadFile(prefix_ + "/lib/pkgconfig/invoiceprint.pc");
    EXPECT_EQ(pc.find("Requires"), std::string::npos) << pc;
    EXPECT_NE(pc.find("Libs: -L${libdir} -linvoiceprint\n"), std::string::npos) << pc;
}

// The installed library is instrumented in a sanitizer build, so a host built against it must be too.
#if defined(__SANITIZE_ADDRESS__)
constexpr const char *kHostSanitizeFlags = "-fsanitize=address,undefined";
#else
constexpr const char *kHostSanitizeFlags = "";
#endif

// The designer's page is built into the tool: the installed one serves it with no source tree.
TEST_F(ToolInstallTest, InstalledDesignerServesItsPage) {
    ASSERT_TRUE(installed_);
    const std::string tool = prefix_ + "/bin/invoice-print";
    const std::string form = prefix_ + "/share/invoiceprint/invoice-fixed.ini";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        execl(tool.c_str(), tool.c_str(), "design", form.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out[1]);
    // "designer: http://127.0.0.1:PORT/?token=TOKEN", once the whole line is there.
    const std::string head = "designer: http://127.0.0.1:";
    std::string printed, port, token;
    for (int waited = 0; waited < 100 && printed.find('\n') == std::string::npos; ++waited) {
        pollfd ready{out[0], POLLIN, 0};
        char chunk[256];
        if (poll(&ready, 1, 100) <= 0) continue;
        const ssize_t n = read(out[0], chunk, sizeof chunk);
        if (n <= 0) break;
        printed.append(chunk, static_cast<size_t>(n));
    }
    close(out[0]);
    const size_t slash = printed.find("/?token=");
    if (printed.rfind(head, 0) == 0 && slash != std::string::npos) {
        port = printed.substr(head.size(), slash - head.size());
        token = printed.substr(slash + 8, printed.find('\n') - slash - 8);
    }
    if (!port.empty() && !token.empty()) {
        httplib::Client client("127.0.0.1", std::stoi(port));
        client.set_read_timeout(10, 0);
        const httplib::Headers headers = {{"X-Design-Token", token}};
        const auto page = client.Get("/", headers);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        EXPECT_NE(page->body.find("<script src=\"design.js\""), std::string::npos);
        const auto script = client.Get("/design.js", headers);
        ASSERT_TRUE(script);
        EXPECT_NE(script->body.find("/api/compose"), std::string::npos);
    }
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_FALSE(token.empty()) << "the designer printed no address: " << printed;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "it ends cleanly on SIGTERM";
}

// A cross build's hosts are built with its own compiler and toolchain file, and run like its tests.
std::string ToolchainOption() {
    const std::string file = IP_TOOLCHAIN_FILE;
    return file.empty() ? "" : " -DCMAKE_TOOLCHAIN_FILE=" + Quoted(file);
}

TEST_F(ToolInstallTest, HostExampleBuildsWithFindPackage) {
    ASSERT_TRUE(installed_);
    const std::string project = dir_->File("host-cmake");
    Shell("mkdir -p " + Quoted(project));
    WriteFile(project + "/CMakeLists.txt",
              "cmake_minimum_required(VERSION 3.16)\n"
              "project(host CXX)\n"
              "find_package(invoiceprint 1 REQUIRED)\n"
              "add_executable(minimal_host " + SourcePath("examples/minimal_host.cpp") + ")\n"
              "target_link_libraries(minimal_host PRIVATE invoiceprint::headers ${CMAKE_DL_LIBS})\n"
              "file(GENERATE OUTPUT library.txt CONTENT $<TARGET_FILE:invoiceprint::invoiceprint>)\n");
    const std::string build = project + "/build";
    ASSERT_EQ(Shell(std::string(IP_CMAKE_COMMAND) + " -S " + Quoted(project) + " -B " + Quoted(build) +
                    " -DCMAKE_PREFIX_PATH=" + Quoted(prefix_) + ToolchainOption() +
                    " -DCMAKE_CXX_FLAGS=" + Quoted(kHostSanitizeFlags) + " > " + Quoted(project + ".log") + " 2>&1 && " +
                    IP_CMAKE_COMMAND + " --build " + Quoted(build) + " >> " + Quoted(project + ".log") + " 2>&1"),
              0)
        << ReadFile(project + ".log");
    EXPECT_EQ(ReadFile(build + "/library.txt").rfind(prefix_ + "/lib/libinvoiceprint.so.1", 0), 0u);
    Shell("cp " + Quoted(build + "/minimal_host") + " " + Quoted(dir_->File("host-from-cmake")));
    ExpectHostRuns("host-from-cmake");
}

TEST_F(ToolInstallTest, HostExampleBuildsWithPkgConfig) {
    ASSERT_TRUE(installed_);
    const std::string log = dir_->File("pkg-config.log");
    // The host dlopens the library; --as-needed (Debian's default, which the sanitizer link loses)
    // keeps it from also needing the library at start-up.
    const std::string sanitize = std::string(" ") + kHostSanitizeFlags + " -Wl,--as-needed";
    ASSERT_EQ(Shell("PKG_CONFIG_PATH=" + Quoted(prefix_ + "/lib/pkgconfig") + " " + IP_CXX_COMPILER + " -std=c++17" + sanitize + " -o " +
                    Quoted(dir_->File("host-from-pkg-config")) + " " + Quoted(SourcePath("examples/minimal_host.cpp")) +
                    " $(PKG_CONFIG_PATH=" + Quoted(prefix_ + "/lib/pkgconfig") +
                    " pkg-config --cflags --libs invoiceprint) -ldl > " + Quoted(log) + " 2>&1"),
              0)
        << ReadFile(log);
    ExpectHostRuns("host-from-pkg-config");
}

// One version for everything a host or a person reads it from: the pkg-config file (so that
// --atleast-version works), the CMake package, the tool, the symbols' version node, the Python
// package and the Debian changelog.
TEST_F(ToolInstallTest, EveryPieceSaysTheOneVersion) {
    ASSERT_TRUE(installed_);
    const std::string pc = "PKG_CONFIG_PATH=" + Quoted(prefix_ + "/lib/pkgconfig") + " pkg-config ";
    EXPECT_EQ(Shell(pc + "--atleast-version 1.1.0 invoiceprint"), 0);
    EXPECT_NE(Shell(pc + "--atleast-version 1.1.1 invoiceprint"), 0);
    EXPECT_EQ(Shell(pc + "--exact-version 1.1.0 invoiceprint"), 0);
    EXPECT_NE(ReadFile(prefix_ + "/lib/cmake/invoiceprint/invoiceprintConfigVersion.cmake").find("\"1.1.0\""),
              std::string::npos);
    const std::string work = dir_->File("version");
    Shell("mkdir -p " + Quoted(work));
    EXPECT_EQ(tooltest::RunTool(work, {"--version"}, prefix_ + "/bin/invoice-print").out, "invoice-print 1.1.0\n");
    const std::string symbols = dir_->File("version-nodes.txt");
    ASSERT_EQ(Shell("objdump -T " + Quoted(prefix_ + "/lib/libinvoiceprint.so.1") + " > " + Quoted(symbols)), 0);
    EXPECT_NE(ReadFile(symbols).find("INVOICEPRINT_1.1 invoiceprint_rules_validate"), std::string::npos);
    EXPECT_NE(ReadFile(SourcePath("bindings/python/invoiceprint/__init__.py")).find("__version__ = \"1.1.0\""),
              std::string::npos);
    EXPECT_NE(ReadFile(SourcePath("bindings/python/pyproject.toml")).find("version = \"1.1.0\""), std::string::npos);
    EXPECT_EQ(ReadFile(SourcePath("packaging/deb/changelog")).rfind("invoiceprint (1.1.0-1) ", 0), 0u);
}

TEST_F(ToolInstallTest, InstalledToolFindsTheInstalledLibrary) {
    ASSERT_TRUE(installed_);
    const std::string work = dir_->File("work");
    Shell("mkdir -p " + Quoted(work));
    const auto run = tooltest::RunTool(work, {"feed", "4"}, prefix_ + "/bin/invoice-print");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(work + "/out/capture.prn"), "\x1b\x64\x04");
}

#if defined(IP_PYTHON)
// The Python package's tests, run on the installed package: it finds the installed library by
// itself, and its captures equal those of the installed tool.
TEST_F(ToolInstallTest, PythonPackageRunsFromTheInstallTree) {
    ASSERT_TRUE(installed_);
    const std::string package = prefix_ + "/" + IP_PYTHON_INSTALL_DIR;
    ASSERT_EQ(access((package + "/invoiceprint/__init__.py").c_str(), F_OK), 0);
    const std::string log = dir_->File("python.log");
    EXPECT_EQ(Shell("env -u INVOICEPRINT_LIBRARY PYTHONDONTWRITEBYTECODE=1 INVOICEPRINT_PACKAGE_DIR=" + Quoted(package) +
                    " INVOICEPRINT_TOOL=" + Quoted(prefix_ + "/bin/invoice-print") + " " + Quoted(IP_PYTHON) +
                    " -m pytest -q -rs -p no:cacheprovider " + Quoted(SourcePath("bindings/python/tests")) + " > " +
                    Quoted(log) + " 2>&1"),
              0)
        << ReadFile(log);
    EXPECT_NE(ReadFile(log).find(" passed"), std::string::npos) << ReadFile(log);
    // Neither the install check nor the comparisons with the tool may have been left out.
    EXPECT_EQ(ReadFile(log).find("not an installed package"), std::string::npos) << ReadFile(log);
    EXPECT_EQ(ReadFile(log).find("INVOICEPRINT_TOOL is not set"), std::string::npos) << ReadFile(log);
}
#endif

}  // namespace
}  // namespace invoiceprint
