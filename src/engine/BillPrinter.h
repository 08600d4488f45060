// CBillPrinter: the engine through which the library reaches the bill printer. One per
// CInvoicePrint. It owns the page buffer, the output device (a serial channel for "COM" names, a
// byte stream for "LPT" names) and the template-loaded flag.
//
// Results are 1 success / 0 failure unless stated; a refusal the seam reports is a 0 result.
// Nothing here throws. Not guarded itself: its CInvoicePrint runs one operation at a time on it
// (the object's operation lock, InvoicePrintObject.h). The pauses of the page send (50 ms a
// chunk) and of the test line (150 ms a line) block the caller on a device that needs them (a
// serial port, a printer's stream; ByteStream::NeedsPacing); a regular file is written at once.
//
// The operations are implemented by subject: BillPrinter.cpp (device side), PrinterCommands.cpp,
// TemplateLoading.cpp, PrintJobs.cpp, CheckItems.cpp.
#ifndef INVOICEPRINT_ENGINE_BILLPRINTER_H
#define INVOICEPRINT_ENGINE_BILLPRINTER_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "check/InvoiceCheck.h"
#include "data/Records.h"
#include "engine/PrinterStatus.h"
#include "platform/Env.h"

namespace invoiceprint {

class CSerialChannel;

constexpr int kPageBufferSize = 18432;

// How the last print job ended.
enum class JobOutcome : int32_t {
    Failed = 0,
    Confirmed = 1,        // the printer answered after every page
    SentUnconfirmed = 2,  // every byte went out, and nothing came back (not asked, no answer, or a
                          // device with no way back)
};

class CBillPrinter {
public:
    // environment is borrowed and must outlive the engine; null means Env::Default().
    explicit CBillPrinter(Env *environment = nullptr);
    virtual ~CBillPrinter();  // templateLoaded := 0, then CloseDevice
    CBillPrinter(const CBillPrinter &) = delete;
    CBillPrinter &operator=(const CBillPrinter &) = delete;

    // Device side (BillPrinter.cpp). OpenDevice and ProbeDevice keep why they failed (see
    // DeviceErrorText).
    int OpenDevice(const std::string &name);
    void CloseDevice();
    int IsOpen() const;
    int ProbeDevice();
    int SendBytes(const void *data, int length);

    // Printer command set (PrinterCommands.cpp).
    int InitializePrinter();
    int SendJobPreamble();
    int FeedAndCut();
    int FeedBeforeTear();
    int FeedLines(int n);
    int ReverseFeedLines(int n);
    int ReverseFeedTearOffset();
    int FeedDots(int n);
    int PrintLineRepeated(const char *text, int count);

    // Template loading (TemplateLoading.cpp).
    int LoadTemplate(const char *path);
    int IsTemplateLoaded() const { return templateLoaded; }

    // Print jobs (PrintJobs.cpp).
    // Every job fails (0) with exactly one operator message, except a layout that fails without
    // one, and returns 1 only when each of its sends succeeded. A job that could put no copy on
    // the paper (no template loaded in the process, or an invoice template of 0 copies) sends
    // nothing.
    //
    // The invoice in its copies (copyMode 2: one copy of kind 2; else first, later copies). The
    // record is the host's and stays as it is.
    int PrintInvoice(const InvoiceRecord &record, uint8_t copyMode);
    // The host's summary report: the lead feed, then PrintSummary with the cut first.
    int PrintSummaryReport(const SummaryRecord &record);
    // One summary page: preamble, page, cut first when cutFirst is not 0, feed to the tear line.
    int PrintSummary(const SummaryRecord &record, int cutFirst);
    // The page in paced chunks, then the feed to the tear line: 1 when all of it was sent.
    int SendPage(const uint8_t *data, int length);
    // A job the host handed over that cannot be printed: shows message (GBK) with the stop icon,
    // sends nothing and returns 0.
    int RefuseJob(const char *message);

    // Confirmation (JobConfirmation.cpp). The mode holds for every later job of this engine;
    // Off, the default, asks nothing and sends the bytes a job always sent.
    void SetConfirmMode(ConfirmMode mode) { confirmMode = mode; }
    ConfirmMode GetConfirmMode() const { return confirmMode; }
    // Asks the open device the four real-time questions: 1 with *state when the printer answered
    // each within kStatusAnswerMs, 0 (and *state cleared) when it did not, the device is not open
    // or it has no way back.
    int QueryStatus(PrinterState *state);
    // The outcome of the last job; Failed before the first and after ForgetLastJob, which a host
    // operation calls first so that a print refused before its job starts reads as failed.
    JobOutcome LastJobOutcome() const { return lastJobOutcome; }
    void ForgetLastJob() { lastJobOutcome = JobOutcome::Failed; }

    // The invoice check (CheckItems.cpp) on the loaded template, in the page buffer: NoTemplate
    // when no template is loaded, else as CheckInvoiceItems.
    CheckResult CheckInvoice(const CheckItemList &list, const InvoiceCheckRecord &limits);

    // The kind of the device last opened (kept after CloseDevice), and the name OpenDevice was
    // last given (kept when the open fails, cleared by CloseDevice) with the path it resolved to.
    DeviceKind OpenedDeviceKind() const { return static_cast<DeviceKind>(deviceKind); }
    const std::string &OpenedDeviceName() const { return openedDeviceName; }
    // Why the last OpenDevice or ProbeDevice of this engine failed: one UTF-8 line starting with
    // the cause ("busy: ... is held by another program (cupsd, pid 812)"); empty when it
    // succeeded or none was made. Kept until the next OpenDevice or ProbeDevice, so a host can
    // read it after the 0 result.
    const std::string &DeviceErrorText() const { return deviceErrorText; }

private:
    int OpenSerialPort();
    // The invoice's bytes, copy by copy (PrintInvoice without the job's end).
    int SendInvoiceCopies(const InvoiceRecord &record, uint8_t copyMode);
    // Before anything of a job is asked or sent: a stream device whose connection failed in an
    // earlier job connects again (ByteStream::Reconnect). 1, or 0 with the send-failed message
    // told to the operator.
    int ReconnectDevice();
    // A command a host sends outside any job (the feeds): ReconnectDevice's new connection when
    // the last one failed, without its message, then SendBytes. 1 when all of it was sent.
    int SendCommandOnItsOwn(const uint8_t *data, int length);
    // Begins a job at a stream device that takes jobs (ByteStream::BeginJob; a print queue), with
    // its title, after ReconnectDevice: 1, or 0 with the device's refusal told to the operator,
    // nothing sent.
    int BeginJob(const std::string &title);
    // Ends the job at a stream device (ByteStream::EndJob) and returns result, or 0 with the
    // operator told why when the job had succeeded and the device reports that it failed: the
    // device's own words when it has some (a print queue's), else the send-failed message.
    int FinishJob(int result);
    // gbkLead and the device's own words for its failure, in GBK; the send-failed message when it
    // has none.
    std::string DeviceFailure(const char *gbkLead) const;
    // The initialisation's bytes (InitializePrinter inside its job).
    int SendInitialization();
    // The test lines' bytes (PrintLineRepeated inside its job).
    int SendTestLines(const char *text, int count);
    int OpenNamedDevice(const std::string &name);
    int ProbeOpenedPath();
    // Records why the device of name did not open, as the seam finds it when it looks again.
    void KeepOpenFailure(const std::string &name);
    // Writes one block to the open device: for a stream, write then flush (short write or failed
    // flush is a failure); for the serial port, one write then a flush (a short count is a
    // failure, and then clearBuffersOnShort clears both driver buffers). Never throws.
    int WriteToDevice(const void *data, int length, bool clearBuffersOnShort);
    // Waits for what the device holds to go out (a stream's flush, the serial port's bounded
    // drain): 0 when the device is gone or does not take it.
    int FlushDevice();
    // The end of every job that feeds to the tear line: the feed, the pause a chunk gets, then the
    // line asked again. 1 only when the printer was still there to take the end of the job.
    int FinishAtTearLine(uint32_t pauseMs);
    // The pause the printer gets to take what was just sent: slept on a device that can overflow
    // (a serial port, a stream that needs pacing), skipped on one that takes a job at once (a
    // regular file), so the wire bytes are the same and only the waiting differs.
    void PaceDevice(uint32_t ms);
    // Reads what the printer sent back (the seam's Read of the port or the stream).
    PlatformStatus ReadFromDevice(uint8_t *data, uint32_t count, uint32_t timeoutMs, uint32_t *got);

    // A job with the confirmation around it: the state first, then job(); the outcome recorded.
    template <typename Job>
    int RunJob(Job job) {
        const int result = StartJob() ? job() : 0;
        return RecordOutcome(result);
    }
    // Before the job's first byte: 1 go on, 0 the job fails with nothing of it sent (the operator
    // has been told why).
    int StartJob();
    // After each page (copy 1.., or 0 for a summary): 1 the printer confirmed it, or the job is
    // not confirmed; 0 it did not (the operator has been told). Makes the page's last progress
    // report, which SendPage holds back while a job is confirmed.
    int ConfirmPage(int copy);
    // Records how the job ended (LastJobOutcome) and returns result.
    int RecordOutcome(int result);
    // Sends request and waits up to timeoutMs for a byte that accepts takes as its answer;
    // bytes of another kind are skipped. TimedOut, or the device's failure.
    PlatformStatus Ask(const uint8_t *request, int length, bool (*accepts)(uint8_t), uint32_t timeoutMs,
                       uint8_t *answer);
    // Asks the four real-time questions within answerMs each.
    PlatformStatus AskState(uint32_t answerMs, PrinterState *state);
    int SummaryJob(const SummaryRecord &record, int cutFirst);
    // true when the open device's own verdict on a job is its confirmation (ByteStream::ConfirmsJobs).
    bool DeviceConfirmsJobs() const { return deviceKind == DeviceStream && deviceStream && deviceStream->ConfirmsJobs(); }

    std::array<uint8_t, kPageBufferSize> pageBuffer{};
    std::unique_ptr<CSerialChannel> serialChannel;
    int32_t templateLoaded = 0;
    std::unique_ptr<ByteStream> deviceStream;
    std::string openedDeviceName;
    std::string openedDevicePath;  // empty when the name maps to no device
    int32_t deviceKind = DeviceNone;
    ConfirmMode confirmMode = ConfirmMode::Off;
    bool jobConfirms = false;      // the job in progress waits for the printer after each page
    int heldProgressTotal = -1;    // the page whose last progress report waits for its confirmation
    uint64_t unconfirmedBytes = 0; // written since the printer last answered
    JobOutcome lastJobOutcome = JobOutcome::Failed;
    std::string deviceErrorText;
    Env *env;
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_ENGINE_BILLPRINTER_H
