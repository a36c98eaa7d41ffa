#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// Pages and texts the stand-in server makes from database rows. Rows are column-to-text
// maps as the database returned them.
using Row = QHash<QString, QString>;

// The appointment card, receipt or other patient page ("apptcard", "receipt", ...).
QByteArray patientPage(const QString& type, const QString& patientId, const Row* patient,
                       const Row* practice);

// The send report of a campaign with its mailings (patient_name, mailing_method,
// mailing_status, mailing_ddate, mailing_adate, target).
QByteArray sendReportPage(const Row& campaign, const QList<Row>& mailings);

// The HTML of a stored template text: "images:FOLDER|b64:BASE64" or plain HTML.
QString storedDocumentHtml(const QString& docText);

// The merge values of a patient, the patient's practice and the signing clinician, by field code.
QHash<QString, QString> mergeValues(const Row& patient, const Row* practice, const QString& clinician);

// Replaces every ~code~ that has a value; unknown codes stay as written so a preview
// shows what did not merge.
QString mergeDocument(const QString& html, const QHash<QString, QString>& values);

// The merged page as the preview shows it: the HTML itself, or for SMS the bare text.
QByteArray mergedPage(const QString& mergedHtml, const QString& source);

// An image list file with one more internal image; the external section is kept.
QByteArray imageListWithInternal(const QByteArray& existing, const QString& fileName);

// A short page for an error answer.
QByteArray messagePage(const QString& title, const QString& text);
