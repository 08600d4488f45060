#include "layout/InvoiceElements.h"

#include <gtest/gtest.h>

#include <string>

#include "layout/InvoicePageFixtures.h"

namespace invoiceprint {
namespace {

using test::ComposedPage;
using test::InvoiceFixture;
using test::PlaceDetails;
using test::PlaceElement;

class InvoiceElementsTest : public ::testing::Test {
protected:
    void SetUp() override { test::SmallTemplate(); }
    PrintTemplate &T() { return TheTemplate(); }
    ComposedPage Compose(InvoiceFixture &f) { return test::ComposeGuarded(f.Record(), 4096, 2); }
};

TEST_F(InvoiceElementsTest, CaptionAndValueColumns) {
    struct Case {
        bool captions;
        int col;
        int captionAt, numberAt;
    };
    // "发票号码:" is 9 bytes.
    const Case cases[] = {{false, 20, -1, 20}, {true, 20, 11, 20}, {true, 5, 0, 9}};
    for (const Case &c : cases) {
        test::SmallTemplate();
        T().invoice.printCaptions = c.captions ? 1 : 0;
        PlaceElement(ElementInvoiceNo, c.col, 1, 1, 8, "发票号码:");
        InvoiceFixture f;
        f.Number(123);
        ComposedPage page = Compose(f);
        SCOPED_TRACE(c.col);
        EXPECT_EQ(page.Column(1, "发票号码:"), c.captionAt);
        EXPECT_EQ(page.Column(1, "00000123"), c.numberAt);
    }
}

TEST_F(InvoiceElementsTest, CopyTitles) {
    PlaceElement(ElementTitle, 0, 1, 1, 40, "机打发票");
    T().invoice.printPartTitles = 3;
    struct Case {
        uint8_t captions, copy;
        const char *row1, *row2;
    };
    const Case cases[] = {
        {1, 1, "机打发票", "发票联"},
        {1, 3, "机打发票", "存根联"},
        {1, 2, "机打发票", nullptr},  // the electronic stub has no copy title
        {0, 1, nullptr, nullptr},     // no captions: neither title
        {0, 2, "机打发票", nullptr},  // captions are always on an electronic stub
    };
    for (const Case &c : cases) {
        T().invoice.printCaptions = c.captions;
        InvoiceFixture f;
        f.Copy(c.copy);
        ComposedPage page = Compose(f);
        SCOPED_TRACE(std::to_string(c.captions) + "/" + std::to_string(c.copy));
        if (c.row1 == nullptr) {
            EXPECT_EQ(page.result, 1);
            continue;
        }
        EXPECT_EQ(page.Column(1, c.row1), 16);  // centred on the row
        EXPECT_EQ(page.Rows(), c.row2 ? 2 : 1);
        if (c.row2) {
            EXPECT_EQ(page.Column(2, c.row2), 17);
        }
    }
    // A title with no rows prints nothing, and the copy title still follows on the next row.
    T().invoice.printCaptions = 1;
    T().invoice.elements[0].lines = 0;
    InvoiceFixture f;
    ComposedPage page = Compose(f);
    EXPECT_EQ(page.Row(1), std::string(40, ' '));
    EXPECT_EQ(page.Column(2, "发票联"), 17);
}

TEST_F(InvoiceElementsTest, ElectronicStubMovesLaterElementsDown) {
    PlaceElement(ElementInvoiceNo, 20, 2, 1, 8, "");
    PlaceElement(ElementTaxNo, 0, 12, 1, 20, "");
    PlaceElement(ElementIssueDate, 0, 1, 1, 20, "");  // before the number: not moved
    InvoiceFixture f;
    f.Typical().Copy(2);
    ComposedPage page = Compose(f);
    EXPECT_EQ(page.Column(1, "2010/04/06"), 0);
    EXPECT_EQ(page.Column(2, "00001234"), 20);
    EXPECT_EQ(page.Column(3, "电子存根"), 26);  // centred between the number's start and the row end
    EXPECT_EQ(page.Column(13, "310101123456789"), 0);
    EXPECT_EQ(page.Rows(), 13);
}

TEST_F(InvoiceElementsTest, FiscalCodeOnStubCopies) {
    PlaceElement(ElementFiscalCode, 2, 3, 1, 30, "");
    InvoiceFixture f;
    f.Fiscal(1234567890, 42).Copy(3);
    EXPECT_EQ(Compose(f).result, 1);  // nothing printed, no row taken
    T().invoice.stubPrintsFiscalCode = 1;
    ComposedPage page = Compose(f);
    EXPECT_EQ(page.Column(3, "1234 5678 9000 0000 0042"), 2);
    f.Copy(1);
    T().invoice.stubPrintsFiscalCode = 0;
    EXPECT_EQ(Compose(f).Column(3, "1234 5678 9000 0000 0042"), 2);
}

TEST_F(InvoiceElementsTest, TotalsInFiguresAndWords) {
    PlaceElement(ElementTotalFigures, 10, 1, 1, 20, "");
    PlaceElement(ElementTotalWords, 0, 2, 1, 40, "");
    struct Case {
        int32_t fen;
        uint8_t kind;
        bool notReimbursable;
        const char *figures, *words;
    };
    const Case cases[] = {
        {12345, 2, false, "￥-123.45", "(退)壹佰贰拾叁元肆角伍分"},
        {0, 0, false, "￥0.00", "零元整"},
        {0, 0, true, "￥0.00", "零元整不可报销"},
        {5, 0, false, "￥0.05", "伍分"},
    };
    for (const Case &c : cases) {
        InvoiceFixture f;
        f.Total(c.fen).Kind(c.kind);
        if (c.notReimbursable) f.NotReimbursable();
        ComposedPage page = Compose(f);
        EXPECT_EQ(page.Column(1, c.figures), 10) << c.figures;
        EXPECT_EQ(page.Column(2, c.words), 0) << c.words;
    }
}

TEST_F(InvoiceElementsTest, IssueDateWithAndWithoutTime) {
    PlaceElement(ElementIssueDate, 12, 1, 1, 16, "Date 开票日期:");
    InvoiceFixture f;
    f.Issued({0x20, 0x10, 0x04, 0x06, 0x09, 0x05, 0});  // 2010-04-06 09:05
    EXPECT_EQ(Compose(f).Row(1), std::string(12, ' ') + "2010/04/06" + std::string(18, ' '));
    T().invoice.printIssueTime = 1;
    T().invoice.printCaptions = 1;
    // The caption's letters and spaces are dropped; it starts where the full caption would.
    EXPECT_EQ(Compose(f).Row(1), "开票日期:2010/04/06 09:05" + std::string(15, ' '));
    T().invoice.elements[5].col = 20;
    EXPECT_EQ(Compose(f).Column(1, "开票日期:2010/04/06 09:05"), 6);
    T().invoice.elements[5].width = 0;
    EXPECT_EQ(Compose(f).result, -3);
}

TEST_F(InvoiceElementsTest, UnitFittedNames) {
    // 30 characters from column 10: 320 units hold 20 of them, the other 10 go on the next row
    // from column 0 (the english caption is empty).
    T().invoice.lineWidth = 60;
    PlaceElement(ElementPayee, 10, 1, 2, 40, "");
    std::string name;
    for (int i = 0; i < 30; ++i) name += "名";
    InvoiceFixture f;
    f.Payee(name);
    ComposedPage page = Compose(f);
    ASSERT_EQ(page.Rows(), 2);
    EXPECT_EQ(page.Row(1), std::string(10, ' ') + name.substr(0, 20 * 3) + std::string(10, ' '));
    EXPECT_EQ(page.Row(2), name.substr(0, 10 * 3) + std::string(40, ' '));
    // Continuation rows start at the english caption's length; the budget drops the rest.
    test::SetText(T().invoice.elements[3].englishCaption, "Payee:");
    T().invoice.elements[3].lines = 1;
    page = Compose(f);
    ASSERT_EQ(page.Rows(), 1);
    T().invoice.elements[3].lines = 0;  // no budget: as many rows as the name needs
    name += name;
    f.Payee(name);
    page = Compose(f);
    ASSERT_EQ(page.Rows(), 3);
    EXPECT_EQ(page.Column(2, "名"), 6);
    // With captions the fixed caption leads and every row starts at column 0.
    T().invoice.printCaptions = 1;
    f.Payer("李明");
    PlaceElement(ElementPayer, 10, 5, 1, 40, "");
    EXPECT_EQ(Compose(f).Column(5, "付款单位(个人):李明"), 0);
}

TEST_F(InvoiceElementsTest, MachineNumber) {
    PlaceElement(ElementMachineNo, 7, 1, 1, 12, "Ignored:");
    static const uint8_t machine[8] = {0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12};
    InvoiceFixture f;
    f.Machine(machine);
    EXPECT_EQ(Compose(f).Column(1, "123456789012"), 7);
    T().invoice.printCaptions = 1;
    EXPECT_EQ(Compose(f).Column(1, "机器编号:123456789012"), 0);
}

TEST_F(InvoiceElementsTest, VariableLengthStacksElementsBelowTheDetails) {
    T().invoice.invoiceType = 1;
    T().invoice.blankLinesAfterDetails = 1;
    PlaceDetails(0, 3);
    PlaceElement(ElementPayer, 0, 10, 2, 30, "");
    PlaceElement(ElementTotalWords, 0, 11, 2, 40, "");
    PlaceElement(ElementFiscalCode, 0, 12, 1, 30, "");
    InvoiceFixture f;
    f.Item("铅笔", "1", "1.00", 100).Item("橡皮", "1", "1.00", 100).Payer("李明").Total(100).Fiscal(1, 2);
    ComposedPage page = Compose(f);
    // Details caption on row 3, items on 4 and 5, a blank row, then the payer's two rows, the
    // words' two rows and the fiscal code: no element prints over another.
    EXPECT_EQ(page.Column(7, "李明"), 0);
    EXPECT_EQ(page.Column(9, "壹元整"), 0);
    EXPECT_EQ(page.Column(11, "0000 0000 0100 0000 0002"), 0);
    EXPECT_EQ(page.Rows(), 11);

    // Without items the elements keep their template rows.
    InvoiceFixture empty;
    empty.Payer("李明").Total(100);
    page = Compose(empty);
    EXPECT_EQ(page.Column(10, "李明"), 0);
    EXPECT_EQ(page.Column(11, "壹元整"), 0);
}

}  // namespace
}  // namespace invoiceprint
