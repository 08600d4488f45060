// The engine's print jobs: an invoice in its copies, a summary report, and the paced page send.
#include <cstring>

#include "common/GbkLiterals.h"
#include "engine/BillPrinter.h"
#include "engine/PageCompaction.h"
#include "layout/InvoicePage.h"
#include "platform/Env.h"
#include "template/PrintTemplate.h"
#include "layout/SummaryPage.h"

namespace invoiceprint {

namespace {

// The printer's input buffer is small and it reports nothing back, so a page is trickled: a few
// bytes, then a pause long enough for the printer to take them.
constexpr int kChunkSize = 11;
constexpr uint32_t kChunkPauseMs = 50;

constexpr uint8_t kCopyFirst = 1;
constexpr uint8_t kCopySingle = 2;
constexpr uint8_t kCopyLater = 3;
constexpr int kMaxCopies = 3;
// Paper fed ahead of every summary report the host asks for, before the job's own commands.
constexpr int kSummaryLeadDots = 108;

enum class JobKind { Invoice, Summary };

// The operator's message for a failed layout; null for -1, which the layout uses when there is
// nothing useful to tell.
const char *LayoutFailureMessage(JobKind kind, int result) {
    switch (result) {
        case -1: return nullptr;
        case -2: return kind == JobKind::Invoice ? gbk::kMsgDetailSpace : gbk::kMsgSummarySpace;
        case -3: return gbk::kMsgTemplateError;
        case -4: return kind == JobKind::Invoice ? gbk::kMsgInvoiceBuffer : gbk::kMsgSummaryBuffer;
        default: return gbk::kMsgPrintFailed;
    }
}

int LineWidth() { return TheTemplate().invoice.lineWidth; }

// A layout never reports more than it was given; clamp anyway so compaction stays in the buffer.
int ClampToBuffer(int length) { return length > kPageBufferSize ? kPageBufferSize : length; }

}  // namespace

int CBillPrinter::PrintInvoice(const InvoiceRecord &record, uint8_t copyMode) {
    return FinishJob(SendInvoiceCopies(record, copyMode));
}

int CBillPrinter::SendInvoiceCopies(const InvoiceRecord &record, uint8_t copyMode) {
    SendJobPreamble();
    const int copies = TheTemplate().invoice.copyCount;

    // Each copy is the host's record with its own copy kind; nothing else of it changes.
    InvoiceRecord copy = record;
    for (int i = 0; i < kMaxCopies && i < copies; ++i) {
        if (copyMode == kCopySingle) {
            copy.CopyKind = kCopySingle;
        } else if (i == 0) {
            copy.CopyKind = kCopyFirst;
            FeedAndCut();
        } else {
            copy.CopyKind = kCopyLater;
        }
        pageBuffer.fill(0);
        const int composed = ComposeInvoicePage(copy, pageBuffer.data(), kPageBufferSize, 1);
        if (composed < 0) {
            if (const char *message = LayoutFailureMessage(JobKind::Invoice, composed)) {
                env->OperatorMessage(message, 1);
            }
            return 0;
        }
        const int length = CompactPageLines(pageBuffer.data(), ClampToBuffer(composed), LineWidth());
        if (length <= 0) {
            env->OperatorMessage(gbk::kMsgPrintFailed, 1);
            return 0;
        }
        if (!SendPage(pageBuffer.data(), length)) {
            env->OperatorMessage(gbk::kMsgSendFailed, 1);
            return 0;
        }
        if (copyMode == kCopySingle) return 1;
    }
    return 1;
}

int CBillPrinter::PrintSummaryReport(const SummaryRecord &record) {
    FeedDots(kSummaryLeadDots);
    return FinishJob(PrintSummary(record, 1));
}

int CBillPrinter::FinishJob(int result) {
    // Ended whatever the job came to, so the next job starts a document of its own; what a failed
    // job had sent is the printer's as it would be on a line.
    if (deviceKind != DeviceStream || !deviceStream) return result;
    const bool ended = deviceStream->EndJob();
    if (result == 1 && !ended) {
        env->OperatorMessage(gbk::kMsgSendFailed, 1);
        return 0;
    }
    return result;
}

int CBillPrinter::PrintSummary(const SummaryRecord &record, int cutFirst) {
    SendJobPreamble();
    pageBuffer.fill(0);
    const int composed = ComposeSummaryPage(record, pageBuffer.data(), kPageBufferSize);
    if (composed < 0) {
        if (const char *message = LayoutFailureMessage(JobKind::Summary, composed)) {
            env->OperatorMessage(message, 1);
        }
        return 0;
    }
    // An empty report still goes out: the paper is cut and fed to the tear line.
    const int length = CompactPageLines(pageBuffer.data(), ClampToBuffer(composed), LineWidth());
    if (cutFirst != 0) FeedAndCut();
    if (!SendPage(pageBuffer.data(), length)) {
        env->OperatorMessage(gbk::kMsgSendFailed, 1);
        return 0;
    }
    return 1;
}

int CBillPrinter::SendPage(const uint8_t *data, int length) {
    if (!IsOpen()) return 0;
    for (int offset = 0; offset < length; offset += kChunkSize) {
        const int n = length - offset < kChunkSize ? length - offset : kChunkSize;
        // A short serial chunk leaves the printer mid-line; both driver buffers are cleared so
        // nothing stale follows on the next job.
        if (!WriteToDevice(data + offset, n, true)) return 0;
        env->ReportProgress(offset + n, length);
        env->Pause(kChunkPauseMs);
    }
    FeedBeforeTear();
    return 1;
}

}  // namespace invoiceprint
