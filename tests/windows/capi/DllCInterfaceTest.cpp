// The C interface of invoiceprint.dll as a Windows host in C meets it: linked with the import
// library (libinvoiceprint.dll.a), fed the golden documents through the GBK and the UTF-8
// functions, its handlers and progress hook registered, its template and capture paths in a
// Chinese folder given as GBK and as UTF-8. The case CodePages runs twice under Wine, with the
// system code page 1252 and 936 (IP_EXPECT_ACP names the one the run was given); the paths must
// open the same way under both.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "e2e/GoldenDocuments.h"
#include "invoiceprint/invoiceprint.h"
#include "support/JobFixtures.h"
#include "support/LoopbackServer.h"

namespace {

using jobfixtures::Gbk;
using jobfixtures::ReadFile;
using jobfixtures::TempDir;
using jobfixtures::Utf8;

std::string Golden(const std::string &name) { return ReadFile(std::string(IP_GOLDEN_DIR) + "/captures/" + name); }

struct Text {
    const char *key;
    const char *value;
};
// The example invoice and summary of the golden captures (GoldenDocuments.h), as a C host holds
// them: UTF-8 tables.
const Text kInvoice[] = {{"机打号码", "00012345"}, {"机器号码", "0000123456789012"},
                         {"收款方名称", "示例市海河区晨光文具用品经营部"}, {"税号", "110108123456789"},
                         {"开票日期", "201004060905"}, {"开票人", "收银01"}, {"付款方名称", "个人"},
                         {"合计小写", "1234.56"}, {"税控码", "12345678900000000042"}};
const char *const kItems[][4] = {{"办公用纸A4", "10", "25.00", "250.00"},
                                 {"墨盒(黑色)", "2", "180.00", "360.00"},
                                 {"订书机", "1", "24.56", "24.56"},
                                 {"文件柜(三层,带锁)", "1", "600.00", "600.00"}};
const Text kSummary[] = {{"纳税单位", "示例市海河区晨光文具用品经营部"}, {"税号", "110108123456789"},
                         {"机器编号", "0000123456789012"}, {"开票起始时间", "20100401"},
                         {"开票终止时间", "20100430"}, {"发票代码", "00000000011001000123"},
                         {"发票起始号码", "1001"}, {"发票终止号码", "1100"}, {"正常开票份数", "97"},
                         {"正常开票金额", "45678.90"}, {"废票份数", "2"}, {"退票份数", "1"},
                         {"退票金额", "12.30"}, {"统计时间", "2010-05-01 08:00"}};
const char *const kItemKeys[4] = {"名称", "数量", "单价", "金额"};

// Sets a value through the UTF-8 function, or converted to GBK through the plain one.
int Set(invoiceprint_document *d, bool utf8, const char *key, const char *value) {
    if (utf8) return invoiceprint_document_set_value_utf8(d, key, value);
    return invoiceprint_document_set_value(d, Gbk(key).c_str(), Gbk(value).c_str());
}

void FillInvoice(invoiceprint_document *d, bool utf8) {
    for (const Text &t : kInvoice) ASSERT_EQ(Set(d, utf8, t.key, t.value), 1) << t.key;
    for (const auto &item : kItems) {
        invoiceprint_row *row = invoiceprint_document_new_row(d);
        ASSERT_NE(row, nullptr);
        for (int k = 0; k < 4; ++k) {
            const int set = utf8 ? invoiceprint_row_set_value_utf8(row, kItemKeys[k], item[k])
                                 : invoiceprint_row_set_value(row, Gbk(kItemKeys[k]).c_str(), Gbk(item[k]).c_str());
            ASSERT_EQ(set, 1);
        }
        ASSERT_EQ(invoiceprint_document_add_row(d, row), 1);
    }
}

class Printer {
public:
    Printer() : p_(invoiceprint_create()) {}
    ~Printer() { invoiceprint_release(p_); }
    Printer(const Printer &) = delete;
    Printer &operator=(const Printer &) = delete;
    invoiceprint_printer *get() const { return p_; }

    int Open(const std::string &device, bool utf8 = false) {
        const int set = utf8 ? invoiceprint_execute_text_command_utf8(p_, INVOICEPRINT_SET_DEVICE_NAME, device.c_str(), 0)
                             : invoiceprint_execute_text_command(p_, INVOICEPRINT_SET_DEVICE_NAME, device.c_str(), 0);
        if (set != 1) return 0;
        return invoiceprint_execute_command(p_, INVOICEPRINT_OPEN_DEVICE, 0, 0);
    }
    int Load(const std::string &path, bool utf8 = false) {
        return utf8 ? invoiceprint_execute_text_command_utf8(p_, INVOICEPRINT_LOAD_TEMPLATE, path.c_str(), 0)
                    : invoiceprint_execute_text_command(p_, INVOICEPRINT_LOAD_TEMPLATE, path.c_str(), 0);
    }
    int PrintInvoice(bool utf8) {
        invoiceprint_document *d = invoiceprint_create_invoice_data(p_);
        FillInvoice(d, utf8);
        const int printed = invoiceprint_print_invoice(p_, d);
        invoiceprint_document_release(d);
        return printed;
    }
    int PrintSummary(bool utf8) {
        invoiceprint_document *d = invoiceprint_create_summary_data(p_);
        invoiceprint_document_set_property(d, INVOICEPRINT_SUMMARY_KIND, 0);
        for (const Text &t : kSummary) EXPECT_EQ(Set(d, utf8, t.key, t.value), 1) << t.key;
        const int printed = invoiceprint_print_summary(p_, d);
        invoiceprint_document_release(d);
        return printed;
    }

private:
    invoiceprint_printer *p_;
};

struct Message {
    std::string text;
    int icon;
    void *userData;
};
std::vector<Message> messages;
void Record(void *userData, const char *text, int icon) { messages.push_back({text, icon, userData}); }

struct Progress {
    int sent;
    int total;
};
std::vector<Progress> progress;
void RecordProgress(void *, int sent, int total) { progress.push_back({sent, total}); }

class DllCInterface : public ::testing::Test {
protected:
    void SetUp() override {
        messages.clear();
        progress.clear();
        invoiceprint_set_operator_message_handler(nullptr, nullptr);
        invoiceprint_set_progress_handler(nullptr, nullptr);
        templatePath = dir.Write("form.ini", golden::InvoiceTemplate());
    }
    void TearDown() override {
        invoiceprint_set_operator_message_handler(nullptr, nullptr);
        invoiceprint_set_progress_handler(nullptr, nullptr);
    }
    TempDir dir;
    std::string templatePath;
};

// The example invoice and summary, filled through either form, give the shared library's captures.
TEST_F(DllCInterface, GoldenCapturesThroughGbkAndUtf8Forms) {
    for (bool utf8 : {false, true}) {
        Printer p;
        ASSERT_EQ(p.Load(templatePath, utf8), 1);
        const std::string invoice = dir.Write(utf8 ? "invoice-utf8.prn" : "invoice-gbk.prn", "");
        ASSERT_EQ(p.Open("LPT:" + invoice, utf8), 1);
        EXPECT_EQ(p.PrintInvoice(utf8), 1);
        invoiceprint_execute_command(p.get(), INVOICEPRINT_CLOSE_DEVICE, 0, 0);
        EXPECT_TRUE(ReadFile(invoice) == Golden("invoice-three-copies.prn")) << "utf8 " << utf8;

        const std::string summary = dir.Write(utf8 ? "summary-utf8.prn" : "summary-gbk.prn", "");
        ASSERT_EQ(p.Open("LPT:" + summary, utf8), 1);
        EXPECT_EQ(p.PrintSummary(utf8), 1);
        invoiceprint_execute_command(p.get(), INVOICEPRINT_CLOSE_DEVICE, 0, 0);
        EXPECT_TRUE(ReadFile(summary) == Golden("summary-kind0.prn")) << "utf8 " << utf8;
    }
}

// The registered handler receives the operator's text in the form it registered, with the icon
// and its user data, before any hook or box; a null handler clears it.
TEST_F(DllCInterface, RegisteredHandlersInGbkAndUtf8) {
    const std::string utf8Text = "初始化票据打印机失败，请检查票据打印机的状态";
    int tag = 0;
    Printer p;
    invoiceprint_set_operator_message_handler(Record, &tag);
    EXPECT_EQ(invoiceprint_execute_command(p.get(), INVOICEPRINT_INITIALIZE_PRINTER, 0, 0), 0);
    invoiceprint_set_operator_message_handler_utf8(Record, &tag);
    EXPECT_EQ(invoiceprint_execute_command(p.get(), INVOICEPRINT_INITIALIZE_PRINTER, 0, 0), 0);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, Gbk(utf8Text));
    EXPECT_EQ(messages[1].text, utf8Text);
    for (const Message &m : messages) {
        EXPECT_EQ(m.icon, 0);
        EXPECT_EQ(m.userData, &tag);
    }

    // A print that fails (a capture held by another opener cannot be written) tells the handler
    // with the stop icon.
    ASSERT_EQ(p.Load(templatePath), 1);
    messages.clear();
    ASSERT_EQ(p.Open("LPT1"), 1);  // Wine's LPT1 leads to a missing file: every write fails
    EXPECT_EQ(p.PrintInvoice(true), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "打印失败！请检查票据打印机。\n\n如果出现错误指示灯闪烁，请重新启动票据打印机,然后重试");
    EXPECT_EQ(messages[0].icon, 1);
}

// After every 11-byte chunk, the bytes of the page so far and its size; each of the three copies
// is a page whose last call reaches its size, and the pages add up to the capture less the job's
// paper handling.
TEST_F(DllCInterface, ProgressHandlerCountsEveryChunkOfEachPage) {
    Printer p;
    ASSERT_EQ(p.Load(templatePath), 1);
    ASSERT_EQ(p.Open("LPT:" + dir.Write("progress.prn", "")), 1);
    invoiceprint_set_progress_handler(RecordProgress, nullptr);
    ASSERT_EQ(p.PrintInvoice(false), 1);
    ASSERT_FALSE(progress.empty());
    int pages = 0, previous = 0;
    for (const Progress &step : progress) {
        const int chunk = step.sent - previous;
        if (step.sent == step.total) {
            EXPECT_GE(chunk, 1) << step.sent << "/" << step.total;
            EXPECT_LE(chunk, 11) << step.sent << "/" << step.total;
            ++pages;
            previous = 0;
        } else {
            EXPECT_EQ(chunk, 11) << step.sent << "/" << step.total;
            previous = step.sent;
        }
    }
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(previous, 0) << "the last page did not reach its size";
}

// Every function answers a null handle with 0, "" or null, and a text the UTF-8 forms cannot
// take (not UTF-8, or a character GBK has no code for) is refused with nothing stored.
TEST_F(DllCInterface, Refusals) {
    EXPECT_EQ(invoiceprint_execute_command(nullptr, INVOICEPRINT_IS_OPEN, 0, 0), 0);
    EXPECT_EQ(invoiceprint_execute_text_command(nullptr, INVOICEPRINT_LOAD_TEMPLATE, "x.ini", 0), 0);
    EXPECT_EQ(invoiceprint_create_invoice_data(nullptr), nullptr);
    EXPECT_EQ(invoiceprint_print_invoice(nullptr, nullptr), 0);
    EXPECT_STREQ(invoiceprint_get_error_text_utf8(nullptr), "");
    Printer p;
    EXPECT_EQ(invoiceprint_execute_text_command(p.get(), INVOICEPRINT_LOAD_TEMPLATE, nullptr, 0), 0);
    EXPECT_EQ(invoiceprint_execute_text_command_utf8(p.get(), INVOICEPRINT_LOAD_TEMPLATE, nullptr, 0), 0);
    invoiceprint_document *d = invoiceprint_create_invoice_data(p.get());
    EXPECT_EQ(invoiceprint_document_set_value_utf8(d, "开票人", "\xF0\x9F\x98\x80"), 0);  // an emoji
    EXPECT_EQ(invoiceprint_document_set_value_utf8(d, "开票人", "\xE5\xBC"), 0);          // cut UTF-8
    EXPECT_EQ(invoiceprint_document_set_value_utf8(d, "开票人", "张三"), 1);
    invoiceprint_document_release(d);
    EXPECT_EQ(invoiceprint_print_invoice(p.get(), d), 0) << "a released document";
}

std::wstring Wide(const std::string &utf8) {
    std::wstring wide(utf8.size() + 1, L'\0');
    wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], static_cast<int>(wide.size())) - 1));
    return wide;
}

bool WriteWide(const std::wstring &path, const std::string &bytes) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    const BOOL ok = ::WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(f);
    return ok && n == bytes.size();
}

std::string ReadWide(const std::wstring &path) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return std::string();
    std::string bytes;
    char chunk[4096];
    DWORD n = 0;
    while (::ReadFile(f, chunk, sizeof chunk, &n, nullptr) && n > 0) bytes.append(chunk, n);
    CloseHandle(f);
    return bytes;
}

// A template in C:\...\模板\ and a capture beside it, named in GBK and in UTF-8: both open and
// print the golden invoice whatever the system's code page, through the wide file functions.
TEST_F(DllCInterface, ChinesePathsOpenOnEveryCodePage) {
    char expected[16] = "";
    if (GetEnvironmentVariableA("IP_EXPECT_ACP", expected, sizeof expected) > 0) {
        ASSERT_EQ(GetACP(), static_cast<UINT>(std::stoul(expected))) << "the run's system code page";
    }
    std::printf("system code page %u\n", GetACP());
    std::string folder = dir.path();
    for (char &c : folder) c = c == '/' ? '\\' : c;
    const std::string folderUtf8 = folder + "\\模板";
    const std::wstring wideFolder = Wide(folderUtf8);
    const BOOL made = CreateDirectoryW(wideFolder.c_str(), nullptr);
    const DWORD error = GetLastError();
    ASSERT_TRUE(made) << folder << " error " << error << " attributes " << GetFileAttributesA(folder.c_str()) << " length " << wideFolder.size();
    const std::string templateUtf8 = folderUtf8 + "\\invoice-fixed.ini";
    ASSERT_TRUE(WriteWide(Wide(templateUtf8), golden::InvoiceTemplate()));

    for (bool utf8 : {false, true}) {
        Printer p;
        const std::string templatePath = utf8 ? templateUtf8 : Gbk(templateUtf8);
        EXPECT_EQ(p.Load(templatePath, utf8), 1) << "utf8 " << utf8;
        const std::string captureUtf8 = folderUtf8 + (utf8 ? "\\票据-utf8.prn" : "\\票据-gbk.prn");
        ASSERT_TRUE(WriteWide(Wide(captureUtf8), ""));
        ASSERT_EQ(p.Open("LPT:" + (utf8 ? captureUtf8 : Gbk(captureUtf8)), utf8), 1) << "utf8 " << utf8;
        EXPECT_EQ(p.PrintInvoice(utf8), 1);
        invoiceprint_execute_command(p.get(), INVOICEPRINT_CLOSE_DEVICE, 0, 0);
        EXPECT_TRUE(ReadWide(Wide(captureUtf8)) == Golden("invoice-three-copies.prn")) << "utf8 " << utf8;
    }

    // Refused without a guess: a UTF-8 path with a character GBK has no code for, a GBK path cut
    // inside a character, and the UTF-8 bytes handed to the GBK form (they name another file).
    Printer p;
    EXPECT_EQ(p.Load(folderUtf8 + "\\\xF0\x9F\x98\x80.ini", true), 0);
    EXPECT_EQ(p.Load(Gbk(folderUtf8) + "\\\xB7.ini"), 0);
    EXPECT_EQ(p.Load(templateUtf8), 0);
    EXPECT_EQ(p.Open("LPT:" + folderUtf8 + "\\\xF0\x9F\x98\x80.prn", true), 0);
}

// A network printer on loopback that answers the status questions as a healthy printer does
// (0x12 to each DLE EOT n, 0x00 to each GS r 1 once it reaches it) and keeps what it read.
class AnsweringNetworkPrinter {
public:
    std::string Device() const { return server_.Device(); }

private:
    static void Serve(SOCKET client) {
        std::string pending;
        char buffer[4096];
        int n;
        while ((n = recv(client, buffer, sizeof buffer, 0)) > 0) {
            pending.append(buffer, static_cast<size_t>(n));
            std::string answers;
            size_t i = 0;
            for (; i + 2 < pending.size(); ++i) {
                if (pending[i] == '\x10' && pending[i + 1] == '\x04') {
                    answers += '\x12';
                    i += 2;
                } else if (pending.compare(i, 3, "\x1D\x72\x01") == 0) {
                    answers += '\0';
                    i += 2;
                }
            }
            pending.erase(0, i);
            if (!answers.empty()) send(client, answers.data(), static_cast<int>(answers.size()), 0);
        }
    }

    testsupport::LoopbackServer server_{Serve};
};

// The printer's answers read back through the Win32 back end: a serial printer on COM8 (a
// pseudo-terminal whose end answers, pty-line.py) and a network printer on loopback confirm every
// copy and report their state; a file, which has no way back, is sent but not confirmed with
// AUTO, and fails with ON before a byte of the job.
TEST_F(DllCInterface, PrinterAnswersOnSerialAndNetworkConfirmTheJob) {
    AnsweringNetworkPrinter network;
    for (const std::string &device : {std::string("COM8"), network.Device()}) {
        Printer p;
        ASSERT_EQ(p.Load(templatePath), 1);
        ASSERT_EQ(p.Open(device), 1) << device;
        invoiceprint_status status{};
        ASSERT_EQ(invoiceprint_query_status(p.get(), &status), 1) << device;
        EXPECT_EQ(status.online, 1) << device;
        EXPECT_EQ(status.paper_out + status.paper_near_end + status.cover_open + status.error, 0) << device;
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(status.raw), 4), "\x12\x12\x12\x12") << device;
        ASSERT_EQ(invoiceprint_set_confirmation(p.get(), INVOICEPRINT_CONFIRM_ON), 1);
        EXPECT_EQ(p.PrintInvoice(true), 1) << device;
        EXPECT_EQ(invoiceprint_get_job_outcome(p.get()), INVOICEPRINT_JOB_CONFIRMED) << device;
        EXPECT_TRUE(messages.empty()) << device;
    }

    Printer p;
    ASSERT_EQ(p.Load(templatePath), 1);
    const std::string capture = dir.Write("unconfirmed.prn", "");
    ASSERT_EQ(p.Open("LPT:" + capture), 1);
    invoiceprint_status status{};
    status.online = 1;
    EXPECT_EQ(invoiceprint_query_status(p.get(), &status), 0);
    EXPECT_EQ(status.online, 0);
    ASSERT_EQ(invoiceprint_set_confirmation(p.get(), INVOICEPRINT_CONFIRM_AUTO), 1);
    EXPECT_EQ(p.PrintInvoice(true), 1);
    EXPECT_EQ(invoiceprint_get_job_outcome(p.get()), INVOICEPRINT_JOB_SENT);
    EXPECT_TRUE(ReadFile(capture) == Golden("invoice-three-copies.prn"));
    invoiceprint_set_operator_message_handler_utf8(Record, nullptr);
    ASSERT_EQ(invoiceprint_set_confirmation(p.get(), INVOICEPRINT_CONFIRM_ON), 1);
    const size_t before = ReadFile(capture).size();
    EXPECT_EQ(p.PrintInvoice(true), 0);
    EXPECT_EQ(invoiceprint_get_job_outcome(p.get()), INVOICEPRINT_JOB_FAILED);
    EXPECT_EQ(ReadFile(capture).size(), before) << "a byte of the job was sent";
    EXPECT_EQ(messages.size(), 1u);
}

}  // namespace
