// Drives the new-campaign wizard against the running services and saves what a user sees:
// the three pages, a merged preview, and the main window with the campaign just sent.
// Used by the demo; the settings file and services come from outside.
//   campaigns_wizard_screenshots OUTPUT_FOLDER
#include "campaigns/main/mainform.h"
#include "campaigns/main/startup.h"

#include "screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include <cstdio>

namespace {

const QString kCampaignName = QStringLiteral("January recall");

// Finds a control of the main form by object name. A missing one prints its name and ends the
// program with status 1 at once, so callers never see null.
template <class T> T* control(QWidget& form, const char* name) {
    T* widget = form.findChild<T*>(QString::fromLatin1(name));
    if (!widget) {
        std::fprintf(stderr, "no control %s\n", name);
        std::exit(1);
    }
    return widget;
}

void click(QWidget& form, const char* name) {
    QTest::mouseClick(control<QAbstractButton>(form, name), Qt::LeftButton);
}

// Chooses the entry with that text; false when the list has none.
bool choose(QWidget& form, const char* list, const QString& text) {
    auto* combo = control<QComboBox>(form, list);
    // findText needs the whole entry text, with its language in brackets, exactly as the list
    // shows it.
    const int index = combo->findText(text);
    if (index < 0) {
        std::fprintf(stderr, "%s has no entry %s\n", list, qPrintable(text));
        return false;
    }
    combo->setCurrentIndex(index);
    return true;
}

} // namespace

// Exit status 2 means a wrong argument count. Status 1 means any failure to start the program,
// find a control, choose an entry, load the preview or save a shot. Status 0 means the last shot
// was saved.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(campaigns::kApplicationTitle);
    if (argc != 2) {
        std::fprintf(stderr, "usage: campaigns_wizard_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    const auto program = campaigns::startCampaignManager();
    if (!program)
        return 1;
    campaigns::TForm1& form = *program->form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    auto* practices = control<QComboBox>(form, "ComboBoxSelectedPractice");
    // With more than one practice offered, the first is chosen and Button17 clicked before Button1
    // opens the wizard.
    if (practices->count() > 1) {
        practices->setCurrentIndex(0);
        click(form, "Button17");
    }

    click(form, "Button1");
    click(form, "RadioButtonRecall");
    QTest::keyClicks(control<QLineEdit>(form, "EditCampaignName"), kCampaignName);
    if (!choose(form, "ComboBoxDocSMS", QStringLiteral("Recall SMS (en)")) ||
        !choose(form, "ComboBoxDocEmail", QStringLiteral("Recall reminder (en)")) ||
        !choose(form, "ComboBoxMailingList", QStringLiteral("Recall due - December")))
        return 1;
    auto* revenue = control<QLineEdit>(form, "EditRpR");
    // The focus goes to the revenue box first, so the typed keys reach it and it is the focused
    // control in the first shot.
    revenue->setFocus();
    QTest::keyClicks(revenue, QStringLiteral("45"));
    if (!saveScreenshot(&form, folder, QStringLiteral("campaigns-wizard-settings.png")))
        return 1;

    click(form, "ButtonNext1");
    if (!saveScreenshot(&form, folder, QStringLiteral("campaigns-wizard-recipients.png")))
        return 1;
    click(form, "Button5");
    if (!saveScreenshot(&form, folder, QStringLiteral("campaigns-wizard-documents.png")))
        return 1;

    click(form, "ButtonPreviewEmail");
    auto* preview = form.findChild<QWidget*>(QStringLiteral("WebBrowserPreview"));
    // The preview widget becomes visible only once its page has loaded, so this polls for it for
    // up to 60000 ms.
    if (!preview || !QTest::qWaitFor([&] { return preview->isVisible(); }, 60000)) {
        std::fprintf(stderr, "the email preview did not load\n");
        return 1;
    }
    // The page is shown once loaded; give its first paint a moment to reach the window.
    QTest::qWait(1500);
    if (!saveScreenshot(&form, folder, QStringLiteral("campaigns-wizard-preview.png")))
        return 1;

    click(form, "Button6");
    // If the wizard is still showing after Button6, the send did not go through.
    if (form.findChild<QWidget*>(QStringLiteral("RectangleNewCampaign"))->isVisible()) {
        std::fprintf(stderr, "the campaign was not sent\n");
        return 1;
    }
    auto* grid = control<QTableView>(form, "Grid1");
    // The sent campaign is found by name in Grid1's first column, then selected and scrolled into
    // view so the last shot shows it highlighted. The first match is used.
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        if (grid->model()->index(row, 0).data().toString() == kCampaignName) {
            grid->selectRow(row);
            grid->scrollTo(grid->model()->index(row, 0));
            return saveScreenshot(&form, folder, QStringLiteral("campaigns-wizard-sent.png")) ? 0 : 1;
        }
    }
    std::fprintf(stderr, "the new campaign is not in the list\n");
    return 1;
}
