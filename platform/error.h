#pragma once

#include <QString>

#include <stdexcept>

namespace platform {

// Base of every error the suite raises on purpose: carries the text the user reads.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// A text that does not convert to the wanted type (a number, a truth value).
class ConversionError : public Error {
public:
    using Error::Error;
};

// A file that cannot be created, opened, read or written.
class IoError : public Error {
public:
    using Error::Error;
};

} // namespace platform
