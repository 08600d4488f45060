#include "host/ProgressBar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "engine/JobPacing.h"
#include "template/PrintTemplate.h"

namespace invoiceprint {
namespace {

constexpr int kBarWidth = 20;

struct ProgressState {
    bool drawing = false;
    bool lineOpen = false;  // a bar is on the screen without its line end
    int pages = 0;
    int page = 0;           // the page being sent, from 1
    int lastSent = 0;
};

ProgressState state;

int SecondsLeft(int bytesSent, int bytesTotal, int page, int pages) {
    // Later copies are about the size of this one.
    const int bytesLeft = std::max(0, bytesTotal - bytesSent) + std::max(0, pages - page) * bytesTotal;
    const int chunks = (bytesLeft + kChunkSize - 1) / kChunkSize;
    return (chunks * static_cast<int>(kChunkPauseMs) + 999) / 1000;
}

}  // namespace

int TemplateCopies(const PrintTemplate *loaded) {
    return loaded != nullptr ? InvoiceCopiesPrinted(loaded->invoice, kCopyFirst) : 0;
}

int ExpectedPages(int templateCopies, bool invoice, int copyMode) {
    if (!invoice || copyMode == kCopySingle) return 1;
    return templateCopies;
}

std::string ProgressLine(int bytesSent, int bytesTotal, int page, int pages) {
    const int filled = bytesTotal > 0 ? static_cast<int>(static_cast<long long>(bytesSent) * kBarWidth / bytesTotal) : 0;
    std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                       std::string(static_cast<size_t>(kBarWidth - filled), '-') + "]  " + std::to_string(bytesSent) +
                       "/" + std::to_string(bytesTotal) + " bytes";
    if (pages > 1) line += "  copy " + std::to_string(page) + "/" + std::to_string(pages);
    line += "  " + std::to_string(SecondsLeft(bytesSent, bytesTotal, page, std::max(pages, page))) + " s left";
    return line;
}

void StartProgress(int pages) {
    state = ProgressState();
    state.drawing = ::isatty(STDERR_FILENO) != 0;
    state.pages = pages;
}

void BreakProgressLine() {
    if (state.lineOpen) std::fputs("\n", stderr);
    state.lineOpen = false;
}

void EndProgress() {
    if (state.lineOpen) std::fputs("\n", stderr);
    std::fflush(stderr);
    state = ProgressState();
}

}  // namespace invoiceprint

extern "C" __attribute__((visibility("default"))) void InvoicePrintProgress(int bytesSent, int bytesTotal) {
    using invoiceprint::state;
    if (!state.drawing) return;
    // A page starts again from its first chunk.
    if (bytesSent <= state.lastSent || state.page == 0) ++state.page;
    state.lastSent = bytesSent;
    const std::string line = invoiceprint::ProgressLine(bytesSent, bytesTotal, state.page, state.pages);
    // Erase to the end of the line: a shorter line must not leave the end of the last one.
    std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
    std::fflush(stderr);
    state.lineOpen = true;
}
