/*
 * Renders the HTML the handlers send back: plain message pages, patient documents such as
 * appointment cards and receipts, a campaign send report, stored documents merged with patient and
 * practice fields, and the text-message view of a merged document. Pages are wrapped by page(),
 * which escapes the title but inserts the body as built, so field values are passed through esc
 * where each body is put together. imageListWithInternal rewrites an ini-style image list with one
 * more internal entry.
 */
#include "serverpages.h"

#include <QDate>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

QString esc(const QString& text) {
    return text.toHtmlEscaped();
}

// Each part is trimmed and blank ones are dropped, so Mr, a lone space and "Smith " joined with a
// space give Mr Smith with no double space.
QString joinFilled(const QStringList& parts, const QString& separator) {
    QStringList filled;
    for (const QString& part : parts) {
        if (!part.trimmed().isEmpty())
            filled.append(part.trimmed());
    }
    return filled.join(separator);
}

QString fullName(const Row& patient) {
    return joinFilled({patient.value(QStringLiteral("title")), patient.value(QStringLiteral("forenames")),
                       patient.value(QStringLiteral("surname"))},
                      QStringLiteral(" "));
}

QString postalAddress(const Row& patient) {
    return joinFilled({patient.value(QStringLiteral("address1")), patient.value(QStringLiteral("address2")),
                       patient.value(QStringLiteral("town")), patient.value(QStringLiteral("postcode"))},
                      QStringLiteral(", "));
}

// Only the first ten characters are read, so a timestamp with a time after the date still
// converts. Text that is not an ISO date is returned as it was.
QString ukDate(const QString& isoDate) {
    const QDate date = QDate::fromString(isoDate.left(10), Qt::ISODate);
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : isoDate;
}

// The title is escaped here, but the body is inserted as given. The two-argument arg fills both in
// one pass, so a %1 inside the title is not replaced again.
QByteArray page(const QString& title, const QString& body) {
    return QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>"
                          "<style>body{font-family:sans-serif;margin:2em} table{border-collapse:collapse}"
                          " td,th{border:1px solid #999;padding:2px 6px;text-align:left}</style></head>\n"
                          "<body>\n%2</body></html>\n")
        .arg(esc(title), body)
        .toUtf8();
}

// QMap sorts by key, and the empty key, meaning no status yet, sorts first. The report columns
// therefore run Pending, Bounced, Read, Sent.
const QMap<QString, QString>& statusNames() {
    static const QMap<QString, QString> names{{QStringLiteral("s"), QStringLiteral("Sent")},
                                              {QStringLiteral("r"), QStringLiteral("Read")},
                                              {QStringLiteral("b"), QStringLiteral("Bounced")},
                                              {QString(), QStringLiteral("Pending")}};
    return names;
}

} // namespace

QByteArray messagePage(const QString& title, const QString& text) {
    return page(title, QStringLiteral("<h1>%1</h1>\n<p>%2</p>\n").arg(esc(title), esc(text)));
}

QByteArray patientPage(const QString& type, const QString& patientId, const Row* patient,
                       const Row* practice) {
    // Any other type is used as its own heading.
    const QString heading = type == u"apptcard"  ? QStringLiteral("Appointment Card")
                            : type == u"receipt" ? QStringLiteral("Receipt")
                                                 : type;
    QString body = QStringLiteral("<h1 class=\"%1\">%2</h1>\n").arg(esc(type), esc(heading));
    if (practice) {
        body += QStringLiteral("<p class=\"practice\">%1<br>%2<br>%3</p>\n")
                    .arg(esc(practice->value(QStringLiteral("practice_name"))),
                         esc(practice->value(QStringLiteral("address"))),
                         esc(practice->value(QStringLiteral("phone"))));
    }
    // The id is shown even when no patient row was found.
    body += QStringLiteral("<p class=\"patient\">Patient %1").arg(esc(patientId));
    if (patient) {
        body += QStringLiteral("<br><b>%1</b><br>%2<br>Date of birth: %3")
                    .arg(esc(fullName(*patient)), esc(postalAddress(*patient)),
                         esc(ukDate(patient->value(QStringLiteral("dob")))));
    }
    body += QStringLiteral("</p>\n<p class=\"date\">Printed %1</p>\n")
                .arg(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    return page(heading, body);
}

QByteArray sendReportPage(const Row& campaign, const QList<Row>& mailings) {
    // Counts by method and status, in a fixed order so the report reads the same every time.
    QMap<QString, QMap<QString, int>> counts;
    // The outer key is the method and the inner key the status. Both maps sort, so method rows
    // come out in alphabetical order.
    for (const Row& mailing : mailings)
        ++counts[mailing.value(QStringLiteral("mailing_method"))]
                [mailing.value(QStringLiteral("mailing_status"))];

    QString body =
        QStringLiteral("<h1>Send report: %1</h1>\n<p>Campaign %2, %3, created %4, %5 messages</p>\n")
            .arg(esc(campaign.value(QStringLiteral("campaign_name"))),
                 esc(campaign.value(QStringLiteral("campaign_id"))),
                 esc(campaign.value(QStringLiteral("campaign_type"))),
                 esc(campaign.value(QStringLiteral("campaign_date")).left(16)),
                 esc(campaign.value(QStringLiteral("message_count"))));
    body += QStringLiteral("<table class=\"summary\"><tr><th>Method</th>");
    for (const QString& name : statusNames())
        body += QStringLiteral("<th>%1</th>").arg(name);
    body += QStringLiteral("</tr>\n");
    for (auto method = counts.cbegin(); method != counts.cend(); ++method) {
        body += QStringLiteral("<tr><td>%1</td>").arg(esc(method.key()));
        // A status with no mailings reads as 0, so a method with three s and one b mailings shows
        // 0, 1, 0, 3. A status outside statusNames is counted but has no column.
        for (auto status = statusNames().cbegin(); status != statusNames().cend(); ++status)
            body += QStringLiteral("<td>%1</td>").arg(method.value().value(status.key()));
        body += QStringLiteral("</tr>\n");
    }
    body += QStringLiteral(
        "</table>\n<h2>Messages</h2>\n<table class=\"mailings\"><tr><th>Patient</th><th>Method</th>"
        "<th>Status</th><th>Sent</th><th>Action</th><th>Target</th></tr>\n");
    for (const Row& mailing : mailings) {
        body +=
            QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td><td>%6</td></tr>\n")
                .arg(esc(mailing.value(QStringLiteral("patient_name"))),
                     esc(mailing.value(QStringLiteral("mailing_method"))),
                     statusNames().value(mailing.value(QStringLiteral("mailing_status"))),
                     esc(mailing.value(QStringLiteral("mailing_ddate")).left(16)),
                     esc(mailing.value(QStringLiteral("mailing_adate")).left(16)),
                     esc(mailing.value(QStringLiteral("target"))));
    }
    body += QStringLiteral("</table>\n");
    return page(QStringLiteral("Send report"), body);
}

// The text is split at |. When the second field starts with b64:, the rest of that field is base64
// with line breaks removed, decoded as UTF-8, and any fields after it are ignored. Any other text
// is returned whole, | included.
QString storedDocumentHtml(const QString& docText) {
    const QStringList parts = docText.split(u'|');
    if (parts.size() > 1 && parts.at(1).startsWith(u"b64:")) {
        QByteArray base64 = parts.at(1).mid(4).toLatin1();
        base64.replace("\r", "").replace("\n", "");
        return QString::fromUtf8(QByteArray::fromBase64(base64));
    }
    return docText;
}

// Each patient field goes in under its own name and again with a patient_ prefix; each practice
// field gets a practice_ prefix unless it already has one. The derived values are inserted last,
// so they replace raw fields of the same name; dob, for example, becomes dd/MM/yyyy.
QHash<QString, QString> mergeValues(const Row& patient, const Row* practice, const QString& clinician) {
    QHash<QString, QString> values;
    for (auto it = patient.cbegin(); it != patient.cend(); ++it) {
        values.insert(it.key(), it.value());
        values.insert(QStringLiteral("patient_") + it.key(), it.value());
    }
    if (practice) {
        for (auto it = practice->cbegin(); it != practice->cend(); ++it) {
            const QString key =
                it.key().startsWith(u"practice_") ? it.key() : QStringLiteral("practice_") + it.key();
            values.insert(key, it.value());
        }
    }
    const QString forenames = patient.value(QStringLiteral("forenames"));
    // The first word of forenames, with repeated spaces skipped; empty when forenames is blank.
    const QString first = forenames.section(u' ', 0, 0, QString::SectionSkipEmpty);
    const QString dob = ukDate(patient.value(QStringLiteral("dob")));
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    const QString address = postalAddress(patient);
    const QString greetingName =
        joinFilled({patient.value(QStringLiteral("title")), first, patient.value(QStringLiteral("surname"))},
                   QStringLiteral(" "));
    // There is no diary here: the next appointment is made up from the patient id, the same
    // every time, so previews are stable.
    const auto seed = static_cast<int>(qHash(patient.value(QStringLiteral("patient_id"))) % 1000);
    // Days ahead run from 1 to 28, hours from 09 to 16, and minutes are 00 or 30. Seed 123 gives
    // 12 days ahead (123 % 28 = 11, plus 1) and 12:30 (9 + 123 % 8 = 12, and 123 is odd).
    const QString apptDate =
        QDate::currentDate().addDays(1 + seed % 28).toString(QStringLiteral("dd/MM/yyyy"));
    const QString apptTime = QStringLiteral("%1:%2")
                                 .arg(9 + seed % 8, 2, 10, QLatin1Char('0'))
                                 .arg(seed % 2 ? 30 : 0, 2, 10, QLatin1Char('0'));
    for (const auto& [key, value] :
         std::initializer_list<std::pair<const char*, QString>>{{"patient_name", greetingName},
                                                                {"fullname", fullName(patient)},
                                                                {"full_name", fullName(patient)},
                                                                {"firstname", first},
                                                                {"first_name", first},
                                                                {"patient_firstname", first},
                                                                {"patient_forename", first},
                                                                {"dob", dob},
                                                                {"patient_dob", dob},
                                                                {"address", address},
                                                                {"patient_address", address},
                                                                {"today", today},
                                                                {"date", today},
                                                                {"todays_date", today},
                                                                {"appt_date", apptDate},
                                                                {"appt_time", apptTime},
                                                                {"appt_clinician", clinician},
                                                                {"staff_name", clinician}}) {
        values.insert(QString::fromLatin1(key), value);
    }
    return values;
}

// Codes are letters, digits or _ between tildes. A known code becomes its value HTML-escaped, so a
// value A&B arrives as A&amp;B; an unknown code stays as written, tildes and all. Text between
// codes is copied unchanged.
QString mergeDocument(const QString& html, const QHash<QString, QString>& values) {
    static const QRegularExpression code(QStringLiteral("~([A-Za-z0-9_]+)~"));
    QString merged;
    qsizetype last = 0;
    for (auto it = code.globalMatch(html); it.hasNext();) {
        const auto match = it.next();
        merged += html.mid(last, match.capturedStart() - last);
        const auto value = values.constFind(match.captured(1));
        merged += value != values.cend() ? esc(*value) : match.captured();
        last = match.capturedEnd();
    }
    return merged + html.mid(last);
}

// Anything whose source is not sms is returned as the merged HTML itself, not wrapped by page().
QByteArray mergedPage(const QString& mergedHtml, const QString& source) {
    if (source != u"sms")
        return mergedHtml.toUtf8();
    // A text message has no mark-up: show the words as the phone would.
    static const QRegularExpression hidden(QStringLiteral("<(style|script)[^>]*>.*?</\\1>"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression breaks(QStringLiteral("<(br|/p|/div)[^>]*>"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QString text = mergedHtml;
    // Style and script blocks go with their contents, br and closing p and div tags become line
    // breaks, and the remaining tags are stripped.
    text.remove(hidden).replace(breaks, QStringLiteral("\n")).remove(tags);
    // &amp; is decoded last, so &amp;lt; ends as &lt; rather than <.
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text = text.trimmed();
    // The text is escaped again for the pre block, since decoding may have brought back < and &.
    return page(QStringLiteral("SMS"), QStringLiteral("<pre class=\"sms\">%1</pre>\n").arg(esc(text)));
}

// Parses the existing list into sections of key=value lines, appends fileName to the internal
// list, and writes back only the internal and external sections, renumbered from 0 with CRLF line
// ends; other sections and keys are dropped. With internal count=2, 0=a and 1=b, adding c gives
// count=3 and 2=c.
QByteArray imageListWithInternal(const QByteArray& existing, const QString& fileName) {
    QMap<QString, QMap<QString, QString>> sections;
    QString section;
    // Lines end as the programs' ini reader ends them (CR LF, LF or a lone CR): a value read
    // with a CR inside would be written back as two lines and open a section of its own.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    for (const QString& rawLine : QString::fromUtf8(existing).split(lineEnd)) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // Section names are lowercased, so [Internal] and [internal] merge. Keys keep their
            // case, and a later duplicate replaces the earlier one.
            section = line.mid(1, line.size() - 2).toLower();
        } else if (const qsizetype eq = line.indexOf(u'='); eq > 0) {
            sections[section].insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
        }
    }
    const auto write = [](const QString& name, const QStringList& entries) {
        QString text = QStringLiteral("[%1]\r\ncount=%2\r\n").arg(name).arg(entries.size());
        for (qsizetype i = 0; i < entries.size(); ++i)
            text += QStringLiteral("%1=%2\r\n").arg(i).arg(entries.at(i));
        return text;
    };
    const auto entries = [&](const QString& name) {
        // operator[] adds an empty section when the name is missing, which yields an empty list.
        const auto& values = sections[name];
        QStringList list;
        // A count past the lines the section has names no more images: it is held to them, so
        // a damaged count cannot make the list grow without bound.
        const qsizetype count =
            std::min<qsizetype>(values.value(QStringLiteral("count")).toInt(), values.size());
        for (qsizetype i = 0; i < count; ++i)
            list.append(values.value(QString::number(i)));
        return list;
    };
    QStringList internal = entries(QStringLiteral("internal"));
    internal.append(fileName);
    const QStringList external = entries(QStringLiteral("external"));
    return (write(QStringLiteral("internal"), internal) + write(QStringLiteral("external"), external))
        .toUtf8();
}
