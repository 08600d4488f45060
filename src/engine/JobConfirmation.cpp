// CBillPrinter's confirmation: the printer's state before a job, its answer after each page, and
// the status query. The questions and their answers are PrinterStatus.h's.
#include <algorithm>
#include <cstdio>
#include <string>

#include "common/GbkLiterals.h"
#include "engine/BillPrinter.h"
#include "engine/PrinterStatus.h"
#include "engine/SerialChannel.h"

namespace invoiceprint {
namespace {

// A wait is read in slices, each counted whole against its bound whether or not a byte came
// early, so bytes of another kind that keep arriving can shorten the wait but never lengthen it.
// (The engine has no clock of its own.)
constexpr uint32_t kReadSliceMs = 100;
// Answers left over from an earlier question that the printer answered late are read off before
// the next question, a few reads' worth at most: a printer that never stops talking is not waited
// out.
constexpr int kStaleReads = 8;

// The first thing that stops a job, in the order the operator deals with them; null when none.
const char *StateCause(const PrinterState &state) {
    if (state.paperOut) return gbk::kTxtPaperOut;
    if (state.coverOpen) return gbk::kTxtCoverOpen;
    if (state.error) return gbk::kTxtPrinterError;
    if (state.offline) return gbk::kTxtPrinterOffline;
    return nullptr;
}

std::string NotConfirmedMessage(int copy) {
    if (copy <= 0) return gbk::kMsgSummaryNotConfirmed;
    char text[64];
    std::snprintf(text, sizeof text, gbk::kFmtCopyNotConfirmed, copy);
    return text;
}

}  // namespace

PlatformStatus CBillPrinter::ReadFromDevice(uint8_t *data, uint32_t count, uint32_t timeoutMs, uint32_t *got) {
    *got = 0;
    if (deviceKind == DeviceStream && deviceStream) {
        size_t n = 0;
        const PlatformStatus status = deviceStream->Read(data, count, timeoutMs, &n);
        *got = static_cast<uint32_t>(n);
        return status;
    }
    if (deviceKind == DeviceSerial && serialChannel && serialChannel->IsOpen()) {
        return serialChannel->Read(data, count, timeoutMs, got);
    }
    return PlatformStatus::Failed(PlatformError::NotOpen);
}

PlatformStatus CBillPrinter::Ask(const uint8_t *request, int length, bool (*accepts)(uint8_t), uint32_t timeoutMs,
                                 uint8_t *answer) {
    uint8_t bytes[16];
    uint32_t got = 0;
    // A read of nothing says whether the device has a way back at all; a file or a write-only
    // port is never sent a question it cannot answer.
    const PlatformStatus way = ReadFromDevice(bytes, 0, 0, &got);
    if (!way.ok()) return way;
    for (int i = 0; i < kStaleReads && ReadFromDevice(bytes, sizeof bytes, 0, &got).ok(); ++i) {
    }
    if (!WriteToDevice(request, length, false)) return PlatformStatus::Failed(PlatformError::DeviceGone);
    for (uint32_t left = timeoutMs;;) {
        const uint32_t slice = std::min(left, kReadSliceMs);
        const PlatformStatus read = ReadFromDevice(bytes, sizeof bytes, slice, &got);
        if (!read.ok() && read.error != PlatformError::TimedOut) return read;
        for (uint32_t i = 0; read.ok() && i < got; ++i) {
            if (accepts(bytes[i])) {
                *answer = bytes[i];
                return PlatformStatus::Ok();
            }
        }
        if (left <= slice) return PlatformStatus::Failed(PlatformError::TimedOut);
        left -= slice;
    }
}

PlatformStatus CBillPrinter::AskState(uint32_t answerMs, PrinterState *state) {
    std::array<uint8_t, 4> raw{};
    for (size_t i = 0; i < kRealTimeQuestions.size(); ++i) {
        const uint8_t request[3] = {kDle, kEot, kRealTimeQuestions[i]};
        const PlatformStatus asked = Ask(request, 3, IsRealTimeStatusAnswer, answerMs, &raw[i]);
        if (!asked.ok()) return asked;
    }
    *state = DecodePrinterState(raw);
    return PlatformStatus::Ok();
}

int CBillPrinter::QueryStatus(PrinterState *state) {
    *state = PrinterState();
    if (!IsOpen()) return 0;
    PrinterState answered;
    if (!AskState(kStatusAnswerMs, &answered).ok()) return 0;
    *state = answered;
    return 1;
}

int CBillPrinter::StartJob() {
    jobConfirms = false;
    heldProgressTotal = -1;
    unconfirmedBytes = 0;
    lastJobOutcome = JobOutcome::Failed;
    // The state is asked on the connection the job will use.
    if (!ReconnectDevice()) return 0;
    // A device that is not open fails the job on its first send, as it always has; a print
    // queue's own verdict at the job's end is its confirmation.
    if (confirmMode == ConfirmMode::Off || !IsOpen() || DeviceConfirmsJobs()) return 1;
    PrinterState state;
    const PlatformStatus asked = AskState(kStatusAnswerMs, &state);
    if (!asked.ok()) {
        const bool noAnswer = asked.error == PlatformError::TimedOut || asked.error == PlatformError::Unsupported;
        // A printer that never answers (a write-only cable, an older printer) gets its job as it
        // always did, and the job says it was not confirmed.
        if (noAnswer && confirmMode == ConfirmMode::Auto) return 1;
        env->OperatorMessage(noAnswer ? gbk::kMsgNoStatusAnswer : gbk::kMsgSendFailed, 1);
        return 0;
    }
    if (const char *cause = StateCause(state)) {
        const std::string message = std::string(cause) + gbk::kTxtJobNotSent;
        env->OperatorMessage(message.c_str(), 1);
        return 0;
    }
    jobConfirms = true;
    unconfirmedBytes = 0;
    return 1;
}

int CBillPrinter::ConfirmPage(int copy) {
    if (!jobConfirms) return 1;
    uint8_t answer = 0;
    const PlatformStatus asked = Ask(kPaperSensorRequest.data(), static_cast<int>(kPaperSensorRequest.size()),
                                     IsPaperSensorAnswer, ConfirmationBoundMs(unconfirmedBytes), &answer);
    if (asked.ok() && !PaperSensorSaysOut(answer)) {
        unconfirmedBytes = 0;
        if (heldProgressTotal >= 0) env->ReportProgress(heldProgressTotal, heldProgressTotal);
        heldProgressTotal = -1;
        return 1;
    }
    // Why, if the printer still answers at all: its real-time answers come even while it is
    // stopped. A printer that is gone is not asked again.
    const char *cause = asked.ok() ? gbk::kTxtPaperOut : nullptr;
    PrinterState state;
    if (cause == nullptr && asked.error == PlatformError::TimedOut && AskState(kStatusAnswerMs, &state).ok()) {
        cause = StateCause(state);
    }
    std::string message = NotConfirmedMessage(copy);
    if (cause != nullptr) message += std::string(gbk::kTxtFullWidthColon) + cause;
    env->OperatorMessage(message.c_str(), 1);
    return 0;
}

int CBillPrinter::RecordOutcome(int result) {
    if (result == 0) {
        lastJobOutcome = JobOutcome::Failed;
    } else {
        lastJobOutcome = jobConfirms || DeviceConfirmsJobs() ? JobOutcome::Confirmed : JobOutcome::SentUnconfirmed;
    }
    jobConfirms = false;
    heldProgressTotal = -1;
    return result;
}

}  // namespace invoiceprint
