// The device commands: probe and status, which only look, and init, test-line, feed,
// reverse-feed and tear-offset, which send.
#include <unistd.h>

#include <cstdio>
#include <ostream>

#include "TextCodec.h"
#include "host/CommandSteps.h"
#include "host/HostCommands.h"
#include "host/JsonOutput.h"
#include "platform/Env.h"

namespace invoiceprint {
namespace {

// probe: whether the device opens, found without changing it. A file is neither created nor
// emptied and a FIFO not opened; a serial port goes through the library's own open as well,
// since opening it changes nothing on it.
int RunProbe(const CommandLine &line, std::ostream &out) {
    // Stays empty in line.device when the user named no device; the last output line relies on
    // that to tell a capture from a device.
    std::string device = line.device;
    if (device.empty()) {
        const std::string capture = Session::CapturePath(line);
        // A missing capture file counts as a device that opens, and the command ends here because
        // creating the file would be a change.
        if (::access(capture.c_str(), F_OK) != 0) {
            out << "device opens: yes\ncapture: " << capture << " does not exist yet; the first command that sends creates it\n";
            return kExitOk;
        }
        device = "LPT:" + capture;
    }
    // The library's own diagnosis, which opens nothing that it would change.
    const DeviceDiagnosis check = Env::Default()->DiagnoseDevice(device);
    if (!check.opens) Fail(kExitFailed, "the device " + device + " does not open: " + check.reason);
    // Just names starting with COM get a real open. A failure in it leaves through Fail, so
    // "device opens: yes" is not printed before the port has opened.
    if (device.compare(0, 3, "COM") == 0) {
        Session session(line, out);
        session.LoadLibrary();
        session.OpenDevice();
        session.Close();
    }
    out << "device opens: yes\n";
    if (!check.note.empty()) out << "note: " << check.note << "\n";
    // substr(4) drops the "LPT:" put before the capture path above, so "LPT:out.bin" is shown as
    // "out.bin". A device the user named is shown whole.
    out << (line.device.empty() ? "capture: " + device.substr(4) : "device: " + device) << "\n";
    return kExitOk;
}

std::string Hex(const unsigned char *bytes, size_t count) {
    std::string text;
    // Room for the longest piece: a space, two hex digits and the closing zero. The bytes 0x12
    // 0x0A give "12 0A", and a count of 0 gives an empty text.
    char digits[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, "%s%02X", i == 0 ? "" : " ", bytes[i]);
        text += digits;
    }
    return text;
}

// status: the printer's own answer to the real-time status requests, asked once.
int RunStatus(const CommandLine &line, std::ostream &out) {
    Session session(line, out);
    session.LoadLibrary();
    session.OpenDevice();
    invoiceprint_status status{};
    // Any answer but 1 is a failure, so the status fields below are read only after the printer
    // has replied.
    if (session.QueryStatus(&status) != 1) {
        Fail(kExitFailed, "the printer on " + line.device + " did not answer the status request (a write-only line, "
                          "a printer that does not answer status, or a file)");
    }
    // An empty reason means ready. It decides both the ready field and the exit status, so the two
    // cannot disagree.
    const std::string notReady = Session::NotReadyReason(status);
    const std::string raw = Hex(status.raw, sizeof status.raw);
    if (line.json) {
        out << Json({{"device", line.device}, {"ready", notReady.empty()}, {"online", status.online == 1},
                     {"paperOut", status.paper_out == 1}, {"paperNearEnd", status.paper_near_end == 1},
                     {"coverOpen", status.cover_open == 1}, {"error", status.error == 1}, {"raw", raw}})
                   .dump()
            << "\n";
    } else {
        out << "device: " << line.device << "\n"
            << "ready: " << (notReady.empty() ? "yes" : "no (" + notReady + ")") << "\n"
            << "online: " << (status.online ? "yes" : "no") << "\n"
            << "paper: " << (status.paper_out ? "out" : status.paper_near_end ? "near its end" : "yes") << "\n"
            << "cover: " << (status.cover_open ? "open" : "closed") << "\n"
            << "error: " << (status.error ? "yes" : "no") << "\n"
            << "status bytes: " << raw << " (DLE EOT 1, 2, 3, 4)\n";
    }
    // A printer that answers but is not ready still gets its full report on out; the status alone
    // tells a script that it cannot print.
    return notReady.empty() ? kExitOk : kExitFailed;
}

int RunDevice(const CommandLine &line, std::ostream &out, std::ostream &) {
    const std::string &command = line.command;
    // probe and status leave before the template is read, so neither depends on one.
    if (command == "probe") return RunProbe(line, out);
    if (command == "status") return RunStatus(line, out);
    Session session(line, out);
    session.ReadTemplate();
    int n = 0;
    std::string text;
    // Arguments are parsed before the library is loaded and the device opened, so a bad one is a
    // usage error with nothing sent. Here 0 and 255 are both accepted, 256 is not.
    if (command == "feed" || command == "reverse-feed") n = ParseCount(line.args[0], "N", 0, 255);
    if (command == "test-line") {
        // Without --count the line is printed once; a count that is given must be at least 1.
        if (!line.count.empty()) n = ParseCount(line.count, "--count", 1, 1000000);
        else n = 1;
        std::string reason;
        // The text is converted to GBK into a variable of the whole function, because it must
        // still exist when the command is sent further down.
        if (!Utf8ToGbk(line.args[0], &text, &reason)) Fail(kExitUsage, "TEXT: " + reason);
    }
    session.LoadLibrary();
    session.LoadTemplate();
    session.OpenDevice();
    if (command == "init") {
        // Command fails by throwing, so the "sent" line below is reached only when the library
        // accepted the operation.
        session.Command(InvoicePrintInitializePrinter, 0, 0, "initialising the printer");
    } else if (command == "test-line") {
        session.Command(InvoicePrintPrintLineRepeated, TextParam(text), n, "the test line");
    } else if (command == "feed") {
        session.Command(InvoicePrintFeedLines, n, 0, "the feed");
    } else if (command == "reverse-feed") {
        session.Command(InvoicePrintReverseFeedLines, n, 0, "the reverse feed");
    } else if (command == "tear-offset") {
        session.Command(InvoicePrintReverseFeedTearOffset, 0, 0, "the reverse feed by the tear offset");
    }
    out << "sent: " << command << "\n";
    session.ReportOutput();
    return kExitOk;
}

}  // namespace

// The body is a plain function pointer with three parameters, which is why RunDevice takes an
// error stream it leaves unnamed.
int RunDeviceCommand(const CommandLine &line, std::ostream &out, std::ostream &err) {
    return RunReportingFailure(line, out, err, RunDevice);
}

}  // namespace invoiceprint
