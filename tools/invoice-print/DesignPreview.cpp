/*
 * Turns an edited template into a picture of the page it prints, by running the real library
 * against a file and rendering the bytes it writes. Compose writes the template and an empty
 * capture into the work directory, has the library load the template, open the capture as its
 * device and print a sample document, then closes it. Only after that is the capture decoded, laid
 * out on simulated paper and drawn to a PNG. The working files have fixed names, so calls on one
 * work directory must not overlap.
 */
#include "DesignPreview.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

#include "EscPosDecoder.h"
#include "PaperModel.h"
#include "TextCodec.h"
#include "api/InvoicePrintObject.h"
#include "invoiceprint/InvoicePrint.h"
#include "platform/Env.h"

namespace invoiceprint {
namespace {

// The system's services with two changes: the bytes go to a file, not a printer, so the pauses
// that pace a real printer's buffer are skipped (a preview appears at once instead of after
// 50 ms per 11-byte chunk), and operator messages are kept for the page instead of shown.
class PreviewEnv : public EnvWrapper {
public:
    explicit PreviewEnv(Env *target) : EnvWrapper(target) {}
    void Pause(uint32_t) override {}
    // A preview is no job a host watches: the tool's progress bar stays out of it.
    void ReportProgress(int, int) override {}
    // The text arrives in GBK and is stored as UTF-8. A null pointer is kept as an empty message,
    // since a std::string cannot be built from null.
    void OperatorMessage(const char *gbkText, int) override {
        messages.push_back(GbkToUtf8Text(gbkText != nullptr ? gbkText : ""));
    }

    std::vector<std::string> messages;
};

// One library object, released on every way out.
struct PrinterObject {
    explicit PrinterObject(Env *env) : printer(CInvoicePrint::Create(env)) {}
    // The device is closed before the object is released, and the close is sent even when no open
    // succeeded. When creation returned null there is nothing to close or release.
    ~PrinterObject() {
        if (printer == nullptr) return;
        printer->ExecuteCommand(InvoicePrintCloseDevice, 0, 0);
        printer->Release();
    }
    PrinterObject(const PrinterObject &) = delete;
    PrinterObject &operator=(const PrinterObject &) = delete;
    IInvoicePrint *printer;
};

// Owns one data object for the length of a scope, so each early return in PrintSample releases it.
// It holds null when the library created nothing, and copying is deleted because two owners would
// release it twice.
struct DataObject {
    explicit DataObject(IPrintData *data) : data(data) {}
    ~DataObject() {
        if (data != nullptr) data->Release();
    }
    DataObject(const DataObject &) = delete;
    DataObject &operator=(const DataObject &) = delete;
    IPrintData *data;
};

// Passes text through a command's integer parameter as a bare pointer. The string must outlive the
// call, which is why Compose keeps the path and the device name in named variables.
intptr_t TextParam(const std::string &text) { return reinterpret_cast<intptr_t>(text.c_str()); }

// Closing before the test matters: buffered bytes may reach the disk only at close, so a full disk
// can show up there. A failed open also leaves the stream in a failed state and gives false.
bool WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    return static_cast<bool>(out);
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

// Prints the sample document for the block into the capture; false with a reason when the
// library would not.
bool PrintSample(IInvoicePrint *printer, const HostDocument &document, int block, std::string *reason) {
    // Block 0 is the invoice; the other blocks share the summary document and differ only in the
    // kind set below.
    if (block == 0) {
        DataObject invoice(printer->CreateInvoiceData());
        if (invoice.data == nullptr || !FillPrintData(document, invoice.data)) {
            *reason = "the library could not create the sample invoice";
            return false;
        }
        if (printer->PrintInvoice(invoice.data) != 1) {
            *reason = "the library did not print the sample invoice";
            return false;
        }
        return true;
    }
    DataObject summary(printer->CreateSummaryData());
    if (summary.data == nullptr || !FillPrintData(document, summary.data)) {
        *reason = "the library could not create the sample summary report";
        return false;
    }
    // Block 1 selects kind 0 and block 2 selects kind 1. It is set after the fill, so it overrides
    // a kind the document may have set.
    summary.data->SetProperty(InvoicePrintSummaryKind, block == 1 ? 0 : 1);
    if (printer->PrintSummary(summary.data) != 1) {
        *reason = "the library did not print the sample summary report";
        return false;
    }
    return true;
}

}  // namespace

PreviewComposer::PreviewComposer(std::string workDir, HostDocument invoice, HostDocument summary, PngOptions form)
    : workDir_(std::move(workDir)), invoice_(std::move(invoice)), summary_(std::move(summary)), form_(std::move(form)) {
    // The caller's scale is replaced because Compose multiplies its layout positions by this same
    // constant; with another scale they would not match the pixels of the image.
    form_.pixelsPerUnit = kDesignPixelsPerUnit;
    form_.formImage.clear();
}

DesignPreview PreviewComposer::Compose(const std::string &gbkText, int block) {
    DesignPreview preview;
    const std::string templatePath = workDir_ + "/template.ini";
    const std::string capturePath = workDir_ + "/capture.prn";
    const std::string pngPath = workDir_ + "/preview.png";
    // The capture is emptied as well as created: the library opens only a device path that exists,
    // and bytes from the previous preview must not reach this one.
    if (!WriteFile(templatePath, gbkText) || !WriteFile(capturePath, std::string())) {
        preview.failure = "cannot write the designer's working files";
        return preview;
    }

    PreviewEnv env(Env::Default());
    {
        // Declared after env and so destroyed before it, which keeps the environment alive while
        // the library closes its device. The inner scope ends before the capture is read.
        PrinterObject object(&env);
        IInvoicePrint *printer = object.printer;
        if (printer == nullptr) {
            preview.failure = "the library could not create its object";
            return preview;
        }
        preview.loads = printer->ExecuteCommand(InvoicePrintLoadTemplate, TextParam(templatePath), 0) == 1;
        if (!preview.loads) {
            preview.loadReason = "the library does not load this template";
            preview.failure = preview.loadReason;
            return preview;
        }
        const std::string device = "LPT:" + capturePath;
        printer->ExecuteCommand(InvoicePrintSetDeviceName, TextParam(device), 0);
        if (printer->ExecuteCommand(InvoicePrintOpenDevice, 0, 0) != 1 ||
            printer->ExecuteCommand(InvoicePrintInitializePrinter, 0, 0) != 1) {
            preview.failure = "the library could not write the capture";
            return preview;
        }
        if (!PrintSample(printer, block == 0 ? invoice_ : summary_, block, &preview.failure)) {
            // The messages live in the local env, so they are copied out here too; they may
            // explain why the print failed.
            preview.messages = env.messages;
            return preview;
        }
    }  // closed: everything is in the capture
    preview.messages = env.messages;

    Paper paper = SimulatePaper(DecodeEscPos(ReadFile(capturePath)));
    if (paper.forms.empty()) {
        preview.failure = "the library printed nothing";
        return preview;
    }
    RgbImage image;
    std::string error;
    // The PNG is written only if rendering succeeded, so error holds the reason of whichever step
    // stopped.
    if (!RenderPaperImage(paper, form_, image, error) || !WritePng(pngPath, image, error)) {
        preview.failure = error;
        return preview;
    }
    const PaperLayout layout = ComputePaperLayout(paper, 0);
    preview.png = ReadFile(pngPath);
    preview.width = image.width;
    preview.height = image.height;
    preview.lineLeft = layout.lineLeft * kDesignPixelsPerUnit;
    preview.formTop = layout.formTop.empty() ? 0 : layout.formTop[0] * kDesignPixelsPerUnit;
    for (size_t i = 0; i < layout.formTop.size(); ++i) {
        preview.formTops.push_back(layout.formTop[i] * kDesignPixelsPerUnit);
        // A form without a known height gets 0, so formTops and formHeights keep the same length
        // and can be read by one index.
        preview.formHeights.push_back(i < layout.formHeight.size() ? layout.formHeight[i] * kDesignPixelsPerUnit : 0);
    }
    // Reading the first form is valid because an empty paper has already returned. A spacing of
    // zero or less is replaced by the default.
    const int spacing = paper.forms[0].settings.lineSpacing;
    preview.lineSpacing = spacing > 0 ? spacing : kDefaultLineSpacing;
    return preview;
}

}  // namespace invoiceprint
