/*
 * Fills a scratch database with two practices, their staff, contract settings, UDA band weights
 * and claims, and provides the window-test fixture around it. SetUp fixes the locale, scripts the
 * dialogs to a log under the home folder, records process ends, fixes the clock, and seeds the
 * database only if it is ready. start must follow SetUp: it writes an ovAdmin.ini pointing at the
 * scratch database and opens the tracker. The remaining helpers read combo boxes, the grid, the
 * memo and the dialog log of that window. TearDown drops the window before the database.
 */
#include "trackerfixture.h"

#include "platform/clock.h"
#include "platform/dataset.h"
#include "platform/dialogs.h"
#include "platform/folders.h"
#include "platform/processend.h"
#include "platform/sqlliteral.h"
#include "udatracker/app/startup.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>

namespace {

// One claim with its practice and id as the key. completed is YYYYMMDD, and batches is the number
// of detail rows written for it.
struct Claim {
    int practice;
    int id;
    const char* completed;
    const char* staff;
    const char* cno;
    int band;
    int batches;
    // Answers in schedule_id order: "D" DAILYS, "S" a payment schedule.
    const char* answers;
};

// Claim 9 falls in 2023-2024 and claim 10 on the first day of 2024-2025. Claim 11's contract holds
// a quote. Claims 3 and 4 are band 3 on either side of its weight change on 20241001.
constexpr Claim kClaims[] = {
    {1, 1, "20240405", "101", "A1234", 2, 1, "DS"},
    {1, 2, "20240410", "102", "A1234", 1, 1, "D"},
    {1, 3, "20240612", "101", "A1234", 3, 1, ""},
    {1, 4, "20250107", "101", "A1234", 3, 1, "SD"},
    {1, 5, "20250107", "102", "A1234", 1, 2, "D"},
    {1, 6, "20250107", "102", "B5678", 2, 1, "D"},
    {1, 7, "20250108", "101", "A1234", 1, 1, ""},
    {1, 8, "20250320", "105", "A1234", 2, 1, "S"},
    {1, 9, "20240229", "101", "A1234", 1, 1, ""},
    {1, 10, "20240401", "101", "A1234", 1, 1, ""},
    {1, 11, "20240815", "108", "Q'1", 1, 1, ""},
    // The second practice numbers its claims itself: the same ids, other values, more batches
    // and later answers. Only its own rows may meet.
    {2, 1, "20240501", "107", "C9012", 3, 3, "SSD"},
    {2, 2, "20250107", "107", "C9012", 2, 2, "DDS"},
    {2, 4, "20240406", "107", "C9012", 1, 1, "SSSS"},
    {2, 5, "20250109", "107", "C9012", 2, 1, ""},
};

} // namespace

void seedClaims(ScratchDatabase& db) {
    // The staff_config rows include cases the queries must cope with: a performer on two
    // contracts, a contract that is a prefix of another, config for staff 105 who has no staff
    // row, empty values, and a row with an empty staff id.
    db.exec(QStringLiteral(R"(
insert into practice (practice_id, practice_name) values (1, 'Riverside Dental Care'), (2, 'Hilltop Dental');
insert into staff (staff_id, displayname) values
    ('101', 'Dr Sarah Patel'), ('102', 'Dr James O''Connor'), ('104', 'Mr Tom Baker'),
    ('106', 'Ms Rachel Green'), ('107', 'Dr Aisha Khan'), ('108', 'Dr Liam O''Neil');
insert into staff_config (staff_id, configname, configvalue) values
    ('101', 'nhsedi_cno', 'A1234'), ('101', 'nhsedi_alloc', '3000'),
    ('102', 'nhsedi_cno', 'A1234,B5678'), ('102', 'nhsedi_alloc', '1800'),
    ('104', 'nhsedi_cno', 'A123'),
    ('105', 'nhsedi_cno', 'A1234'), ('105', 'nhsedi_alloc', '600'),
    ('106', 'nhsedi_cno', ''), ('106', 'nhsedi_alloc', ''),
    ('107', 'nhsedi_cno', 'C9012 D3456'),
    ('108', 'nhsedi_cno', 'Q''1'),
    ('', 'nhsedi_cno', 'Z9999');
insert into nhs_uda (uda_id, uda_desc, uda_weight, date_from, date_to) values
    (1, 'Band 1', 1.00, '20060401', null), (2, 'Band 2', 3.00, '20060401', null),
    (3, 'Band 3', 12.00, '20060401', '20240930'), (3, 'Band 3', 12.50, '20241001', null);
)"));
    for (const Claim& c : kClaims) {
        const QString id = QString::number(c.id);
        // One detail row per batch, with a number unique across practices: practice × 100 + id ×
        // 10 + batch, so practice 2, claim 1, batch 3 gives 213. The completion stamp gets 1200
        // appended.
        for (int b = 1; b <= c.batches; ++b)
            db.exec(QStringLiteral("insert into nhs_fp17_detail values (%1, %2, %3, '%4', 'P%1')")
                        .arg(id)
                        .arg(c.practice)
                        .arg(c.practice * 100 + c.id * 10 + b)
                        .arg(QString::fromLatin1(c.completed) + QStringLiteral("1200")));
        const std::pair<const char*, QString> fields[] = {{"staff_id", QString::fromLatin1(c.staff)},
                                                          {"complete_date", QString::fromLatin1(c.completed)},
                                                          {"band", QString::number(c.band)},
                                                          {"cno", QString::fromLatin1(c.cno)}};
        // nhs_fp17 holds one row per field. Values go through sqlLiteral because a contract such
        // as Q'1 contains a quote.
        for (const auto& [field, value] : fields)
            db.exec(QStringLiteral("insert into nhs_fp17 values (%1, %2, '%3', %4)")
                        .arg(id, QString::number(c.practice), QString::fromLatin1(field),
                             platform::sqlLiteral(value)));
        // The weight is looked up by the completion date, so band 3 on 20240612 weighs 12.00 and
        // on 20250107 weighs 12.50.
        const QString weight = QStringLiteral("(select uda_weight from nhs_uda where uda_id = %1 and "
                                              "date_from <= '%2' and (date_to is null or "
                                              "date_to >= '%2'))")
                                   .arg(c.band)
                                   .arg(QString::fromLatin1(c.completed));
        // Schedule ids start at 1 for practice 1 and at 11 for practice 2, so equal claim ids
        // still have distinct schedule rows.
        int schedule = c.practice == 1 ? 0 : 10;
        // Each answer letter adds one schedule row: "D" becomes DAILYS and any other letter the
        // payment schedule.
        for (const char* a = c.answers; *a; ++a)
            db.exec(QStringLiteral("insert into nhs_fp17_schedule values (%1, %2, %3, '%4', %5)")
                        .arg(id)
                        .arg(c.practice)
                        .arg(++schedule)
                        .arg(*a == 'D' ? QStringLiteral("DAILYS") : QStringLiteral("SCHED202405"))
                        .arg(weight));
    }
}

void TrackerWindowTest::SetUp() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    dialogLog = QDir::homePath() + QStringLiteral("/dialogs.log");
    platform::setDialogs(
        platform::makeScriptedDialogs(dialogLog, QDir::homePath() + QStringLiteral("/answers")));
    platform::setProcessEnd(platform::makeRecordingProcessEnd());
    platform::setClock(platform::makeFixedClock(now));
    db = std::make_unique<ScratchDatabase>(QStringLiteral("uda_test"));
    // If the database is not ready, nothing is seeded and start later returns false.
    if (db->ready())
        seedClaims(*db);
}

void TrackerWindowTest::TearDown() {
    // The window goes first, while the database it may still use exists.
    form.reset();
    db.reset();
}

bool TrackerWindowTest::start(const QString& extraSettings) {
    if (!db->ready())
        return false;
    // The clock is set again so that a change a test made to now after SetUp takes effect.
    platform::setClock(platform::makeFixedClock(now));
    QDir().mkpath(platform::userDocumentsFolder());
    QFile ini(platform::userDocumentsFolder() + QStringLiteral("/ovAdmin.ini"));
    EXPECT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // extraSettings follows the Config keys, so a test can add Config keys or whole new sections.
    ini.write(QStringLiteral("[Config]\r\npgserver=127.0.0.1\r\npgport=%1\r\npgname=%2\r\n%3")
                  .arg(db->port())
                  .arg(db->name(), extraSettings)
                  .toUtf8());
    ini.close();
    form = udatracker::startUdaTracker();
    if (!form)
        return false;
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return true;
}

QStringList TrackerWindowTest::dialogLines() const {
    QFile file(dialogLog);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // SkipEmptyParts drops the empty piece after the final newline.
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QStringList TrackerWindowTest::items(const char* name) const {
    QStringList list;
    for (int i = 0; i < combo(name)->count(); ++i)
        list << combo(name)->itemText(i);
    return list;
}

void TrackerWindowTest::choose(const char* name, const QString& text) {
    const int index = combo(name)->findText(text);
    // On failure ASSERT returns from choose early, so the selection stays as it was.
    ASSERT_GE(index, 0) << "no item " << text.toStdString() << " in " << name;
    combo(name)->setCurrentIndex(index);
}

QStringList TrackerWindowTest::figures(const char* field) const {
    const QAbstractItemModel* model = find<QTableView>("StringGrid1")->model();
    int column = -1;
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == QString::fromLatin1(field))
            column = c;
    EXPECT_GE(column, 0) << "no column " << field;
    QStringList values;
    // A missing column has already failed the expectation and yields an empty list.
    for (int r = 0; column >= 0 && r < model->rowCount(); ++r)
        values << model->data(model->index(r, column)).toString();
    return values;
}

QString TrackerWindowTest::memo() const {
    return find<QPlainTextEdit>("Memo1")->toPlainText();
}
