#include "design/DesignPreview.h"

#include <png.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>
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
    PreviewEnv(Env *target, std::string capturePath) : EnvWrapper(target), capturePath_(std::move(capturePath)) {}
    void Pause(uint32_t) override {}
    // A preview is no job a host watches: the tool's progress bar stays out of it. Its reports
    // tell where each page (each copy) starts in the capture: every write is flushed before it
    // is reported, so the file's size less the bytes of the page sent so far is that place.
    void ReportProgress(int done, int total) override {
        if (pageStarts.empty() || lastDone_ == lastTotal_) {
            std::error_code code;
            const auto size = std::filesystem::file_size(capturePath_, code);
            if (!code && size >= static_cast<uintmax_t>(done)) pageStarts.push_back(static_cast<size_t>(size) - done);
        }
        lastDone_ = done;
        lastTotal_ = total;
    }
    void OperatorMessage(const char *gbkText, int) override {
        messages.push_back(GbkToUtf8Text(gbkText != nullptr ? gbkText : ""));
    }

    std::vector<std::string> messages;
    std::vector<size_t> pageStarts;  // capture offsets where each page's bytes begin

private:
    std::string capturePath_;
    int lastDone_ = 0;
    int lastTotal_ = 0;
};

// PNG bytes of image, compressed for speed: the picture is redrawn after every change, read
// once by the browser on this machine, and never kept, so a bigger file drawn in a tenth of the
// time is the right trade.
bool EncodePreviewPng(const RgbImage &image, std::string *png, std::string *error) {
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = writer != nullptr ? png_create_info_struct(writer) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&writer, nullptr);
        *error = "cannot draw the preview";
        return false;
    }
    std::string out;
    if (setjmp(png_jmpbuf(writer))) {
        png_destroy_write_struct(&writer, &info);
        *error = "cannot draw the preview";
        return false;
    }
    png_set_write_fn(
        writer, &out,
        [](png_structp w, png_bytep data, png_size_t size) {
            static_cast<std::string *>(png_get_io_ptr(w))->append(reinterpret_cast<const char *>(data), size);
        },
        nullptr);
    png_set_compression_level(writer, 1);
    png_set_filter(writer, 0, PNG_FILTER_SUB);
    png_set_IHDR(writer, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer, info);
    for (int y = 0; y < image.height; ++y) {
        png_write_row(writer, image.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width) * 3);
    }
    png_write_end(writer, nullptr);
    png_destroy_write_struct(&writer, &info);
    *png = std::move(out);
    return true;
}

// One library object, released on every way out.
struct PrinterObject {
    explicit PrinterObject(Env *env) : printer(CInvoicePrint::Create(env)) {}
    ~PrinterObject() {
        if (printer == nullptr) return;
        printer->ExecuteCommand(InvoicePrintCloseDevice, 0, 0);
        printer->Release();
    }
    PrinterObject(const PrinterObject &) = delete;
    PrinterObject &operator=(const PrinterObject &) = delete;
    IInvoicePrint *printer;
};

struct DataObject {
    explicit DataObject(IPrintData *data) : data(data) {}
    ~DataObject() {
        if (data != nullptr) data->Release();
    }
    DataObject(const DataObject &) = delete;
    DataObject &operator=(const DataObject &) = delete;
    IPrintData *data;
};

intptr_t TextParam(const std::string &text) { return reinterpret_cast<intptr_t>(text.c_str()); }

bool WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    return static_cast<bool>(out);
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

// Prints the sample document for the block into the capture; false with a reason when the
// library would not.
bool PrintSample(IInvoicePrint *printer, const HostDocument &document, int block, std::string *reason) {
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
    form_.pixelsPerUnit = kDesignPixelsPerUnit;
    form_.formImage.clear();
}

DesignPreview PreviewComposer::Compose(const std::string &gbkText, int block) {
    DesignPreview preview;
    const std::string templatePath = workDir_ + "/template.ini";
    const std::string capturePath = workDir_ + "/capture.prn";
    if (!WriteFile(templatePath, gbkText) || !WriteFile(capturePath, std::string())) {
        preview.failure = "cannot write the designer's working files";
        return preview;
    }

    PreviewEnv env(Env::Default(), capturePath);
    {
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
            preview.messages = env.messages;
            return preview;
        }
    }  // closed: everything is in the capture
    preview.messages = env.messages;

    const std::string capture = ReadFile(capturePath);
    Paper paper = SimulatePaper(DecodeEscPos(capture));
    if (paper.forms.empty()) {
        preview.failure = "the library printed nothing";
        return preview;
    }
    RgbImage image;
    std::string error;
    if (!RenderPaperImage(paper, form_, image, error) || !EncodePreviewPng(image, &preview.png, &error)) {
        preview.failure = error;
        return preview;
    }
    preview.width = image.width;
    preview.height = image.height;
    const PaperLayout layout = ComputePaperLayout(paper, 0);
    preview.lineLeft = layout.lineLeft * kDesignPixelsPerUnit;
    preview.formTop = layout.formTop.empty() ? 0 : layout.formTop[0] * kDesignPixelsPerUnit;
    // Where each copy starts: the paper's position when its page's first byte came, read from
    // the same simulation run on the capture up to there.
    for (const size_t start : env.pageStarts) {
        const Paper before = SimulatePaper(DecodeEscPos(capture.substr(0, start)));
        const size_t form = before.forms.empty() ? 0 : before.forms.size() - 1;
        if (form >= layout.formTop.size()) continue;
        const int top = layout.formTop[form] + (before.forms.empty() ? 0 : before.forms.back().length);
        if (top >= layout.formTop[form] + layout.formHeight[form]) continue;
        preview.copyTops.push_back(top * kDesignPixelsPerUnit);
    }
    if (preview.copyTops.empty()) preview.copyTops.push_back(preview.formTop);
    for (size_t i = 0; i < preview.copyTops.size(); ++i) {
        // A copy reaches to the next one, or to the end of its form.
        int end = preview.height;
        for (size_t f = 0; f < layout.formTop.size(); ++f) {
            const int formTop = layout.formTop[f] * kDesignPixelsPerUnit;
            const int formEnd = (layout.formTop[f] + layout.formHeight[f]) * kDesignPixelsPerUnit;
            if (preview.copyTops[i] >= formTop && preview.copyTops[i] < formEnd) end = formEnd;
        }
        if (i + 1 < preview.copyTops.size() && preview.copyTops[i + 1] < end) end = preview.copyTops[i + 1];
        preview.copyHeights.push_back(end - preview.copyTops[i]);
    }
    const int spacing = paper.forms[0].settings.lineSpacing;
    preview.lineSpacing = spacing > 0 ? spacing : kDefaultLineSpacing;
    return preview;
}

}  // namespace invoiceprint
