// The stand-in web server answers every request the programs make, and its log shows
// exactly what arrived: part names and order, file names, types, transfer encodings.
#include "simfixture.h"

#include "platform/database.h"
#include "testenv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using platform::FormPart;
using platform::HttpStatusError;

namespace {

// Server paths the tests post to; log entries are looked up by these.
const QString kFileHandler = QStringLiteral("/php/documents/file_handler.php");
const QString kUpload = QStringLiteral("/orivex_air/php/communications/upload.php");
const QString kImages = QStringLiteral("/orivex_air/php/marketing/mailing_images.php");

// Bytes that trip careless multipart handling: NUL, CR LF, a boundary-like line.
QByteArray awkwardBytes(int size) {
    // The explicit size keeps the leading zero byte; the rest is filled with computed bytes up to
    // the requested size.
    QByteArray bytes("\x00\r\n--\r\n--boundary\r\n", 20);
    for (int i = 0; bytes.size() < size; ++i)
        bytes.append(static_cast<char>((unsigned(i) * 7919u) % 256u));
    return bytes;
}

// One form part as the server logged it. valueOrFileName holds the file name for file parts and
// the value for text parts, and size is the part's length in bytes.
struct ExpectedPart {
    const char* name;
    QString valueOrFileName;
    const char* contentType;
    const char* transferEncoding;
    qsizetype size;
};

// Parts must match in count and order, and a logged part counts as a file when it has a fileName
// entry.
void expectParts(const QJsonObject& entry, const QList<ExpectedPart>& expected) {
    const QJsonArray parts = entry.value(QStringLiteral("parts")).toArray();
    ASSERT_EQ(parts.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QJsonObject part = parts.at(i).toObject();
        const ExpectedPart& want = expected.at(i);
        SCOPED_TRACE(want.name);
        EXPECT_EQ(part.value(QStringLiteral("name")).toString(), QLatin1String(want.name));
        const bool isFile = part.contains(QStringLiteral("fileName"));
        EXPECT_EQ(part.value(isFile ? QStringLiteral("fileName") : QStringLiteral("value")).toString(),
                  want.valueOrFileName);
        EXPECT_EQ(part.value(QStringLiteral("contentType")).toString(), QLatin1String(want.contentType));
        EXPECT_EQ(part.value(QStringLiteral("transferEncoding")).toString(),
                  QLatin1String(want.transferEncoding));
        EXPECT_EQ(part.value(QStringLiteral("size")).toInteger(), want.size);
    }
}

// Returns an empty string when the entry lacks the header, which the cookie checks rely on.
QString header(const QJsonObject& entry, const char* name) {
    return entry.value(QStringLiteral("headers")).toObject().value(QLatin1String(name)).toString();
}

} // namespace

TEST_F(SimTest, FileHandlerGetsFivePartsAndStoresThePageForGetting) {
    // The page is read from a local file whose name carries token, and the logged file name is
    // checked against tempName.
    QTemporaryDir dir;
    const QString tempName = QStringLiteral("tmpimg_%1.png").arg(token);
    const QString path = dir.filePath(tempName);
    // 300,000 bytes containing zero, CR LF and boundary-like bytes must arrive unchanged.
    const QByteArray page = awkwardBytes(300'000);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(page);
    file.close();
    const QString uploadName = QStringLiteral("a_b_c_%1.png").arg(token);

    platform::HttpOptions options;
    options.accept = platform::kBrowserLikeAccept;
    qint64 sent = 0, total = 0;
    // The callback keeps the latest counts. At the end sent equals total, and total exceeds the
    // page because part headers and boundaries are sent too.
    options.uploadProgress = [&](qint64 now, qint64 all) { sent = now, total = all; };
    const auto reply = client(options)->postMultipart(
        base + kFileHandler,
        {FormPart::text("action", "upload"), FormPart::text("serverPath", "store/1001/imported/"),
         FormPart::text("fileName", uploadName.toUtf8()), FormPart::text("backupFile", "0"),
         FormPart::file("Filedata", path, {})});
    EXPECT_EQ(reply.status, 200);
    EXPECT_GT(total, page.size());
    EXPECT_EQ(sent, total);

    const QJsonObject entry = entryFor(kFileHandler);
    EXPECT_EQ(header(entry, "Accept"), QLatin1String(platform::kBrowserLikeAccept));
    EXPECT_EQ(header(entry, "User-Agent"), QLatin1String(platform::kFormClientUserAgent));
    EXPECT_TRUE(header(entry, "Content-Type").startsWith(u"multipart/form-data; boundary="));
    // Text parts go as text/plain in quoted-printable and the file goes as binary. Sizes are the
    // value lengths, e.g. 6 for upload and 20 for the server path.
    expectParts(entry,
                {{"action", QStringLiteral("upload"), "text/plain", "quoted-printable", 6},
                 {"serverPath", QStringLiteral("store/1001/imported/"), "text/plain", "quoted-printable", 20},
                 {"fileName", uploadName, "text/plain", "quoted-printable", uploadName.size()},
                 {"backupFile", QStringLiteral("0"), "text/plain", "quoted-printable", 1},
                 // No type given: the one of the extension, as the programs expect.
                 {"Filedata", tempName, "image/png", "binary", page.size()}});

    // The server stores the file under serverPath plus the fileName part, not under the local
    // file's name, and serves it back at that path.
    const QString stored = QStringLiteral("orivex_docs/store/1001/imported/") + uploadName;
    EXPECT_EQ(storedFile(stored), page);
    EXPECT_EQ(client()->get(base + u'/' + stored).body, page);
}

TEST_F(SimTest, TextPartsSurviveQuotedPrintable) {
    // Each value is one quoted-printable must escape or wrap: an equals sign, a trailing space,
    // non-ASCII UTF-8, 200 characters past the 76-character line limit, CR LF, a literal =3D that
    // must not be decoded twice, and an empty value.
    const QList<QByteArray> values{"a=b",
                                   "trailing blank ",
                                   QStringLiteral("é ü €").toUtf8(),
                                   QByteArray(200, 'x'),
                                   "line one\r\nline two",
                                   "=3D literally",
                                   ""};
    // The first part carries token, so the logged values start at index 1.
    QList<FormPart> parts{FormPart::text("marker", token.toUtf8())};
    for (qsizetype i = 0; i < values.size(); ++i)
        parts.append(FormPart::text("v" + QByteArray::number(i), values.at(i)));
    // Any path logs its parts; this one answers 404.
    const QString path = QStringLiteral("/qp-") + token;
    // A path with no handler answers 404, which postMultipart throws as HttpStatusError, yet the
    // server still logs the parts.
    EXPECT_THROW(client()->postMultipart(base + path, parts), HttpStatusError);

    const QJsonArray logged = entryFor(path).value(QStringLiteral("parts")).toArray();
    ASSERT_EQ(logged.size(), values.size() + 1);
    for (qsizetype i = 0; i < values.size(); ++i)
        EXPECT_EQ(logged.at(i + 1).toObject().value(QStringLiteral("value")).toString(),
                  QString::fromUtf8(values.at(i)));
}

TEST_F(SimTest, AttachmentUploadKeepsNameUnderStampAndClientKeepsCookies) {
    // The folder stamp and the file name both carry token, so the stored files and the log entries
    // belong to this test.
    const QString stamp = QStringLiteral("20181101143005") + token;
    const QString name = QStringLiteral("price list %1.pdf").arg(token);
    const QByteArray content = awkwardBytes(5000);
    platform::HttpOptions options;
    options.accept = platform::kBrowserLikeAccept;
    const auto keeping = client(options);
    // Each upload sends the stamp first, then the file as application/octet-stream under the given
    // name.
    const auto upload = [&](platform::HttpClient& http, const QString& fileName) {
        return http.postMultipart(
            base + kUpload, {FormPart::text("datetime", stamp.toUtf8()),
                             FormPart::fileData("file", content, fileName, "application/octet-stream")});
    };
    // The first two uploads share one client and the third uses a new one, so their cookies can be
    // compared.
    EXPECT_EQ(upload(*keeping, name).status, 200);
    EXPECT_EQ(upload(*keeping, QStringLiteral("second.pdf")).status, 200);
    EXPECT_EQ(upload(*client(options), QStringLiteral("third.pdf")).status, 200);

    // The file keeps its name, spaces included, inside a folder named by the stamp.
    const QString folder = QStringLiteral("orivex_docs/email_attachments/") + stamp + u'/';
    EXPECT_EQ(storedFile(folder + name), content);
    // The three uploads are picked from the log by their path and by the stamp in their first
    // part.
    const auto logged = entries([&](const QJsonObject& e) {
        return e.value(QStringLiteral("path")) == kUpload &&
               e.value(QStringLiteral("parts")).toArray().at(0).toObject().value(QStringLiteral("value")) ==
                   stamp;
    });
    ASSERT_EQ(logged.size(), 3);
    expectParts(logged.at(0), {{"datetime", stamp, "text/plain", "quoted-printable", stamp.size()},
                               {"file", name, "application/octet-stream", "binary", content.size()}});
    // The first request has no cookie yet, and only the same client sends back the session cookie
    // set by its answer.
    EXPECT_EQ(header(logged.at(0), "Cookie"), QString());
    EXPECT_TRUE(header(logged.at(1), "Cookie").startsWith(u"ORIVEXSESSID="))
        << "the same client sends its cookie back";
    EXPECT_EQ(header(logged.at(2), "Cookie"), QString()) << "a new client starts without cookies";
}

TEST_F(SimTest, ImageUploadNamesAFolderAndListsItsImages) {
    const QByteArray first = awkwardBytes(1000), second = awkwardBytes(2000);
    const QString name = QStringLiteral("photo %1.png").arg(token);
    // Here the file part comes before action, so the server must not depend on part order; a
    // folder part is added only when one is given.
    const auto upload = [&](const QByteArray& bytes, const QByteArray& folder) {
        QList<FormPart> parts{FormPart::fileData("file", bytes, name, "application/octet-stream"),
                              FormPart::text("action", "upload")};
        if (!folder.isEmpty())
            parts.append(FormPart::text("folder", folder));
        return QJsonDocument::fromJson(client()->postMultipart(base + kImages, parts).body).object();
    };
    // The first upload names no folder, so the server makes one and returns its name; the second
    // names that folder and gets the same one back.
    const QJsonObject made = upload(first, {});
    const QString folder = made.value(QStringLiteral("folder")).toString();
    ASSERT_FALSE(folder.isEmpty());
    const QJsonObject added = upload(second, folder.toUtf8());
    EXPECT_EQ(added.value(QStringLiteral("folder")).toString(), folder);

    const QString folderAddress = base + QStringLiteral("/orivex_docs/mailing_images/") + folder + u'/';
    // Spaces become underscores, and a second file of the same name in the folder gets _2 before
    // its extension.
    const QString firstName = QStringLiteral("photo_%1.png").arg(token),
                  secondName = QStringLiteral("photo_%1_2.png").arg(token);
    EXPECT_EQ(made.value(QStringLiteral("filename")).toString(), folderAddress + firstName);
    EXPECT_EQ(added.value(QStringLiteral("filename")).toString(), folderAddress + secondName);
    // imglist.txt lists both files in upload order under [internal] with CR LF line ends, and
    // [external] stays empty.
    EXPECT_EQ(client()->get(folderAddress + QStringLiteral("imglist.txt")).body,
              QString(u"[internal]\r\ncount=2\r\n0=" + firstName + u"\r\n1=" + secondName +
                      u"\r\n[external]\r\ncount=0\r\n")
                  .toUtf8());
    EXPECT_EQ(client()->get(added.value(QStringLiteral("filename")).toString()).body, second);
}

TEST_F(SimTest, BadUploadsAreRefusedAndStoreNothing) {
    const QByteArray bytes("page");
    const QByteArray name = "bad-" + token.toUtf8() + ".png";
    // Each case breaks one rule: a server path climbing out with ../, a file name holding a
    // folder, an action other than upload, or no file part.
    const struct {
        const char* what;
        QList<FormPart> parts;
    } cases[] = {
        {"path leaving the store",
         {FormPart::text("action", "upload"), FormPart::text("serverPath", "store/../../" + token.toUtf8()),
          FormPart::text("fileName", name), FormPart::text("backupFile", "0"),
          FormPart::fileData("Filedata", bytes, QStringLiteral("t.png"), {})}},
        {"file name with a folder",
         {FormPart::text("action", "upload"), FormPart::text("serverPath", "store/1001/imported/"),
          FormPart::text("fileName", "../" + name), FormPart::text("backupFile", "0"),
          FormPart::fileData("Filedata", bytes, QStringLiteral("t.png"), {})}},
        {"unknown action",
         {FormPart::text("action", "delete"), FormPart::text("serverPath", "store/1001/imported/"),
          FormPart::text("fileName", name), FormPart::text("backupFile", "0"),
          FormPart::fileData("Filedata", bytes, QStringLiteral("t.png"), {})}},
        {"no file part",
         {FormPart::text("action", "upload"), FormPart::text("serverPath", "store/1001/imported/"),
          FormPart::text("fileName", name), FormPart::text("backupFile", "0")}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        try {
            client()->postMultipart(base + kFileHandler, test.parts);
            ADD_FAILURE() << "accepted";
        } catch (const HttpStatusError& error) {
            // Each request is refused with 400 rather than with some other failure.
            EXPECT_EQ(error.code(), 400);
        }
    }
    // No log entry records a stored file whose name has token, so none of the refused uploads
    // wrote anything.
    EXPECT_TRUE(entries([&](const QJsonObject& e) {
                    return e.value(QStringLiteral("stored")).toString().contains(token);
                }).isEmpty());
}

// The endpoints that read and write the practice database.
class SimDatabaseTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        // If the base fixture skipped, there is no server to test and no database is opened.
        if (IsSkipped())
            return;
        ORIVEX_REQUIRE_SERVICE(port, "ORIVEX_PG_PORT", "PostgreSQL");
        platform::ConnectionSettings settings;
        settings.host = qEnvironmentVariable("ORIVEX_PG_HOST", QStringLiteral("127.0.0.1"));
        settings.port = port.toInt();
        // PGPASSWORD, the PostgreSQL client's password variable, is filled from the test's own
        // variable only when it is empty, so a password already set wins.
        if (qEnvironmentVariableIsEmpty("PGPASSWORD"))
            qputenv("PGPASSWORD", qgetenv("ORIVEX_PG_PASSWORD"));
        db.open(settings);
    }

    // Returns the first column of the first row as text; used for single values and for the
    // returning clauses of inserts.
    QString one(const QString& sql) { return db.query(sql).value(0, 0).text(); }

    platform::Database db;
};

TEST_F(SimDatabaseTest, PatientPagesComeFromThePatientRow) {
    const QString surname = one(QStringLiteral("select surname from patient where patient_id = '1001'"));
    // Both page types for patient 1001 must carry their heading and the patient's surname,
    // HTML-escaped as the page shows it.
    for (const auto& [type, heading] : {std::pair{"receipt", "Receipt"}, {"apptcard", "Appointment Card"}}) {
        const QString page = QString::fromUtf8(
            client()
                ->get(QStringLiteral("%1/orivex_docs/store/1001/%2.html").arg(base, QLatin1String(type)))
                .body);
        EXPECT_TRUE(page.contains(QLatin1String(heading))) << type;
        EXPECT_TRUE(page.contains(surname.toHtmlEscaped())) << type;
    }
    // A patient id made from token matches no patient and answers 404.
    try {
        client()->get(base + QStringLiteral("/orivex_docs/store/no-such-") + token +
                      QStringLiteral("/receipt.html"));
        ADD_FAILURE() << "a page for a patient that does not exist";
    } catch (const HttpStatusError& error) {
        EXPECT_EQ(error.code(), 404);
    }
}

TEST_F(SimDatabaseTest, MergedPreviewReplacesMergeCodes) {
    // Two patient codes and the practice name are merged; the unknown code stays as written, and
    // the non-ASCII character survives.
    const QByteArray html =
        QStringLiteral("<p>Dear ~patient_title~ ~patient_surname~ of ~practice_name~, ~no_such_code~ "
                       "é</p>")
            .toUtf8();
    // The document text is a prefix followed by the HTML in base64, and the returning clause gives
    // the new doc_id.
    const QString docId =
        one(QStringLiteral("insert into documents (doc_type, doc_name, doc_text) values (2, '%1', "
                           "'images:none|b64:%2') returning doc_id")
                .arg(token, QString::fromLatin1(html.toBase64())));
    const auto patient =
        db.query(QStringLiteral("select title, surname, practice_name from patient join practice "
                                "using (practice_id) where patient_id = '1001'"));
    const QString address =
        QStringLiteral("%1/orivex_air/php/communications/form_data.php?action=getmerged&doc_id=%2"
                       "&patient_id=1001&source=%3&raw=y");
    // raw=y returns the merged HTML. Only the practice name is expected HTML-escaped; title and
    // surname appear as stored.
    EXPECT_EQ(QString::fromUtf8(client()->get(address.arg(base, docId, QStringLiteral("email"))).body),
              QStringLiteral("<p>Dear %1 %2 of %3, ~no_such_code~ é</p>")
                  .arg(patient.value(0, 0).text(), patient.value(0, 1).text(),
                       patient.value(0, 2).text().toHtmlEscaped()));
    // The sms source wraps the text in a pre element.
    const QString sms =
        QString::fromUtf8(client()->get(address.arg(base, docId, QStringLiteral("sms"))).body);
    EXPECT_TRUE(sms.contains(QStringLiteral("<pre class=\"sms\">Dear ")))
        << "text messages are shown without mark-up";
    db.execute(QStringLiteral("delete from documents where doc_id = ") + docId);

    // Once the row is deleted, a doc_id of -1 must also fail as an HTTP error.
    EXPECT_THROW(client()->get(address.arg(base, QStringLiteral("-1"), QStringLiteral("email"))),
                 HttpStatusError);
}

TEST_F(SimDatabaseTest, CheckFeedbackMovesPendingMailingsOnceAndNamesTheReport) {
    // Patient ids are T plus token plus a or b: a has an email address and a mobile number, b has
    // neither.
    const QString patient = QStringLiteral("T") + token;
    // Inactive and in no practice, so other tests' lists and counts do not see them.
    db.execute(
        QStringLiteral(
            "insert into patient (patient_id, title, forenames, surname, status, email, mobile) values "
            "('%1a', 'Ms', 'Ann', 'Test', 'I', 'ann@example.org', '07700900001'), "
            "('%1b', 'Mr', 'Bob', 'Test', 'I', null, null)")
            .arg(patient));
    // The returning clause gives the new campaign's id, which scopes every later query and
    // deletion.
    const QString campaign =
        one(QStringLiteral("insert into marketing_campaigns (campaign_type, campaign_name, report_run_id, "
                           "message_count) values ('News', 'Feedback %1', -1, 40) returning campaign_id")
                .arg(token));
    // Patient a gets ten mailings by each of three methods, 30 in all, and patient b gets one by
    // email and one by sms, so 32 rows are pending.
    for (int i = 0; i < 10; ++i) {
        for (const char* method : {"email", "sms", "post"}) {
            db.execute(QStringLiteral("insert into marketing_mailings (campaign_id, patient_id, "
                                      "mailing_method) values (%1, '%2a', '%3')")
                           .arg(campaign, patient, QLatin1String(method)));
        }
    }
    for (const char* method : {"email", "sms"}) {
        db.execute(QStringLiteral("insert into marketing_mailings (campaign_id, patient_id, mailing_method) "
                                  "values (%1, '%2b', '%3')")
                       .arg(campaign, patient, QLatin1String(method)));
    }
    // Every field of every mailing in the campaign is joined into one string, to show that a
    // second check changes nothing.
    const QString rows =
        QStringLiteral(
            "select string_agg(concat_ws('/', mailing_id, mailing_method, mailing_status, mailing_ddate, "
            "mailing_adate, target), ';' order by mailing_id) from marketing_mailings where campaign_id = %1")
            .arg(campaign);
    const QString feedback =
        base + QStringLiteral("/orivex_air/php/marketing/list_manager.php?action=check_feedback");

    client()->get(feedback);
    const auto moved = db.query(
        QStringLiteral("select m.mailing_method, m.mailing_status, m.mailing_ddate is not null, "
                       "m.mailing_adate is not null, m.target, m.patient_id from marketing_mailings m "
                       "where campaign_id = %1")
            .arg(campaign));
    QSet<QString> statuses;
    // Every mailing gets a send date, and an action date exactly when its status is not s. Post
    // always stays s, b's mailings bounce for lack of an address, and a's email target is her
    // address.
    for (int row = 0; row < moved.rowCount(); ++row) {
        const QString method = moved.value(row, 0).text(), status = moved.value(row, 1).text();
        SCOPED_TRACE(method.toStdString() + " " + moved.value(row, 5).text().toStdString());
        statuses.insert(method + u':' + status);
        EXPECT_TRUE(moved.value(row, 2).boolean()) << "a send date";
        EXPECT_EQ(moved.value(row, 3).boolean(), status != u"s")
            << "an action date only when read or bounced";
        if (method == u"post") {
            EXPECT_EQ(status, u"s");
        }
        if (moved.value(row, 5).text().endsWith(u'b')) {
            EXPECT_EQ(status, u"b") << "no address: bounced";
        } else if (method == u"email") {
            EXPECT_EQ(moved.value(row, 4).text(), u"ann@example.org");
        }
    }
    // With ten messages each, at least one email and one sms must come back read.
    EXPECT_TRUE(statuses.contains(QStringLiteral("email:r")) && statuses.contains(QStringLiteral("sms:r")))
        << "some messages are read";
    // Every message but a text message leaves its copy in the patient's documents.
    const QString copies =
        QStringLiteral(
            "select string_agg(distinct k, ',' order by k) from (select m.mailing_method || ':' || "
            "coalesce((d.patient_id = m.patient_id)::text, 'none') as k from marketing_mailings m "
            "left join document_store d on d.doc_id = m.mailing_document "
            "where m.campaign_id = %1 and m.patient_id = '%2a') x")
            .arg(campaign, patient);
    // Email and post leave a copy in document_store under the same patient; sms leaves none, so
    // the left join gives none.
    EXPECT_EQ(one(copies), QStringLiteral("email:true,post:true,sms:none"));
    const QString report =
        one(QStringLiteral("select mailing_result from marketing_campaigns where campaign_id = ") + campaign);
    // The campaign's result names a report page built from its id.
    EXPECT_EQ(report, QStringLiteral("send_report_%1.html").arg(campaign));

    // A second check finds nothing pending and changes nothing.
    const QString before = one(rows);
    // A second check must leave every field of every row as it was.
    client()->get(feedback);
    EXPECT_EQ(one(rows), before);

    const QString page = QString::fromUtf8(
        client()->get(base + QStringLiteral("/orivex_docs/document_results/") + report).body);
    // The report page shows the campaign name and patient a's address.
    EXPECT_TRUE(page.contains(QStringLiteral("Feedback ") + token));
    EXPECT_TRUE(page.contains(u"ann@example.org"));

    db.execute(QStringLiteral("delete from marketing_mailings where campaign_id = ") + campaign);
    db.execute(QStringLiteral("delete from marketing_campaigns where campaign_id = ") + campaign);
    // LIKE '%1_' matches the id plus exactly one character, so both the a and the b patient rows
    // and their copies are removed; mailings go first, then the campaign.
    db.execute(QStringLiteral("delete from document_store where patient_id like '%1_'").arg(patient));
    db.execute(QStringLiteral("delete from patient where patient_id like '%1_'").arg(patient));
}
