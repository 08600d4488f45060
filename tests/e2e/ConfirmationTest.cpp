// Status before a job and the printer's confirmation after each page, as a host of the C
// interface meets them: the built library loaded with dlopen, the setting and the outcome through
// invoiceprint.h, the job through the C++ object behind the same handle, and a printer that
// answers as an ESC/POS printer does on a pseudo-terminal and on TCP.
#include "invoiceprint/invoiceprint.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e/GoldenDocuments.h"
#include "e2e/LoadedLibrary.h"
#include "e2e/OperatorMessageHook.h"
#include "invoiceprint/InvoicePrint.h"
#include "support/AnsweringPrinter.h"
#include "support/JobFixtures.h"
#include "support/TcpTestPrinter.h"

namespace {

using golden::Document;
using golden::InvoiceOptions;
using jobfixtures::Hex;
using jobfixtures::ReadFile;
using jobfixtures::TempDir;
using jobfixtures::Utf8;
using testsupport::AnsweringPrinter;
using testsupport::PrinterBehaviour;

// The functions of the C interface this test uses, from the library the test loaded.
struct CApi {
    invoiceprint_printer *(*create)();
    void (*release)(invoiceprint_printer *);
    int (*setConfirmation)(invoiceprint_printer *, int);
    int (*getConfirmation)(invoiceprint_printer *);
    int (*jobOutcome)(invoiceprint_printer *);
    int (*queryStatus)(invoiceprint_printer *, invoiceprint_status *);
    void *(*object)(invoiceprint_printer *);
};

template <typename T>
void Find(void *library, const char *name, T *fn) {
    *fn = reinterpret_cast<T>(dlsym(library, name));
}

const CApi *Api() {
    static const CApi api = [] {
        CApi a{};
        void *library = e2e::Library();
        if (library == nullptr) return a;
        Find(library, "invoiceprint_create", &a.create);
        Find(library, "invoiceprint_release", &a.release);
        Find(library, "invoiceprint_set_confirmation", &a.setConfirmation);
        Find(library, "invoiceprint_get_confirmation", &a.getConfirmation);
        Find(library, "invoiceprint_get_job_outcome", &a.jobOutcome);
        Find(library, "invoiceprint_query_status", &a.queryStatus);
        Find(library, "invoiceprint_get_object", &a.object);
        return a;
    }();
    return api.create != nullptr && api.object != nullptr ? &api : nullptr;
}

const std::string kStatusRequests("\x10\x04\x01\x10\x04\x02\x10\x04\x03\x10\x04\x04", 12);
const std::string kPageRequest("\x1D\x72\x01", 3);

// The wire without the questions: what a printer that prints it puts on the paper.
std::string WithoutRequests(std::string wire, int *pageRequests) {
    *pageRequests = 0;
    for (size_t at = wire.find(kStatusRequests.substr(0, 2)); at != std::string::npos;
         at = wire.find(kStatusRequests.substr(0, 2), at)) {
        wire.erase(at, 3);
    }
    for (size_t at = wire.find(kPageRequest); at != std::string::npos; at = wire.find(kPageRequest, at)) {
        wire.erase(at, 3);
        ++*pageRequests;
    }
    return wire;
}

// The library's bounds, as its header states them: 1 s for a real-time answer, and for the
// answer after a page 2 s plus 50 ms for every 11 bytes sent since the last answer. A job's own
// send is paced at the same rate.
constexpr int kStatusAnswerMs = 1000;
int ConfirmationBoundMs(size_t bytes) { return 2000 + static_cast<int>((bytes * 50 + 10) / 11); }
int PacedSendMs(size_t bytes) { return static_cast<int>((bytes + 10) / 11 * 50); }
constexpr int kMarginMs = 1500;

class ConfirmationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Api(), nullptr) << dlerror();
        e2e::ClearOperatorMessages();
        printer_ = Api()->create();
        ASSERT_NE(printer_, nullptr);
        object_ = static_cast<IInvoicePrint *>(Api()->object(printer_));
    }
    void TearDown() override {
        if (printer_ != nullptr) Api()->release(printer_);
    }
    int Command(int code, const std::string &text = "") {
        return object_->ExecuteCommand(code, reinterpret_cast<intptr_t>(text.c_str()), 0);
    }
    void UseTemplate(const InvoiceOptions &options) {
        ASSERT_EQ(Command(InvoicePrintLoadTemplate, dir_.Write("form.ini", golden::InvoiceTemplate(options))), 1);
    }
    int Open(const std::string &device) {
        Command(InvoicePrintSetDeviceName, device);
        return Command(InvoicePrintOpenDevice);
    }
    int PrintExample() {
        Document invoice(object_->CreateInvoiceData());
        golden::FillExampleInvoice(invoice);
        return object_->PrintInvoice(invoice.get());
    }
    // Opens the printer's device, sets the mode and prints the example: the print's result, with
    // how long it took in *elapsedMs.
    int TimedPrint(const std::string &device, int mode, int *elapsedMs) {
        EXPECT_EQ(Open(device), 1);
        EXPECT_EQ(Api()->setConfirmation(printer_, mode), 1);
        const auto start = std::chrono::steady_clock::now();
        const int result = PrintExample();
        *elapsedMs = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        return result;
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const e2e::OperatorMessage &m : e2e::OperatorMessages()) out.push_back(Utf8(m.gbkText));
        return out;
    }
    // The bytes the job sends to a printer that takes it all without being asked anything.
    std::string Unconfirmed(const InvoiceOptions &options) {
        const std::string path = dir_.Write("plain.prn", "");
        UseTemplate(options);
        EXPECT_EQ(Open("LPT:" + path), 1);
        EXPECT_EQ(PrintExample(), 1);
        Command(InvoicePrintCloseDevice);
        return ReadFile(path);
    }

    TempDir dir_;
    invoiceprint_printer *printer_ = nullptr;
    IInvoicePrint *object_ = nullptr;
};

// One printer and setting: the result, the outcome, the one message, the bytes the printer got.
struct Case {
    const char *what;
    PrinterBehaviour printer;
    int mode;
    int copies;
    int result;
    int outcome;
    const char *message;  // "" for none
    enum Bytes { Confirmed, OnlyStatus, OnlyFirstQuestion, Unasked, AskedThenJob, Prefix } bytes;
};

}  // namespace

// Each printer and each setting on both kinds of two-way line, each job within its stated bound.
class ConfirmationTable : public ConfirmationTest, public ::testing::WithParamInterface<AnsweringPrinter::Line> {};

TEST_P(ConfirmationTable, EveryPrinterAndSetting) {
    const InvoiceOptions one = [] {
        InvoiceOptions o;
        o.copies = 1;
        return o;
    }();
    const InvoiceOptions three;
    const std::string jobOne = Unconfirmed(one);
    const std::string jobThree = Unconfirmed(three);
    ASSERT_GT(jobOne.size(), 400u);

    PrinterBehaviour good;
    PrinterBehaviour silent;
    silent.answers = false;
    PrinterBehaviour paperOut;
    paperOut.paperOut = true;
    PrinterBehaviour coverOpen;
    coverOpen.coverOpen = true;
    PrinterBehaviour offline;
    offline.offline = true;
    PrinterBehaviour stall;
    stall.stallAfter = 400;
    PrinterBehaviour drop;
    // Every byte of the job but its last (the job's bytes with the questions before it).
    drop.dropAfter = kStatusRequests.size() + jobOne.size() - 1;
    PrinterBehaviour paperOutAfter;
    paperOutAfter.paperOutAfter = 300;
    PrinterBehaviour paperOutInCopy2;
    paperOutInCopy2.paperOutAfter = kStatusRequests.size() + jobThree.size() / 2;
    const bool tcp = GetParam() == AnsweringPrinter::Line::Tcp;
    const char *kSendFailed = "打印失败！请检查票据打印机。\n\n如果出现错误指示灯闪烁，请重新启动票据打印机,然后重试";

    const Case cases[] = {
        {"a good printer confirms every copy", good, INVOICEPRINT_CONFIRM_ON, 3, 1, INVOICEPRINT_JOB_CONFIRMED, "",
         Case::Confirmed},
        {"auto on a good printer", good, INVOICEPRINT_CONFIRM_AUTO, 1, 1, INVOICEPRINT_JOB_CONFIRMED, "",
         Case::Confirmed},
        {"off asks nothing", good, INVOICEPRINT_CONFIRM_OFF, 1, 1, INVOICEPRINT_JOB_SENT, "", Case::Unasked},
        {"auto on a printer that never answers", silent, INVOICEPRINT_CONFIRM_AUTO, 1, 1, INVOICEPRINT_JOB_SENT, "",
         Case::AskedThenJob},
        {"on with a printer that never answers", silent, INVOICEPRINT_CONFIRM_ON, 1, 0, INVOICEPRINT_JOB_FAILED,
         "打印机没有应答状态查询，未发送打印内容", Case::OnlyFirstQuestion},
        {"paper out", paperOut, INVOICEPRINT_CONFIRM_AUTO, 1, 0, INVOICEPRINT_JOB_FAILED, "打印机缺纸，未发送打印内容",
         Case::OnlyStatus},
        {"cover open", coverOpen, INVOICEPRINT_CONFIRM_ON, 1, 0, INVOICEPRINT_JOB_FAILED,
         "打印机上盖打开，未发送打印内容", Case::OnlyStatus},
        {"offline", offline, INVOICEPRINT_CONFIRM_ON, 1, 0, INVOICEPRINT_JOB_FAILED, "打印机脱机，未发送打印内容",
         Case::OnlyStatus},
        {"stops reading after 400 bytes", stall, INVOICEPRINT_CONFIRM_AUTO, 1, 0, INVOICEPRINT_JOB_FAILED,
         "打印机未确认第1联已打印", Case::Prefix},
        // A pseudo-terminal whose reader is gone fails the job's last feed already (the line is
        // asked again after it); a connection the printer reset is found by the page's question.
        {"drops the line before the last byte", drop, INVOICEPRINT_CONFIRM_AUTO, 1, 0, INVOICEPRINT_JOB_FAILED,
         tcp ? "打印机未确认第1联已打印" : kSendFailed, Case::Prefix},
        {"runs out of paper after 300 bytes", paperOutAfter, INVOICEPRINT_CONFIRM_AUTO, 1, 0, INVOICEPRINT_JOB_FAILED,
         "打印机未确认第1联已打印：打印机缺纸", Case::Prefix},
        {"runs out of paper in the second copy", paperOutInCopy2, INVOICEPRINT_CONFIRM_ON, 3, 0,
         INVOICEPRINT_JOB_FAILED, "打印机未确认第2联已打印：打印机缺纸", Case::Prefix},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        e2e::ClearOperatorMessages();
        e2e::ClearProgressCalls();
        const std::string &job = c.copies == 3 ? jobThree : jobOne;
        UseTemplate(c.copies == 3 ? three : one);
        AnsweringPrinter printer(GetParam(), c.printer);
        int elapsedMs = 0;
        EXPECT_EQ(TimedPrint(printer.device(), c.mode, &elapsedMs), c.result);
        EXPECT_EQ(Api()->jobOutcome(printer_), c.outcome);
        // A confirmed page reaches its end in the progress hook only once the printer answered:
        // a page it did not confirm never does.
        const std::vector<e2e::ProgressCall> &calls = e2e::ProgressCalls();
        const bool pageEnded = !calls.empty() && calls.back().bytesSent == calls.back().bytesTotal;
        if (c.bytes == Case::Confirmed || c.bytes == Case::Unasked || c.bytes == Case::AskedThenJob) {
            EXPECT_TRUE(pageEnded);
        }
        if (c.bytes == Case::Prefix) {
            EXPECT_FALSE(pageEnded);
        }
        const std::vector<std::string> messages = Messages();
        if (c.message[0] == '\0') {
            EXPECT_TRUE(messages.empty()) << messages.front();
        } else {
            EXPECT_EQ(messages, std::vector<std::string>{c.message});
        }
        Command(InvoicePrintCloseDevice);
        const std::string wire = printer.Received();
        int pageRequests = 0;
        switch (c.bytes) {
            case Case::Confirmed:
                EXPECT_EQ(Hex(wire.substr(0, kStatusRequests.size())), Hex(kStatusRequests));
                EXPECT_TRUE(WithoutRequests(wire, &pageRequests) == job) << Hex(wire);
                EXPECT_EQ(pageRequests, c.copies);
                // The page request closes the job.
                EXPECT_EQ(Hex(wire.substr(wire.size() - 3)), Hex(kPageRequest));
                break;
            case Case::OnlyStatus: EXPECT_EQ(Hex(wire), Hex(kStatusRequests)); break;
            case Case::OnlyFirstQuestion: EXPECT_EQ(Hex(wire), Hex(kStatusRequests.substr(0, 3))); break;
            case Case::Unasked: EXPECT_TRUE(wire == job) << Hex(wire); break;
            case Case::AskedThenJob: EXPECT_TRUE(wire == kStatusRequests.substr(0, 3) + job) << Hex(wire); break;
            case Case::Prefix: {
                // As far as the printer read: the questions, the job, the page's question and the
                // questions that ask why it was not answered.
                EXPECT_EQ(Hex(wire.substr(0, kStatusRequests.size())), Hex(kStatusRequests));
                const std::string plain = WithoutRequests(wire, &pageRequests);
                EXPECT_TRUE(job.compare(0, plain.size(), plain) == 0) << Hex(wire);
                if (c.printer.stallAfter > 0) {
                    EXPECT_EQ(wire.size(), c.printer.stallAfter);
                }
                if (c.printer.dropAfter > 0) {
                    EXPECT_EQ(wire.size(), c.printer.dropAfter);
                }
                if (c.printer.paperOutAfter > 0) {
                    // Up to the unanswered page's question and the questions after it.
                    const size_t asked = wire.rfind(kPageRequest + kStatusRequests);
                    EXPECT_EQ(asked + kPageRequest.size() + kStatusRequests.size(), wire.size());
                    EXPECT_GE(asked, c.printer.paperOutAfter);
                    // Every copy before the one that ran out was asked for and confirmed.
                    EXPECT_EQ(pageRequests, c.message[std::string(c.message).find("第") + 3] - '0');
                }
                break;
            }
        }
        // Within the stated bounds: the questions, the paced send, the wait for the page's answer
        // and one more round of questions to say why.
        int boundMs = kMarginMs;
        if (c.bytes != Case::OnlyStatus && c.bytes != Case::OnlyFirstQuestion) {
            boundMs += PacedSendMs(job.size()) + c.copies * ConfirmationBoundMs(job.size()) + 5 * kStatusAnswerMs;
        } else {
            boundMs += 4 * kStatusAnswerMs;
        }
        EXPECT_LE(elapsedMs, boundMs);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, ConfirmationTable,
                         ::testing::Values(AnsweringPrinter::Line::PseudoTerminal, AnsweringPrinter::Line::Tcp),
                         [](const ::testing::TestParamInfo<AnsweringPrinter::Line> &info) {
                             return info.param == AnsweringPrinter::Line::Tcp ? "Tcp" : "PseudoTerminal";
                         });

// Both sides of each wait: a real-time answer just inside and just outside its 1 s, a page's
// answer just inside and just outside its bound; line noise before every answer is skipped; a
// paper sensor that answers the page's question with "out" fails the copy at once.
TEST_F(ConfirmationTest, EachWaitOnBothSidesOfItsBound) {
    InvoiceOptions one;
    one.copies = 1;
    const std::string job = Unconfirmed(one);
    const int pageBoundMs = ConfirmationBoundMs(job.size());
    PrinterBehaviour statusInside, statusOutside, pageInside, pageOutside, noisy, sensor;
    statusInside.statusDelayMs = kStatusAnswerMs - 300;
    statusOutside.statusDelayMs = kStatusAnswerMs + 300;
    pageInside.pageDelayMs = pageBoundMs - 1200;
    pageOutside.pageDelayMs = pageBoundMs + 1200;
    noisy.noise = true;
    sensor.paperOutAfter = 300;
    sensor.sensorAnswersPage = true;
    const struct {
        const char *what;
        PrinterBehaviour printer;
        int mode;
        int result;
        int outcome;
        const char *message;
        int atMostMs;  // after the paced send
        AnsweringPrinter::Line line = AnsweringPrinter::Line::PseudoTerminal;
    } cases[] = {
        {"status answered inside its bound", statusInside, INVOICEPRINT_CONFIRM_ON, 1, INVOICEPRINT_JOB_CONFIRMED, "",
         4 * kStatusAnswerMs + pageBoundMs},
        {"status answered too late, on", statusOutside, INVOICEPRINT_CONFIRM_ON, 0, INVOICEPRINT_JOB_FAILED,
         "打印机没有应答状态查询，未发送打印内容", kStatusAnswerMs},
        {"status answered too late, auto", statusOutside, INVOICEPRINT_CONFIRM_AUTO, 1, INVOICEPRINT_JOB_SENT, "",
         kStatusAnswerMs},
        {"page answered inside its bound", pageInside, INVOICEPRINT_CONFIRM_ON, 1, INVOICEPRINT_JOB_CONFIRMED, "",
         pageBoundMs},
        // The bound counts what a network printer's stream took as well.
        {"page answered inside its bound, network", pageInside, INVOICEPRINT_CONFIRM_ON, 1,
         INVOICEPRINT_JOB_CONFIRMED, "", pageBoundMs, AnsweringPrinter::Line::Tcp},
        {"page answered too late", pageOutside, INVOICEPRINT_CONFIRM_ON, 0, INVOICEPRINT_JOB_FAILED,
         "打印机未确认第1联已打印", pageBoundMs + 4 * kStatusAnswerMs},
        {"noise before every answer", noisy, INVOICEPRINT_CONFIRM_ON, 1, INVOICEPRINT_JOB_CONFIRMED, "", pageBoundMs},
        {"the sensor says out at the page's question", sensor, INVOICEPRINT_CONFIRM_ON, 0, INVOICEPRINT_JOB_FAILED,
         "打印机未确认第1联已打印：打印机缺纸", kStatusAnswerMs},
    };
    UseTemplate(one);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        e2e::ClearOperatorMessages();
        AnsweringPrinter printer(c.line, c.printer);
        int elapsedMs = 0;
        EXPECT_EQ(TimedPrint(printer.device(), c.mode, &elapsedMs), c.result);
        EXPECT_EQ(Api()->jobOutcome(printer_), c.outcome);
        if (c.message[0] == '\0') {
            EXPECT_TRUE(Messages().empty());
        } else {
            EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        }
        const int sendMs = c.result == 0 && c.printer.statusDelayMs > 0 ? 0 : PacedSendMs(job.size());
        EXPECT_LE(elapsedMs, sendMs + 4 * c.printer.statusDelayMs + c.atMostMs + kMarginMs);
        if (c.printer.noise) {
            invoiceprint_status status{};
            ASSERT_EQ(Api()->queryStatus(printer_, &status), 1);
            EXPECT_EQ(Hex(std::string(reinterpret_cast<const char *>(status.raw), 4)), "12 12 12 12 ");
            EXPECT_EQ(status.online + status.paper_out + status.paper_near_end + status.cover_open + status.error, 1);
        }
        Command(InvoicePrintCloseDevice);
    }
}

// A network printer that reset the connection in the middle of a job is asked its state on a new
// connection at the next job, which prints: a question on the old one would fail every later job
// of the open device.
TEST_F(ConfirmationTest, AfterAResetTheNextJobIsAskedOnANewConnection) {
    InvoiceOptions options;
    options.copies = 1;
    UseTemplate(options);
    const std::string plain = Unconfirmed(options);
    // In auto a printer that does not answer gets each job after the four questions.
    const size_t job = kStatusRequests.size() + plain.size();
    testsupport::TcpTestPrinter::Options faulty;
    faulty.fault = testsupport::TcpTestPrinter::Fault::Reset;
    faulty.afterBytes = job + job / 3;
    testsupport::TcpTestPrinter printer(faulty);
    ASSERT_TRUE(printer.ok());
    ASSERT_EQ(Open(printer.DeviceName()), 1);
    ASSERT_EQ(Api()->setConfirmation(printer_, INVOICEPRINT_CONFIRM_AUTO), 1);
    EXPECT_EQ(PrintExample(), 1);
    EXPECT_EQ(PrintExample(), 0);
    e2e::ClearOperatorMessages();
    EXPECT_EQ(PrintExample(), 1);
    EXPECT_EQ(Api()->jobOutcome(printer_), INVOICEPRINT_JOB_SENT);
    EXPECT_TRUE(Messages().empty());
    Command(InvoicePrintCloseDevice);
    EXPECT_EQ(printer.connections(), 2);
    int pageRequests = 0;
    const std::string printed = WithoutRequests(printer.Finish(), &pageRequests);
    EXPECT_EQ(pageRequests, 0);
    ASSERT_GE(printed.size(), plain.size());
    EXPECT_EQ(printed.substr(printed.size() - plain.size()), plain);
}
