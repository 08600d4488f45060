// What the end-to-end tests of invoiceprint.dll share, as a till program drives the DLL: the DLL
// loaded with LoadLibrary from beside the test program and its one export found with
// GetProcAddress (null when either is missing), a host's object around that export, and the
// fixture that checks both were found, starts each test with no operator message heard and gives
// it a folder of its own; with the golden captures and the operator's message of a failed send.
#ifndef INVOICEPRINT_TESTS_WINDOWS_E2E_DLLHOST_H
#define INVOICEPRINT_TESTS_WINDOWS_E2E_DLLHOST_H

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "e2e/GoldenDocuments.h"
#include "e2e/OperatorMessageHook.h"
#include "invoiceprint/InvoicePrint.h"
#include "support/JobFixtures.h"

namespace dllhost {

inline const char kSendFailedUtf8[] =
    "打印失败！请检查票据打印机。\n\n如果出现错误指示灯闪烁，请重新启动票据打印机,然后重试";

inline std::string ProgramDirectory() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path, n);
    return p.substr(0, p.find_last_of("\\/"));
}

inline HMODULE Library() {
    static HMODULE module = LoadLibraryA((ProgramDirectory() + "\\invoiceprint.dll").c_str());
    return module;
}

inline CreateInvoicePrintFn Factory() {
    return Library() == nullptr ? nullptr
                                : reinterpret_cast<CreateInvoicePrintFn>(
                                      reinterpret_cast<void (*)()>(GetProcAddress(Library(), "CreateInvoicePrint")));
}

// One invoice-printing object, released when the host goes. Made only once the fixture has found
// the export.
class Host {
public:
    Host() : object_(Factory()()) {}
    ~Host() { object_->Release(); }
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    IInvoicePrint *operator->() const { return object_; }
    int Command(int code, const std::string &text = "") {
        return object_->ExecuteCommand(code, reinterpret_cast<intptr_t>(text.c_str()), 0);
    }
    int Open(const std::string &device) {
        Command(InvoicePrintSetDeviceName, device);
        return Command(InvoicePrintOpenDevice);
    }
    int PrintExampleInvoice(int copyMode = 1) {
        golden::Document invoice(object_->CreateInvoiceData());
        golden::FillExampleInvoice(invoice);
        invoice->SetProperty(InvoicePrintCopyMode, copyMode);
        return object_->PrintInvoice(invoice.get());
    }
    int PrintExampleSummary(int kind) {
        golden::Document summary(object_->CreateSummaryData());
        golden::FillExampleSummary(summary, kind);
        return object_->PrintSummary(summary.get());
    }

private:
    IInvoicePrint *object_;
};

inline std::string Golden(const std::string &name) {
    return jobfixtures::ReadFile(std::string(IP_GOLDEN_DIR) + "/captures/" + name);
}

class DllHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Library(), nullptr) << "invoiceprint.dll did not load, error " << GetLastError();
        ASSERT_NE(Factory(), nullptr);
        e2e::ClearOperatorMessages();
    }
    void LoadGoldenTemplate(Host &host) {
        ASSERT_EQ(host.Command(InvoicePrintLoadTemplate, dir.Write("form.ini", golden::InvoiceTemplate())), 1);
    }
    jobfixtures::TempDir dir;
};

}  // namespace dllhost

#endif  // INVOICEPRINT_TESTS_WINDOWS_E2E_DLLHOST_H
