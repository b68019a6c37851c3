// The progress download after a server log-on: the server's rows replace the local progress,
// and only when all four reads arrived; a read that fails leaves the local progress as it was.
#include "data/Repositories.h"
#include "progress/ProgressDownload.h"
#include "ClientTestFixture.h"

namespace varnolt {
namespace {

// Local content for these tests is one theme "Food" with one item "crème brûlée" of type 2, plus
// older progress rows for user 42. The loopback server's handler answers every read with fixed
// rows, unless the read is the operation named in m_failing.
class ProgressDownloadTest : public ClientTestFixture {
  protected:
    void SetUp() override {
        ClientTestFixture::SetUp();
        // Repositories is built over *m_db, so TearDown releases it before the base fixture's
        // TearDown runs.
        m_repos = std::make_unique<Repositories>(*m_db);
        // The theme gets the session's accent, so the server row naming "Food" and "crème brûlée"
        // can be matched to these local ids in the first test.
        m_session.currentAccentId = m_repos->content.findAccentId("US");
        m_session.currentMale = true;
        Theme food;
        food.accentId = m_session.currentAccentId;
        food.name = "Food";
        food.level = 1;
        m_themeId = m_repos->content.addTheme(food);
        ASSERT_GE(m_themeId, 0);
        // The item's type 2 is the same as the nTitType of the server's matching row. The
        // non-ASCII name must match the downloaded UTF-8 text exactly.
        m_itemId = int(m_db->insertReturningId(
            "INSERT INTO THEME_ITEMS (THI_THM_ID, THI_NAME, THI_TIT_TYPE, THI_MALE) "
            "VALUES (?, ?, 2, 1)",
            {m_themeId, QString::fromUtf8("crème brûlée")}, "THI_ID"));
        ASSERT_GE(m_itemId, 0);
        // Local progress from earlier: it must be replaced, or kept when the download fails.
        ASSERT_TRUE(m_repos->progress.savePhonemeScore(42, 5, 1, 11));
        // All five scores are 10, so the failing case can find this row as the only
        // USER_THEME_PROGRESS row with overall 10.
        ASSERT_TRUE(m_repos->progress.saveThemeItemScore(42, m_themeId, m_itemId, 2, "Food",
                                                         QString::fromUtf8("crème brûlée"),
                                                         {10, 10, 10, 10, 10}));
        // Every request to the loopback server goes through answer() below for the fixture's whole
        // life.
        m_server.handler = [this](const ReceivedMessage& m) { return answer(m); };
    }
    void TearDown() override {
        m_repos.reset();
        ClientTestFixture::TearDown();
    }

    // The operation named in m_failing gets a SOAP fault with HTTP 500. Any other read gets
    // "<op>Response><op>Result>" around that operation's rows. The second theme row, "Gone",
    // carries only nOverall, so the first test shows that missing scores are stored as 0. The
    // phoneme rows include the negative value -20.
    QHttpServerResponse answer(const ReceivedMessage& m) {
        if (m.operation == m_failing)
            return LoopbackProgressServer::xml(
                "<s:Fault><faultcode>s:Server</faultcode><faultstring>database down"
                "</faultstring></s:Fault>",
                QHttpServerResponse::StatusCode::InternalServerError);
        QString rows;
        if (m.operation == "E2_ReturnUserThemeProgress")
            rows = QString::fromUtf8(
                "<structUserThemeProgress><strThemeName>Food</strThemeName><strItemName>crème "
                "brûlée</strItemName><nTitType>2</nTitType><nLevel>1</nLevel><nOverall>88"
                "</nOverall><nPron>87</nPron><nPitch>86</nPitch><nTiming>85</nTiming><nLoudness>84"
                "</nLoudness></structUserThemeProgress><structUserThemeProgress><strThemeName>"
                "Gone</strThemeName><strItemName>x</strItemName><nTitType>1</nTitType><nLevel>2"
                "</nLevel><nOverall>33</nOverall></structUserThemeProgress>");
        else if (m.operation == "E2_ReturnUserAssessmentProgress")
            rows = "<structUserAssessmentProgress><strAssessmentName>Test &amp; more"
                   "</strAssessmentName><nIndex>2</nIndex><nOverall>70</nOverall>"
                   "</structUserAssessmentProgress>";
        else if (m.operation == "E2_ReturnUserSLProgress")
            rows = "<structUserSLProgress><strSOLName>ship/sheep</strSOLName><nSLTId>1</nSLTId>"
                   "<nOverall>75</nOverall><nPhnmVal>2</nPhnmVal></structUserSLProgress>";
        else if (m.operation == "E2_ReturnPhonemeScores")
            rows = "<structUserPhonemeProgress><nPhonemeVal>1</nPhonemeVal><nVowel>1</nVowel>"
                   "<nPron>66</nPron></structUserPhonemeProgress><structUserPhonemeProgress>"
                   "<nPhonemeVal>-20</nPhonemeVal><nVowel>0</nVowel><nPron>55</nPron>"
                   "</structUserPhonemeProgress>";
        // %1 is used twice, so the response and result element names both follow the operation
        // that was asked for.
        return LoopbackProgressServer::xml(QStringLiteral("<%1Response><%1Result>%2</%1Result></%1Response>")
                                               .arg(m.operation, rows));
    }

    // The test compares the whole result as a list of rows, one QVariantList per row, in the
    // query's order.
    QList<QVariantList> rows(const char* sql) { return m_db->query(QString::fromLatin1(sql)).rows; }

    std::unique_ptr<Repositories> m_repos;
    int m_themeId = -1;
    int m_itemId = -1;
    // This is the operation whose read answers with a fault. The second test sets it on each pass
    // of its loop.
    QString m_failing;
};

TEST_F(ProgressDownloadTest, TheServersRowsReplaceTheLocalProgress) {
    ProgressServerClient& client = makeClient();
    ProgressDownload download(client, *m_db, m_repos->content, m_repos->progress,
                              m_repos->assessments);
    // Each callback is recorded with its step and its outcome, so both the number of reports and
    // each outcome can be checked.
    QList<std::pair<ProgressDownload::Step, bool>> steps;
    download.stepDone = [&](ProgressDownload::Step step, bool ok) { steps.append({step, ok}); };
    ASSERT_TRUE(download.run(m_session));
    // There are five reports and every one is ok. A missing callback or a failed step fails this
    // test.
    EXPECT_EQ(steps.size(), 5);
    for (const auto& s : steps) EXPECT_TRUE(s.second);

    // Only the server's two phoneme rows remain; the earlier phoneme 5 row is gone. Ordering by
    // phoneme puts -20 before 1.
    EXPECT_EQ(rows("SELECT UPS_USR_ID, UPS_PHONEME, UPS_VOWEL, UPS_PRON FROM USER_PHONEME_SCORE "
                   "ORDER BY UPS_PHONEME"),
              QList<QVariantList>({{42, -20, 0, 55}, {42, 1, 1, 66}}));
    // A known item gets its local ids; one the local content lacks is kept under -1.
    const QList<QVariantList> themes =
        rows("SELECT UTP_THM_ID, UTP_THI_ID, UTP_OVERALL, UTP_LOUDNESS FROM USER_THEME_PROGRESS "
             "ORDER BY UTP_OVERALL DESC");
    // Descending overall gives 88 and then 33. The "Gone" row's loudness is 0 because its server
    // row had no nLoudness. The old overall-10 row is no longer present.
    EXPECT_EQ(themes, QList<QVariantList>({{m_themeId, m_itemId, 88, 84}, {-1, -1, 33, 0}}));
    // The assessment's index 2 and overall 70 come straight from the server row.
    EXPECT_EQ(rows("SELECT UAP_ASS_ID, UAP_ASI_INDEX, UAP_OVERALL FROM USER_ASSESSMENT_PROGRESS"),
              QList<QVariantList>({{-1, 2, 70}}));
    // Lesson type 1, overall 75 and phoneme 2 are taken from nSLTId, nOverall and nPhnmVal.
    EXPECT_EQ(rows("SELECT USP_SOL_ID, USP_SOL_SLT_ID, USP_OVERALL, USP_PHNM_VAL FROM "
                   "USER_SL_PROGRESS"),
              QList<QVariantList>({{-1, 1, 75, 2}}));
}

TEST_F(ProgressDownloadTest, AReadThatFailsLeavesTheLocalProgressAsItWas) {
    // One pass fails a theme read and the other fails the phoneme read. Each pass builds a new
    // client and download, so the first pass cannot affect the second.
    for (const char* failing : {"E2_ReturnUserThemeProgress", "E2_ReturnPhonemeScores"}) {
        m_failing = failing;
        ProgressServerClient& client = makeClient();
        ProgressDownload download(client, *m_db, m_repos->content, m_repos->progress,
                                  m_repos->assessments);
        QMap<int, bool> ticks;
        download.stepDone = [&](ProgressDownload::Step step, bool ok) { ticks[int(step)] = ok; };
        EXPECT_FALSE(download.run(m_session)) << failing;
        // The default of true makes a missing DeleteExisting report fail here as well. The step
        // has to be reported, and reported as not ok.
        EXPECT_FALSE(ticks.value(int(ProgressDownload::Step::DeleteExisting), true)) << failing;
        // The local rows from SetUp are unchanged: phoneme 5 with pron 11, and the theme row with
        // overall 10.
        EXPECT_EQ(rows("SELECT UPS_PHONEME, UPS_PRON FROM USER_PHONEME_SCORE"),
                  QList<QVariantList>({{5, 11}}))
            << failing;
        EXPECT_EQ(rows("SELECT UTP_OVERALL FROM USER_THEME_PROGRESS"),
                  QList<QVariantList>({{10}}))
            << failing;
    }
}

}  // namespace
}  // namespace varnolt
