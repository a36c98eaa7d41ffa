#include "scratchdb.h"

#include "testenv.h"
#include "testpaths.h"

#include "platform/folders.h"
#include "platform/sqlliteral.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

void seedCampaigns(ScratchDatabase& db, int practices) {
    const QStringList names = {QStringLiteral("Riverside Dental"), QStringLiteral("Hill Street = Smiles"),
                               QStringLiteral("Oak & Lane Dental Care")};
    for (int i = 0; i < practices; ++i)
        db.exec(QStringLiteral("insert into practice (practice_id, practice_name) values (%1, %2)")
                    .arg(i + 1)
                    .arg(platform::sqlLiteral(names.at(i))));
    if (practices == 0)
        return;
    const int second = practices > 1 ? 2 : 1;
    db.exec(QStringLiteral(R"(
insert into patient (patient_id, practice_id, title, forenames, surname)
select 'P' || g, 1, 'Mrs', (array['anna maria', 'Bob', 'carl', 'Dora Jane'])[1 + g % 4],
       (array['Smith', 'jones', 'Brown', 'evans', 'Taylor'])[1 + g % 5]
from generate_series(1, 40) g;

insert into marketing_campaigns (campaign_id, campaign_type, campaign_name, campaign_date, message_count,
                                 campaign_rpr, practice_id, campaign_deleted, mailing_result)
overriding system value values
  (1, 'marketing', 'Nov18 Newsletter', '2026-01-26 10:00', 120, 2.5, 1, false, 'camp1-report.html'),
  (2, 'marketing', 'nov18 newsletter', '2026-01-27 10:00', 0, null, 1, false, null),
  (3, 'recall', 'O''Brien''s Recall', '2026-01-20 09:30', 4, 10, 1, false, null),
  (4, 'marketing', '100% Smiles', '2026-01-21 09:30', 7, 1.25, %1, false, null),
  (5, 'remind', 'Spring Check-up', '2026-01-22 09:30', 2, 0, %1, false, null),
  (6, 'marketing', 'Old Campaign', '2025-06-01 09:30', 5, 1, 1, true, null);

insert into marketing_mailings (campaign_id, patient_id, mailing_method, mailing_status, mailing_ddate,
                                mailing_adate, target)
select 1, 'P' || g, m.method, m.status, '2026-01-27 09:00'::timestamp + g * interval '1 minute', m.adate,
       m.method || '-target-' || g
from (values
  ('sms', 's', null::timestamp, 10), ('sms', 'r', '2026-01-29 12:00', 5),
  ('email', 's', null, 2), ('email', 'b', null, 1), ('postal', 's', null, 3)) as m(method, status, adate, n),
  generate_series(1, m.n) g;

insert into marketing_mailings (campaign_id, patient_id, mailing_method, mailing_status, mailing_ddate,
                                mailing_adate, target)
select 1, 'P' || (30 + g), 'email', 'r', '2026-01-27 09:00', d, 'p' || g || '@example.invalid'
from unnest(array['2026-01-28 08:00', '2026-01-28 17:45', '2026-01-30 10:00', '2026-02-01 09:00',
                  '2026-02-01 11:00', '2026-02-01 23:59', '2026-02-03 07:30']::timestamp[]) with ordinality as t(d, g);
)")
                .arg(second));
}

void writeSettingsFile(const QString& text) {
    QDir().mkpath(platform::userDocumentsFolder());
    QFile file(platform::userDocumentsFolder() + QStringLiteral("/orivex.ini"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
        throw platform::IoError(QStringLiteral("Cannot write ") + file.fileName());
}

QString settingsFor(const ScratchDatabase& db, const QString& webServer) {
    return QStringLiteral("[Server]\r\npgserver=127.0.0.1\r\nwebserver=%1\r\npgport=%2\r\npgname=%3\r\n")
        .arg(webServer)
        .arg(db.port())
        .arg(db.name());
}
