// The new-campaign wizard and Send, driven through the named controls against a scratch
// database holding a small mailing list, with the preview view and HTTP replaced unless a
// test says otherwise.
#include "commitdropproxy.h"
#include "standinserver.h"
#include "windowfixture.h"

#include "campaigns/data/datamodule.h"
#include "campaigns/wizard/newcampaign.h"
#include "campaigns/wizard/previewview.h"
#include "campaigns/wizard/revenuechart.h"
#include "platform/clock.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/sqlliteral.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <functional>
#include <utility>

using namespace campaigns;

namespace {

// A view that records what it was asked to load and finishes loading at once.
class RecordingPreview : public QWidget, public PreviewView {
    Q_OBJECT
    Q_INTERFACES(campaigns::PreviewView)
public:
    using QWidget::QWidget;
    // Records the address as text and calls the load-finished handler inside the call, so every
    // load finishes before navigate returns.
    void navigate(const QUrl& url) override {
        urls.append(url.toString());
        if (handler_)
            handler_();
    }
    // A later handler replaces the earlier one. With none set, navigate only records.
    void setLoadFinishedHandler(std::function<void()> handler) override { handler_ = std::move(handler); }
    // Every address asked for, oldest first.
    QStringList urls;

private:
    std::function<void()> handler_;
};

// Ten patients on the mailing list "Recall due" (run 1): for every kind of message 4 prefer
// sms, 3 email, 2 post and 1 has no preference. Documents of the recall and marketing kinds.
void seedWizard(ScratchDatabase& db) {
    // generate_series stops at 9, so W10 gets no preference row. For each of the four keys, n 1 to
    // 4 prefer sms, 5 to 7 email, and 8 and 9 post. Run 2 is not a mailing list. The recall
    // documents differ in type, language and media links. The closing setval moves the campaign id
    // sequence up to the highest stored id, so new campaigns get fresh ids.
    db.exec(QStringLiteral(R"(
insert into patient (patient_id, practice_id, title, forenames, surname) values
  ('W01', 1, 'Mrs', 'Amy', 'Young'), ('W02', 1, 'Ms', 'Zoe', 'Adams'), ('W03', 1, 'Mr', 'Bob', 'Adams'),
  ('W04', 1, 'Mrs', 'Kate', 'Moss'), ('W05', 1, 'Mr', 'Cy', 'Brown'), ('W06', 1, 'Dr', 'Ann', 'Patel'),
  ('W07', 1, 'Miss', 'Eve', 'Wood'), ('W08', 1, 'Mr', 'Dan', 'Hill'), ('W09', 1, 'Mrs', 'Fay', 'Hall'),
  ('W10', 1, 'Mr', 'Gus', 'King');
insert into patient_preferences (patient_id, pref_key, pref_value)
select 'W' || lpad(n::text, 2, '0'), k, case when n <= 4 then 'sms' when n <= 7 then 'email' else 'post' end
from generate_series(1, 9) n, unnest(array['mailReminders', 'mailRecalls', 'mailNews', 'mailOther']) k;
insert into report_run (run_id, practice_id, report_name, mailing_list, mailing_list_name, mailing_list_data)
overriding system value values
  (1, 1, 'Recall due', true, 'Recall due', 'W01,W02,W03,W04,W05,W06,W07,W08,W09,W10'),
  (2, 1, 'Takings', false, null, null);
insert into documents (doc_id, doc_type, doc_name, doc_lang, doc_category) overriding system value values
  (1, 3, 'Recall SMS', 'en', 'recall'), (2, 2, 'Recall email', 'en', 'recall'),
  (3, 5, 'Recall letter', 'en', 'recall'), (4, 4, 'Recall printed', 'cy', 'recall'),
  (5, 2, 'Winter newsletter', 'en', 'marketing'), (6, 3, 'Offer SMS', 'en', 'marketing');
insert into documents_media_link (doc_id, doc_media) values (1, 3), (2, 1), (4, 2), (6, 3);
select setval(pg_get_serial_sequence('marketing_campaigns', 'campaign_id'), max(campaign_id)) from marketing_campaigns;
)"));
}

// Item texts in list order, for comparing what a combo box offers.
QStringList entries(const QComboBox* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->itemText(i));
    return texts;
}

} // namespace

class Wizard : public CampaignWindowTest {
protected:
    // The factory is set after the base SetUp, so every preview the wizard makes is a
    // RecordingPreview. preview points at the last one made, and its parent widget takes it.
    void SetUp() override {
        CampaignWindowTest::SetUp();
        setPreviewViewFactory([this](QWidget* parent) {
            preview = new RecordingPreview(parent);
            return preview;
        });
    }
    void TearDown() override {
        // An empty factory is set before the base TearDown, so the lambda holding this fixture is
        // not kept for any later test.
        setPreviewViewFactory({});
        CampaignWindowTest::TearDown();
    }
    // start seeds one practice; the wizard's patients, lists and documents are seeded only once
    // the program is running. Returns true only when Button1 brings up the wizard.
    bool open(const QString& moreSettings = {}) {
        if (!start(1, moreSettings))
            return false;
        seedWizard(*db);
        click("Button1");
        return find<QWidget>("RectangleNewCampaign")->isVisible();
    }
    QString text(const char* label) const { return find<QLabel>(label)->text(); }
    bool ticked(const char* box) const { return find<QCheckBox>(box)->isChecked(); }
    // Clicks a tick box on its box (its middle may lie beyond its text in a wide cell).
    void tick(const char* box) {
        auto* check = find<QCheckBox>(box);
        // x = 6 at half the height lands on the box itself.
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
    }
    bool enabled(const char* control) const { return find<QWidget>(control)->isEnabled(); }
    void type(const char* edit, const QString& text) { QTest::keyClicks(find<QLineEdit>(edit), text); }
    // Sets the index directly, without opening the popup; -1 chooses nothing.
    void choose(const char* list, int index) { find<QComboBox>(list)->setCurrentIndex(index); }
    // 0, 1 and 2 for the wizard's three pages.
    int page() const { return find<QTabWidget>("TabControl2")->currentIndex(); }
    // A recall to the mailing list by SMS and email, with a name and an SMS document.
    void fillRecall(const QString& name = QStringLiteral("Recall December")) {
        // Index 0 is Recall SMS (en) in the SMS list and Recall due in the mailing lists. These
        // are the only recall entries of those kinds that the seed gives.
        click("RadioButtonRecall");
        type("EditCampaignName", name);
        choose("ComboBoxDocSMS", 0);
        choose("ComboBoxMailingList", 0);
    }
    // The sending statistics as shown: SMS, email, letters, no preference, total, SMS cost.
    QStringList statistics() const {
        QStringList values;
        for (const char* label : {"LabelSMSCount", "LabelEmailCount", "LabelLetterCount", "LabelNoneCount",
                                  "LabelTotalCount", "LabelSMSCost"})
            values.append(text(label));
        return values;
    }
    // The first column of the first row as an integer, for count and max queries.
    qint64 count(const QString& sql) { return db->db().query(sql).value(0, 0).integer(); }
    // Runs the PL/pgSQL statements before every mailing the database is asked to write.
    void beforeEachMailing(const QString& body) {
        // The trigger runs body before each inserted marketing_mailings row and then lets the row
        // through, so an exception raised in body fails that insert. The function and trigger
        // names are fixed, so this can be used once per database.
        db->exec(QStringLiteral("create function before_mailing() returns trigger language plpgsql as $$ "
                                "begin %1 return new; end $$; create trigger before_mailing before insert on "
                                "marketing_mailings for each row execute function before_mailing()")
                     .arg(body));
    }

    RecordingPreview* preview = nullptr;
};

TEST_F(Wizard, ANewWizardStartsOnPageOneWithOnlyTheTypesToChoose) {
    ASSERT_TRUE(open());
    EXPECT_EQ(page(), 0);
    // HelpText shows the first help text, and the page's highlight shows until a type is chosen.
    EXPECT_EQ(text("HelpText"), helpTexts().at(0));
    EXPECT_FALSE(find<QWidget>("RectangleHighlight1")->isHidden());
    // Everything except the type choices, Cancel and the close button stays disabled until a type
    // is chosen.
    for (const char* control :
         {"EditCampaignName", "CheckBoxSendSMS", "CheckBoxSendEmail", "CheckBoxSendLetter",
          "ComboBoxMailingList", "CheckBoxAllPatients", "EditRpR", "ButtonNext1"})
        EXPECT_FALSE(enabled(control)) << control;
    for (const char* control : {"RadioButtonReminder", "RadioButtonRecall", "RadioButtonNews",
                                "RadioButtonOther", "Button12", "Button4"})
        EXPECT_TRUE(enabled(control)) << control;
    EXPECT_EQ(text("LabelRevenue"), u"£00.00");

    // Choosing a type opens the rest and fills the lists by medium.
    click("RadioButtonRecall");
    EXPECT_TRUE(find<QWidget>("RectangleHighlight1")->isHidden());
    // Offer SMS is a marketing document and is left out of the recall lists.
    EXPECT_EQ(entries(find<QComboBox>("ComboBoxDocSMS")), QStringList{u"Recall SMS (en)"_qs});
    QStringList email = entries(find<QComboBox>("ComboBoxDocEmail"));
    QStringList letter = entries(find<QComboBox>("ComboBoxDocLetter"));
    // Sorting compares only which entries are offered, not their order. Recall letter appears in
    // both the email and the letter list; Recall printed appears only among letters.
    email.sort();
    letter.sort();
    EXPECT_EQ(email, (QStringList{u"Recall email (en)"_qs, u"Recall letter (en)"_qs}));
    EXPECT_EQ(letter, (QStringList{u"Recall letter (en)"_qs, u"Recall printed (cy)"_qs}));
    EXPECT_EQ(entries(find<QComboBox>("ComboBoxMailingList")), QStringList{u"Recall due"_qs});
    // The mailing list is offered but not yet chosen, so its index is -1.
    EXPECT_EQ(find<QComboBox>("ComboBoxMailingList")->currentIndex(), -1);

    // Each control with a hint shows its own when it takes the focus.
    const std::pair<const char*, int> hints[] = {{"EditCampaignName", 1},
                                                 {"CheckBoxSendLetter", 2},
                                                 {"ComboBoxDocEmail", 3},
                                                 {"ComboBoxMailingList", 4},
                                                 {"EditRpR", 5}};
    for (const auto& [control, hint] : hints) {
        // The focus event is sent straight to each control, so only that control's hint handler
        // runs, whatever the focus order.
        QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(find<QWidget>(control), &focus);
        EXPECT_EQ(text("HelpText"), helpTexts().at(hint)) << control;
    }
    // The name's hint carries an example inside bold mark-up.
    EXPECT_TRUE(helpTexts().at(1).contains(u"e.g. \"Nov18 Newsletter\"</b>"_qs));

    // A type is chosen: the close button asks first (the automation answers No).
    click("Button4");
    // The log holds this one question and nothing else since the test began.
    EXPECT_EQ(dialogLines(), QStringList{kCloseWizardQuestion});
    EXPECT_TRUE(find<QWidget>("RectangleNewCampaign")->isVisible());
}

TEST_F(Wizard, NewslettersGoByEmailAloneAndOnlyThemToAllPatients) {
    ASSERT_TRUE(open());
    // News ticks email alone and disables the other two methods and the SMS document list. Only
    // news enables all patients.
    click("RadioButtonNews");
    EXPECT_FALSE(ticked("CheckBoxSendSMS"));
    EXPECT_FALSE(enabled("CheckBoxSendSMS"));
    EXPECT_TRUE(ticked("CheckBoxSendEmail"));
    EXPECT_TRUE(enabled("CheckBoxSendEmail"));
    EXPECT_FALSE(ticked("CheckBoxSendLetter"));
    EXPECT_FALSE(enabled("CheckBoxSendLetter"));
    EXPECT_TRUE(enabled("CheckBoxAllPatients"));
    EXPECT_FALSE(enabled("ComboBoxDocSMS"));
    EXPECT_TRUE(enabled("ComboBoxDocEmail"));

    tick("CheckBoxAllPatients");
    // Switching to recall ticks SMS and email again, and the all-patients tick is cleared as well
    // as disabled.
    click("RadioButtonRecall");
    EXPECT_TRUE(ticked("CheckBoxSendSMS"));
    EXPECT_TRUE(ticked("CheckBoxSendEmail"));
    EXPECT_FALSE(ticked("CheckBoxAllPatients"));
    EXPECT_FALSE(enabled("CheckBoxAllPatients"));
    EXPECT_TRUE(enabled("ComboBoxDocSMS"));
}

TEST_F(Wizard, TheMailingListIsCountedByPreferenceAndListedBySurname) {
    ASSERT_TRUE(open());
    fillRecall();
    // Recall ticks SMS and email, so the total is 4 + 3 = 7. Letters show 0 although W08 and W09
    // prefer post, and W10 is the 1 with none. The SMS cost is 0.4 for the 4 SMS.
    EXPECT_EQ(statistics(), (QStringList{u"4"_qs, u"3"_qs, u"0"_qs, u"1"_qs, u"7"_qs, u"0.4"_qs}));
    type("EditRpR", QStringLiteral("12.5"));
    // 12.5 per recipient × 7 recipients gives £87.50.
    EXPECT_EQ(text("LabelRevenue"), u"£87.50");
    auto* chart = find<RevenueChart>("TMSFMXChartPotential");
    ASSERT_TRUE(chart->line());
    // The chart's line runs from the origin to the recipient count and the revenue.
    EXPECT_EQ(chart->line()->points(), (QList<QPointF>{{0, 0}, {7, 87.5}}));
    EXPECT_EQ(chart->fullLabel(), u"7");

    ASSERT_TRUE(enabled("ButtonNext1"));
    click("ButtonNext1");
    EXPECT_EQ(page(), 1);
    QStringList order;
    // Column 0 holds the patient id and column 4 the method. Sorted by surname then forenames, Bob
    // Adams (W03) comes before Zoe Adams (W02). The post and no-preference patients are not
    // listed.
    for (int row = 0; row < gridRows("Grid2"); ++row)
        order.append(gridText("Grid2", row, 0) + u' ' + gridText("Grid2", row, 4));
    EXPECT_EQ(order, (QStringList{u"W03 sms"_qs, u"W02 sms"_qs, u"W05 email"_qs, u"W04 sms"_qs,
                                  u"W06 email"_qs, u"W07 email"_qs, u"W01 sms"_qs}));

    // Back on the first page, emptying the revenue box shows no revenue.
    click("Button10");
    EXPECT_EQ(page(), 0);
    auto* revenue = find<QLineEdit>("EditRpR");
    // Ctrl+A and Backspace empty the box as a user would, and an empty figure gives the bare 0.
    QTest::keyClick(revenue, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(revenue, Qt::Key_Backspace);
    EXPECT_EQ(text("LabelRevenue"), u"0");
}

TEST_F(Wizard, NextNeedsRecipientsAndTheRecipientChoicesCountOnce) {
    ASSERT_TRUE(open());
    click("RadioButtonNews");
    type("EditCampaignName", QStringLiteral("Winter news"));
    choose("ComboBoxDocEmail", 0);
    // News with a name and a document but no recipients chosen: Next stays disabled.
    EXPECT_FALSE(enabled("ButtonNext1"));

    // The spy counts resets of the count dataset. Clearing it drops any resets from the steps
    // before.
    QSignalSpy reads(program->data->PgQuerySendCount, &platform::Dataset::reset);
    reads.clear();
    tick("CheckBoxAllPatients");
    // One count: the dataset is read and closed again (two resets).
    EXPECT_EQ(reads.size(), 2);
    EXPECT_TRUE(enabled("ButtonNext1"));
    // For news only the three email patients count under email.
    EXPECT_EQ(text("LabelEmailCount"), u"3");
    EXPECT_EQ(text("LabelNoneCount"), u"41") << "the 40 patients of the campaign seed have no preference";

    reads.clear();
    // Choosing a list clears the all-patients tick and again costs exactly one count.
    choose("ComboBoxMailingList", 0);
    EXPECT_EQ(reads.size(), 2);
    EXPECT_FALSE(ticked("CheckBoxAllPatients"));
    EXPECT_TRUE(enabled("ButtonNext1"));

    reads.clear();
    tick("CheckBoxAllPatients");
    EXPECT_EQ(reads.size(), 2);
    // Ticking all patients clears the chosen list back to -1, so the two choices never hold
    // together.
    EXPECT_EQ(find<QComboBox>("ComboBoxMailingList")->currentIndex(), -1);

    // Unticking leaves neither a list nor all patients chosen: Next is disabled and every figure
    // reads 0.
    tick("CheckBoxAllPatients");
    EXPECT_FALSE(enabled("ButtonNext1"));
    for (const char* label : {"LabelSMSCount", "LabelEmailCount", "LabelLetterCount", "LabelNoneCount",
                              "LabelTotalCount", "LabelSMSCost"})
        EXPECT_EQ(text(label), u"0") << label;
}

TEST_F(Wizard, PageThreeTakesTheNameAsSubjectOnEveryVisitAndPreviewsTheCurrentRecipient) {
    ASSERT_TRUE(open());
    fillRecall();
    tick("CheckBoxSendLetter");
    // The letter document is chosen by its text rather than by a fixed index.
    choose("ComboBoxDocLetter",
           entries(find<QComboBox>("ComboBoxDocLetter")).indexOf(u"Recall printed (cy)"_qs));
    click("ButtonNext1");
    // Row 2 in surname order is Cy Brown, W05. The preview therefore asks for patient W05 with the
    // chosen letter document, id 4.
    clickCell("Grid2", 2);
    click("Button5");
    EXPECT_EQ(page(), 2);
    auto* subject = find<QLineEdit>("EditEmailSubject");
    // The subject starts as the campaign name.
    EXPECT_EQ(subject->text(), u"Recall December");
    EXPECT_TRUE(enabled("ButtonPreviewLetter"));

    click("ButtonPreviewLetter");
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->isVisible());
    // The recording view loads at once, so the single address is there as soon as the click
    // returns.
    ASSERT_EQ(preview->urls.size(), 1);
    EXPECT_EQ(preview->urls.at(0), u"http://127.0.0.1:8282/orivex_air/php/communications/form_data.php"
                                   "?action=getmerged&doc_id=4&patient_id=W05&source=sms&raw=y");

    subject->setText(QStringLiteral("Typed over"));
    // Leaving page three with Button11 and coming back with Button5 resets the subject to the
    // name, replacing what was typed.
    click("Button11");
    click("Button5");
    EXPECT_EQ(subject->text(), u"Recall December");
    EXPECT_TRUE(preview->isHidden()) << "the last preview is hidden until the next one has loaded";
}

TEST_F(Wizard, SendWritesTheCampaignAndOneMailingPerRecipientAndCloses) {
    ASSERT_TRUE(open());
    click("RadioButtonNews");
    type("EditCampaignName", QStringLiteral("Mother's Day offer"));
    choose("ComboBoxDocEmail", 0);
    tick("CheckBoxAllPatients");
    type("EditRpR", QStringLiteral("20"));
    click("ButtonNext1");
    // All patients, news, and email alone: only W05, W06 and W07 prefer email, so there are three
    // recipients.
    ASSERT_EQ(gridRows("Grid2"), 3);
    clickCell("Grid2", 2);
    click("Button5");
    click("Button6");

    EXPECT_TRUE(dialogLines().isEmpty()) << dialogLines().join(u'\n').toStdString();
    EXPECT_TRUE(find<QWidget>("RectangleNewCampaign")->isHidden());
    EXPECT_TRUE(http->requests().isEmpty()) << "no attachments, no request";
    // campaign_rpr is read as text so 20 compares without a decimal tail. The null test of the SMS
    // and postal documents comes back as one boolean.
    const auto row = db->db().query(QStringLiteral("select campaign_id, campaign_type, campaign_rpr::text, "
                                                   "report_run_id, sms_doc is null and postal_doc is "
                                                   "null, email_doc, email_subject, email_attachments, "
                                                   "message_count, practice_id from marketing_campaigns "
                                                   "where campaign_name = 'Mother''s Day offer'"));
    ASSERT_EQ(row.rowCount(), 1);
    EXPECT_EQ(row.value(0, 1).text(), u"News");
    EXPECT_EQ(row.value(0, 2).text(), u"20");
    // No mailing list was chosen, so report_run_id is -1.
    EXPECT_EQ(row.value(0, 3).integer(), -1);
    EXPECT_TRUE(row.value(0, 4).boolean());
    // Document 5, Winter newsletter, is the first news email entry.
    EXPECT_EQ(row.value(0, 5).text(), u"5");
    EXPECT_EQ(row.value(0, 6).text(), u"Mother's Day offer");
    EXPECT_EQ(row.value(0, 7).text(), u"");
    EXPECT_EQ(row.value(0, 8).integer(), 3);
    EXPECT_EQ(row.value(0, 9).integer(), 1);
    // One mailing per recipient, each with method email, under the new campaign's id.
    EXPECT_EQ(count(QStringLiteral("select count(*) from marketing_mailings where campaign_id = %1 and "
                                   "mailing_method = 'email'")
                        .arg(row.value(0, 0).text())),
              3);
    EXPECT_GE(rowOfCampaign(QStringLiteral("Mother's Day offer")), 0) << "the list was read again";
}

TEST_F(Wizard, AFailureHalfWayLeavesNothingAndKeepsTheWizardForASecondSend) {
    ASSERT_TRUE(open());
    // The trigger lets four mailings of a campaign through and refuses the fifth, so the send of
    // seven fails partway.
    beforeEachMailing(QStringLiteral(
        "if (select count(*) from marketing_mailings where campaign_id = new.campaign_id) >= 4 then "
        "raise exception 'the fifth mailing is refused'; end if;"));
    fillRecall();
    click("ButtonNext1");
    click("Button5");
    const QString campaigns =
        QStringLiteral("select count(*) from marketing_campaigns where campaign_name = 'Recall December'");
    click("Button6");
    // Exactly one box is shown for the failure.
    ASSERT_EQ(dialogLines().size(), 1);
    // What happened and what to do first, then the server's own text.
    EXPECT_TRUE(dialogLines().at(0).startsWith(QString(kSendFailed).replace(u'\n', u' ')))
        << dialogLines().at(0).toStdString();
    EXPECT_TRUE(dialogLines().at(0).contains(u"the fifth mailing is refused"_qs))
        << dialogLines().at(0).toStdString();
    EXPECT_TRUE(find<QWidget>("RectangleNewCampaign")->isVisible());
    // The wizard stays on its last page, index 2, ready to send again.
    EXPECT_EQ(page(), 2);
    // Neither the campaign nor the four mailings written before the refusal remain.
    EXPECT_EQ(count(campaigns), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from marketing_mailings where patient_id like 'W%'")), 0);

    // With the trigger dropped, the same wizard sends again: one campaign and all seven mailings.
    db->exec(QStringLiteral("drop trigger before_mailing on marketing_mailings"));
    click("Button6");
    EXPECT_EQ(count(campaigns), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from marketing_mailings where patient_id like 'W%'")), 7);
    EXPECT_TRUE(find<QWidget>("RectangleNewCampaign")->isHidden());
}

TEST_F(Wizard, ATimeOutDuringTheMailingsIsToldInPlainWordsAndLeavesNothing) {
    // pgtimeout=1 is added as one more settings line, ending in a carriage return and line feed.
    // Each mailing then sleeps three seconds, so the send runs out of time. The box must be the
    // message for that same 1.
    ASSERT_TRUE(open(QStringLiteral("pgtimeout=1\r\n")));
    beforeEachMailing(QStringLiteral("perform pg_sleep(3);"));
    fillRecall();
    click("ButtonNext1");
    click("Button5");
    click("Button6");
    EXPECT_EQ(dialogLines(), QStringList{platform::statementTimeoutMessage(1)});
    // The wizard stays open and no campaign is left.
    EXPECT_TRUE(find<QWidget>("RectangleNewCampaign")->isVisible());
    EXPECT_EQ(count(QStringLiteral(
                  "select count(*) from marketing_campaigns where campaign_name = 'Recall December'")),
              0);
}

TEST_F(Wizard, ALetterCampaignToAMailingListIsCountedWrittenColumnByColumnAndHighlighted) {
    ASSERT_TRUE(open());
    fillRecall();
    tick("CheckBoxSendLetter");
    // Chosen by entry text, since each list may hold documents of several types.
    const auto chooseEntry = [this](const char* list, const QString& entry) {
        choose(list, int(entries(find<QComboBox>(list)).indexOf(entry)));
    };
    chooseEntry("ComboBoxDocEmail", QStringLiteral("Recall email (en)"));
    chooseEntry("ComboBoxDocLetter", QStringLiteral("Recall printed (cy)"));
    // Letters count under their own label and in the total, not under SMS.
    EXPECT_EQ(statistics(), (QStringList{u"4"_qs, u"3"_qs, u"2"_qs, u"1"_qs, u"9"_qs, u"0.4"_qs}));
    click("ButtonNext1");
    // Ticking letters adds W08 and W09, giving 4 + 3 + 2 = 9 recipients and nine rows on page two.
    EXPECT_EQ(gridRows("Grid2"), 9);
    click("Button5");
    click("Button6");
    EXPECT_TRUE(dialogLines().isEmpty()) << dialogLines().join(u'\n').toStdString();

    const auto row = db->db().query(
        QStringLiteral("select campaign_id, report_run_id, sms_doc, email_doc, postal_doc, message_count "
                       "from marketing_campaigns where campaign_name = 'Recall December'"));
    ASSERT_EQ(row.rowCount(), 1);
    EXPECT_EQ(row.value(0, 1).text(), u"1") << "the chosen mailing list's run";
    EXPECT_EQ(row.value(0, 2).text(), u"1") << "sms_doc";
    EXPECT_EQ(row.value(0, 3).text(), u"2") << "email_doc";
    EXPECT_EQ(row.value(0, 4).text(), u"4") << "postal_doc";
    EXPECT_EQ(row.value(0, 5).integer(), 9);
    // Mailings are counted per method and joined in method order, so they compare as one string.
    const auto methods = db->db().query(
        QStringLiteral("select string_agg(mailing_method || ' ' || n, ', ' order by mailing_method) from "
                       "(select mailing_method, count(*) n from marketing_mailings where campaign_id = %1 "
                       "group by 1) m")
            .arg(row.value(0, 0).text()));
    EXPECT_EQ(methods.value(0, 0).text(), u"email 3, post 2, sms 4");

    // The new campaign is highlighted with its own figures.
    EXPECT_EQ(highlightedCampaign(), u"Recall December");
    // selected_campaign holds the new campaign's id, and LabelCStatMC shows its 9 messages.
    EXPECT_EQ(program->form->selected_campaign, row.value(0, 0).integer());
    EXPECT_EQ(text("LabelCStatMC"), u"9");
}

// A name search in force is kept when it shows the new campaign, and cleared when it hides it.
TEST_F(Wizard, TheNewCampaignIsHighlightedWhateverNameSearchIsInForce) {
    ASSERT_TRUE(open());
    // The wizard that open() showed is hidden, so each round starts from the main window.
    find<QWidget>("RectangleNewCampaign")->hide();
    // Recall matches the new campaign's name and is kept; Nov18 does not match and must be
    // cleared.
    const struct {
        const char* search;
        bool kept;
    } cases[] = {{"Recall", true}, {"Nov18", false}};
    for (const auto& c : cases) {
        auto* search = find<QLineEdit>("Edit1");
        search->setText(QString::fromUtf8(c.search));
        // Return applies the search before Button1 opens the wizard for a new campaign.
        QTest::keyClick(search, Qt::Key_Return);
        click("Button1");
        fillRecall();
        click("ButtonNext1");
        click("Button5");
        click("Button6");
        // The newest id is the campaign just sent, as seedWizard moved the id sequence past every
        // stored id.
        const qint64 sent = count(QStringLiteral("select max(campaign_id) from marketing_campaigns"));
        EXPECT_EQ(highlightedCampaign(), u"Recall December") << c.search;
        EXPECT_EQ(program->form->selected_campaign, sent) << c.search;
        EXPECT_EQ(search->text(), c.kept ? QString::fromUtf8(c.search) : QString()) << c.search;
    }
}

// The connection goes as the commit is on its way back: the campaign was saved, so it is shown
// and the wizard closes, with no way to send it a second time.
TEST_F(Wizard, ALostReplyToTheCommitShowsTheSavedCampaignInsteadOfOfferingASecondSend) {
    ASSERT_TRUE(db->ready());
    // The proxy forwards to the database's port. The settings are written with the proxy's port in
    // place of the database's, so the program reaches the database only through it.
    CommitDropProxy proxy(db->port());
    ASSERT_NE(proxy.port(), 0);
    seedCampaigns(*db, 1);
    seedWizard(*db);
    writeSettingsFile(settingsFor(*db).replace(QStringLiteral("pgport=%1").arg(db->port()),
                                               QStringLiteral("pgport=%1").arg(proxy.port())));
    program = startCampaignManager();
    ASSERT_TRUE(program);
    program->form->show();
    click("Button1");
    fillRecall();
    click("ButtonNext1");
    click("Button5");
    // From here on the commit reaches the database, but its reply is lost.
    proxy.setAtCommit(CommitDropProxy::AtCommit::LoseReply);
    click("Button6");

    // cut() tells whether the proxy dropped the connection at the commit.
    ASSERT_TRUE(proxy.cut());
    ASSERT_EQ(dialogLines().size(), 1) << dialogLines().join(u'\n').toStdString();
    // The box says the campaign was saved and where to find it, instead of offering another send.
    EXPECT_TRUE(dialogLines().at(0).contains(u"it was saved: Recall December is in the campaign list"_qs))
        << dialogLines().at(0).toStdString();
    EXPECT_TRUE(find<QWidget>("RectangleNewCampaign")->isHidden());
    EXPECT_EQ(highlightedCampaign(), u"Recall December");
    // One campaign with its seven mailings: nothing was written twice.
    EXPECT_EQ(count(QStringLiteral(
                  "select count(*) from marketing_campaigns where campaign_name = 'Recall December'")),
              1);
    EXPECT_EQ(
        count(QStringLiteral("select count(*) from marketing_mailings m join marketing_campaigns c using "
                             "(campaign_id) where c.campaign_name = 'Recall December'")),
        7);
}

TEST_F(Wizard, EachCampaignTypeCountsByItsOwnPreferenceKey) {
    ASSERT_TRUE(open());
    // Each kind of message gets preferences of its own on the mailing list "Recall due":
    // reminders all by SMS, recalls as seeded, news all by email, others without W01 to W05.
    db->exec(QStringLiteral(
        "update patient_preferences set pref_value = 'sms' where pref_key = 'mailReminders';"
        "update patient_preferences set pref_value = 'email' where pref_key = 'mailNews';"
        "delete from patient_preferences where pref_key = 'mailOther' and patient_id <= 'W05'"));
    // Reminders now go all by SMS, giving 9 and a cost of 0.9. News goes all by email, giving 9.
    // Other loses W01 to W05, so 6 have none and W06 and W07 give 2 by email. W08 and W09 count
    // nowhere, as letters are not ticked.
    const struct {
        const char* type;
        QStringList shown; // SMS, email, letters, no preference, total, SMS cost
    } cases[] = {{"RadioButtonReminder", {u"9"_qs, u"0"_qs, u"0"_qs, u"1"_qs, u"9"_qs, u"0.9"_qs}},
                 {"RadioButtonRecall", {u"4"_qs, u"3"_qs, u"0"_qs, u"1"_qs, u"7"_qs, u"0.4"_qs}},
                 {"RadioButtonNews", {u"0"_qs, u"9"_qs, u"0"_qs, u"1"_qs, u"9"_qs, u"0"_qs}},
                 {"RadioButtonOther", {u"0"_qs, u"2"_qs, u"0"_qs, u"6"_qs, u"2"_qs, u"0"_qs}}};
    for (const auto& c : cases) {
        // The types are switched on the same open wizard and the list is chosen again each time,
        // so every count follows the current type's key.
        click(c.type);
        choose("ComboBoxMailingList", 0);
        EXPECT_EQ(statistics(), c.shown) << c.type;
    }
}

TEST_F(Wizard, TheKeyboardStaysInTheWizardAndReturnAndEscapeActAsInADialog) {
    ASSERT_TRUE(open());
    auto* wizard = find<QWidget>("RectangleNewCampaign");
    EXPECT_EQ(focused(), find<QWidget>("RadioButtonReminder")) << "the first control has the focus";
    // Nothing entered: Escape closes at once and the focus goes back to "New Campaign".
    press(Qt::Key_Escape);
    EXPECT_TRUE(wizard->isHidden());
    EXPECT_EQ(focused(), find<QWidget>("Button1"));
    EXPECT_TRUE(dialogLines().isEmpty());

    // Space on Button1, which has the focus, opens the wizard again.
    press(Qt::Key_Space);
    ASSERT_TRUE(wizard->isVisible());
    fillRecall();
    // Tab goes round the wizard's visible controls and never leaves it.
    QList<QWidget*> visited;
    // Forty presses, and each must land on a visible, enabled control inside the wizard.
    for (int i = 0; i < 40; ++i) {
        press(Qt::Key_Tab);
        QWidget* at = focused();
        ASSERT_TRUE(at && wizard->isAncestorOf(at) && at->isVisible() && at->isEnabled())
            << "Tab reached " << (at ? at->objectName().toStdString() : "nothing");
        if (!visited.contains(at))
            visited.append(at);
    }
    for (const char* control : {"EditCampaignName", "ComboBoxDocSMS", "EditRpR", "Button12", "Button4"})
        EXPECT_TRUE(visited.contains(find<QWidget>(control))) << control;

    // Ctrl+Tab cannot skip a page; Return presses the page's Next button from a box.
    find<QWidget>("EditRpR")->setFocus();
    // EditRpR has just been given the focus, so Ctrl+Tab and Return both come from a box.
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(page(), 0);
    press(Qt::Key_Return);
    EXPECT_EQ(page(), 1);
    // After Next, Grid2 has the focus.
    EXPECT_EQ(focused(), find<QWidget>("Grid2"));
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(page(), 1);
    press(Qt::Key_Return);
    EXPECT_EQ(page(), 2);
    // The last page has no default button: Return in the subject box sends nothing.
    find<QWidget>("EditEmailSubject")->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(page(), 2);
    EXPECT_TRUE(wizard->isVisible());

    // Something was entered: Escape asks first (the automation answers No) and the wizard stays.
    press(Qt::Key_Escape);
    EXPECT_EQ(dialogLines(), QStringList{kCloseWizardQuestion});
    EXPECT_TRUE(wizard->isVisible());
    // Escape only asked the question, so no campaign was saved.
    EXPECT_EQ(count(QStringLiteral("select count(*) from marketing_campaigns where campaign_name = "
                                   "'Recall December'")),
              0);
}

// Cancel, the close button and Escape ask the same question once something is entered, and
// close at once before that.
TEST_F(Wizard, CancelTheCloseButtonAndEscapeAskAlike) {
    ASSERT_TRUE(open());
    auto* wizard = find<NewCampaignWizard>("RectangleNewCampaign");
    // Each way is tried in turn on the same wizard.
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Cancel", [this] { click("Button12"); }},
        {"close button", [this] { click("Button4"); }},
        {"Escape", [this] { press(Qt::Key_Escape); }},
    };
    for (const auto& [way, close] : ways) {
        // The log's length before the round, so only this round's lines are compared.
        const qsizetype asked = dialogLines().size();
        fillRecall();
        close();
        EXPECT_EQ(dialogLines().mid(asked), QStringList{kCloseWizardQuestion}) << way;
        EXPECT_TRUE(wizard->isVisible()) << way << ": the automation answers No";
        EXPECT_EQ(find<QLineEdit>("EditCampaignName")->text(), u"Recall December") << way;

        // startNewCampaign empties the wizard, so the second close has nothing to ask about.
        wizard->startNewCampaign();
        close();
        EXPECT_TRUE(wizard->isHidden()) << way << ": nothing entered, nothing to ask";
        // Still only the one question of this round.
        EXPECT_EQ(dialogLines().size(), asked + 1) << way;
        // Button1 opens the wizard again for the next way.
        click("Button1");
    }
}

TEST_F(Wizard, ALongDocumentNameShowsWholeInTheOpenListAndInTheTooltip) {
    ASSERT_TRUE(open());
    const QString name =
        QStringLiteral("Recall reminder (every six months, with the practice's new opening hours)");
    // sqlLiteral quotes the name, whose apostrophe would otherwise end the literal. Document 7 is
    // an SMS recall, linked like document 1.
    db->exec(QStringLiteral("insert into documents (doc_id, doc_type, doc_name, doc_lang, doc_category) "
                            "overriding system value values (7, 3, %1, 'en', 'recall');"
                            "insert into documents_media_link (doc_id, doc_media) values (7, 3)")
                 .arg(platform::sqlLiteral(name)));
    auto* list = find<QComboBox>("ComboBoxDocSMS");
    // A style whose lists do not widen themselves to their entries, as several do not.
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Windows")));
    ASSERT_TRUE(plain);
    // The style is owned by plain, and it is taken off the list at the end before plain goes out
    // of scope.
    list->setStyle(plain.get());
    click("RadioButtonRecall");
    const QString entry = name + u" (en)";
    const int index = int(entries(list).indexOf(entry));
    ASSERT_GE(index, 0);
    // The entry is wider than the closed box, so the box alone shows only part of it.
    EXPECT_LT(list->width(), list->fontMetrics().horizontalAdvance(entry)) << "the closed box cuts it off";
    list->showPopup();
    EXPECT_GE(list->view()->viewport()->width(), list->view()->sizeHintForColumn(0))
        << "the open list is as wide as its longest entry";
    list->hidePopup();
    // There is no tooltip while nothing is chosen; once the long entry is chosen, the tooltip
    // shows it whole.
    EXPECT_TRUE(list->toolTip().isEmpty());
    choose("ComboBoxDocSMS", index);
    EXPECT_EQ(list->toolTip(), entry);
    // The list returns to the application's style before plain deletes this one.
    list->setStyle(nullptr);
}

TEST_F(Wizard, ALargeSendShowsProgressAndCancelWritesNothing) {
    ASSERT_TRUE(open());
    // 400 more patients who want email news; with W05 to W07, the recipients number 403.
    db->exec(
        QStringLiteral("insert into patient (patient_id, practice_id, surname) select 'L' || g, 1, 'Large' "
                       "from generate_series(1, 400) g;"
                       "insert into patient_preferences select 'L' || g, 'mailNews', 'email' "
                       "from generate_series(1, 400) g"));
    click("RadioButtonNews");
    type("EditCampaignName", QStringLiteral("Big newsletter"));
    choose("ComboBoxDocEmail", 0);
    tick("CheckBoxAllPatients");
    click("ButtonNext1");
    ASSERT_EQ(gridRows("Grid2"), 403);
    click("Button5");

    int seenMaximum = 0;
    // The timer fires once the send's own event processing runs; it reads the progress maximum and
    // cancels. If no progress dialog exists yet, it does nothing and seenMaximum stays 0.
    QTimer::singleShot(0, program->form.get(), [&] {
        auto* progress = program->form->findChild<QProgressDialog*>(QStringLiteral("SendProgress"));
        if (!progress)
            return;
        seenMaximum = progress->maximum();
        progress->cancel();
    });
    click("Button6");
    EXPECT_EQ(seenMaximum, 403);
    // Cancelling shows kSendStopped alone and keeps neither the campaign nor any mailing.
    EXPECT_EQ(dialogLines(), QStringList{kSendStopped});
    EXPECT_TRUE(find<QWidget>("RectangleNewCampaign")->isVisible());
    EXPECT_EQ(count(QStringLiteral(
                  "select count(*) from marketing_campaigns where campaign_name = 'Big newsletter'")),
              0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from marketing_mailings where patient_id like 'L%'")), 0);

    // A second send, not cancelled, writes every one of the 400.
    click("Button6");
    EXPECT_EQ(count(QStringLiteral("select count(*) from marketing_mailings where patient_id like 'L%'")),
              400);
}

TEST_F(Wizard, CancellingTheFilePickerSaysSoAndAddsNothing) {
    ASSERT_TRUE(open());
    fillRecall();
    click("ButtonNext1");
    click("Button5");
    click("Button9");
    // The picker's cancellation shows this one box, and the attachment list stays empty.
    EXPECT_EQ(dialogLines(), QStringList{u"Open file was cancelled"_qs});
    EXPECT_EQ(find<QListWidget>("TMSFMXListEditorAttachments")->count(), 0);
}

// Attachments go to a stand-in server with the window's own client.
class WizardAgainstTheStandIn : public Wizard {
protected:
    bool openOnServer() {
        // The real HTTP client takes the fake's place, and http is cleared since the fake is no
        // longer the one in use.
        platform::setHttpClientFactory(platform::makeCurlHttpClientFactory());
        http = nullptr;
        if (!db->ready() || !server.start(*db))
            return false;
        seedCampaigns(*db, 1);
        seedWizard(*db);
        writeSettingsFile(settingsFor(*db, server.address()));
        program = startCampaignManager();
        if (!program)
            return false;
        program->form->show();
        click("Button1");
        return QTest::qWaitForWindowExposed(program->form.get());
    }
    // A recall with the first email document, previewed by the real view; false when the page
    // never finished loading.
    bool emailPreviewShown() {
        fillRecall();
        // Ticked only when not ticked already, since a click would untick it.
        if (!find<QCheckBox>("CheckBoxSendEmail")->isChecked())
            tick("CheckBoxSendEmail");
        choose("ComboBoxDocEmail", 0);
        click("ButtonNext1");
        click("Button5");
        click("ButtonPreviewEmail");
        auto* view = find<QWidget>("WebBrowserPreview");
        // Polls for up to 60000 ms, as the real view shows itself only once the page has loaded.
        return view && QTest::qWaitFor([&] { return view->isVisible(); }, 60000);
    }
    StandInServer server;
};

TEST_F(WizardAgainstTheStandIn, EachAttachmentIsUploadedWithTheStampAndAFailureIsToldAndKept) {
    ASSERT_TRUE(openOnServer());
    const QDir files(QDir::homePath());
    const QStringList paths = {files.filePath(QStringLiteral("offer.pdf")),
                               files.filePath(QStringLiteral("price list.pdf")),
                               files.filePath(QStringLiteral("late.pdf"))};
    for (const QString& path : paths) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each file starts like a PDF and holds its own path, so the three contents differ.
        file.write("%PDF-1.4 " + path.toUtf8());
    }
    const QString answers = files.filePath(QStringLiteral("answers.txt"));
    QFile answerFile(answers);
    ASSERT_TRUE(answerFile.open(QIODevice::WriteOnly));
    // One answer per picker opening: the first picks two files joined by a bar, and the second
    // picks one more.
    answerFile.write((paths.mid(0, 2).join(u'|') + u'\n' + paths.at(2) + u'\n').toUtf8());
    answerFile.close();
    platform::setDialogs(platform::makeScriptedDialogs(dialogLog, answers));
    // A fixed clock makes the stamp, and so the upload folder, known in advance.
    platform::setClock(platform::makeFixedClock(QDateTime(QDate(2018, 11, 1), QTime(14, 30, 5))));

    fillRecall();
    click("ButtonNext1");
    click("Button5");
    click("Button9");
    click("Button9");
    ASSERT_EQ(find<QListWidget>("TMSFMXListEditorAttachments")->count(), 3);
    // The next upload is answered with 500; that is the first of the three, offer.pdf.
    server.failNext(QStringLiteral("/orivex_air/php/communications/upload.php"), 500);
    click("Button6");

    // One error box for the failed upload; the other two still go up.
    ASSERT_EQ(dialogLines().size(), 1);
    EXPECT_TRUE(dialogLines().at(0).startsWith(u"Error encountered during Post: HTTP/1.1 500"_qs))
        << dialogLines().at(0).toStdString();
    const QString stored =
        server.webRoot() + QStringLiteral("/orivex_docs/email_attachments/20181101143005/");
    EXPECT_FALSE(QFile::exists(stored + QStringLiteral("offer.pdf"))) << "the first upload was failed";
    EXPECT_TRUE(QFile::exists(stored + QStringLiteral("price list.pdf")));
    EXPECT_TRUE(QFile::exists(stored + QStringLiteral("late.pdf")));
    const QByteArray requests = server.requests();
    // Three upload requests in all: the failed one was not tried again.
    EXPECT_EQ(requests.count(R"("path":"/orivex_air/php/communications/upload.php")"), 3)
        << requests.constData();
    // The client's user agent and accept header go out as fixed texts.
    EXPECT_TRUE(requests.contains("Mozilla/3.0 (compatible; Indy Library)")) << requests.constData();
    EXPECT_TRUE(requests.contains("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"));
    // The campaign records all three names, the failed one included, with price list.pdf quoted
    // for its space.
    EXPECT_EQ(
        db->db()
            .query(QStringLiteral("select email_attachments from marketing_campaigns where campaign_name = "
                                  "'Recall December'"))
            .value(0, 0)
            .text(),
        u"d:20181101143005|offer.pdf|\"price list.pdf\"|late.pdf");
}

TEST_F(WizardAgainstTheStandIn, TheRealPreviewShowsTheMergedLetterOnceLoaded) {
    // An empty factory makes the wizard use the real preview view, loaded from the module named in
    // the environment.
    setPreviewViewFactory({});
    qputenv("ORIVEX_PREVIEW_MODULE", QByteArrayLiteral(OVPREVIEW_MODULE));
    ASSERT_TRUE(openOnServer());
    fillRecall();
    tick("CheckBoxSendLetter");
    choose("ComboBoxDocLetter", 0);
    click("ButtonNext1");
    click("Button5");
    click("ButtonPreviewLetter");
    auto* view = find<QWidget>("WebBrowserPreview");
    ASSERT_TRUE(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 60000))
        << "the page never finished loading";
    EXPECT_TRUE(server.requests().contains("source=sms")) << server.requests().constData();
    // No row was clicked, so the preview is for W03, first in surname order.
    EXPECT_TRUE(server.requests().contains("patient_id=W03"));
}

TEST_F(WizardAgainstTheStandIn, ThePreviewRunsNoScriptOfTheTemplateAndGoesNowhereItPoints) {
    setPreviewViewFactory({});
    qputenv("ORIVEX_PREVIEW_MODULE", QByteArrayLiteral(OVPREVIEW_MODULE));
    ASSERT_TRUE(openOnServer());
    // Each would ask the stand-in for a page of its own if the preview let it act.
    db->exec(QStringLiteral(
        "update documents set doc_text = '<html><head><meta http-equiv=\"refresh\" "
        "content=\"0;url=/refreshed\">"
        "</head><body><img src=\"/no-image\" onerror=\"new Image().src=''/script-ran''\">"
        "<script>new Image().src = ''/script-element-ran'';</script>Dear ~patient_forename~</body></html>'"));
    // An email keeps its mark-up; a text message or letter preview shows the words alone.
    ASSERT_TRUE(emailPreviewShown());
    // In the SQL text each '' is a quote inside the literal, so the error handler and the script
    // would ask for /script-ran and /script-element-ran. The template's own image being asked for
    // shows the page has loaded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().contains("/no-image"); }, 10000))
        << "the template's own image was never asked for: " << server.requests().constData();
    // Time for a refresh or a script to act, had they been let.
    QTest::qWait(1500);
    const QByteArray requests = server.requests();
    EXPECT_FALSE(requests.contains("script-ran")) << requests.constData();
    EXPECT_FALSE(requests.contains("script-element-ran")) << requests.constData();
    EXPECT_FALSE(requests.contains("/refreshed")) << requests.constData();
}

// A host other than the practice server, as the outside world: it counts every connection.
class OutsideHost {
public:
    OutsideHost() {
        listening = server.listen(QHostAddress(QStringLiteral("127.0.0.2")));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            // Every pending connection is counted and closed at once, without reading.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                ++connections;
                socket->close();
            }
        });
    }
    QString address() const { return QStringLiteral("127.0.0.2:%1").arg(server.serverPort()); }
    QTcpServer server;
    bool listening = false;
    int connections = 0;
};

// The merged template names the outside host everywhere a page can fetch from, with the
// patient's details in the addresses: nothing reaches it, and the person is told once.
TEST_F(WizardAgainstTheStandIn, ThePreviewFetchesNothingFromAnotherHostNotEvenWithThePatientInTheAddress) {
    setPreviewViewFactory({});
    qputenv("ORIVEX_PREVIEW_MODULE", QByteArrayLiteral(OVPREVIEW_MODULE));
    OutsideHost outside;
    ASSERT_TRUE(outside.listening);
    ASSERT_TRUE(openOnServer());
    // OUT and PRACTICE become host and port. The page reaches the outside host through a base, a
    // preconnect, a stylesheet, a font, a background, an image, a frame, and a relative image
    // resolved against that base. Several of these carry patient fields in their query.
    const QString template_ =
        QStringLiteral(
            "<html><head><base href=\"http://OUT/\">"
            "<link rel=\"preconnect\" href=\"http://OUT/\">"
            "<link rel=\"stylesheet\" href=\"http://OUT/style.css?who=~patient_surname~\">"
            "<style>@font-face { font-family: f; src: url(http://OUT/font.woff?who=~patient_forename~); } "
            "body { font-family: f; background: url('http://OUT/back.png?who=~patient_surname~'); }</style>"
            "</head><body><img src=\"http://OUT/pixel.png?who=~patient_surname~\">"
            "<img src=\"relative.png?who=~patient_forename~\">"
            "<iframe src=\"http://OUT/frame.html?who=~patient_forename~\"></iframe>"
            "<img src=\"http://PRACTICE/own-image.png\">Dear ~patient_forename~</body></html>")
            .replace(QStringLiteral("OUT"), outside.address())
            .replace(QStringLiteral("PRACTICE"), server.address());
    db->exec(QStringLiteral("update documents set doc_text = ") + platform::sqlLiteral(template_));
    ASSERT_TRUE(emailPreviewShown());
    // The practice server's own image must still load, so blocking goes by host, not by every
    // fetch.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().contains("/own-image.png"); }, 10000))
        << "the practice server's own image was refused too: " << server.requests().constData();
    const QString told = QStringLiteral("This template refers to %1; the Campaign Manager does not load it")
                             .arg(outside.address());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogLines().contains(told); }, 10000))
        << dialogLines().join(u'\n').toStdString();
    // Time for anything late (the font, the frame) to try.
    QTest::qWait(1500);
    // Not one connection reached the outside host.
    EXPECT_EQ(outside.connections, 0);
    EXPECT_EQ(dialogLines(), QStringList{told}) << "told once for the page";
}

TEST(CampaignManagerProgram, DoesNotLinkTheWebEngine) {
    QProcess ldd;
    // ldd lists the shared libraries the built program loads. It must bring in the Qt widgets
    // library and nothing with WebEngine in its name.
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(OVADMIN_EXE)});
    // Waits up to 20000 ms.
    ASSERT_TRUE(ldd.waitForFinished(20000));
    const QByteArray linked = ldd.readAllStandardOutput();
    EXPECT_FALSE(linked.contains("WebEngine")) << linked.constData();
    EXPECT_TRUE(linked.contains("Qt6Widgets"));
}

#include "wizard_test.moc"
