// The host interface as a host meets it: the built library loaded with dlopen, driven only
// through the public header, which comes first: it must compile on its own in a host.
#include "invoiceprint/InvoicePrint.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/LoadedLibrary.h"
#include "support/JobFixtures.h"
#include "support/PseudoTerminal.h"

namespace {

using jobfixtures::ReadFile;
using jobfixtures::TempDir;

// Gives each test a fresh printer with no device name, no open device and no template. The tests
// reach it through ExecuteCommand, as a host does, and rely on that clean start.
class InterfaceTest : public testing::Test {
protected:
    void SetUp() override {
        CreateInvoicePrintFn create = e2e::Factory();
        ASSERT_NE(nullptr, create) << dlerror();
        printer = create();
        ASSERT_NE(nullptr, printer);
    }
    // Runs even when SetUp failed, so the printer may still be null.
    void TearDown() override {
        if (printer != nullptr) printer->Release();
    }

    // param1 carries either a number or the address of a text, depending on the command; both
    // parameters default to 0 for the commands that need neither.
    int Command(int code, intptr_t param1 = 0, int param2 = 0) { return printer->ExecuteCommand(code, param1, param2); }
    int SetName(const std::string &name) {
        // The tests pass temporary strings and open the device in a later statement, so they rely
        // on the library keeping its own copy of the name.
        return Command(InvoicePrintSetDeviceName, reinterpret_cast<intptr_t>(name.c_str()));
    }

    IInvoicePrint *printer = nullptr;
};

// The C++ hosts' factory keeps the first version; every function the C header declares, and the
// C++ hosts' device reason, are exported under the next one; nothing else leaves the library.
TEST(LibraryTest, ExportsTheFactoryAndTheCInterfaceUnderTheirVersions) {
    // Holds the names the header scan cannot find: the factories, the device reason and the two
    // version names, which nm lists as symbols of their own.
    std::set<std::string> expected{"CreateInvoicePrint@@INVOICEPRINT_1.0", "CreateInvoicePrintRules@@INVOICEPRINT_1.1",
                                   "InvoicePrintGetDeviceErrorText@@INVOICEPRINT_1.1",
                                   "INVOICEPRINT_1.0", "INVOICEPRINT_1.1"};
    const std::string header = ReadFile(std::string(IP_SOURCE_DIR) + "/include/invoiceprint/invoiceprint.h");
    // Every "invoiceprint_name(" of the header is a function (the handler types are "(*name)(").
    for (size_t at = header.find("invoiceprint_"); at != std::string::npos; at = header.find("invoiceprint_", at + 1)) {
        // Reads on over lower-case letters, digits and underscores to find the end of the name. A
        // name mentioned twice is harmless because the set keeps one.
        size_t end = at;
        while (end < header.size() && (std::islower(static_cast<unsigned char>(header[end])) ||
                                       std::isdigit(static_cast<unsigned char>(header[end])) || header[end] == '_'))
            ++end;
        // Only a name directly followed by "(" counts. The test for "(*" looks two characters
        // back, and the guard on at keeps that position from going below zero at the start of the
        // text.
        if (end < header.size() && header[end] == '(' && header.compare(at < 2 ? 0 : at - 2, 2, "(*") != 0)
            expected.insert(header.substr(at, end - at) + "@@INVOICEPRINT_1.1");
    }
    // Five names come from the list above, so at least 16 must have been found in the header. This
    // catches a header that was not read or a scan that no longer matches.
    ASSERT_GT(expected.size(), 20u);

    // -D lists the dynamic symbols, the ones a host can link to, and --defined-only leaves out
    // those the library itself imports.
    std::string command = std::string("nm -D --defined-only '") + IP_LIBRARY_PATH + "'";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::set<std::string> names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        std::string::size_type last = text.find_last_of(' ');
        // The name is what follows the last blank. On a line without one, npos + 1 wraps to 0 and
        // the whole line is taken.
        std::string name = text.substr(last + 1);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        names.insert(name);
    }
    // A failed nm gives a status other than 0, so its empty output is not mistaken for a library
    // without exports.
    ASSERT_EQ(0, pclose(pipe));
    // Comparing whole sets fails on a missing function and equally on an internal symbol that has
    // become visible.
    EXPECT_EQ(expected, names);
}

TEST_F(InterfaceTest, FreshObjectAnswersItsFixedOperations) {
    EXPECT_STREQ("", printer->GetErrorText());
    EXPECT_EQ(0, printer->GetErrorCode());
    EXPECT_STREQ("*.ini", printer->GetTemplateFilter());
    // Asked a second time to show that the first answer did not use anything up.
    EXPECT_STREQ("*.ini", printer->GetTemplateFilter());
    EXPECT_EQ(1, printer->Reserved1());
    EXPECT_EQ(1, printer->Reserved2());
    EXPECT_EQ(0, Command(InvoicePrintIsOpen));
    EXPECT_EQ(0, Command(InvoicePrintIsTemplateLoaded));
}

TEST_F(InterfaceTest, CommandCodesOutsideTheTableDoNothingAndSucceed) {
    const struct {
        int code;
        int supported;
    } cases[] = {{INT_MIN, 0}, {-1, 0}, {0, 1}, {5, 1}, {11, 1}, {12, 0}, {INT_MAX, 0}};
    for (const auto &c : cases) EXPECT_EQ(c.supported, printer->IsCommandSupported(c.code)) << c.code;

    TempDir dir;
    std::string path = dir.Write("capture.prn", "");
    // A device is open during the unknown commands, so that a byte sent by one of them would show
    // up in the file.
    ASSERT_EQ(1, SetName("LPT:" + path));
    ASSERT_EQ(1, Command(InvoicePrintOpenDevice));
    for (int code : {12, -1, INT_MAX}) {
        // The parameters are ones that real commands would act on, a device name and a count, so a
        // code passed on by mistake would leave a trace.
        EXPECT_EQ(1, Command(code, reinterpret_cast<intptr_t>("COM1"), 5)) << code;
    }
    EXPECT_EQ(1, Command(InvoicePrintIsOpen));
    EXPECT_EQ("", ReadFile(path));
    EXPECT_STREQ("", printer->GetErrorText());
    EXPECT_EQ(0, printer->GetErrorCode());
}

TEST_F(InterfaceTest, OpenDeviceNeedsAnExactPrefix) {
    EXPECT_EQ(0, Command(InvoicePrintOpenDevice)) << "no name given yet";
    // Setting a null name succeeds; it is the open that then fails for want of a name.
    EXPECT_EQ(1, Command(InvoicePrintSetDeviceName, 0));
    EXPECT_EQ(0, Command(InvoicePrintOpenDevice)) << "a null name is an empty one";
    // One refused name through the host's commands (the rules are the engine's tests).
    ASSERT_EQ(1, SetName("com1"));
    EXPECT_EQ(0, Command(InvoicePrintOpenDevice));
    EXPECT_EQ(0, Command(InvoicePrintIsOpen));
    EXPECT_EQ(1, Command(InvoicePrintCloseDevice)) << "closing with nothing open still succeeds";
    EXPECT_EQ(0, Command(InvoicePrintProbeDevice));
}

// The C++ hosts' reason for a failed open, found as a host finds it: by name in the library.
TEST_F(InterfaceTest, TheDeviceReasonIsThePrintersOwnUntilItsNextOpen) {
    // RTLD_NOLOAD returns a handle only if the library is already in the process, as it is after
    // SetUp. The function found is thus from the same copy that made the printer.
    void *library = dlopen(IP_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    ASSERT_NE(nullptr, library);
    auto reason = reinterpret_cast<InvoicePrintGetDeviceErrorTextFn>(dlsym(library, INVOICEPRINT_DEVICE_ERROR_TEXT_SYMBOL));
    ASSERT_NE(nullptr, reason);
    // A null printer is answered with an empty text, like a printer that has not failed yet.
    EXPECT_STREQ("", reason(nullptr));
    EXPECT_STREQ("", reason(printer));
    EXPECT_EQ(0, Command(InvoicePrintOpenDevice));
    EXPECT_STREQ("no device name", reason(printer));
    ASSERT_EQ(1, SetName("com1"));
    EXPECT_EQ(0, Command(InvoicePrintOpenDevice));
    EXPECT_STREQ("not a device name: the prefix is case-sensitive; write COM1", reason(printer));
    IInvoicePrint *other = e2e::Factory()();
    ASSERT_NE(nullptr, other);
    EXPECT_STREQ("", reason(other)) << "each printer keeps its own";
    other->Release();

    TempDir dir;
    const std::string path = dir.Write("capture.prn", "");
    ASSERT_EQ(1, SetName("LPT:" + path));
    EXPECT_EQ(1, Command(InvoicePrintOpenDevice));
    EXPECT_STREQ("", reason(printer)) << "an open that works clears the last failure";
    EXPECT_EQ(1, Command(InvoicePrintCloseDevice));
    // A failed probe leaves a reason as well, so the text is not written by opens alone.
    EXPECT_EQ(0, Command(InvoicePrintProbeDevice));
    EXPECT_STREQ("no device to probe: the probe looks at the device of the last open, and none is open", reason(printer));
    // Gives back only the reference taken by the dlopen above. The library has to stay loaded, as
    // TearDown still calls into the printer.
    dlclose(library);
}

TEST_F(InterfaceTest, StreamDeviceIsProbedOpenedTruncatedAndClosed) {
    TempDir dir;
    ASSERT_EQ(1, SetName("LPT:" + dir.File("missing.prn")));
    EXPECT_EQ(0, Command(InvoicePrintProbeDevice));
    EXPECT_EQ(0, Command(InvoicePrintOpenDevice));
    // The failed open must not have created the file: a stream device has to exist beforehand.
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing.prn")));

    // The old content is there to show that opening, not printing, empties the file.
    std::string path = dir.Write("capture.prn", "yesterday's job");
    ASSERT_EQ(1, SetName("LPT:" + path));
    EXPECT_EQ(0, Command(InvoicePrintProbeDevice)) << "the probe tests the name of the last open, not the stored one";
    ASSERT_EQ(1, Command(InvoicePrintOpenDevice));
    EXPECT_EQ("", ReadFile(path));
    EXPECT_EQ(1, Command(InvoicePrintIsOpen));
    EXPECT_EQ(0, Command(InvoicePrintProbeDevice)) << "held by the engine";
    EXPECT_EQ(1, Command(InvoicePrintOpenDevice)) << "a second open keeps the stream";

    // 0x105 is 261; its low byte is 5, which is the third byte expected in the file.
    ASSERT_EQ(1, Command(InvoicePrintFeedLines, 0x105));  // only the low byte counts
    EXPECT_EQ(std::string("\x1B\x64\x05", 3), ReadFile(path));

    EXPECT_EQ(1, Command(InvoicePrintCloseDevice));
    EXPECT_EQ(0, Command(InvoicePrintIsOpen));
    EXPECT_EQ(0, Command(InvoicePrintFeedLines, 1)) << "nothing is sent once closed";
    EXPECT_EQ(std::string("\x1B\x64\x05", 3), ReadFile(path));
}

TEST_F(InterfaceTest, SerialDeviceOpensAndCloses) {
    // The pseudo terminal stands in for a serial line: the printer opens its device name, and the
    // test reads what was sent from the other end.
    testsupport::PseudoTerminal pty;
    ASSERT_EQ(1, SetName(pty.deviceName()));
    ASSERT_EQ(1, Command(InvoicePrintOpenDevice));
    EXPECT_EQ(1, Command(InvoicePrintIsOpen));
    ASSERT_EQ(1, Command(InvoicePrintReverseFeedLines, 2));
    EXPECT_EQ(std::string("\x1B\x65\x02", 3), pty.ReadAvailable());
    EXPECT_EQ(1, Command(InvoicePrintCloseDevice));
    EXPECT_EQ(0, Command(InvoicePrintIsOpen));
}

// Runs a host example (built next to the library, in examples/) with standard input and error on
// /dev/null; its exit status.
int RunExample(const std::string &name, const std::vector<std::string> &args) {
    std::string host = std::filesystem::path(IP_LIBRARY_PATH).parent_path() / "examples" / name;
    std::vector<char *> argv;
    // argv holds pointers into host and args, which both outlive the call. execv needs the null at
    // the end and does not change the texts, so the casts are harmless.
    argv.push_back(const_cast<char *>(host.c_str()));
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int devNull = open("/dev/null", O_RDWR);
        // Standard output is not redirected, so what the host prints there appears in the test's
        // own output.
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDERR_FILENO);
        execv(host.c_str(), argv.data());
        // Reached only if execv failed. _exit ends the child without running the exit handlers or
        // flushing the buffers it inherited from the test, and 127 is a status no caller expects.
        _exit(127);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    // A host ended by a signal has no exit status; -1 keeps it apart from the 0 and 1 the tests
    // expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunMinimalHost(const std::string &device, const std::string &templatePath = "") {
    std::vector<std::string> args{device};
    // An empty path is left out altogether, so the host sees one argument and not an empty second
    // one.
    if (!templatePath.empty()) args.push_back(templatePath);
    return RunExample("minimal_host", args);
}

std::string ExampleTemplate() { return std::string(IP_SOURCE_DIR) + "/examples/invoice-fixed.ini"; }

TEST(MinimalHostTest, InitialisesThePrinterOnACaptureFile) {
    TempDir dir;
    std::string path = dir.Write("capture.prn", "");
    ASSERT_EQ(0, RunMinimalHost("LPT:" + path));
    // With no template loaded every setting is 0.
    const std::string expected(
        "\x1B\x40\x1B\x4E\x08\x01\x1B\x4E\x04\x01\x1B\x4E\x07\x00\x1B\x4E\x06\x00"
        "\x1D\x28\x46\x04\x00\x01\x00\x00\x00\x1D\x28\x46\x04\x00\x02\x00\x00\x00",
        36);
    // The length of 36 is given because the text holds zero bytes: 2 + 4 * 4 + 2 * 9. Comparing in
    // hexadecimal makes a difference readable.
    EXPECT_EQ(jobfixtures::Hex(expected), jobfixtures::Hex(ReadFile(path)));

    std::string withTemplate = dir.Write("with-template.prn", "");
    ASSERT_EQ(0, RunMinimalHost("LPT:" + withTemplate, ExampleTemplate()));
    // With a template the settings may differ, so only the length and the first command are
    // compared.
    EXPECT_EQ(36u, ReadFile(withTemplate).size());
    EXPECT_EQ(0, ReadFile(withTemplate).compare(0, 2, "\x1B\x40"));

    EXPECT_EQ(1, RunMinimalHost("LPT:" + dir.File("missing.prn")));
}

TEST(InvoiceHostTest, ChecksAndPrintsTheInvoiceInItsCopies) {
    TempDir dir;
    std::string path = dir.Write("capture.prn", "");
    ASSERT_EQ(0, RunExample("invoice_host", {"LPT:" + path, ExampleTemplate()}));
    const std::string bytes = ReadFile(path);
    // The example template prints three copies, each with the invoice number and the total.
    int copies = 0;
    // The number is counted as plain bytes, which works because its digits are the same in GBK and
    // ASCII.
    for (std::string::size_type at = bytes.find("00012345"); at != std::string::npos; at = bytes.find("00012345", at + 1))
        ++copies;
    EXPECT_EQ(3, copies);
    // The literal is split in two because a hexadecimal escape takes in every hexadecimal digit
    // after it: "\xA485" would be read as one number.
    EXPECT_NE(std::string::npos, bytes.find("\xA3\xA4" "85.00"));  // the total in figures: "￥85.00"

    EXPECT_EQ(1, RunExample("invoice_host", {"LPT:" + path, dir.File("missing.ini")}));
}

// Removes only the blanks at the start, so a README line may be indented differently from the
// source but must match to its end. A line of blanks becomes empty.
std::string Trimmed(const std::string &line) {
    std::string::size_type first = line.find_first_not_of(" \t");
    return first == std::string::npos ? "" : line.substr(first);
}

// Every non-blank line of the README's block-th block of that language stands in the example's
// source.
void ExpectReadmeBlockFromExample(int block, const std::string &exampleName, const std::string &language = "cpp") {
    const std::string fence = "```" + language + "\n";
    std::string readme = ReadFile(std::string(IP_SOURCE_DIR) + "/README.md");
    std::string example = ReadFile(std::string(IP_SOURCE_DIR) + "/examples/" + exampleName);
    std::string::size_type start = std::string::npos;
    std::string::size_type from = 0;
    // Blocks count from 0 within their language. Each round searches from behind the last fence
    // found, and the line break in the fence keeps "c" from matching "cpp".
    for (int i = 0; i <= block; ++i) {
        start = readme.find(fence, from);
        ASSERT_NE(std::string::npos, start) << "README has no " << language << " block " << block;
        from = start + fence.size();
    }
    start += fence.size();
    std::string::size_type end = readme.find("```", start);
    ASSERT_NE(std::string::npos, end);

    // A set ignores order and repetition: the README may leave out lines of the example, but a
    // line moved within the block goes unnoticed.
    std::set<std::string> exampleLines;
    std::string::size_type pos = 0;
    while (pos < example.size()) {
        std::string::size_type eol = example.find('\n', pos);
        // Takes in a last line that has no line break.
        if (eol == std::string::npos) eol = example.size();
        exampleLines.insert(Trimmed(example.substr(pos, eol - pos)));
        pos = eol + 1;
    }
    pos = start;
    int checked = 0;
    while (pos < end) {
        std::string::size_type eol = readme.find('\n', pos);
        std::string line = Trimmed(readme.substr(pos, eol - pos));
        pos = eol + 1;
        if (line.empty()) continue;
        EXPECT_EQ(1u, exampleLines.count(line)) << "README line not in examples/" << exampleName << ": " << line;
        ++checked;
    }
    // A block that is empty or nearly so would pass the loop without proving anything, so more
    // than ten lines must have been compared.
    EXPECT_GT(checked, 10);
}

// The README has to keep its two C++ blocks in this order; the C and Python examples are the first
// of their own languages.
TEST(MinimalHostTest, ReadmeShowsTheExamplesOwnCode) {
    ExpectReadmeBlockFromExample(0, "minimal_host.cpp");
    ExpectReadmeBlockFromExample(1, "invoice_host.cpp");
    ExpectReadmeBlockFromExample(0, "c_host.c", "c");
    ExpectReadmeBlockFromExample(0, "python_host.py", "python");
}

}  // namespace
