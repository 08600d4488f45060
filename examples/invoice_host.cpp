// A host that checks and prints one invoice: loads libinvoiceprint.so, opens the printer, loads
// a print template, asks whether the items fit, fills an invoice document and prints it in its
// copies.
//
//   invoice_host DEVICE TEMPLATE [LIBRARY]
//
// Keys and values are GBK bytes; the escapes below spell the Chinese keys, with their text beside
// them. Exit status 0 when the invoice was printed.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "invoiceprint/InvoicePrint.h"
#include "LibraryNextTo.h"

struct Item {
    const char *name, *quantity, *unitPrice, *amount;
};

static const Item kItems[] = {
    {"A4 \xB8\xB4\xD3\xA1\xD6\xBD" /* A4 复印纸 */, "2", "25.00", "50.00"},
    {"\xC7\xA9\xD7\xD6\xB1\xCA" /* 签字笔 */, "10", "3.50", "35.00"},
};

// The rows of an invoice or a check: one per item.
static void AddItems(IPrintData *document) {
    for (const Item &item : kItems) {
        IPrintRow *row = document->NewRow();
        if (row == nullptr) continue;
        row->SetValue("\xC3\xFB\xB3\xC6" /* 名称 */, item.name);
        row->SetValue("\xCA\xFD\xC1\xBF" /* 数量 */, item.quantity);
        row->SetValue("\xB5\xA5\xBC\xDB" /* 单价 */, item.unitPrice);
        row->SetValue("\xBD\xF0\xB6\xEE" /* 金额 */, item.amount);
        document->AddRow(row);  // takes the row over
    }
}

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DEVICE TEMPLATE [LIBRARY]\n", argv[0]);
        return 2;
    }
    std::string library = argc > 3 ? argv[3] : LibraryNextTo(argv[0]);
    void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", library.c_str(), dlerror());
        return 1;
    }
    auto create = reinterpret_cast<CreateInvoicePrintFn>(dlsym(handle, "CreateInvoicePrint"));
    IInvoicePrint *printer = create != nullptr ? create() : nullptr;
    if (printer == nullptr) {
        dlclose(handle);
        return 1;
    }

    int printed = 0;
    const char *failure = nullptr;  // the step that failed, said before the end
    printer->ExecuteCommand(InvoicePrintSetDeviceName, reinterpret_cast<intptr_t>(argv[1]), 0);
    std::string openFailure;
    if (printer->ExecuteCommand(InvoicePrintOpenDevice, 0, 0) != 1) {
        // The library says why (GBK), where it is new enough to have the export.
        auto why = reinterpret_cast<InvoicePrintGetDeviceErrorTextFn>(dlsym(handle, INVOICEPRINT_DEVICE_ERROR_TEXT_SYMBOL));
        openFailure = std::string("cannot open the device: ") + (why != nullptr ? why(printer) : "the library does not say why");
        failure = openFailure.c_str();
    } else if (printer->ExecuteCommand(InvoicePrintLoadTemplate, reinterpret_cast<intptr_t>(argv[2]), 0) != 1) {
        failure = "the library refused the template (invoice-print lint says why)";
    } else if (printer->ExecuteCommand(InvoicePrintInitializePrinter, 0, 0) != 1) {
        failure = "the printer did not take its initialisation";
    } else {
        // Do the items fit the limits, the blank invoices left and the form's detail area?
        IPrintData *check = printer->CreateCheckData();  // null only when memory runs out
        int fits = 0;
        if (check != nullptr) {
            AddItems(check);
            check->SetProperty(InvoicePrintSingleInvoiceLimit, 1000000);  // fen: 10000 yuan
            check->SetProperty(InvoicePrintCumulativeLimit, 50000000);
            check->SetProperty(InvoicePrintCumulativeIssued, 0);
            check->SetProperty(InvoicePrintInvoicesRemaining, 100);
            fits = printer->CheckInvoice(check);
            check->Release();
        }
        if (check == nullptr) {
            failure = "out of memory";
        } else if (fits != 1) {
            // The message is GBK, e.g. 发票不足，需结帐 for error 7; shown as it stands.
            std::fprintf(stderr, "check failed with error %d: %s\n", printer->GetErrorCode(), printer->GetErrorText());
            failure = "the items did not pass the check";
        } else if (IPrintData *invoice = printer->CreateInvoiceData()) {
            invoice->SetValue("\xBB\xFA\xB4\xF2\xBA\xC5\xC2\xEB" /* 机打号码 */, "00012345");
            invoice->SetValue("\xBB\xFA\xC6\xF7\xBA\xC5\xC2\xEB" /* 机器号码 */, "0000123456789012");
            invoice->SetValue("\xCA\xD5\xBF\xEE\xB7\xBD\xC3\xFB\xB3\xC6" /* 收款方名称 */,
                              "\xCA\xBE\xC0\xFD\xC9\xCC\xC3\xB3" /* 示例商贸 */);
            invoice->SetValue("\xCB\xB0\xBA\xC5" /* 税号 */, "110108123456789");
            invoice->SetValue("\xBF\xAA\xC6\xB1\xC8\xD5\xC6\xDA" /* 开票日期 */, "202403150930");
            invoice->SetValue("\xBF\xAA\xC6\xB1\xC8\xCB" /* 开票人 */, "\xD5\xC5\xC8\xFD" /* 张三 */);
            invoice->SetValue("\xB8\xB6\xBF\xEE\xB7\xBD\xC3\xFB\xB3\xC6" /* 付款方名称 */,
                              "\xB8\xF6\xC8\xCB" /* 个人 */);
            invoice->SetValue("\xBA\xCF\xBC\xC6\xD0\xA1\xD0\xB4" /* 合计小写 */, "85.00");
            invoice->SetValue("\xCB\xB0\xBF\xD8\xC2\xEB" /* 税控码 */, "12345678901234567890");
            AddItems(invoice);
            printed = printer->PrintInvoice(invoice);  // the operator is told when it fails
            invoice->Release();
            if (printed != 1) failure = "the invoice was not printed (the printer message says why)";
        } else {
            failure = "out of memory";
        }
    }
    if (failure != nullptr) std::fprintf(stderr, "invoice_host: %s\n", failure);
    printer->ExecuteCommand(InvoicePrintCloseDevice, 0, 0);
    printer->Release();
    dlclose(handle);
    return printed == 1 ? 0 : 1;
}
