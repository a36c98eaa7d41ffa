// The document editor's image manager: the images of the document's folder on the web
// server, an upload into it, and an image put in at the caret or behind the block around it.
#include "campaigns/editor/doceditor.h"

#include "campaigns/data/datamodule.h"
#include "campaigns/editor/documentrules.h"
#include "campaigns/editor/editorwidgets.h"
#include "campaigns/editor/imagerules.h"
#include "campaigns/main/overlay.h"
#include "platform/dialogs.h"
#include "platform/http.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace campaigns {

// Builds the overlay: a panel host 312 pixels wide on the left for the server's image list, and on
// the right the file field, the alignment group, the hidden carriers and OK/Cancel. The finished
// overlay joins overlays_ with the editor's other overlays.
void TDocEditor::buildImageManagerOverlay() {
    RectangleImageManager =
        new Overlay(QStringLiteral("RectangleImageManager"), QStringLiteral("Image Manager"), QSize(620, 460),
                    QStringLiteral("Button9"), this);
    QWidget* box = RectangleImageManager->box();
    auto* row = new QHBoxLayout;
    imagePanelHost_ = newHost(QStringLiteral("HtPanel1Host"), box);
    imagePanelHost_->setFixedWidth(312);
    row->addWidget(imagePanelHost_);

    auto* side = new QVBoxLayout;
    auto* fileLabel = new QLabel(QStringLiteral("&File"), box);
    side->addWidget(fileLabel);
    auto* file = new QHBoxLayout;
    FileNameEdit = new QLineEdit(box);
    FileNameEdit->setObjectName(QStringLiteral("FileNameEdit"));
    // With the buddy set, the label's mnemonic puts focus in the file field; the field is also the
    // control the overlay starts on.
    fileLabel->setBuddy(FileNameEdit);
    RectangleImageManager->setFirstControl(FileNameEdit);
    file->addWidget(FileNameEdit, 1);
    auto* select = newPushButton(QStringLiteral("SelectFileBtn"), QStringLiteral(". . ."), box);
    select->setAccessibleName(QStringLiteral("Choose a file"));
    select->setFixedWidth(40);
    file->addWidget(select);
    side->addLayout(file);

    auto* align = new QGroupBox(QStringLiteral("Align"), box);
    align->setObjectName(QStringLiteral("AlignGroup"));
    auto* choices = new QVBoxLayout(align);
    // Every button is a child of the same group box, so Qt's auto-exclusivity lets only one of the
    // four be checked at a time.
    const auto choice = [align, choices](const char* name, const QString& text) {
        auto* button = new QRadioButton(text, align);
        button->setObjectName(QString::fromLatin1(name));
        choices->addWidget(button);
        return button;
    };
    AlignInline = choice("AlignInline", QStringLiteral("&Inline"));
    AlignLeft = choice("AlignLeft", QStringLiteral("&Left"));
    AlignRight = choice("AlignRight", QStringLiteral("&Right"));
    AlignBackground = choice("AlignBackground", QStringLiteral("Set as &background"));
    // InsertImage turns any choice other than Left, Right or Background into ImageFloat::None, so
    // Inline is the no-float case.
    AlignInline->setChecked(true);
    side->addWidget(align);
    side->addStretch(1);

    // Hidden: they only carry values.
    UrlEdit = new QLineEdit(box);
    UrlEdit->setObjectName(QStringLiteral("UrlEdit"));
    UrlEdit->hide();
    // InsertImage clears both combos and fills them again on every call: ElementCombo with the
    // caret element's ancestor tags, ElementCombo2 with the one block tag.
    ElementCombo = new QComboBox(box);
    ElementCombo->setObjectName(QStringLiteral("ElementCombo"));
    ElementCombo->hide();
    ElementCombo2 = new QComboBox(box);
    ElementCombo2->setObjectName(QStringLiteral("ElementCombo2"));
    ElementCombo2->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = newPushButton(QStringLiteral("Button10"), QStringLiteral("&OK"), box);
    buttons->addWidget(ok);
    // Return puts the image in, as OK does.
    RectangleImageManager->setDefaultButton(ok);
    buttons->addWidget(newPushButton(QStringLiteral("Button11"), QStringLiteral("&Cancel"), box));
    side->addLayout(buttons);
    row->addLayout(side, 1);
    RectangleImageManager->content()->addLayout(row, 1);
    overlays_.append(RectangleImageManager);
}

// With a folder W + kImagesPath + F + "/", the list is fetched from that address plus
// kImageListFile, and internal entries get that folder address as their prefix.
void TDocEditor::ShowImageManager() {
    ensureBuilt();
    HtmlViewerControl& panel = imagePanel();
    // A document without a folder has nothing on the server yet; the list shows what it showed.
    if (imagesFolder != kNoImagesFolder) {
        const QString folder = imageFolderAddress(data_.webBase(), imagesFolder);
        const platform::HttpReply reply = platform::makeHttpClient()->get(folder + kImageListFile);
        panel.setHtml(imageListHtml(imageListAddresses(reply.body, folder)));
    }
    // An empty file field makes InsertImage use the address of a clicked image instead of
    // uploading; a file named after this is uploaded.
    FileNameEdit->clear();
    RectangleImageManager->show();
}

void TDocEditor::SelectFileBtnClick() {
    ensureBuilt();
    // The dialog starts in the folder of the file named last. A cancelled dialog leaves the field
    // as it was.
    const auto path = platform::dialogs().openFile(QStringLiteral("Open"),
                                                   QFileInfo(FileNameEdit->text()).path(), kImageFileFilter);
    if (path)
        FileNameEdit->setText(*path);
}

// Clicks on anything but an image are ignored. A clicked image goes in at once with the alignment
// chosen so far, unless a file is named, which is uploaded in its place.
void TDocEditor::HtPanel1ElementClick(const QString& tag, const QString& src) {
    ensureBuilt();
    if (tag != u"img")
        return;
    UrlEdit->setText(src);
    InsertImage();
}

// With no element at the caret nothing happens and the manager stays open. Each question to the
// editor waits for the page's answer.
void TDocEditor::InsertImage() {
    ensureBuilt();
    HtmlEditorControl& control = editor();
    const ElementRef element = control.elementAtCaret();
    if (!element.isValid())
        return;
    // The block around the caret is the element a background is set on.
    const ElementRef block = control.blockAncestor(element);
    ElementCombo->clear();
    ElementCombo->addItems(control.ancestorTags(element));
    ElementCombo2->clear();
    ElementCombo2->addItem(block.tag);

    QString address;
    // A named file wins over a listed address: it is uploaded, and the reply gives the folder and
    // the address to put in.
    if (!FileNameEdit->text().isEmpty()) {
        platform::HttpReply reply;
        try {
            reply = platform::makeHttpClient()->postMultipart(
                imageUploadAddress(data_.webBase()), imageUploadParts(FileNameEdit->text(), imagesFolder));
        } catch (const platform::HttpError& error) {
            // Nothing goes in and the manager stays open, with the file still named, to try again.
            platform::dialogs().showMessage(kUploadFailed + error.message());
            return;
        }
        // A reply that does not name the image is an error: the manager stays open.
        const UploadedImage uploaded = readUploadReply(reply.body);
        // The first upload of a document without a folder gets its folder here. Later uploads send
        // it, and ShowImageManager lists it.
        imagesFolder = uploaded.folder;
        address = uploaded.filename;
    } else {
        address = UrlEdit->text();
    }
    // A listed image without an address puts nothing in: no empty image, no empty background.
    if (address.isEmpty())
        return;
    // A background is added as a CSS declaration on the block and the editor is refreshed; any
    // other choice puts an image in at the caret with the chosen float.
    if (AlignBackground->isChecked()) {
        control.addCssDeclaration(block, backgroundDeclaration(address));
        control.refresh();
    } else {
        control.insertImage(address, AlignLeft->isChecked()    ? ImageFloat::Left
                                     : AlignRight->isChecked() ? ImageFloat::Right
                                                               : ImageFloat::None);
    }
    // The manager hides only once something went in; every early return above leaves it open.
    RectangleImageManager->hide();
}

} // namespace campaigns
