/*
 * Checks the message catalogue, the choice of its language and the message boxes that show its
 * texts. Texts are looked up by message id, either in the language held by the global
 * LanguageIndex or in one passed explicitly. Indexes 0, 1 and 2 are selected by the codes BR, US
 * and ES. Boxes go through a replaceable presenter, so the tests can script the answers and read
 * back what was shown.
 */
#include "TTestDoubles.h"
#include "untTranslate.h"
#include "untValidate.h"

#include <gtest/gtest.h>

namespace {

// LanguageIndex is global, so it is put back to 0 on both sides of each test; neither the order of
// the tests nor a failure in the middle can leak a language.
class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override { LanguageIndex = 0; }
    void TearDown() override { LanguageIndex = 0; }
};

TEST_F(CatalogueTest, TextsFollowTheCurrentLanguage)
{
    struct TCase {
        TMessageId nId;
        const char *vTexts[3];
    };
    const TCase vCases[] = {
        {MSG_0002, {"0002 - A aplicação já está sendo executada.",
                    "0002 - The application is already running.",
                    "0002 - La aplicación yá se está ejecutando."}},
        {TXT_STATUS_RINGING, {"Chamando", "Ringing", ""}},
        {MSG_2001_TAIL, {"\".\rVerifique o valor digitado e tente novamente.", "", ""}},
        {TXT_ERRORS_FOUND, {"Os seguintes erros foram encontrados: \r\n\r\n", "...", "..."}},
        {MSG_4002, {"4002 - Não foi possível abrir a porta de transporte local.",
                    "4002 - Cann`t open local communication port.",
                    "4002 - No fue posible abrir la puerta del transporte local."}},
        {TXT_CFG_URL_PROTOCOL, {"Protocolo URL \"tel\" ou \"callto\"", "URL Protocol \"tel\" or \"callto\"", ""}},
        {TXT_HISTORY_MISSED, {"Perdida", "Missed", ""}},
    };
    for (const TCase &c : vCases) {
        for (int nLanguage = 0; nLanguage < 3; ++nLanguage) {
            LanguageIndex = nLanguage;
            // Compared through fromUtf8 because the expected literals hold accented letters in
            // UTF-8.
            EXPECT_EQ(Msg(c.nId), QString::fromUtf8(c.vTexts[nLanguage]))
                << "entry " << c.nId << " language " << nLanguage;
        }
    }
}

// Save and Cancel stand side by side on every page of the configuration
// window: each must say what it does, in every language.
TEST_F(CatalogueTest, SaveAndCancelAreNamedAndDifferInEveryLanguage)
{
    // MsgIn takes the language as an argument, so LanguageIndex is not touched here. Trimming
    // makes a caption of blanks count as unnamed.
    for (int nLanguage = 0; nLanguage < 3; ++nLanguage) {
        const QString sSave = MsgIn(TXT_CFG_SAVE, nLanguage);
        const QString sCancel = MsgIn(TXT_CFG_CANCEL, nLanguage);
        EXPECT_FALSE(sSave.trimmed().isEmpty()) << "language " << nLanguage;
        EXPECT_FALSE(sCancel.trimmed().isEmpty()) << "language " << nLanguage;
        EXPECT_NE(sSave, sCancel) << "language " << nLanguage;
    }
}

TEST_F(CatalogueTest, EveryCodedMessageStartsWithItsCode)
{
    for (int nId = 0; nId < MESSAGE_COUNT; ++nId) {
        const QString sBR = MsgIn(static_cast<TMessageId>(nId), 0);
        // A coded text has four characters of code and then the dash, as in 0002 - A. The length
        // test comes first, so sBR[0] is never read from an empty text. Other entries are passed
        // over.
        if (sBR.size() > 7 && sBR[0].isDigit() && sBR.mid(4, 3) == QStringLiteral(" - ")) {
            for (int nLanguage = 1; nLanguage < 3; ++nLanguage) {
                const QString sOther = MsgIn(static_cast<TMessageId>(nId), nLanguage);
                EXPECT_TRUE(sOther.startsWith(sBR.left(4))) << qPrintable(sBR);
            }
        }
    }
}

TEST_F(CatalogueTest, WebsiteLinkIsTheSameInEveryLanguage)
{
    const QString sLink = MsgIn(TXT_CFG_WEBSITE_LINK, 0);
    EXPECT_TRUE(sLink.contains(QLatin1String(MAKER_WEBSITE_URL)));
    EXPECT_TRUE(sLink.startsWith(QStringLiteral("<a href=")));
    EXPECT_EQ(MsgIn(TXT_CFG_WEBSITE_LINK, 1), sLink);
    EXPECT_EQ(MsgIn(TXT_CFG_WEBSITE_LINK, 2), sLink);
}

TEST_F(CatalogueTest, LanguageSelectionIsExactAndCaseSensitive)
{
    struct TCase {
        const char *sStored;
        int nIndex;
        const char *sAfter;
    };
    const TCase vCases[] = {
        {"BR", 0, "BR"}, {"US", 1, "US"}, {"ES", 2, "ES"}, {"br", 0, "BR"},
        {"Es", 0, "BR"}, {"", 0, "BR"},   {"US ", 0, "BR"}, {"PT", 0, "BR"},
    };
    for (const TCase &c : vCases) {
        // Starts from 2 so that a code which is not recognised has to set the index to 0 actively.
        // The argument is rewritten too: br gives index 0 and comes back as BR.
        LanguageIndex = 2;
        QString sLanguage = QString::fromLatin1(c.sStored);
        SelectLanguage(sLanguage);
        EXPECT_EQ(LanguageIndex, c.nIndex) << c.sStored;
        EXPECT_EQ(sLanguage, QLatin1String(c.sAfter)) << c.sStored;
    }
}

TEST_F(CatalogueTest, MessageBoxKindsAndCaption)
{
    TRecordingPresenter presenter;
    // The answers are handed out in order to the first three boxes, which shows that
    // ShowMessageBox returns the presenter's answer unchanged.
    presenter.vAnswers = {ID_YES, ID_NO, ID_CANCEL};
    LanguageIndex = 2;
    EXPECT_EQ(ShowMessageBox(MB_KIND_YESNO, QStringLiteral("q1")), ID_YES);
    EXPECT_EQ(ShowMessageBox(MB_KIND_YESNOCANCEL, QStringLiteral("q2")), ID_NO);
    EXPECT_EQ(ShowMessageBox(MB_KIND_OKCANCEL, QStringLiteral("q3")), ID_CANCEL);
    EXPECT_EQ(ShowMessageBox(MB_KIND_ERROR, QStringLiteral("e")), ID_OK);
    EXPECT_EQ(ShowMessageBox(MB_KIND_WARNING, QStringLiteral("w")), ID_OK);
    // Kinds outside 0..5 show nothing.
    EXPECT_EQ(ShowMessageBox(6, QStringLiteral("no")), 0);
    EXPECT_EQ(ShowMessageBox(-1, QStringLiteral("no")), 0);
    // Seven calls but five boxes: kinds 6 and -1 return 0 without reaching the presenter.
    ASSERT_EQ(presenter.vBoxes.size(), 5u);
    EXPECT_EQ(presenter.vBoxes[0].nKind, MB_KIND_YESNO);
    for (const auto &box : presenter.vBoxes)
        EXPECT_EQ(box.sCaption, QStringLiteral("Qel Phone"));
}

TEST_F(CatalogueTest, FailingPresenterReportsZero)
{
    // The exception must not leave ShowMessageBox; the caller gets 0, which is also the result
    // when no presenter is set.
    class TFailingPresenter final : public IMessagePresenter {
    public:
        int Present(int, const QString &, const QString &) override { throw std::runtime_error("x"); }
    } failing;
    IMessagePresenter *pPrevious = SetMessagePresenter(&failing);
    EXPECT_EQ(ShowMessageBox(MB_KIND_INFO, QStringLiteral("t")), 0);
    SetMessagePresenter(nullptr);
    EXPECT_EQ(ShowMessageBox(MB_KIND_INFO, QStringLiteral("t")), 0);
    // The failing presenter is a local object, so the previous one has to be back in place before
    // the function ends and the pointer goes stale.
    SetMessagePresenter(pPrevious);
}

}  // namespace
