#pragma once

#include <QByteArray>
#include <QObject>
#include <QPageLayout>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace clienttools {

// The web view that shows and prints the page of a print action. It lives in a module of
// its own (loaded on first use) so that runs that never print do not load the web engine;
// the widget implements this interface and is reached with qobject_cast.
class PrintView {
public:
    virtual ~PrintView() = default;
    // Loads the address, never from the cache, and nothing else of the server (no icon).
    virtual void navigate(const QUrl& url) = 0;
    // Gives up the load under way; a completed load is reported as usual.
    virtual void stop() = 0;
    // Called once for every completed load of a page (not for its frames).
    virtual void setLoadFinishedHandler(std::function<void()> handler) = 0;
    // Whether a load has completed, so that there is something to print.
    virtual bool hasPage() const = 0;
    // Why the last completed load brought no page (the server's error status, the network
    // error, or the trust policy's refusal of the certificate); empty when it brought the page.
    virtual QString loadError() const { return {}; }
    virtual QString pageTitle() const = 0;
    // Renders the loaded page; done gets the PDF, or empty bytes when rendering failed.
    virtual void printToPdf(const QPageLayout& layout, std::function<void(const QByteArray&)> done) = 0;
};

// Makes the print view as a child of parent. The default loads the print view module, or takes
// the view preparePrintView made.
using PrintViewFactory = std::function<QWidget*(QWidget* parent)>;
QWidget* createPrintView(QWidget* parent);
// A print run calls this first: the module is loaded and the view made, without a parent, and
// its engine starts its processes while the printer is switched and the window is built, which
// otherwise come first, one after the other. A failure is left for createPrintView to report.
void preparePrintView();
// Tests put a fake view in; nullptr restores the module.
void setPrintViewFactory(PrintViewFactory factory);

// The module's one entry point: creates the view, or nullptr.
using CreatePrintViewFunction = QWidget* (*)(QWidget* parent);
inline constexpr char kCreatePrintViewSymbol[] = "orivexCreatePrintView";

} // namespace clienttools

#define OrivexPrintView_iid "org.orivex.ClientTools.PrintView/1"
Q_DECLARE_INTERFACE(clienttools::PrintView, OrivexPrintView_iid)
