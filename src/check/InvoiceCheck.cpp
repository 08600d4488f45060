// The invoice check: trial layouts, item by item, that tell the host whether the items pass the
// amount limits, the blank invoices left and the detail area, and where new invoices begin.
#include "check/InvoiceCheck.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "layout/InvoicePage.h"
#include "template/TemplateLoader.h"

namespace invoiceprint {

namespace {

constexpr int kMaxCheckItems = 100;
constexpr uint8_t kTrialWithoutCommands = 2;

// What may still be issued against the cumulative limit. Amounts in fen are unsigned 32-bit
// numbers, as the items and the single-invoice limit are compared, so a limit up to 4294967295
// fen is what it says. Issued beyond the limit leaves nothing (not a wrapped, huge allowance).
uint64_t CumulativeAllowance(const InvoiceCheckRecord &limits) {
    const uint32_t limit = static_cast<uint32_t>(limits.CumulativeLimitFen);
    const uint32_t issued = static_cast<uint32_t>(limits.CumulativeIssuedFen);
    return limit > issued ? uint64_t{limit} - issued : 0;
}

// The invoice being filled in the trial: its items at the front of a zeroed array.
class TrialInvoice {
public:
    explicit TrialInvoice(int capacity) : items_(static_cast<size_t>(capacity)) {
        std::memset(&record_, 0, sizeof record_);
        record_.CopyKind = 1;
        record_.Items = items_.data();
    }
    void Add(const InvoiceItem &item) {
        items_[static_cast<size_t>(count_)] = item;
        ++count_;
        record_.ItemCount = count_;
    }
    void Restart() {
        std::fill(items_.begin(), items_.end(), InvoiceItem{});
        count_ = 0;
        record_.ItemCount = 0;
    }
    int Count() const { return count_; }
    const InvoiceRecord &Record() const { return record_; }

private:
    std::vector<InvoiceItem> items_;
    InvoiceRecord record_;
    int count_ = 0;
};

// Whether the longest trial layout that fits shows that each shorter trial fits as well. On a
// variable-length form the trial invoice only grows, one item at a time: the item rows of a
// shorter trial are the first rows of the longer one, and everything below the details moves
// down by the rows the further items take. A longer trial therefore fails wherever a shorter one
// does, unless an element's start row, which is kept to 16 bits, wraps round to the top of the
// page. It cannot wrap while the details' start row and the blank rows after them leave room
// below 65536 for the most detail rows and for every row the elements below can reserve on a
// page that fits (at most the trial page's rows each, and a trial page has at most one row for
// every two bytes of the check buffer).
bool LongestTrialDecides(const InvoiceTemplate &invoice, uint32_t detailStartRow) {
    constexpr int kElementsBelowDetails = kInvoiceElementCount;
    constexpr int kRowsBelowDetails = kElementsBelowDetails * (kCheckBufferSize / 2);
    constexpr int kRowLimit = 0x10000 - 1 - kMaxDetailLines - kRowsBelowDetails;
    static_assert(kRowLimit > 0, "a template with its details near the top always qualifies");
    const uint32_t start = (detailStartRow & 0xFFFF) + (static_cast<uint32_t>(invoice.blankLinesAfterDetails) & 0xFFFF);
    return invoice.invoiceType != 0 && start < static_cast<uint32_t>(kRowLimit);
}

}  // namespace

CheckResult CheckInvoiceItems(const PrintTemplate &loaded, const CheckItemList &list, const InvoiceCheckRecord &limits,
                              uint8_t *scratch) {
    const InvoiceTemplate &invoice = loaded.invoice;
    const bool variable = invoice.invoiceType != 0;
    const uint32_t maxLines = static_cast<uint32_t>(invoice.details.maxLines);
    const int count = list.Count;
    if (variable && static_cast<uint32_t>(count) > maxLines) return CheckResult::TooLong;
    if (count <= 0 || count > kMaxCheckItems) return CheckResult::ItemCount;
    if (list.Items == nullptr) return CheckResult::General;

    try {
        TrialInvoice trial(count);
        const uint32_t singleLimit = static_cast<uint32_t>(limits.SingleInvoiceLimitFen);
        const uint64_t allowance = CumulativeAllowance(limits);
        const int32_t invoicesRemaining = limits.InvoicesRemaining;
        const uint32_t cap = std::min(static_cast<uint32_t>(count), maxLines);
        CheckItem *items = list.Items;

        int32_t invoicesUsed = 1;
        uint64_t invoiceTotal = 0;  // the invoice being filled, against the single-invoice limit
        // Every item once, whichever invoice it lands on: a split must not reopen the allowance.
        uint64_t checkTotal = 0;
        int countedThrough = -1;

        auto startNewInvoice = [&]() {
            invoiceTotal = 0;
            trial.Restart();
        };
        auto layOut = [&](const TrialInvoice &t) {
            std::memset(scratch, 0, kCheckBufferSize);
            return ComposeInvoicePage(loaded, t.Record(), scratch, kCheckBufferSize, kTrialWithoutCommands);
        };

        // On a roll the trials that fit form a run from the first item, so the end of the run is
        // found by halving (one layout when every item fits, about seven otherwise) instead of
        // laying out a hundred trials, each an item longer. The trials of the run are then known
        // to fit; the first one past it is laid out for its result, in item order as ever. When
        // every item fits, the last layout leaves the same page in the buffer as the last trial.
        int fitsThrough = 0;  // trials of at most this many items fit
        if (LongestTrialDecides(invoice, loaded.detailStartRow)) {
            TrialInvoice prefix(count);
            auto prefixFits = [&](int n) {
                prefix.Restart();
                for (int j = 0; j < n; ++j) prefix.Add(items[j].Item);
                return layOut(prefix).ok();
            };
            if (prefixFits(count)) {
                fitsThrough = count;
            } else {
                int failsAt = count;
                while (failsAt - fitsThrough > 1) {
                    const int middle = fitsThrough + (failsAt - fitsThrough) / 2;
                    (prefixFits(middle) ? fitsThrough : failsAt) = middle;
                }
            }
        }

        int i = 0;
        while (i < count) {
            items[i].EndsInvoice = 0;
            const InvoiceItem item = items[i].Item;
            const uint32_t amount = static_cast<uint32_t>(item.AmountFen);
            trial.Add(item);
            if (amount > singleLimit) return CheckResult::SingleLimit;

            invoiceTotal += amount;
            if (i > countedThrough) {
                checkTotal += amount;
                countedThrough = i;
            }
            if (checkTotal > allowance) return CheckResult::CumulativeLimit;

            const PageLayout laidOut = trial.Count() <= fitsThrough ? PageLayout::Laid(0) : layOut(trial);
            const bool last = i == count - 1;
            if (!laidOut.ok()) {
                if (laidOut.failure != LayoutFailure::DetailSpace) return CheckResult::General;
                if (variable) return CheckResult::TooLong;
                if (++invoicesUsed > invoicesRemaining) return CheckResult::NoInvoices;
                // Not even an empty invoice holds this item.
                if (trial.Count() == 1) return CheckResult::NoInvoices;
                items[i - 1].EndsInvoice = 1;
                startNewInvoice();
                continue;  // item i again, on the new invoice
            }
            if (invoiceTotal > singleLimit) {
                if (variable) return CheckResult::CumulativeLimit;
                if (++invoicesUsed > invoicesRemaining) return CheckResult::NoInvoices;
                // A lone item never exceeds the limit here (it passed the test above), so an item
                // before it exists on this invoice.
                if (i > 0) items[i - 1].EndsInvoice = 1;
                startNewInvoice();
                if (last) return CheckResult::Passed;  // it forms the last invoice alone
                continue;
            }
            if (static_cast<uint32_t>(trial.Count()) == cap) {
                items[i].EndsInvoice = static_cast<uint32_t>(trial.Count()) == maxLines ? 1 : 0;
                if (!last) {
                    startNewInvoice();
                    ++invoicesUsed;
                }
                if (invoicesUsed > invoicesRemaining) return CheckResult::NoInvoices;
            }
            ++i;
        }
        return CheckResult::Passed;
    } catch (const std::bad_alloc &) {
        return CheckResult::General;
    }
}

}  // namespace invoiceprint
