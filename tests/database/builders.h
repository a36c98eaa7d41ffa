#pragma once

#include <QString>

#include <functional>
#include <span>

// Texts that break hand-made quoting; the last one is the empty text.
std::span<const QString> awkwardTexts();

// A statement builder of the Campaign Manager or the UDA Tracker that puts a text in.
struct TextBuilder {
    const char* name;
    std::function<QString(const QString&)> statement;
    // What the builder makes of its text before quoting it (a like pattern, a trimmed method).
    std::function<QString(const QString&)> value = [](const QString& text) { return text; };
};

// Every builder that takes a text, each given it wherever it takes one.
std::span<const TextBuilder> textBuilders();
