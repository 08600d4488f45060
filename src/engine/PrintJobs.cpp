// The engine's print jobs: an invoice in its copies, a summary report, and the paced page send.
#include <cstring>

#include "common/GbkLiterals.h"
#include "engine/BillPrinter.h"
#include "engine/JobPacing.h"
#include "engine/PageCompaction.h"
#include "layout/InvoicePage.h"
#include "platform/Env.h"
#include "platform/TextEncoding.h"
#include "template/PrintTemplate.h"
#include "layout/SummaryPage.h"

namespace invoiceprint {

namespace {

// Paper fed ahead of every summary report the host asks for, before the job's own commands.
constexpr int kSummaryLeadDots = 108;

enum class JobKind { Invoice, Summary };

// The operator's message for a failed layout; null for a failure with nothing useful to tell.
const char *LayoutFailureMessage(JobKind kind, LayoutFailure failure) {
    switch (failure) {
        case LayoutFailure::NoMessage: return nullptr;
        case LayoutFailure::DetailSpace: return kind == JobKind::Invoice ? gbk::kMsgDetailSpace : gbk::kMsgSummarySpace;
        case LayoutFailure::TemplateError: return gbk::kMsgTemplateError;
        case LayoutFailure::BufferTooSmall:
            return kind == JobKind::Invoice ? gbk::kMsgInvoiceBuffer : gbk::kMsgSummaryBuffer;
        default: return gbk::kMsgPrintFailed;
    }
}

int LineWidth() { return TheTemplate().invoice.lineWidth; }

// Why a job would put nothing on the paper, or null when it can go ahead. The configuration is the
// process's, so a template loaded through another object counts: only none at all stops a job.
const char *NothingToPrint(JobKind kind) {
    const PrintTemplate &loaded = TheTemplate();
    if (loaded.loaded == 0) return gbk::kMsgNoTemplate;
    if (kind == JobKind::Invoice && loaded.invoice.copyCount <= 0) return gbk::kMsgNoCopies;
    return nullptr;
}

// A layout never reports more than it was given; clamp anyway so compaction stays in the buffer.
int ClampToBuffer(int length) { return length > kPageBufferSize ? kPageBufferSize : length; }

// The title a print queue lists the job under: what it is and, for an invoice, its number.
std::string InvoiceJobTitle(const InvoiceRecord &record) {
    return "invoice " + std::to_string(static_cast<uint32_t>(record.InvoiceNo));
}

constexpr char kSummaryJobTitle[] = "invoice summary report";

}  // namespace

int CBillPrinter::RefuseJob(const char *message) {
    env->OperatorMessage(message, 1);
    return 0;
}

int CBillPrinter::PrintInvoice(const InvoiceRecord &record, uint8_t copyMode) {
    // A job that cannot put a copy on the paper is refused before anything is sent (not even the
    // status question), so a host never hears "printed" for a form the printer only fed.
    if (const char *reason = NothingToPrint(JobKind::Invoice)) return RefuseJob(reason);
    return RunJob([&] {
        if (!BeginJob(InvoiceJobTitle(record))) return 0;
        return FinishJob(SendInvoiceCopies(record, copyMode));
    });
}

int CBillPrinter::SendInvoiceCopies(const InvoiceRecord &record, uint8_t copyMode) {
    // Every send of the job counts: a printer that is gone for the preamble or the cut, or goes
    // before the last feed, has not printed the job.
    if (!SendJobPreamble()) return RefuseJob(gbk::kMsgSendFailed);
    const int copies = InvoiceCopiesPrinted(TheTemplate().invoice, copyMode);

    // Each copy is the host's record with its own copy kind; nothing else of it changes.
    InvoiceRecord copy = record;
    for (int i = 0; i < copies; ++i) {
        if (copyMode == kCopySingle) {
            copy.CopyKind = kCopySingle;
        } else if (i == 0) {
            copy.CopyKind = kCopyFirst;
            if (!FeedAndCut()) return RefuseJob(gbk::kMsgSendFailed);
        } else {
            copy.CopyKind = kCopyLater;
        }
        pageBuffer.fill(0);
        const PageLayout composed = ComposeInvoicePage(TheTemplate(), copy, pageBuffer.data(), kPageBufferSize, 1);
        if (!composed.ok()) {
            const char *message = LayoutFailureMessage(JobKind::Invoice, composed.failure);
            return message != nullptr ? RefuseJob(message) : 0;
        }
        const int length = CompactPageLines(pageBuffer.data(), ClampToBuffer(composed.length), LineWidth());
        if (length <= 0) return RefuseJob(gbk::kMsgPrintFailed);
        if (!SendPage(pageBuffer.data(), length)) return RefuseJob(gbk::kMsgSendFailed);
        if (!ConfirmPage(i + 1)) return 0;
        if (copyMode == kCopySingle) return 1;
    }
    return 1;
}

int CBillPrinter::PrintSummaryReport(const SummaryRecord &record) {
    if (const char *reason = NothingToPrint(JobKind::Summary)) return RefuseJob(reason);
    return RunJob([&] {
        if (!BeginJob(kSummaryJobTitle)) return 0;
        if (!FeedDots(kSummaryLeadDots)) return FinishJob(RefuseJob(gbk::kMsgSendFailed));
        return FinishJob(SummaryJob(record, 1));
    });
}

int CBillPrinter::FinishJob(int result) {
    // Ended whatever the job came to, so the next job starts a document of its own; what a failed
    // job had sent is the printer's as it would be on a line.
    if (deviceKind != DeviceStream || !deviceStream) return result;
    const bool ended = deviceStream->EndJob().ok();
    if (result == 1 && !ended) return RefuseJob(DeviceFailure(gbk::kMsgQueueNotCompleted).c_str());
    return result;
}

int CBillPrinter::ReconnectDevice() {
    if (deviceKind != DeviceStream || !deviceStream) return 1;
    return deviceStream->Reconnect().ok() ? 1 : RefuseJob(gbk::kMsgSendFailed);
}

int CBillPrinter::BeginJob(const std::string &title) {
    if (deviceKind != DeviceStream || !deviceStream) return 1;
    if (!ReconnectDevice()) return 0;
    if (deviceStream->BeginJob(title).ok()) return 1;
    return RefuseJob(DeviceFailure(gbk::kMsgQueueRefused).c_str());
}

std::string CBillPrinter::DeviceFailure(const char *gbkLead) const {
    std::string words;
    // A device's own words are a print server's (UTF-8): shown after the lead when GBK holds
    // them; without any, the printer's usual message says what to do.
    if (!Utf8ToGbk(deviceStream->FailureText().c_str(), &words) || words.empty()) return gbk::kMsgSendFailed;
    return gbkLead + words;
}

int CBillPrinter::PrintSummary(const SummaryRecord &record, int cutFirst) {
    if (const char *reason = NothingToPrint(JobKind::Summary)) return RefuseJob(reason);
    return RunJob([&] { return SummaryJob(record, cutFirst); });
}

int CBillPrinter::SummaryJob(const SummaryRecord &record, int cutFirst) {
    if (!SendJobPreamble()) return RefuseJob(gbk::kMsgSendFailed);
    pageBuffer.fill(0);
    const PageLayout composed = ComposeSummaryPage(TheTemplate(), record, pageBuffer.data(), kPageBufferSize);
    if (!composed.ok()) {
        const char *message = LayoutFailureMessage(JobKind::Summary, composed.failure);
        return message != nullptr ? RefuseJob(message) : 0;
    }
    // An empty report still goes out: the paper is cut and fed to the tear line.
    const int length = CompactPageLines(pageBuffer.data(), ClampToBuffer(composed.length), LineWidth());
    if (cutFirst != 0 && !FeedAndCut()) return RefuseJob(gbk::kMsgSendFailed);
    if (!SendPage(pageBuffer.data(), length)) return RefuseJob(gbk::kMsgSendFailed);
    return ConfirmPage(0);
}

int CBillPrinter::SendPage(const uint8_t *data, int length) {
    if (!IsOpen()) return 0;
    for (int offset = 0; offset < length; offset += kChunkSize) {
        const int n = length - offset < kChunkSize ? length - offset : kChunkSize;
        // A short serial chunk leaves the printer mid-line; both driver buffers are cleared so
        // nothing stale follows on the next job.
        if (!WriteToDevice(data + offset, n, true)) return 0;
        // A confirmed page is at its end only when the printer says so (ConfirmPage).
        if (jobConfirms && offset + n == length) {
            heldProgressTotal = length;
        } else {
            env->ReportProgress(offset + n, length);
        }
        PaceDevice(kChunkPauseMs);
    }
    return FinishAtTearLine(kChunkPauseMs);
}

}  // namespace invoiceprint
