#pragma once

#include "printing/printview.h"

#include "platform/printers.h"

#include <QList>
#include <QMap>
#include <QWidget>

#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace printingtest {

// A print system whose default moves when the rules set it, recording every job.
class FakePrinters final : public platform::Printers {
public:
    struct Job {
        QString printer;
        QByteArray content;
    };
    FakePrinters(QStringList names, QString defaultName)
        : names_(std::move(names)), default_(std::move(defaultName)) {}

    QStringList names() override { return names_; }
    QString defaultPrinter() override { return default_; }
    void setDefaultPrinter(const QString& name) override {
        default_ = name;
        defaultsSet.append(name);
    }
    int printPdf(const QString& printer, const QString& path, const QString&) override;
    std::optional<QPageSize> defaultMedia(const QString& printer) override { return media.value(printer); }
    // Read on the print run's worker: set before the run.
    std::optional<platform::QueueState> queueState(const QString& printer) override {
        return states.contains(printer) ? std::optional(states.value(printer)) : std::nullopt;
    }

    QStringList names_;
    QString default_;
    QStringList defaultsSet;
    QList<Job> jobs;
    QString refusal; // when set, every job is refused with this text
    QMap<QString, std::optional<QPageSize>> media;
    QMap<QString, platform::QueueState> states;
};

// A print view without the engine: loads complete when the test says so, and printing
// renders the page layout it was given.
class FakePrintView final : public QWidget, public clienttools::PrintView {
    Q_OBJECT
    Q_INTERFACES(clienttools::PrintView)

public:
    using QWidget::QWidget;
    void navigate(const QUrl& url) override {
        urls.append(url.toString());
        loaded = false;
    }
    void stop() override { ++stops; }
    void setLoadFinishedHandler(std::function<void()> handler) override { finished = std::move(handler); }
    bool hasPage() const override { return loaded; }
    QString pageTitle() const override { return QStringLiteral("Fake page"); }
    void printToPdf(const QPageLayout& layout, std::function<void(const QByteArray&)> done) override {
        layouts.append(layout);
        const QByteArray pdf = renderFails
                                   ? QByteArray()
                                   : QByteArrayLiteral("%PDF fake ") + urls.value(urls.size() - 1).toUtf8();
        if (deferRender) {
            pendingRender = [done = std::move(done), pdf] { done(pdf); };
            return;
        }
        done(pdf);
    }
    // What the engine does at the end of a load.
    void completeLoad() {
        loaded = true;
        finished();
    }

    QStringList urls;
    QList<QPageLayout> layouts;
    int stops = 0;
    std::function<void()> finished;
    bool loaded = false;
    bool renderFails = false;
    // The engine renders in the background: with deferRender the PDF comes when the test
    // calls pendingRender.
    bool deferRender = false;
    std::function<void()> pendingRender;
};

} // namespace printingtest
