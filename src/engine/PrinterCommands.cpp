// CBillPrinter's printer command set: initialisation, the job preamble, feeds, cuts, tear-line
// offsets and the repeated test line.
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "common/GbkLiterals.h"
#include "engine/BillPrinter.h"
#include "engine/PrinterCommandBuilders.h"
#include "platform/Env.h"
#include "template/PrintTemplate.h"

namespace invoiceprint {
namespace {

// A sequence of commands built one after another into a fixed area.
template <size_t N>
class CommandSequence {
public:
    // Appends what a builder wrote at the current end; a builder that refused (-1) adds nothing.
    template <typename Builder, typename... Args>
    void Add(Builder build, Args... args) {
        int written = build(bytes_.data() + length_, bytes_.size() - length_, args...);
        if (written > 0) length_ += static_cast<size_t>(written);
    }
    const uint8_t *data() const { return bytes_.data(); }
    int length() const { return static_cast<int>(length_); }

private:
    std::array<uint8_t, N> bytes_{};
    size_t length_ = 0;
};

constexpr uint32_t kTestLinePauseMs = 150;

int OnOrOff(uint8_t setting) { return setting == 1 ? 1 : 0; }

// The two tear-line feeds. A variable-length form with no feed configured sends nothing, which
// still succeeds on an open device.
template <typename Builder>
int SendFeed(CBillPrinter &printer, Builder build) {
    CommandSequence<kFeedCommandCapacity> sequence;
    sequence.Add(build, std::cref(TheTemplate().invoice));
    if (sequence.length() == 0) return printer.IsOpen() ? 1 : 0;
    return printer.SendBytes(sequence.data(), sequence.length());
}

}  // namespace

int CBillPrinter::InitializePrinter() {
    // A job of its own, so that a print queue that refuses it says why instead of the
    // initialisation's own message.
    if (!BeginJob("printer initialisation")) return 0;
    return FinishJob(SendInitialization());
}

int CBillPrinter::SendInitialization() {
    const InvoiceTemplate &invoice = TheTemplate().invoice;
    CommandSequence<36> sequence;
    sequence.Add(BuildInitialize);
    sequence.Add(BuildExtendedSetting8);
    sequence.Add(BuildExtendedSetting4, 1);
    sequence.Add(BuildBlackMarkMode, OnOrOff(invoice.blackMarkMode));
    sequence.Add(BuildPrintDirection, OnOrOff(invoice.printDirectionMode));
    sequence.Add(BuildMarkPosition, 1, 0, invoice.headMarkOffsetLow, invoice.headMarkOffsetHigh);
    sequence.Add(BuildMarkPosition, 2, 0, invoice.tearMarkOffsetLow, invoice.tearMarkOffsetHigh);
    if (SendBytes(sequence.data(), sequence.length()) == 0) {
        env->OperatorMessage(gbk::kMsgInitFailed, 0);
        return 0;
    }
    return 1;
}

int CBillPrinter::SendJobPreamble() {
    const InvoiceTemplate &invoice = TheTemplate().invoice;
    CommandSequence<10> sequence;
    sequence.Add(BuildHanziSpacing, invoice.hanziLeftSpacing, invoice.hanziRightSpacing);
    sequence.Add(BuildSetLineSpacing, invoice.lineSpacing);
    sequence.Add(BuildSelectPrintMode, 1);
    return SendBytes(sequence.data(), sequence.length());
}

int CBillPrinter::FeedAndCut() { return SendFeed(*this, BuildFeedAndCut); }

int CBillPrinter::FeedBeforeTear() { return SendFeed(*this, BuildFeedBeforeTear); }

int CBillPrinter::SendCommandOnItsOwn(const uint8_t *data, int length) {
    // As a job does, a command a host sends on its own (the cashier's feed once the printer is
    // back on) goes on a new connection when the last one failed. A printer still not there fails
    // it as a failed send does, without a message.
    if (deviceKind == DeviceStream && deviceStream && !deviceStream->Reconnect().ok()) return 0;
    return SendBytes(data, length);
}

int CBillPrinter::FeedLines(int n) {
    CommandSequence<3> sequence;
    sequence.Add(BuildFeedLines, n);
    return SendCommandOnItsOwn(sequence.data(), sequence.length());
}

int CBillPrinter::ReverseFeedLines(int n) {
    CommandSequence<3> sequence;
    sequence.Add(BuildReverseFeedLines, n);
    return SendCommandOnItsOwn(sequence.data(), sequence.length());
}

int CBillPrinter::ReverseFeedTearOffset() {
    // Back from the tear line to the print start: the tear offset plus a fixed 48 units, never
    // more than one command can carry.
    int64_t amount = static_cast<int64_t>(TheTemplate().invoice.tearMarkOffsetLow) + 48;
    CommandSequence<3> sequence;
    sequence.Add(BuildReverseFeedDots, amount > 255 ? 255 : static_cast<int>(amount & 0xFF));
    return SendCommandOnItsOwn(sequence.data(), sequence.length());
}

int CBillPrinter::FeedDots(int n) {
    CommandSequence<3> sequence;
    sequence.Add(BuildFeedDots, n);
    return SendBytes(sequence.data(), sequence.length());
}

int CBillPrinter::PrintLineRepeated(const char *text, int count) {
    if (!IsOpen()) return 0;
    if (!BeginJob("printer test lines")) return 0;
    return FinishJob(SendTestLines(text, count));
}

int CBillPrinter::SendTestLines(const char *text, int count) {
    CommandSequence<3> lineEnd;
    lineEnd.Add(BuildFeedLines, 1);
    if (!IsOpen()) return 0;

    std::string line(text != nullptr ? text : "");
    line.append(reinterpret_cast<const char *>(lineEnd.data()), static_cast<size_t>(lineEnd.length()));

    if (!FeedAndCut()) return 0;
    for (int i = 0; i < count; ++i) {
        // A printer that stops taking bytes ends the test print at once rather than reporting
        // lines it never printed.
        if (WriteToDevice(line.data(), static_cast<int>(line.size()), false) == 0) return 0;
        PaceDevice(kTestLinePauseMs);
    }
    return FinishAtTearLine(kTestLinePauseMs);
}

int CBillPrinter::FinishAtTearLine(uint32_t pauseMs) {
    // The feed brings the form to the tear line; a printer that is gone by then has not delivered
    // the job. Its write only says the line took the bytes: a printer that vanishes while taking
    // them (a pseudo-terminal closed, a connection reset) is found by asking the line again once
    // it has had the time it gets for every chunk.
    if (!FeedBeforeTear()) return 0;
    PaceDevice(pauseMs);
    return FlushDevice();
}

}  // namespace invoiceprint
