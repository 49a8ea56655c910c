// Link: the errors that user actions and reply decoders raise (each front end
// shows them its own way).
#pragma once

#include <QString>
#include <stdexcept>

// Base of the program's own errors; the text is what the user sees.
class PanelError : public std::runtime_error {
public:
    explicit PanelError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// A text that does not convert to a number, or a missing field.
class ConversionError : public PanelError {
public:
    using PanelError::PanelError;
};

// A file that cannot be created, opened, read or written.
class FileError : public PanelError {
public:
    using PanelError::PanelError;
};

// Reply field by index; throws ConversionError when the reply is shorter.
QString fieldAt(const QStringList& fields, int index);
