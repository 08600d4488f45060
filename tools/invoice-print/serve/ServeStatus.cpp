/*
 * Builds each answer byte by adding condition bits to a fixed pattern, from the condition passed
 * in alone; nothing is remembered between requests.
 */
#include "serve/ServeStatus.h"

namespace invoiceprint {
namespace {

constexpr int kFixedBits = 0x12;  // bits 1 and 4 set; bits 0 and 7 clear

bool Offline(const PrinterCondition &c) { return c.offline || c.coverOpen || c.paperOut; }

}  // namespace

int RealTimeStatus(const PrinterCondition &c, int n) {
    switch (n) {
    case 1: return kFixedBits | (Offline(c) ? 0x08 : 0);
    // Both causes can show at once: cover open with paper out gives 0x12 | 0x04 | 0x20 = 0x36.
    case 2: return kFixedBits | (c.coverOpen ? 0x04 : 0) | (c.paperOut ? 0x20 : 0);
    case 3: return kFixedBits;
    case 4: return kFixedBits | (c.paperOut ? 0x0C | 0x60 : 0);
    default: return kNoAnswer;
    }
}

int InSequenceStatus(const PrinterCondition &c, int n) {
    if (Offline(c)) return kNoAnswer;
    switch (n) {
    case 1:
    case 49:
    case 2:
    case 50: return 0x00;
    default: return kNoAnswer;
    }
}

}  // namespace invoiceprint
